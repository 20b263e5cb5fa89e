// flagshow-record's videos, decoded back through FFmpeg's libraries and compared with the show
// played headless in virtual time.
#include "tools/record/record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "show/show.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace flagshow {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
namespace fs = std::filesystem;

// 8-bit colours in bgr0 memory order, row by row.
using Picture = std::vector<std::uint32_t>;

Picture picture_of(const Surface& s) {
  const auto pal = to8bit(s.shown_palette());
  Picture p(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) p[i] = xrgb(pal[s.data()[i]]);
  return p;
}

// Nearest-neighbour enlargement by n.
Picture scaled(const Picture& p, int n) {
  Picture out(p.size() * n * n);
  for (int y = 0; y < kHeight * n; ++y)
    for (int x = 0; x < kWidth * n; ++x) out[y * kWidth * n + x] = p[(y / n) * kWidth + x / n];
  return out;
}

struct Call {
  Blocking kind;
  nanoseconds at;
};

// Plays the show with a key at each of `keys` and keeps the picture at each of `calls`, the
// blocking call of that kind at that virtual time.
std::vector<Picture> pictures_at(const std::vector<nanoseconds>& keys, const std::vector<Call>& calls) {
  HeadlessBackend b;
  for (nanoseconds t : keys) b.press_at(t, 13);
  std::vector<Picture> got(calls.size());
  nanoseconds last = 0ns;
  for (const Call& c : calls) last = std::max(last, c.at);
  b.set_hook([&](const BlockingCall& c, const Surface& s) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].kind == c.kind && calls[i].at == b.now()) {
        EXPECT_TRUE(got[i].empty()) << "two calls at entry " << i;
        got[i] = picture_of(s);
      }
    if (b.now() > last) throw ShowStopped{};
  });
  run_headless(b, flagshow::main);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_FALSE(got[i].empty()) << "no call for entry " << i;
  return got;
}

struct Video {
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::string pixel_format;
  int width = 0, height = 0;
  long frames = 0;
  double duration = 0;     // seconds, as the container gives it
  long off_the_clock = 0;  // frames whose time stamp is not their index / fps
  std::map<long, Picture> kept;
};

// Decodes every frame of `path`, keeping the frames numbered in `keep` as bgr0 pictures.
Video decode(const std::string& path, const std::set<long>& keep) {
  Video v;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return v;
  }
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = nullptr;
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  EXPECT_GE(si, 0);
  EXPECT_EQ(fmt->nb_streams, 1u);
  const AVStream* st = fmt->streams[si];
  const AVRational rate = st->avg_frame_rate;
  v.codec = st->codecpar->codec_id;
  v.width = st->codecpar->width;
  v.height = st->codecpar->height;
  v.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
  v.duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, st->codecpar);
  dec->thread_count = 0;
  EXPECT_EQ(avcodec_open2(dec, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;

  auto on_the_clock = [&](std::int64_t pts, long i) {
    const double t = static_cast<double>(pts) * av_q2d(st->time_base);
    if (std::abs(t * av_q2d(rate) - static_cast<double>(i)) > 0.1) ++v.off_the_clock;
  };
  auto keep_frame = [&](long i) {
    Picture p(static_cast<std::size_t>(frame->width) * frame->height);
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                               nullptr);
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(p.data())};
    const int strides[1] = {frame->width * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    v.kept[i] = std::move(p);
  };
  auto take = [&]() {
    while (avcodec_receive_frame(dec, frame) == 0) {
      const long i = v.frames++;
      on_the_clock(frame->best_effort_timestamp, i);
      if (keep.count(i)) keep_frame(i);
      av_frame_unref(frame);
    }
  };
  // The lossless videos are all key frames, each packet one frame in order: only the frames asked
  // for need decoding.
  const bool intra = v.codec == AV_CODEC_ID_FFV1;
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index != si) {
      av_packet_unref(pkt);
      continue;
    }
    if (intra) {
      const long i = v.frames++;
      on_the_clock(pkt->pts, i);
      EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY) << i;
      if (keep.count(i)) {
        EXPECT_EQ(avcodec_send_packet(dec, pkt), 0);
        EXPECT_EQ(avcodec_receive_frame(dec, frame), 0) << i;
        keep_frame(i);
        av_frame_unref(frame);
      }
    } else {
      EXPECT_EQ(avcodec_send_packet(dec, pkt), 0);
      take();
    }
    av_packet_unref(pkt);
  }
  if (!intra) {
    avcodec_send_packet(dec, nullptr);
    take();
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return v;
}

// "" when equal, else how many pixels differ and the first one.
std::string diff(const Picture& got, const Picture& want, int width) {
  if (got.size() != want.size()) return "sizes differ";
  long n = 0;
  std::string first;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && n++ == 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " first at (%zu, %zu): got %06x, want %06x", i % width, i / width,
                    got[i] & 0xffffff, want[i] & 0xffffff);
      first = buf;
    }
  return n ? std::to_string(n) + " pixels differ," + first : "";
}

// The mean difference per channel, for lossy formats.
double mean_error(const Picture& got, const Picture& want) {
  double sum = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int sh : {0, 8, 16})
      sum += std::abs(static_cast<int>((got[i] >> sh) & 255) - static_cast<int>((want[i] >> sh) & 255));
  return sum / (3.0 * static_cast<double>(got.size()));
}

class TempFolder {
 public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "flagshow-record-test-XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

// Runs flagshow-record with `args`; returns its exit status.
int run_recorder(const std::string& args) {
  const std::string cmd = std::string("'") + FLAGSHOW_RECORD + "' " + args + " > /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// --- The lossless clip ----------------------------------------------------------------------

// Keys at 11.11 s (the prompt came up at 10.001 s) and 18 s (during India's caption card): the
// title comes at 12 s, India at 14 s, its caption at 17 s, Italy at 19 s; the poll after Italy
// stops the show at 21 s and the fade's 64 loads run to 27.4 s. Cut at 28 s: 1680 frames at 60
// per second, instants on whole frames.
TEST(RecordLosslessClip, FramesAtChosenInstantsAreTheHeadlessPicturesExactly) {
  TempFolder dir;
  const std::string out = dir / "clip.mkv";
  ASSERT_EQ(run_recorder("--keys 11.11,18 --until 28 '" + out + "'"), 0);

  const auto pics = pictures_at({11110ms, 18s}, {{Blocking::Delay, 5000ms},     // 0: mid-dots
                                                 {Blocking::GetCh, 10001ms},    // 1: the prompt
                                                 {Blocking::Sleep, 12s},        // 2: the title
                                                 {Blocking::Sleep, 14s},        // 3: India
                                                 {Blocking::Sleep, 17s},        // 4: its caption
                                                 {Blocking::Delay, 24200ms},    // 5: mid-fade
                                                 {Blocking::Sleep, 27400ms}});  // 6: end of the fade
  const struct {
    long frame;
    int picture;
    const char* what;
  } cases[] = {
      {300, 0, "5 s: the pause that starts at 5 s, not the one before"},
      {666, 1, "11.1 s: the prompt while the key wait lasts"},
      {720, 2, "12 s: the title as the wave's last pause ends"},
      {780, 2, "13 s: the title"},
      {840, 3, "14 s: India as the title's pause ends"},
      {1019, 3, "16.98 s: India still"},
      {1020, 4, "17 s: the caption, drawn at the instant of the poll"},
      {1452, 5, "24.2 s: the fade's load 32, a palette change alone"},
      {1644, 6, "27.4 s: the end of the fade"},
      {1679, 6, "27.98 s: the last frame"},
  };
  std::set<long> keep;
  for (const auto& c : cases) keep.insert(c.frame);
  const Video v = decode(out, keep);
  EXPECT_EQ(v.codec, AV_CODEC_ID_FFV1);
  EXPECT_EQ(v.pixel_format, "bgr0");
  EXPECT_EQ(v.width, kWidth);
  EXPECT_EQ(v.height, kHeight);
  EXPECT_EQ(v.frames, 28 * 60);
  EXPECT_EQ(v.off_the_clock, 0);
  for (const auto& c : cases) {
    ASSERT_TRUE(v.kept.count(c.frame)) << c.what;
    EXPECT_EQ(diff(v.kept.at(c.frame), pics[c.picture], kWidth), "") << "frame " << c.frame << ", " << c.what;
  }
  EXPECT_NE(diff(pics[5], pics[6], kWidth), "") << "the fade must change what is shown";
}

// --- Each format ----------------------------------------------------------------------------

// A clip from 10.001 s (a key waiting at the prompt): India from 12.891 s; frame 135 at 13.5 s.
TEST(RecordFormats, CodecPixelsScaleAndColoursOfEachExtension) {
  const auto india = pictures_at({10001ms}, {{Blocking::Sleep, 12891ms}})[0];
  const struct {
    const char* name;
    int scale;
    AVCodecID codec;
    const char* pixels;
    bool lossless;
  } cases[] = {
      {"clip.mp4", 3, AV_CODEC_ID_H264, "yuv420p", false},
      {"clip.WEBM", 1, AV_CODEC_ID_VP9, "yuv420p", false},
      {"clip.mkv", 2, AV_CODEC_ID_FFV1, "bgr0", true},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / c.name;
    ASSERT_EQ(run_recorder("--keys 10.001 --until 14 --fps 10 --scale " + std::to_string(c.scale) + " '" +
                           out + "'"),
              0);
    const Video v = decode(out, {135});
    EXPECT_EQ(v.codec, c.codec);
    EXPECT_EQ(v.pixel_format, c.pixels);
    EXPECT_EQ(v.width, kWidth * c.scale);
    EXPECT_EQ(v.height, kHeight * c.scale);
    EXPECT_EQ(v.frames, 140);
    EXPECT_EQ(v.off_the_clock, 0);
    ASSERT_TRUE(v.kept.count(135));
    const Picture want = scaled(india, c.scale);
    if (c.lossless) {
      EXPECT_EQ(diff(v.kept.at(135), want, kWidth * c.scale), "");
    } else {
      EXPECT_LT(mean_error(v.kept.at(135), want), 3.0);  // swapped channels or a shifted frame are far off
    }
  }
}

// --- The default video ----------------------------------------------------------------------

TEST(RecordDefaultVideo, LastsTheNominalLengthWithinOneFrame) {
#ifdef FLAGSHOW_RECORD_QUICK
  GTEST_SKIP() << "the whole default video is checked in the plain build";
#endif
  TempFolder dir;
  const std::string out = dir / "show.mp4";
  ASSERT_EQ(run_recorder("'" + out + "'"), 0);
  const Video v = decode(out, {});
  EXPECT_EQ(v.codec, AV_CODEC_ID_H264);
  EXPECT_EQ(v.width, kWidth);
  EXPECT_NEAR(v.duration, 178.291, 1.0 / 60);
  EXPECT_NEAR(static_cast<double>(v.frames) / 60, 178.291, 1.0 / 60);
  EXPECT_EQ(v.off_the_clock, 0);
}

// --- Failures inside the recording ----------------------------------------------------------

TEST(RecordFailures, AnEncoderThatIsMissingOrWillNotStartLeavesNoFile) {
  using record::VideoFormat;
  av_log_set_level(AV_LOG_QUIET);
  const struct {
    VideoFormat format;
    const char* message;
  } cases[] = {
      {{".mp4", "mp4", "H.264", {"no-such-encoder"}, "yuv420p"},
       "this FFmpeg has no H.264 encoder (no-such-encoder)"},
      {{".mp4", "mp4", "H.264", {"libx264"}, "bgr0"}, "cannot start the H.264 encoder libx264: "},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    record::RecordOptions opt;
    opt.path = dir / "x.mp4";
    opt.script.until = 1s;
    record::RecordResult result;
    record::RecordFailure failure{0, ""};
    EXPECT_FALSE(record::record(opt, c.format, nullptr, &result, &failure));
    EXPECT_EQ(failure.status, 1);
    EXPECT_NE(failure.message.find(c.message), std::string::npos) << failure.message;
    EXPECT_EQ(failure.message.find('\n'), std::string::npos);
    EXPECT_TRUE(dir.names().empty());
  }
}

}  // namespace
}  // namespace flagshow
