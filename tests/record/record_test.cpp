// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-record's videos, decoded back through FFmpeg's libraries and compared with the show
// played headless in virtual time.
#include "tools/record/record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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
#include <png.h>
#include <webp/demux.h>
#include <zlib.h>

namespace flagshow {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
namespace fs = std::filesystem;

// 8-bit colours in bgr0 memory order, row by row.
using Picture = std::vector<std::uint32_t>;

Picture picture_of(const std::uint8_t* colours, const std::array<Rgb6, kColours>& palette) {
  const auto pal = to8bit(palette);
  Picture p(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) p[i] = xrgb(pal[colours[i]]);
  return p;
}

Picture picture_of(const Surface& s) {
  return picture_of(s.data(), s.shown_palette());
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
  long frames = 0;             // pictures in the file
  double duration = 0;         // seconds, as the container gives it
  double end = 0;              // seconds, where the last picture ends
  long off_the_grid = 0;       // frames whose time stamp is not on the grid
  std::map<long, Picture> at;  // the picture shown at each instant asked for
};

// Frames in order of time, each the picture from its start until the next one starts: keeps the
// pictures shown at `instants` (k for the instant k / rate), decoding only the frames they need.
class Timeline {
 public:
  Timeline(Video* v, const std::set<long>& instants, int rate, int grid)
      : v_(v), instants_(instants), rate_(rate), grid_(grid) {}

  // A frame starting at `t` seconds; `picture` gives its picture when called.
  void frame(double t, std::function<Picture()> picture) {
    if (std::abs(t * grid_ - std::round(t * grid_)) > 0.1) ++v_->off_the_grid;
    ++v_->frames;
    if (picture_) cover(t);
    start_ = t;
    picture_ = std::move(picture);
  }
  void end(double t) {
    if (picture_) cover(t);
    picture_ = nullptr;
    v_->end = t;
  }

 private:
  // Containers round time stamps (Matroska to milliseconds): an instant belongs to the frame
  // whose rounded start is at or before it.
  static constexpr double kSlack = 0.0006;
  void cover(double until) {
    for (auto it = instants_.lower_bound(static_cast<long>(std::ceil((start_ - kSlack) * rate_)));
         it != instants_.end() && static_cast<double>(*it) / rate_ < until - kSlack; ++it) {
      if (static_cast<double>(*it) / rate_ < start_ - kSlack) continue;
      v_->at[*it] = picture_();
    }
  }
  Video* v_;
  const std::set<long>& instants_;
  int rate_, grid_;
  double start_ = 0;
  std::function<Picture()> picture_;
};

Picture bgr0_of(const AVFrame* frame, SwsContext** sws) {
  Picture p(static_cast<std::size_t>(frame->width) * frame->height);
  *sws = sws_getCachedContext(*sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                              nullptr);
  std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(p.data())};
  const int strides[1] = {frame->width * 4};
  sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
  for (auto& px : p) px &= 0xffffff;  // the fourth byte is unused, or alpha
  return p;
}

// Decodes `path` through FFmpeg, keeping the pictures shown at `instants` (k / rate seconds) and
// counting the frames off a time grid of `grid` a second.
Video decode(const std::string& path, const std::set<long>& instants, int rate = 60, int grid = 60) {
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
  v.codec = st->codecpar->codec_id;
  v.width = st->codecpar->width;
  v.height = st->codecpar->height;
  v.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
  v.duration = fmt->duration > 0 ? static_cast<double>(fmt->duration) / AV_TIME_BASE : 0;
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, st->codecpar);
  dec->thread_count = 0;
  EXPECT_EQ(avcodec_open2(dec, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  Timeline line(&v, instants, rate, grid);
  const double tb = av_q2d(st->time_base);
  double end = 0;

  // FFV1 codes every frame on its own, one packet each, in order: only the frames asked for
  // need decoding.
  if (v.codec == AV_CODEC_ID_FFV1) {
    while (av_read_frame(fmt, pkt) >= 0) {
      EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY);
      std::shared_ptr<AVPacket> held(av_packet_clone(pkt), [](AVPacket* p) { av_packet_free(&p); });
      const double t = static_cast<double>(pkt->pts) * tb;
      end = std::max(end, t + static_cast<double>(pkt->duration) * tb);
      line.frame(t, [&, held]() {
        AVFrame* f = av_frame_alloc();
        EXPECT_EQ(avcodec_send_packet(dec, held.get()), 0);
        EXPECT_EQ(avcodec_receive_frame(dec, f), 0);
        Picture p = bgr0_of(f, &sws);
        av_frame_free(&f);
        return p;
      });
      av_packet_unref(pkt);
    }
  } else {
    AVFrame* frame = av_frame_alloc();
    auto take = [&]() {
      while (avcodec_receive_frame(dec, frame) == 0) {
        const double t = static_cast<double>(frame->best_effort_timestamp) * tb;
        end = std::max(end, t + static_cast<double>(frame->pkt_duration) * tb);
        Picture p = bgr0_of(frame, &sws);
        line.frame(t, [p]() { return p; });
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      EXPECT_EQ(avcodec_send_packet(dec, pkt), 0);
      take();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    av_frame_free(&frame);
  }
  // The last picture lasts until the end the container gives (Matroska keeps no length for a
  // block, and the H.264 decoder none for a reordered frame).
  line.end(std::max(end, v.duration));
  sws_freeContext(sws);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return v;
}

// Decodes an animated WebP through libwebp (this FFmpeg reads only still ones).
Video decode_webp(const std::string& path, const std::set<long>& instants, int rate) {
  Video v;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions opt;
  WebPAnimDecoderOptionsInit(&opt);
  opt.color_mode = MODE_BGRA;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opt);
  if (!dec) {
    ADD_FAILURE() << "cannot read " << path;
    return v;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(dec, &info);
  v.codec = AV_CODEC_ID_WEBP;
  v.pixel_format = "bgra";
  v.width = static_cast<int>(info.canvas_width);
  v.height = static_cast<int>(info.canvas_height);
  EXPECT_EQ(info.loop_count, 0u);  // for ever
  Timeline line(&v, instants, rate, 1000);
  int start = 0;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    std::uint8_t* buf = nullptr;
    int end = 0;  // libwebp gives the instant a frame ends
    if (!WebPAnimDecoderGetNext(dec, &buf, &end)) {
      ADD_FAILURE() << "cannot decode a frame of " << path;
      break;
    }
    Picture p(static_cast<std::size_t>(v.width) * v.height);
    std::memcpy(p.data(), buf, p.size() * 4);
    for (auto& px : p) {
      EXPECT_EQ(px >> 24, 255u);
      px &= 0xffffff;
    }
    line.frame(start / 1000.0, [p]() { return p; });
    start = end;
  }
  line.end(start / 1000.0);
  v.duration = start / 1000.0;
  WebPAnimDecoderDelete(dec);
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

// Plays the show with a key at each of `keys` and keeps the picture shown at each of `instants`
// (k for k / rate seconds): the picture of the last blocking call at or before it.
std::map<long, Picture> shown_at(const std::vector<nanoseconds>& keys, const std::set<long>& instants,
                                 int rate) {
  HeadlessBackend b;
  for (nanoseconds t : keys) b.press_at(t, 13);
  std::map<long, Picture> got;
  // The last call's colour numbers and palette, copied into the same buffer at every call (the
  // dots make thousands): a picture is made only for an instant that needs one.
  std::vector<std::uint8_t> held(kWidth * kHeight);
  std::array<Rgb6, kColours> held_palette{};
  auto next = instants.begin();
  auto assign_before = [&](nanoseconds now) {
    for (; next != instants.end() && nanoseconds(*next * 1'000'000'000LL / rate) < now; ++next)
      got[*next] = picture_of(held.data(), held_palette);
  };
  b.set_hook([&](const BlockingCall&, const Surface& s) {
    assign_before(b.now());
    if (next == instants.end()) throw ShowStopped{};
    std::copy_n(s.data(), held.size(), held.begin());
    held_palette = s.shown_palette();
  });
  run_headless(b, flagshow::main);
  assign_before(nanoseconds::max());
  return got;
}

// --- The lossless clip ----------------------------------------------------------------------

// Keys at 11.11 s (the prompt came up at 10.001 s) and 18 s (during India's caption card): the
// title comes at 12 s, India at 14 s, its caption at 17 s, Italy at 19 s; the poll after Italy
// stops the show at 21 s and the fade's 64 loads run to 27.4 s. Cut at 28 s: 1680 frames at 60
// per second, instants on whole frames. Each picture is written once and lasts until the next;
// at a constant rate every frame is written. Either way a player shows the same at every instant.
TEST(RecordLosslessClip, PicturesAtChosenInstantsAreTheHeadlessPicturesExactly) {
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
  TempFolder dir;
  for (const bool constant : {false, true}) {
    SCOPED_TRACE(constant ? "constant rate" : "each picture once");
    const std::string out = dir / (constant ? "constant.mkv" : "clip.mkv");
    ASSERT_EQ(run_recorder(std::string(constant ? "--constant-rate " : "") + "--keys 11.11,18 --until 28 '" +
                           out + "'"),
              0);
    const Video v = decode(out, keep);
    EXPECT_EQ(v.codec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(v.pixel_format, "bgr0");
    EXPECT_EQ(v.width, kWidth);
    EXPECT_EQ(v.height, kHeight);
    EXPECT_NEAR(v.end, 28.0, 0.001);
    EXPECT_NEAR(v.duration, 28.0, 0.001);
    if (constant) {
      EXPECT_EQ(v.frames, 28 * 60);
    } else {
      EXPECT_LT(v.frames, 28 * 60 / 2);  // the dots change at every frame, little else does
    }
    EXPECT_EQ(v.off_the_grid, 0);
    for (const auto& c : cases) {
      ASSERT_TRUE(v.at.count(c.frame)) << c.what;
      EXPECT_EQ(diff(v.at.at(c.frame), pics[c.picture], kWidth), "") << "frame " << c.frame << ", " << c.what;
    }
  }
  EXPECT_NE(diff(pics[5], pics[6], kWidth), "") << "the fade must change what is shown";
}

// --- Each format ----------------------------------------------------------------------------

// A clip from 10.001 s (a key waiting at the prompt): India from 12.891 s; frame 135 at 13.5 s.
TEST(RecordFormats, CodecPixelsScaleAndColoursOfEachVideoExtension) {
  const auto india = pictures_at({10001ms}, {{Blocking::Sleep, 12891ms}})[0];
  const struct {
    const char* name;
    int scale;
    bool constant;
    AVCodecID codec;
    const char* pixels;
    bool lossless;
  } cases[] = {
      {"clip.mp4", 3, false, AV_CODEC_ID_H264, "yuv420p", false},
      {"cr.mp4", 1, true, AV_CODEC_ID_H264, "yuv420p", false},
      {"clip.WEBM", 1, false, AV_CODEC_ID_VP9, "yuv420p", false},
      {"clip.mkv", 2, false, AV_CODEC_ID_FFV1, "bgr0", true},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / c.name;
    ASSERT_EQ(run_recorder(std::string(c.constant ? "--constant-rate " : "") +
                           "--keys 10.001 --until 14 --fps 10 --scale " + std::to_string(c.scale) + " '" +
                           out + "'"),
              0);
    const Video v = decode(out, {135}, 10, 10);
    EXPECT_EQ(v.codec, c.codec);
    EXPECT_EQ(v.pixel_format, c.pixels);
    EXPECT_EQ(v.width, kWidth * c.scale);
    EXPECT_EQ(v.height, kHeight * c.scale);
    if (c.constant) {
      EXPECT_EQ(v.frames, 140);
    } else {
      EXPECT_LT(v.frames, 140);
    }
    EXPECT_NEAR(v.end, 14.0, 0.001);
    EXPECT_EQ(v.off_the_grid, 0);
    ASSERT_TRUE(v.at.count(135));
    const Picture want = scaled(india, c.scale);
    if (c.lossless) {
      EXPECT_EQ(diff(v.at.at(135), want, kWidth * c.scale), "");
    } else {
      EXPECT_LT(mean_error(v.at.at(135), want), 3.0);  // swapped channels or a shifted frame are far off
    }
  }
}

// The animated pictures, lossless: a key at the prompt and one waiting at the first poll, so the
// closing card follows India and its fade runs from 15.891 s to 22.291 s; the video ends at
// 24.291 s. At 50 frames a second every frame lasts a whole number of GIF's hundredths.
struct AnimatedFormat {
  const char* name;
  AVCodecID codec;
  int grid;
};

void PrintTo(const AnimatedFormat& f, std::ostream* os) {
  *os << f.name;
}

// One case a format, so that ctest runs the three side by side: each plays the stretch headless
// and records it (under the sanitizers, about half a minute each).
class AnimatedPictures : public ::testing::TestWithParam<AnimatedFormat> {};

TEST_P(AnimatedPictures, ShowEachInstantExactlyThroughTheFade) {
  const AnimatedFormat& c = GetParam();
  constexpr int kRate = 100;  // instants in hundredths
  std::set<long> instants = {0, 500, 1100, 1250, 1300, 1400, 1589, 2420, 2428};
  for (long t = 1590; t <= 2240; t += 10) instants.insert(t);  // every load of the fade
  const auto want = shown_at({10001ms, 10500ms}, instants, kRate);
  ASSERT_EQ(want.size(), instants.size());
  EXPECT_NE(diff(want.at(1700), want.at(2200), kWidth), "") << "the fade must change what is shown";
  TempFolder dir;
  const std::string out = dir / c.name;
  ASSERT_EQ(run_recorder("--keys 10.001,10.5 --fps 50 '" + out + "'"), 0);
  const Video v =
      c.codec == AV_CODEC_ID_WEBP ? decode_webp(out, instants, kRate) : decode(out, instants, kRate, c.grid);
  EXPECT_EQ(v.codec, c.codec);
  EXPECT_EQ(v.width, kWidth);
  EXPECT_EQ(v.height, kHeight);
  EXPECT_NEAR(v.end, 24.3, 0.001);       // 24.291 s, to the next frame
  EXPECT_LT(v.frames, 24.3 * 50 * 0.6);  // the dots change at every frame, little else does
  EXPECT_EQ(v.off_the_grid, 0);
  for (long t : instants) {
    ASSERT_TRUE(v.at.count(t)) << t;
    EXPECT_EQ(diff(v.at.at(t), want.at(t), kWidth), "") << "at " << t << " hundredths";
  }
}

INSTANTIATE_TEST_SUITE_P(RecordFormats, AnimatedPictures,
                         ::testing::Values(AnimatedFormat{"clip.gif", AV_CODEC_ID_GIF, 100},
                                           AnimatedFormat{"clip.webp", AV_CODEC_ID_WEBP, 1000},
                                           AnimatedFormat{"clip.apng", AV_CODEC_ID_APNG, 50}),
                         [](const ::testing::TestParamInfo<AnimatedFormat>& param) {
                           return std::string(param.param.name + 5);  // gif, webp, apng
                         });

// GIF at 60 frames a second: a picture that would last a single hundredth (players show such a
// frame for ten) gives way to the next one.
TEST(RecordFormats, GifFramesLastAtLeastTwoHundredths) {
  TempFolder dir;
  const std::string out = dir / "dots.gif";
  ASSERT_EQ(run_recorder("--until 1 '" + out + "'"), 0);
  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, out.c_str(), nullptr, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  long packets = 0, total = 0;
  while (av_read_frame(fmt, pkt) >= 0) {
    ++packets;
    total += pkt->duration;
    EXPECT_GE(pkt->duration, 2) << "packet " << packets;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  // 60 dot passes a second on instants 0, 2, 4, 5, 7, 9, 10, ...: the passes at 4, 9, 14, ...
  // would last one hundredth, so the one before shows on until the next one's instant (none
  // starts before its frame), and the last, at 99, gives way to the one before it: the
  // pictures add up to the second.
  EXPECT_EQ(packets, 40);
  EXPECT_EQ(total, 100);
}

// --- The APNG, chunk by chunk ---------------------------------------------------------------

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Every chunk's checksum, the animation's sequence numbers (0, 1, 2, ... over the frame control
// and frame data chunks, in file order), its frame count and the delays; returns the delays in
// milliseconds.
std::vector<double> check_apng_chunks(const std::string& bytes) {
  std::vector<double> delays;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  std::uint32_t next_sequence = 0, frames = 0;
  std::string last;
  for (std::size_t at = 8; at < bytes.size();) {
    if (bytes.size() - at < 12) {
      ADD_FAILURE() << "a chunk cut short at " << at;
      break;
    }
    const std::uint32_t n = be32(p + at);
    const std::string type = bytes.substr(at + 4, 4);
    if (n > bytes.size() - at - 12) {
      ADD_FAILURE() << type << " at " << at << " runs past the end";
      break;
    }
    const std::uint8_t* data = p + at + 8;
    EXPECT_EQ(crc32(0, p + at + 4, 4 + n), be32(data + n)) << type << " at " << at;
    if (type == "acTL") {
      frames = be32(data);
      EXPECT_EQ(be32(data + 4), 0u) << "plays for ever";
    }
    if (type == "fcTL" || type == "fdAT") {
      EXPECT_EQ(be32(data), next_sequence++) << type << " at " << at;
    }
    if (type == "fcTL") delays.push_back(1000.0 * (data[20] << 8 | data[21]) / (data[22] << 8 | data[23]));
    EXPECT_NE(last, "IEND") << "a chunk after the end";
    last = type;
    at += 12 + n;
  }
  EXPECT_EQ(last, "IEND");
  EXPECT_EQ(frames, delays.size());
  return delays;
}

// The whole file through libpng, with every checksum checked (critical and ancillary chunks
// alike, where libpng's default only warns of the ones it can skip), to the end chunk.
bool libpng_reads(const std::string& path, std::string* why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, why,
      [](png_structp p, png_const_charp m) {
        *static_cast<std::string*>(png_get_error_ptr(p)) = m;
        png_longjmp(p, 1);
      },
      [](png_structp p, png_const_charp m) { *static_cast<std::string*>(png_get_error_ptr(p)) += m; });
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  bool ok = false;
  std::vector<std::uint8_t> row;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, row.data(), nullptr);
    png_read_end(png, end);
    ok = why->empty();
  }
  png_destroy_read_struct(&png, &info, &end);
  std::fclose(f);
  return ok;
}

// A clip through the dots (a picture every 1/60 s), the wave and the title: every chunk whole,
// libpng reads the file to its end, and each picture starts within a millisecond of its frame,
// the delays adding up to the clip's length.
TEST(RecordApng, EveryChunkWholeAndEveryDelayToTheMillisecond) {
  TempFolder dir;
  const std::string out = dir / "clip.apng";
  ASSERT_EQ(run_recorder("--keys 10.001 --until 12.5 '" + out + "'"), 0);
  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<double> delays = check_apng_chunks(bytes);
  std::string why;
  EXPECT_TRUE(libpng_reads(out, &why)) << why;
  double at = 0;
  long late = 0;
  for (double d : delays) {
    at += d;
    // The next picture starts at a frame of 1/60 s, to the next millisecond (never shorter than
    // 11 ms, which browsers would show as 100).
    const double frame = std::floor(at * 60 / 1000 + 1e-9) * 1000 / 60;
    if (at - frame >= 1 || d < 11) ++late;
  }
  EXPECT_EQ(late, 0);
  EXPECT_NEAR(at, 12500, 1e-6);
  EXPECT_GT(delays.size(), 600u);  // the dots
}

// --- Every picture's length ------------------------------------------------------------------

// FFmpeg's constant-rate conversion of `path` at `fps`: how many frames it gives, and the last.
long constant_rate_frames(const std::string& path, int fps, Picture* last) {
  const std::string cmd = "ffmpeg -v error -nostdin -i '" + path + "' -vsync cfr -r " + std::to_string(fps) +
                          " -f rawvideo -pix_fmt bgr0 -";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  Picture frame(kWidth * kHeight);
  long frames = 0;
  while (std::fread(frame.data(), 4, frame.size(), p) == frame.size()) {
    ++frames;
    *last = frame;
  }
  pclose(p);
  for (auto& px : *last) px &= 0xffffff;
  return frames;
}

// The packets' lengths in seconds, added up as the container gives them, and where the last one
// ends. A Matroska block keeps no length: its packet lasts until the next one starts.
void packet_lengths(const std::string& path, double* sum, double* end) {
  AVFormatContext* fmt = nullptr;
  *sum = *end = 0;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
    return ADD_FAILURE() << "cannot open " << path;
  const double tb = av_q2d(fmt->streams[0]->time_base);
  const bool gaps = std::strcmp(fmt->iformat->name, "matroska,webm") == 0;
  AVPacket* pkt = av_packet_alloc();
  double last = -1;
  while (av_read_frame(fmt, pkt) >= 0) {
    const double t = static_cast<double>(pkt->pts) * tb;
    if (gaps && last >= 0) *sum += t - last;
    if (!gaps) *sum += static_cast<double>(pkt->duration) * tb;
    *end = t + static_cast<double>(pkt->duration) * tb;
    last = t;
    av_packet_unref(pkt);
  }
  if (gaps) *sum += *end - last;
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
}

// A clip whose closing card comes early: keys at 11 s and 15 s, the closing card's last picture
// from 23.2 s, held to the end at 25.3 s (759 frames at 30 a second). In every format the
// packets add up to that length, the last one ends there, and FFmpeg's constant-rate
// conversion gives exactly the show's frames, ending on the closing card's last picture.
struct LengthCase {
  const char* ext;
  bool constant;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.ext << (c.constant ? " at a constant rate" : "");
}

// One case a format and rate, so that ctest runs them side by side.
class RecordLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(RecordLengths, TheLastPictureLastsToTheEnd) {
  const std::string ext = GetParam().ext;
  const bool constant = GetParam().constant;
  constexpr int kFps = 30;
  const auto want = shown_at({11s, 15s}, {2310 * kFps / 100, 2320 * kFps / 100, 2529 * kFps / 100}, kFps);
  const Picture& last = want.at(2320 * kFps / 100);
  ASSERT_EQ(diff(last, want.at(2529 * kFps / 100), kWidth), "");
  ASSERT_NE(diff(want.at(2310 * kFps / 100), last, kWidth), "") << "the fade must change what is shown";
  TempFolder dir;
  const std::string out = dir / ("clip." + ext);
  ASSERT_EQ(
      run_recorder(std::string(constant ? "--constant-rate " : "") + "--keys 11,15 --fps 30 '" + out + "'"),
      0);
  if (ext == "webp") {  // FFmpeg reads no animated WebP: libwebp's timeline
    const Video v = decode_webp(out, {2529 * kFps / 100}, kFps);
    EXPECT_NEAR(v.end, 25.3, 0.001);
    EXPECT_EQ(diff(v.at.at(2529 * kFps / 100), last, kWidth), "");
    return;
  }
  double sum = 0, end = 0;
  packet_lengths(out, &sum, &end);
  EXPECT_NEAR(sum, 25.3, 1.0 / kFps);
  EXPECT_NEAR(end, 25.3, 1.0 / kFps);
  Picture got;
  EXPECT_EQ(constant_rate_frames(out, kFps, &got), 759);
  if (ext == "mp4" || ext == "webm") {
    EXPECT_LT(mean_error(got, last), 5.0);  // FFmpeg's own conversion from 4:2:0
  } else {
    EXPECT_EQ(diff(got, last, kWidth), "");
  }
}

// Every format, and the three video ones at a constant rate too.
INSTANTIATE_TEST_SUITE_P(EveryFormat, RecordLengths,
                         ::testing::Values(LengthCase{"mp4", false}, LengthCase{"mp4", true},
                                           LengthCase{"webm", false}, LengthCase{"webm", true},
                                           LengthCase{"mkv", false}, LengthCase{"mkv", true},
                                           LengthCase{"gif", false}, LengthCase{"webp", false},
                                           LengthCase{"apng", false}),
                         [](const ::testing::TestParamInfo<LengthCase>& param) {
                           return std::string(param.param.ext) + (param.param.constant ? "_constant" : "");
                         });

// --- The size estimate ----------------------------------------------------------------------

// A show that loops to a cut at 500 s: about three passes after the opening, counted once one
// pass has repeated. The pictures planned are the ones written, the bound below which no video
// can be is below the file written, and the lossless video's estimate is near its size.
// One case a format, so that ctest runs them side by side.
class RecordEstimate : public ::testing::TestWithParam<std::string> {};

// Every format's extension, with its dot.
std::vector<std::string> extensions() {
  std::vector<std::string> out;
  for (const record::VideoFormat& f : record::video_formats()) out.push_back(f.extension);
  return out;
}

TEST_P(RecordEstimate, ALoopingShowCountsEveryPass) {
  TempFolder dir;
  const record::VideoFormat* found = record::format_for("loop" + GetParam());
  ASSERT_NE(found, nullptr);
  const record::VideoFormat& format = *found;
  record::RecordOptions opt;
  opt.path = dir / ("loop" + format.extension);
  opt.fps = 10;
  opt.script = {{10001ms}, 500s};
  const record::VideoPlan plan = record::plan_video(opt.script, opt.fps);
  std::uintmax_t at_least = 0;
  const std::uintmax_t estimate = record::size_estimate(plan, opt, format, &at_least);
  record::RecordResult result;
  record::RecordFailure failure{0, ""};
  ASSERT_TRUE(record::record(opt, format, nullptr, &result, &failure)) << failure.message;
  // A picture too short for GIF's grid is not written; a video's stills are sent again.
  const auto planned = static_cast<double>(plan.pictures + (format.picture ? 0 : plan.resends));
  EXPECT_NEAR(static_cast<double>(result.pictures), planned, 0.02 * planned);
  EXPECT_LE(at_least, result.bytes);
  if (estimate) {
    const auto bytes = static_cast<double>(result.bytes);
    EXPECT_NEAR(static_cast<double>(estimate), bytes, 0.2 * bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RecordEstimate, ::testing::ValuesIn(extensions()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param.substr(1);  // mp4, webm, ...
                         });

// --- The default video ----------------------------------------------------------------------

TEST(RecordDefaultVideo, LastsTheNominalLengthWithinOneFrameAtEitherRate) {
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
  EXPECT_NEAR(v.end, 178.291, 1.0 / 60);
  EXPECT_LT(v.frames, 1100);  // 797 pictures, and the stills sent again for seeking
  EXPECT_EQ(v.off_the_grid, 0);

  // Every frame, without decoding them: FFV1 packets.
  const std::string every = dir / "every.mkv";
  ASSERT_EQ(run_recorder("--constant-rate '" + every + "'"), 0);
  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, every.c_str(), nullptr, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  long packets = 0;
  while (av_read_frame(fmt, pkt) >= 0) {
    ++packets;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  EXPECT_NEAR(static_cast<double>(fmt->duration) / AV_TIME_BASE, 178.291, 1.0 / 60);
  avformat_close_input(&fmt);
  EXPECT_EQ(packets, 10698);
}

// --- Seeking into the default video ---------------------------------------------------------

// The instants, in milliseconds, at which the picture of the default video changes, as frames
// at 60 a second show it: frame k shows the last call's picture at or before k / 60 s.
std::vector<long> change_frames() {
  HeadlessBackend b;
  for (nanoseconds t : record::default_keys()) b.press_at(t, 13);
  std::vector<std::uint8_t> held(kWidth * kHeight);
  std::array<Rgb6, kColours> held_palette{};
  std::vector<long> changes;
  long last_frame = -1;
  b.set_hook([&](const BlockingCall&, const Surface& s) {
    const long frame = record::frames_before(b.now(), 60);
    if (std::memcmp(held.data(), s.data(), held.size()) != 0 || held_palette != s.shown_palette()) {
      if (frame != last_frame) changes.push_back(frame);
      last_frame = frame;
      std::copy_n(s.data(), held.size(), held.begin());
      held_palette = s.shown_palette();
    }
  });
  run_headless(b, flagshow::main);
  changes.push_back(record::frames_before(178291ms, 60));
  return changes;
}

// FFmpeg's picture at each of `seconds`, seeking in the input (`ffmpeg -ss T -i FILE -frames:v 1`),
// several at once.
std::map<double, Picture> ffmpeg_seeks(const std::string& path, const std::vector<double>& seconds,
                                       const TempFolder& dir) {
  const std::string list = dir / "seeks.txt";
  {
    std::ofstream out(list);
    for (double t : seconds) out << t << "\n";
  }
  const std::string cmd = "xargs -P 4 -I{} ffmpeg -v error -nostdin -ss {} -i '" + path +
                          "' -frames:v 1 -f rawvideo -pix_fmt bgr0 -y '" + dir / "at-" + "{}.raw' < '" +
                          list + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::map<double, Picture> got;
  for (double t : seconds) {
    std::ostringstream name;
    name << t;
    std::ifstream in(dir / ("at-" + name.str() + ".raw"), std::ios::binary);
    Picture p(kWidth * kHeight);
    if (in.read(reinterpret_cast<char*>(p.data()), static_cast<std::streamsize>(p.size() * 4))) {
      for (auto& px : p) px &= 0xffffff;
      got[t] = std::move(p);
    }
  }
  return got;
}

// Every still of the default video of 4 frames or more: a seek 1.5 frames before its end (and
// for one of a second or more also 0.3 s after its start) gives the picture on the screen then,
// not the next one.
class RecordSeeks : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordSeeks, FfmpegFindsThePictureOnTheScreenInsideEveryStill) {
#ifdef FLAGSHOW_RECORD_QUICK
  GTEST_SKIP() << "the default video is seeked in the plain build";
#endif
  const std::vector<long> changes = change_frames();
  std::map<long, long> next;  // each seek's instant, and one of the next picture's (ms)
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    const long from = changes[i], to = changes[i + 1];
    if (to - from < 4) continue;
    for (long t : {(to * 1000 - 1500) / 60, to - from >= 60 ? from * 1000 / 60 + 300 : -1L})
      if (t >= 0) next[t] = i + 2 < changes.size() ? (to * 1000 + 59) / 60 + 1 : -1;  // -1: the last
  }
  std::vector<double> seconds;
  std::set<long> ms;
  for (const auto& [t, n] : next) {
    seconds.push_back(static_cast<double>(t) / 1000);
    ms.insert(t);
    if (n >= 0) ms.insert(n);
  }
  ASSERT_GT(seconds.size(), 150u);
  const auto want = shown_at(record::default_keys(), ms, 1000);
  TempFolder dir;
  const std::string out = dir / ("show" + GetParam());
  ASSERT_EQ(run_recorder("'" + out + "'"), 0);
  const auto got = ffmpeg_seeks(out, seconds, dir);
  long wrong = 0;
  for (const auto& [t, n] : next) {
    const auto it = got.find(static_cast<double>(t) / 1000);
    // Lossless: that picture exactly; lossy: nearer to it than to the next one (4:2:0 blurs the
    // caption cards' one-pixel stipple: a mean error of up to 27 a channel).
    double e = 0, e_next = 0;
    if (it != got.end()) {
      e = mean_error(it->second, want.at(t));
      e_next = n >= 0 ? mean_error(it->second, want.at(n)) : 6;
    }
    const bool right =
        it != got.end() && (GetParam() == ".mkv" ? diff(it->second, want.at(t), kWidth).empty() : e < e_next);
    if (!right && wrong++ < 10)
      ADD_FAILURE() << "at " << t << " ms: " << (it == got.end() ? "no picture" : "another picture")
                    << ", mean error " << e << " against " << e_next << " from the next one";
  }
  EXPECT_EQ(wrong, 0) << "of " << next.size() << " seeks";
}

INSTANTIATE_TEST_SUITE_P(Videos, RecordSeeks, ::testing::Values(".mp4", ".webm", ".mkv"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param.substr(1);
                         });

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
