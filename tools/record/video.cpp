// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/video.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/pixels.h"
#include "tools/record/apng.h"
#include "tools/record/ffv1.h"
#include "tools/record/job_pool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace flagshow::record {

namespace {

std::string av_error(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// --- The libraries' own messages ----------------------------------------------------------------

std::mutex g_log_mutex;
std::string g_log;  // kept since library_messages() was last called
bool g_holding = false;

void keep_message(void* avcl, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[1024];
  int prefix = 1;
  const int n = av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
  if (n <= 0) return;
  const std::string text(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log += text;
}

void keep_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log += text;
}

// Whether the messages kept so far, or the error code, say that memory ran out.
bool out_of_memory(int code) {
  if (code == AVERROR(ENOMEM)) return true;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::string words = g_log;
  std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* sign : {"memory allocation", "malloc", "cannot allocate memory", "out of memory"})
    if (words.find(sign) != std::string::npos) return true;
  return false;
}

// The cause of a failed call into libavcodec, as our line names it.
std::string cause(int code) {
  return out_of_memory(code) ? "out of memory" : av_error(code);
}

// While it lives, what is written to file descriptor 2 goes into a memory file, kept with the
// messages when it ends (some encoders' libraries write there themselves). Nothing is held
// unless the messages are.
class HeldStderr {
 public:
  HeldStderr() {
    if (!g_holding) return;
    memory_ = memfd_create("flagshow-record-stderr", MFD_CLOEXEC);
    saved_ = memory_ < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::fflush(stderr);
    if (saved_ >= 0 && dup2(memory_, STDERR_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~HeldStderr() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      std::string text;
      char buf[4096];
      for (off_t at = 0;;) {
        const ssize_t n = pread(memory_, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
      }
      keep_text(text);
    }
    if (memory_ >= 0) close(memory_);
  }
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;

 private:
  int memory_ = -1, saved_ = -1;
};

// --- I/O on a file descriptor -------------------------------------------------------------------
//
// libavformat reads and writes the file through these callbacks, at positions of their own
// (pread, pwrite), so that the muxer's second context on the same file (mp4 moving its index to
// the front) never disturbs the first.

struct FdStream {
  int fd;
  std::int64_t pos = 0;
};

int fd_read(void* opaque, std::uint8_t* buf, int size) {
  auto* f = static_cast<FdStream*>(opaque);
  for (;;) {
    const ssize_t n = pread(f->fd, buf, static_cast<std::size_t>(size), f->pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    f->pos += n;
    return static_cast<int>(n);
  }
}

int fd_write(void* opaque, std::uint8_t* buf, int size) {
  auto* f = static_cast<FdStream*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t n = pwrite(f->fd, buf + done, static_cast<std::size_t>(size - done), f->pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    done += static_cast<int>(n);
    f->pos += n;
  }
  return size;
}

std::int64_t fd_seek(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<FdStream*>(opaque);
  struct stat st {};
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return fstat(f->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += f->pos;
      break;
    case SEEK_END:
      if (fstat(f->fd, &st) != 0) return AVERROR(errno);
      offset += st.st_size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  return f->pos = offset;
}

constexpr int kIoBuffer = 1 << 16;

// A context on `fd` for writing or for reading; null when out of memory.
AVIOContext* open_fd(int fd, bool write) {
  auto* buf = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
  auto* stream = new FdStream{fd};
  AVIOContext* pb =
      buf ? avio_alloc_context(buf, kIoBuffer, write ? 1 : 0, stream, fd_read, fd_write, fd_seek) : nullptr;
  if (!pb) {
    av_free(buf);
    delete stream;
  }
  return pb;
}

// Flushes and frees a context of open_fd; returns its first write error, if any.
int close_fd(AVIOContext** pb) {
  if (!*pb) return 0;
  if ((*pb)->write_flag) avio_flush(*pb);
  const int rc = (*pb)->error;
  delete static_cast<FdStream*>((*pb)->opaque);
  av_freep(&(*pb)->buffer);
  avio_context_free(pb);
  return rc;
}

// The muxer opens the output again by its name to rewrite it (mp4's index moved to the front):
// it gets another context on the same descriptor, which it names in `opaque`.
int reopen(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  *pb = open_fd(*static_cast<int*>(s->opaque), (flags & AVIO_FLAG_WRITE) != 0);
  return *pb ? 0 : AVERROR(ENOMEM);
}

int close_reopened(AVFormatContext*, AVIOContext* pb) {
  return close_fd(&pb);
}

// --- Encoders -----------------------------------------------------------------------------------

// Settings per encoder, for a fast encode of mostly still pictures with sharp edges, with thread
// counts measured on the default video (bench/record_bench.sh).
void tune_encoder(const std::string& name, const VideoSettings& v, AVCodecContext* enc, AVDictionary** opts) {
  const bool large = v.scale >= 4;  // 2560 x 1920 and up: a frame in flight costs 7 MB or more
  enc->gop_size = 4 * v.fps;        // at most 4 s between key frames, for seeking
  // At a large scale up to eight threads, as the cores allow, take a third to half off the
  // encoding time against four (libx264's slices) or two (libvpx's rows); more took longer on a
  // busy machine.
  const int many = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 4, 8);
  if (name == "libx264") {
    // Two to eight threads take about the same CPU and time here, automatic (22) more of both.
    enc->thread_count = large ? many : 4;
    av_dict_set(opts, "preset", "veryfast", 0);
    av_dict_set(opts, "tune", "animation", 0);
    av_dict_set(opts, "crf", "18", 0);
    // Pictures in the order they show: MP4 keeps a sample's length only as the gap to the next
    // one's decoding time, so with B-frames the last picture to show would not end the file.
    av_dict_set(opts, "bf", "0", 0);
    // At a large scale every frame in flight costs tens of MB: slices instead of frames in
    // parallel, and neither a look-ahead nor B-frames, keep a handful of frames.
    if (large) av_dict_set(opts, "x264-params", "sliced-threads=1:rc-lookahead=0", 0);
  } else if (name == "libvpx-vp9") {
    // One or two threads are the fastest at a small scale; more cost CPU and time.
    enc->thread_count = large ? many : 2;
    enc->bit_rate = 0;  // constant quality
    av_dict_set(opts, "crf", "30", 0);
    av_dict_set(opts, "deadline", "realtime", 0);
    av_dict_set(opts, "cpu-used", "8", 0);
    av_dict_set(opts, "row-mt", "1", 0);
    av_dict_set(opts, "lag-in-frames", "0", 0);
  } else if (name == "libwebp_anim") {
    av_dict_set(opts, "lossless", "1", 0);
    av_dict_set(opts, "compression_level", "4", 0);
  }
}

// libavcodec's WebP animation comes out as one packet, the whole file, and ends its last frame
// an average frame's time after that frame starts. This gives the last frame its true length:
// whatever the frames before it leave of `total` milliseconds. False when the packet is not an
// animation as expected.
bool end_webp_at(std::uint8_t* data, std::size_t size, std::int64_t total) {
  auto u24 = [](const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; };
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) return false;
  std::uint8_t* last = nullptr;
  std::int64_t before = 0;
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::size_t n =
        data[at + 4] | data[at + 5] << 8 | data[at + 6] << 16 | std::size_t{data[at + 7]} << 24;
    if (n > size - at - 8) return false;
    if (std::memcmp(data + at, "ANMF", 4) == 0 && n >= 16) {
      if (last) before += u24(last);
      last = data + at + 8 + 12;  // after X, Y, width and height: the duration
    }
    at += 8 + n + (n & 1);
  }
  const std::int64_t d = total - before;
  if (!last || d <= 0 || d > 0xffffff) return false;
  last[0] = static_cast<std::uint8_t>(d);
  last[1] = static_cast<std::uint8_t>(d >> 8);
  last[2] = static_cast<std::uint8_t>(d >> 16);
  return true;
}

}  // namespace

void hold_library_messages() {
  g_holding = true;
  av_log_set_callback(keep_message);
}

std::string library_messages() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::string out = std::exchange(g_log, {});
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

const std::vector<VideoFormat>& video_formats() {
  // GIF counts in hundredths of a second, 16 bits a frame (and players show a frame of less
  // than 2 hundredths as one of 10); WebP in milliseconds, 24 bits; APNG in fractions of 16 bits
  // over 16 bits, written here as milliseconds (browsers count its delays in whole milliseconds,
  // so 1/60 s would play as 16 ms, and show a frame of 10 ms or less as one of 100).
  static const std::vector<VideoFormat> formats = {
      {.extension = ".mp4",
       .muxer = "mp4",
       .codec = "H.264",
       .encoders = {"libx264", "libopenh264"},
       .pixel_format = "yuv420p",
       .last = LastLength::repeat,                      // for players that drop the last sample's length
       .muxer_options = {{"movflags", "+faststart"}}},  // plays while loading
      {.extension = ".webm",
       .muxer = "webm",
       .codec = "VP9",
       .encoders = {"libvpx-vp9"},
       .pixel_format = "yuv420p",
       .last = LastLength::repeat,
       .encoder_bytes_per_pixel = 48},  // libvpx's own buffers, measured at --scale 8
      {.extension = ".mkv",
       .muxer = "matroska",
       .codec = "FFV1",
       .pixel_format = "bgr0",
       .last = LastLength::repeat,
       .coder = Coder::ffv1,
       .picture_bytes = 62'000},
      {.extension = ".gif",
       .muxer = "gif",
       .codec = "GIF",
       .encoders = {"gif"},
       .pixel_format = "pal8",
       .ticks = 100,
       .picture = true,
       .min_tick_run = 2,
       .max_tick_run = 65535,
       .last = LastLength::hundredths,
       .muxer_options = {{"loop", "0"}}},  // for ever
      {.extension = ".webp",
       .muxer = "webp",
       .codec = "WebP",
       .encoders = {"libwebp_anim"},
       .pixel_format = "bgra",
       .ticks = 1000,
       .picture = true,
       .max_tick_run = 0xffffff,
       .muxer_options = {{"loop", "0"}},
       .one_packet = true},
      {.extension = ".apng",
       .muxer = "apng",
       .codec = "APNG",
       .pixel_format = "pal8",
       .ticks = 1000,
       .picture = true,
       .min_tick_run = 11,
       .max_tick_run = 65535,
       .coder = Coder::apng},
  };
  return formats;
}

const VideoFormat* format_for(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  for (const VideoFormat& f : video_formats())
    if (f.extension == ext) return &f;
  return nullptr;
}

namespace {

// About how many rows of the enlarged picture are converted to the encoder's planar format at a
// time, through a strip of bgr0 of their own: a few lines of it, so that the strips of all the
// slices together stay far below a picture (80 MB in bgr0 at --scale 8).
constexpr int kStripOutputRows = 16;

// The picture's rows of the show per strip at scale n: an even number (4:2:0 takes rows in pairs,
// so every strip and slice starts on an even row), about kStripOutputRows enlarged.
constexpr int strip_rows(int n) {
  return std::max(2, kStripOutputRows / n / 2 * 2);
}

// The colour numbers as they are: GIF's table is each picture's own 16 colours.
constexpr std::array<std::uint8_t, kColours> kNumbers = {0, 1, 2,  3,  4,  5,  6,  7,
                                                         8, 9, 10, 11, 12, 13, 14, 15};

// Copies the row at `first` over the n - 1 rows below it, `stride` bytes apart.
void repeat_row(std::uint8_t* first, std::ptrdiff_t stride, std::size_t bytes, int n) {
  for (int r = 1; r < n; ++r) std::memcpy(first + r * stride, first, bytes);
}

// The pictures as every encoder is told of them.
void describe(AVCodecContext* enc, int width, int height, std::int64_t ticks, int fps, AVPixelFormat pix) {
  enc->width = width;
  enc->height = height;
  enc->time_base = AVRational{1, static_cast<int>(ticks)};
  enc->framerate = AVRational{fps, 1};
  enc->sample_aspect_ratio = AVRational{1, 1};
  enc->pix_fmt = pix;
  if (pix == AV_PIX_FMT_YUV420P) {
    enc->colorspace = AVCOL_SPC_SMPTE170M;  // the matrix swscale converts with
    enc->color_range = AVCOL_RANGE_MPEG;
  } else {
    enc->colorspace = AVCOL_SPC_RGB;
    enc->color_range = AVCOL_RANGE_JPEG;
  }
}

}  // namespace

struct VideoWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;  // libavcodec's encoder, or only the stream's parameters for ours
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;  // the current picture in the encoder's pixel format
  AVPacket* packet = nullptr;
  AVPacket* repeat = nullptr;         // the current picture's packet, when it can be written again
  std::unique_ptr<Ffv1Encoder> ffv1;  // for FFV1, in place of a libavcodec encoder
  std::vector<std::uint8_t> coded;    // its last packet
  std::unique_ptr<ApngWriter> apng;   // for APNG, in place of encoder and muxer
  AVPixelFormat pix = AV_PIX_FMT_NONE;
  // The picture is converted in slices of the show's rows side by side, one per thread: each
  // with its converter from bgr0 to the encoder's format (when it is not packed RGB) and its strip
  // of bgr0 on the way there.
  struct Slice {
    int from = 0, to = 0;  // the show's rows [from, to)
    SwsContext* sws = nullptr;
    std::vector<std::uint32_t> bgr;
  };
  std::vector<Slice> slices;
  std::unique_ptr<JobPool> pool;
  int fd = -1;  // for the muxer's second context
  const VideoFormat* format = nullptr;
  VideoSettings settings;
  int scale = 1, width = 0, height = 0;
  std::int64_t ticks = 0;  // a second in the stream's time base
  bool have_picture = false;
  long frames = 0;              // frames handed on so far
  long pending_from = -1;       // the frame where the unsent picture first shows; -1: none
  std::int64_t carry = -1;      // where it shows instead, when a picture too short was skipped
  std::int64_t end_tick = 0;    // where the pictures sent so far end
  std::int64_t last_key = -1;   // time stamp of the last key frame
  std::int64_t last_start = 0;  // the tick where the last picture sent starts
  std::map<std::int64_t, std::int64_t> durations;  // of pictures sent, by time stamp, until written
  std::array<std::uint8_t, kWidth * kHeight> last_pixels{};
  std::array<Rgb6, kColours> last_palette{};

  // The tick where frame k shows: the first instant of the grid at or after k / fps.
  std::int64_t tick_of(long k) const {
    return (static_cast<std::int64_t>(k) * ticks + settings.fps - 1) / settings.fps;
  }

  ~Impl() {
    for (Slice& sl : slices) sws_freeContext(sl.sws);
    av_packet_free(&packet);
    av_packet_free(&repeat);
    av_frame_free(&picture);
    avcodec_free_context(&enc);
    if (oc) {
      close_fd(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;

// As FFmpeg's own muxing example goes: the container, the encoder, its stream, the header; then
// the picture the show's frames are converted into.
bool VideoWriter::open(int fd, const std::string& name, const VideoFormat& format,
                       const VideoSettings& settings, std::string* error) {
  Impl& m = *impl_;
  m.fd = fd;
  m.format = &format;
  m.settings = settings;
  m.scale = settings.scale;
  m.width = kWidth * settings.scale;
  m.height = kHeight * settings.scale;
  m.ticks = format.ticks ? format.ticks : settings.fps;
  m.pix = av_get_pix_fmt(format.pixel_format.c_str());
  try {
    if (format.coder == Coder::apng) {
      m.apng = std::make_unique<ApngWriter>(fd, kWidth, kHeight, settings.scale);
      std::string why;
      if (!m.apng->start(&why)) throw VideoError(why);
      encoder_ = "apng (built in)";
      return true;
    }
    open_muxer(name);
    open_encoder();
    add_stream();
    write_header(fd);
    open_picture();
  } catch (const VideoError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

void VideoWriter::open_muxer(const std::string& name) {
  Impl& m = *impl_;
  const int rc = avformat_alloc_output_context2(&m.oc, nullptr, m.format->muxer.c_str(), name.c_str());
  if (rc < 0 || !m.oc) throw VideoError("this FFmpeg cannot write " + m.format->muxer + " files");
}

// The first encoder of the format's list that is there and opens.
void VideoWriter::open_encoder() {
  Impl& m = *impl_;
  if (m.format->coder == Coder::ffv1) return open_ffv1();
  std::string why;
  for (const std::string& name : m.format->encoders) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) continue;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) throw VideoError("out of memory");
    describe(enc, m.width, m.height, m.ticks, m.settings.fps, m.pix);
    if (m.oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    tune_encoder(name, m.settings, enc, &opts);
    int rc = 0;
    {
      const HeldStderr held;
      rc = avcodec_open2(enc, codec, &opts);
    }
    av_dict_free(&opts);
    if (rc >= 0) {
      m.enc = enc;
      encoder_ = name;
      return;
    }
    why = name + ": " + cause(rc);
    avcodec_free_context(&enc);
  }
  std::string names;
  for (const std::string& n : m.format->encoders) names += (names.empty() ? "" : ", ") + n;
  throw VideoError(why.empty() ? "this FFmpeg has no " + m.format->codec + " encoder (" + names + ")"
                               : "cannot start the " + m.format->codec + " encoder " + why);
}

// Our own encoder; the codec context only carries the stream's parameters to the muxer.
void VideoWriter::open_ffv1() {
  Impl& m = *impl_;
  m.ffv1 = std::make_unique<Ffv1Encoder>(m.width, m.height);
  m.enc = avcodec_alloc_context3(nullptr);
  if (!m.enc) throw VideoError("out of memory");
  m.enc->codec_type = AVMEDIA_TYPE_VIDEO;
  m.enc->codec_id = AV_CODEC_ID_FFV1;
  describe(m.enc, m.width, m.height, m.ticks, m.settings.fps, m.pix);
  m.enc->bits_per_raw_sample = 8;
  m.enc->gop_size = 1;
  const std::vector<std::uint8_t>& record = m.ffv1->extradata();
  m.enc->extradata = static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!m.enc->extradata) throw VideoError("out of memory");
  std::memcpy(m.enc->extradata, record.data(), record.size());
  m.enc->extradata_size = static_cast<int>(record.size());
  encoder_ = "ffv1 (built in)";
}

void VideoWriter::add_stream() {
  Impl& m = *impl_;
  m.stream = avformat_new_stream(m.oc, nullptr);
  if (!m.stream || avcodec_parameters_from_context(m.stream->codecpar, m.enc) < 0)
    throw VideoError("cannot set up the video stream");
  m.stream->time_base = m.enc->time_base;
  m.stream->avg_frame_rate = m.stream->r_frame_rate = m.enc->framerate;
}

// Through our own I/O context on the descriptor, and a second one when the muxer asks.
void VideoWriter::write_header(int fd) {
  Impl& m = *impl_;
  m.oc->pb = open_fd(fd, true);
  if (!m.oc->pb) throw VideoError("out of memory");
  m.oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.oc->opaque = &m.fd;
  m.oc->io_open = reopen;
  m.oc->io_close2 = close_reopened;
  AVDictionary* mux = nullptr;
  for (const auto& [key, value] : m.format->muxer_options) av_dict_set(&mux, key.c_str(), value.c_str(), 0);
  const int rc = avformat_write_header(m.oc, &mux);
  av_dict_free(&mux);
  if (rc < 0) throw VideoError("cannot write the file's header: " + av_error(rc));
}

void VideoWriter::open_picture() {
  Impl& m = *impl_;
  m.picture = av_frame_alloc();
  m.packet = av_packet_alloc();
  m.repeat = av_packet_alloc();
  if (!m.picture || !m.packet || !m.repeat) throw VideoError("out of memory");
  // One slice per core, of whole strips; at least a strip each.
  const int strip = strip_rows(m.scale), strips = (kHeight + strip - 1) / strip;
  const int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, strips);
  for (int i = 0; i < count; ++i) {
    Impl::Slice sl;
    sl.from = std::min(kHeight, strips * i / count * strip);
    sl.to = std::min(kHeight, strips * (i + 1) / count * strip);
    m.slices.push_back(std::move(sl));
  }
  if (count > 1) m.pool = std::make_unique<JobPool>(count - 1);
  if (m.pix != AV_PIX_FMT_YUV420P) return;
  for (Impl::Slice& sl : m.slices) {
    sl.bgr.resize(static_cast<std::size_t>(m.width) * strip * m.scale);
    const int h = (sl.to - sl.from) * m.scale;
    sl.sws = sws_getContext(m.width, h, AV_PIX_FMT_BGR0, m.width, h, m.pix, SWS_AREA | SWS_ACCURATE_RND,
                            nullptr, nullptr, nullptr);
    if (!sl.sws) throw VideoError("cannot convert pictures to " + m.format->pixel_format);
  }
}

// The show's picture in the encoder's pixel format: colour numbers with the 16 shown colours as
// the palette (pal8), or packed 32-bit pixels (bgr0, bgra), converted a strip at a time to the
// planar formats.
void VideoWriter::convert(const Surface& s) {
  Impl& m = *impl_;
  std::memcpy(m.last_pixels.data(), s.data(), m.last_pixels.size());
  m.last_palette = s.shown_palette();
  m.have_picture = true;
  if (m.apng) return;  // coded from last_pixels when sent
  av_packet_unref(m.repeat);
  // The encoder may still hold the last picture: a fresh buffer then, since every pixel is
  // written anew.
  if (!m.picture->buf[0] || !av_frame_is_writable(m.picture)) {
    av_frame_unref(m.picture);
    m.picture->format = m.pix;
    m.picture->width = m.width;
    m.picture->height = m.height;
    m.picture->color_range = m.enc->color_range;
    m.picture->colorspace = m.enc->colorspace;
    if (av_frame_get_buffer(m.picture, 0) < 0) throw VideoError("out of memory");
  }
  const int n = m.scale;
  std::uint8_t* const base = m.picture->data[0];
  const std::ptrdiff_t stride = m.picture->linesize[0];
  const auto argb = argb_palette(m.last_palette);  // bgr0 and bgra alike
  if (m.pix == AV_PIX_FMT_PAL8) {
    std::memcpy(m.picture->data[1], argb.data(), sizeof argb);
    std::memset(m.picture->data[1] + sizeof argb, 0, 4 * 256 - sizeof argb);
  }
  // Source rows [from, to) at `out`, `bytes` a row.
  auto expand = [&](int from, int to, std::uint8_t* out, std::ptrdiff_t bytes) {
    for (int py = from; py < to; ++py) {
      std::uint8_t* first = out + (py - from) * n * bytes;
      if (m.pix == AV_PIX_FMT_PAL8) {
        scale_row(s.row(py), kWidth, kNumbers, n, first);
        repeat_row(first, bytes, static_cast<std::size_t>(m.width), n);
      } else {
        scale_row(s.row(py), kWidth, argb, n, reinterpret_cast<std::uint32_t*>(first));
        repeat_row(first, bytes, static_cast<std::size_t>(m.width) * 4, n);
      }
    }
  };
  // Each slice on a thread of its own; its rows straight into the picture, or a strip at a time
  // into bgr0 and on through its converter, in order from its top: swscale keeps the rows it
  // still needs.
  auto convert_slice = [&](int i) {
    Impl::Slice& sl = m.slices[static_cast<std::size_t>(i)];
    if (!sl.sws) return expand(sl.from, sl.to, base + sl.from * n * stride, stride);
    const int strip = strip_rows(n), y0 = sl.from * n;
    // swscale reads four planes and strides of each side, whatever the format has.
    const int bytes[4] = {m.width * 4, 0, 0, 0};
    const std::uint8_t* planes[4] = {reinterpret_cast<const std::uint8_t*>(sl.bgr.data()), nullptr, nullptr,
                                     nullptr};
    std::uint8_t* out[4] = {base + y0 * stride, m.picture->data[1] + y0 / 2 * m.picture->linesize[1],
                            m.picture->data[2] + y0 / 2 * m.picture->linesize[2], nullptr};
    for (int from = sl.from; from < sl.to; from += strip) {
      const int to = std::min(sl.to, from + strip);
      expand(from, to, reinterpret_cast<std::uint8_t*>(sl.bgr.data()), bytes[0]);
      sws_scale(sl.sws, planes, bytes, (from - sl.from) * n, (to - from) * n, out, m.picture->linesize);
    }
  };
  const int count = static_cast<int>(m.slices.size());
  if (m.pool)
    m.pool->run(count, convert_slice);
  else
    convert_slice(0);
}

void VideoWriter::frames(const Surface& s, long count) {
  Impl& m = *impl_;
  const bool changed = !m.have_picture || m.last_palette != s.shown_palette() ||
                       std::memcmp(m.last_pixels.data(), s.data(), m.last_pixels.size()) != 0;
  if (m.settings.constant_rate) {
    if (changed) convert(s);
    for (long i = 0; i < count; ++i) {
      const auto t1 = std::chrono::steady_clock::now();
      send_picture(m.frames++, 1, !changed || i > 0);
      encode_s_ += seconds_since(t1);
      if (on_frame_) on_frame_(m.frames);
    }
    return;
  }
  if (changed) {
    // The picture before lasts until this one: now it can be sent with its length.
    send_pending(m.frames, false);
    convert(s);
    m.pending_from = m.frames;
  }
  m.frames += count;
  if (on_frame_) on_frame_(m.frames);
}

// Sends the pending picture, which shows from its frame up to `end_frame`.
//
// On a time grid coarser than the frames a picture may last less than the format's shortest
// frame: it is not sent, and the picture before it shows on until the next one's instant (or the
// end), so that no picture shows before its frame and the pictures add up to the video's length
// (only when there is none before it does the next one take its place from its instant). One
// that lasts longer than the format can say is sent again where it runs out.
//
// A video sends a still's picture again at its last frame and every second before that
// (resends(), frames.h): a seek lands on the first picture at or after its instant, in FFmpeg
// and in GStreamer alike, and finds the one on the screen there. Each of those is an inter frame
// that repeats the one before (our FFV1 writes the same packet again).
//
// A container that keeps no length for a video block, and a player that drops the last MP4
// sample's, let the last picture end where it starts: sent again at each of the last frames, it
// lasts to the end in every player and transcoder (FFmpeg's constant-rate conversion repeats the
// last picture as often as the three before it were repeated, so three single frames end it on
// the right one).
void VideoWriter::send_pending(long end_frame, bool last) {
  Impl& m = *impl_;
  if (m.pending_from < 0) return;
  const auto t0 = std::chrono::steady_clock::now();
  const long first = m.pending_from;
  std::int64_t from = m.carry >= 0 ? m.carry : m.tick_of(first);
  std::int64_t to = m.tick_of(end_frame);
  m.carry = -1;
  m.pending_from = -1;
  const long shortest = m.format->min_tick_run > 0 ? m.format->min_tick_run : 1;
  if (to - from < shortest && encoded_ == 0 && !last) {
    m.carry = from;
    return;
  }
  if (to - from < shortest && encoded_ > 0) {
    // GIF's muxer times a frame by the next one's start, and the last by its final delay.
    std::string why;
    if (m.apng && !m.apng->lengthen(static_cast<int>(to - from), &why)) throw VideoError(why);
    m.end_tick = to;
    return;
  }
  to = std::max(to, from + shortest);  // the video's only picture
  std::vector<std::int64_t> starts{from};
  auto again = [&](long frame) {
    const std::int64_t t = m.tick_of(frame);
    if (t > from && t < to) starts.push_back(t);
  };
  if (!m.format->picture)
    for (long k = end_frame - 1, n = resends(end_frame - first, m.settings.fps); n > 0;
         --n, k -= m.settings.fps)
      again(k);
  if (last && m.format->last == LastLength::repeat)
    for (long k = end_frame - 3; k < end_frame; ++k) again(k);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const std::int64_t most = m.format->max_tick_run > 0 ? m.format->max_tick_run : to - from;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int64_t until = i + 1 < starts.size() ? starts[i + 1] : to;
    for (std::int64_t t = starts[i]; t < until;) {
      const std::int64_t d = std::min(most, until - t);
      send_picture(t, d, t != from);
      t += d;
    }
  }
  m.end_tick = to;
  encode_s_ += seconds_since(t0);
}

void VideoWriter::send_picture(std::int64_t pts, std::int64_t duration, bool again) {
  Impl& m = *impl_;
  ++encoded_;
  m.last_start = pts;
  if (m.apng) return encode_apng(duration);
  if (m.repeat->data) return write_repeat(pts, duration);
  m.picture->pts = pts;
  // Key frames at most gop_size frames' time apart, however few pictures were sent between, each
  // on a new picture: one sent again repeats the frame before it at next to no cost.
  const bool key =
      !m.settings.constant_rate && !again && m.last_key >= 0 &&
      (pts - m.last_key) * m.settings.fps >= static_cast<std::int64_t>(m.enc->gop_size) * m.ticks;
  m.picture->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  // libvpx spends on a picture sent again what it takes to refine the frame before (a fifth of a
  // new picture): it is told to code it at its coarsest quantizer instead, and a new picture at
  // its own again (the encoder keeps the last map it was given).
  if (encoder_ == "libvpx-vp9") {
    AVFrameSideData* sd = av_frame_get_side_data(m.picture, AV_FRAME_DATA_REGIONS_OF_INTEREST);
    if (!sd)
      sd = av_frame_new_side_data(m.picture, AV_FRAME_DATA_REGIONS_OF_INTEREST, sizeof(AVRegionOfInterest));
    if (!sd) throw VideoError("out of memory");
    *reinterpret_cast<AVRegionOfInterest*>(sd->data) = {sizeof(AVRegionOfInterest),  0, m.height, 0, m.width,
                                                        AVRational{again ? 1 : 0, 1}};
  }
  if (key || m.last_key < 0) m.last_key = pts;
  m.durations[pts] = duration;
  if (m.ffv1) return encode_ffv1(pts);
  const int rc = avcodec_send_frame(m.enc, m.picture);
  if (rc < 0) throw VideoError("cannot encode frame " + std::to_string(pts) + ": " + cause(rc));
  write_packets();
}

void VideoWriter::encode_apng(std::int64_t duration) {
  Impl& m = *impl_;
  std::array<std::uint32_t, kColours> rgb = argb_palette(m.last_palette);
  for (auto& c : rgb) c &= 0xffffff;
  std::string why;
  if (!m.apng->add(m.last_pixels.data(), rgb, static_cast<int>(duration), static_cast<int>(m.ticks), &why))
    throw VideoError(why);
}

void VideoWriter::encode_ffv1(std::int64_t pts) {
  Impl& m = *impl_;
  std::vector<std::uint8_t>& coded = m.coded;
  if (!m.ffv1->encode(m.picture->data[0], m.picture->linesize[0], &coded))
    throw VideoError("cannot encode frame " + std::to_string(pts) + ": a slice codes to 16 MB or more");
  if (av_new_packet(m.packet, static_cast<int>(coded.size())) < 0) throw VideoError("out of memory");
  std::memcpy(m.packet->data, coded.data(), coded.size());
  m.packet->pts = m.packet->dts = pts;
  m.packet->flags |= AV_PKT_FLAG_KEY;
  take_packet();
}

void VideoWriter::write_repeat(std::int64_t pts, std::int64_t duration) {
  Impl& m = *impl_;
  if (av_packet_ref(m.packet, m.repeat) < 0) throw VideoError("out of memory");
  m.packet->pts = m.packet->dts = pts;
  m.packet->duration = duration;
  write_packet();
}

void VideoWriter::write_packets() {
  Impl& m = *impl_;
  for (;;) {
    const int rc = avcodec_receive_packet(m.enc, m.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) throw VideoError("cannot encode: " + cause(rc));
    take_packet();
  }
}

// Stamps the packet just coded with its picture's length and writes it.
void VideoWriter::take_packet() {
  Impl& m = *impl_;
  if (m.packet->flags & AV_PKT_FLAG_KEY) m.last_key = std::max(m.last_key, m.packet->pts);
  if (const auto it = m.durations.find(m.packet->pts); it != m.durations.end()) {
    m.packet->duration = it->second;
    m.durations.erase(it);
  }
  if (m.format->one_packet &&
      (av_packet_make_writable(m.packet) < 0 || !end_webp_at(m.packet->data, m.packet->size, m.end_tick)))
    throw VideoError("the WebP encoder gave an animation of an unknown form");
  // Our FFV1 codes every frame on its own: a picture sent again has its packet written again
  // without coding it.
  if (m.ffv1 && av_packet_ref(m.repeat, m.packet) < 0) throw VideoError("out of memory");
  write_packet();
}

// Writes m.packet, stamped in ticks, and lets go of it.
void VideoWriter::write_packet() {
  Impl& m = *impl_;
  av_packet_rescale_ts(m.packet, m.enc->time_base, m.stream->time_base);
  m.packet->stream_index = m.stream->index;
  const int rc = av_interleaved_write_frame(m.oc, m.packet);
  if (rc < 0) throw VideoError("cannot write: " + av_error(rc));
}

bool VideoWriter::finish(std::string* error) {
  try {
    send_pending(impl_->frames, true);
    const auto t0 = std::chrono::steady_clock::now();
    complete();
    encode_s_ += seconds_since(t0);
  } catch (const VideoError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

// Drains the encoder and writes the end of the file.
void VideoWriter::complete() {
  Impl& m = *impl_;
  std::string why;
  if (m.apng) {
    if (!m.apng->finish(&why)) throw VideoError(why);
    return;
  }
  int rc = 0;
  if (!m.ffv1) {
    rc = avcodec_send_frame(m.enc, nullptr);
    if (rc < 0) throw VideoError("cannot finish encoding: " + cause(rc));
    write_packets();
  }
  // GIF times a frame by the one after it; the last one is told its length.
  if (m.format->last == LastLength::hundredths)
    av_opt_set_int(m.oc->priv_data, "final_delay", m.end_tick - m.last_start, 0);
  rc = av_write_trailer(m.oc);
  if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
  rc = close_fd(&m.oc->pb);
  if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
}

}  // namespace flagshow::record
