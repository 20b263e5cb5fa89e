// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/video.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "tools/record/ffv1.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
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
// counts measured on the default video (bench/record_bench.sh). Returns true when every frame is
// coded on its own, so that at a constant rate a repeated picture codes to the same packet and
// can be written again without encoding it.
bool encoder_settings(const std::string& name, const VideoSettings& v, AVCodecContext* enc,
                      AVDictionary** opts) {
  const bool large = v.scale >= 4;  // 2560 x 1920 and up: a frame in flight costs 7 MB or more
  enc->gop_size = 4 * v.fps;        // at most 4 s between key frames, for seeking
  if (name == "libx264") {
    // Two to eight threads take about the same CPU and time here, automatic (22) more of both.
    enc->thread_count = 4;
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
    // One or two threads are the fastest; more cost CPU and time.
    enc->thread_count = 2;
    enc->bit_rate = 0;  // constant quality
    av_dict_set(opts, "crf", "30", 0);
    av_dict_set(opts, "deadline", "realtime", 0);
    av_dict_set(opts, "cpu-used", "8", 0);
    av_dict_set(opts, "row-mt", "1", 0);
    av_dict_set(opts, "lag-in-frames", "0", 0);
  } else if (name == "libwebp_anim") {
    av_dict_set(opts, "lossless", "1", 0);
    av_dict_set(opts, "compression_level", "4", 0);
  } else if (name == "apng") {
    av_dict_set(opts, "pred", "none", 0);  // smaller than "mixed" here, in under half the time
  }
  return false;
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

const std::vector<VideoFormat>& video_formats() {
  // GIF counts in hundredths of a second, 16 bits a frame (and players show a frame of less
  // than 2 hundredths as one of 10); WebP in milliseconds, 24 bits; APNG in frames, 16 bits.
  static const std::vector<VideoFormat> formats = {
      {.extension = ".mp4",
       .muxer = "mp4",
       .codec = "H.264",
       .encoders = {"libx264", "libopenh264"},
       .pixel_format = "yuv420p",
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
       .encoders = {"apng"},
       .pixel_format = "rgb24",
       .picture = true,
       .max_tick_run = 65535,
       .last = LastLength::final_seconds,
       .muxer_options = {{"plays", "0"}}},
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

// Rows of the show's picture converted to the encoder's planar format at a time (an even number,
// as 4:2:0 takes rows in pairs).
constexpr int kStripRows = 16;

struct VideoWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;  // the current picture in the encoder's pixel format
  AVPacket* packet = nullptr;
  AVPacket* repeat = nullptr;         // the current picture's packet, when it can be written again
  std::unique_ptr<Ffv1Encoder> ffv1;  // for FFV1, in place of a libavcodec encoder
  std::vector<std::uint8_t> coded;    // its last packet
  AVPixelFormat pix = AV_PIX_FMT_NONE;
  bool standalone = false;         // each frame codes to a packet of its own
  SwsContext* sws = nullptr;       // bgr0 to the encoder's format, when it is not packed RGB
  std::vector<std::uint32_t> bgr;  // a strip of the picture in bgr0, on its way to sws
  int fd = -1;                     // for the muxer's second context
  const VideoFormat* format = nullptr;
  VideoSettings settings;
  int scale = 1, width = 0, height = 0;
  std::int64_t ticks = 0;  // a second in the stream's time base
  bool have_picture = false;
  long frames = 0;                 // frames handed on so far
  long pending_from = -1;          // the frame where the unsent picture first shows; -1: none
  std::int64_t carry = -1;         // where it shows instead, when a picture too short was skipped
  std::int64_t end_tick = 0;       // where the pictures sent so far end
  std::int64_t last_sent = -1;     // the time stamp of the last picture sent
  std::int64_t last_key = -1;      // time stamp of the last key frame
  std::int64_t last_duration = 0;  // of the last packet written, in ticks
  std::map<std::int64_t, std::int64_t> durations;  // of pictures sent, by time stamp, until written
  std::array<std::uint8_t, kWidth * kHeight> last_pixels{};
  std::array<Rgb6, kColours> last_palette{};

  // The tick where frame k shows: the first instant of the grid at or after k / fps.
  std::int64_t tick_of(long k) const {
    return (static_cast<std::int64_t>(k) * ticks + settings.fps - 1) / settings.fps;
  }

  ~Impl() {
    sws_freeContext(sws);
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
  int rc = avformat_alloc_output_context2(&m.oc, nullptr, format.muxer.c_str(), name.c_str());
  if (rc < 0 || !m.oc) {
    *error = "this FFmpeg cannot write " + format.muxer + " files";
    return false;
  }

  // The pictures as every encoder is told of them.
  auto describe = [&](AVCodecContext* enc) {
    enc->width = m.width;
    enc->height = m.height;
    enc->time_base = AVRational{1, static_cast<int>(m.ticks)};
    enc->framerate = AVRational{settings.fps, 1};
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->pix_fmt = m.pix;
    if (m.pix == AV_PIX_FMT_YUV420P) {
      enc->colorspace = AVCOL_SPC_SMPTE170M;  // the matrix swscale converts with
      enc->color_range = AVCOL_RANGE_MPEG;
    } else {
      enc->colorspace = AVCOL_SPC_RGB;
      enc->color_range = AVCOL_RANGE_JPEG;
    }
  };
  std::string why;
  if (format.encoders.empty()) {
    // Our own encoder; the codec context only carries the stream's parameters to the muxer.
    m.ffv1 = std::make_unique<Ffv1Encoder>(m.width, m.height);
    m.standalone = true;
    m.enc = avcodec_alloc_context3(nullptr);
    if (!m.enc) {
      *error = "out of memory";
      return false;
    }
    m.enc->codec_type = AVMEDIA_TYPE_VIDEO;
    m.enc->codec_id = AV_CODEC_ID_FFV1;
    describe(m.enc);
    m.enc->bits_per_raw_sample = 8;
    m.enc->gop_size = 1;
    const std::vector<std::uint8_t>& record = m.ffv1->extradata();
    m.enc->extradata = static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!m.enc->extradata) {
      *error = "out of memory";
      return false;
    }
    std::memcpy(m.enc->extradata, record.data(), record.size());
    m.enc->extradata_size = static_cast<int>(record.size());
    encoder_ = "ffv1 (built in)";
  }
  // Otherwise the first encoder of the list that is there and opens.
  for (const std::string& encoder : format.encoders) {
    if (m.enc) break;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) continue;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    describe(enc);
    if (m.oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    m.standalone = encoder_settings(encoder, settings, enc, &opts);
    rc = avcodec_open2(enc, codec, &opts);
    av_dict_free(&opts);
    if (rc >= 0) {
      m.enc = enc;
      encoder_ = encoder;
      break;
    }
    why = encoder + ": " + av_error(rc);
    avcodec_free_context(&enc);
  }
  if (!m.enc) {
    std::string names;
    for (const std::string& n : format.encoders) names += (names.empty() ? "" : ", ") + n;
    *error = why.empty() ? "this FFmpeg has no " + format.codec + " encoder (" + names + ")"
                         : "cannot start the " + format.codec + " encoder " + why;
    return false;
  }

  m.stream = avformat_new_stream(m.oc, nullptr);
  if (!m.stream || avcodec_parameters_from_context(m.stream->codecpar, m.enc) < 0) {
    *error = "cannot set up the video stream";
    return false;
  }
  m.stream->time_base = m.enc->time_base;
  m.stream->avg_frame_rate = m.stream->r_frame_rate = m.enc->framerate;

  m.oc->pb = open_fd(fd, true);
  if (!m.oc->pb) {
    *error = "out of memory";
    return false;
  }
  m.oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.oc->opaque = &m.fd;
  m.oc->io_open = reopen;
  m.oc->io_close2 = close_reopened;
  AVDictionary* mux = nullptr;
  for (const auto& [key, value] : format.muxer_options) av_dict_set(&mux, key.c_str(), value.c_str(), 0);
  rc = avformat_write_header(m.oc, &mux);
  av_dict_free(&mux);
  if (rc < 0) {
    *error = "cannot write the file's header: " + av_error(rc);
    return false;
  }

  m.picture = av_frame_alloc();
  m.packet = av_packet_alloc();
  m.repeat = av_packet_alloc();
  if (!m.picture || !m.packet || !m.repeat) {
    *error = "out of memory";
    return false;
  }
  if (m.pix == AV_PIX_FMT_YUV420P) {
    m.bgr.resize(static_cast<std::size_t>(m.width) * kStripRows * m.scale);
    m.sws = sws_getContext(m.width, m.height, AV_PIX_FMT_BGR0, m.width, m.height, m.pix,
                           SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!m.sws) {
      *error = "cannot convert pictures to " + format.pixel_format;
      return false;
    }
  }
  return true;
}

void VideoWriter::convert(const Surface& s) {
  Impl& m = *impl_;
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
  const auto palette = s.shown_palette();
  const int n = m.scale;

  if (m.pix == AV_PIX_FMT_PAL8) {  // the colour numbers, with the 16 shown colours as the palette
    auto* pal = reinterpret_cast<std::uint32_t*>(m.picture->data[1]);
    std::fill_n(pal, 256, 0u);
    for (int c = 0; c < kColours; ++c)
      pal[c] = 0xff000000u | std::uint32_t{to8bit(palette[c].r)} << 16 |
               std::uint32_t{to8bit(palette[c].g)} << 8 | std::uint32_t{to8bit(palette[c].b)};
    for (int py = 0; py < kHeight; ++py) {
      const std::uint8_t* src = s.row(py);
      std::uint8_t* first = m.picture->data[0] + static_cast<std::ptrdiff_t>(py) * n * m.picture->linesize[0];
      for (int px = 0; px < kWidth; ++px) std::fill_n(first + px * n, n, src[px]);
      for (int r = 1; r < n; ++r) std::memcpy(first + r * m.picture->linesize[0], first, m.width);
    }
  } else if (m.pix == AV_PIX_FMT_RGB24) {
    for (int py = 0; py < kHeight; ++py) {
      const std::uint8_t* src = s.row(py);
      std::uint8_t* first = m.picture->data[0] + static_cast<std::ptrdiff_t>(py) * n * m.picture->linesize[0];
      std::uint8_t* out = first;
      for (int px = 0; px < kWidth; ++px) {
        const Rgb6 c = palette[src[px]];
        for (int i = 0; i < n; ++i, out += 3) {
          out[0] = to8bit(c.r);
          out[1] = to8bit(c.g);
          out[2] = to8bit(c.b);
        }
      }
      for (int r = 1; r < n; ++r) std::memcpy(first + r * m.picture->linesize[0], first, m.width * 3);
    }
  } else {  // bgr0 or bgra: blue, green, red, then unused or opaque, in memory order
    std::array<std::uint32_t, kColours> lut{};
    for (int c = 0; c < kColours; ++c)
      lut[c] = 0xff000000u | std::uint32_t{to8bit(palette[c].b)} | std::uint32_t{to8bit(palette[c].g)} << 8 |
               std::uint32_t{to8bit(palette[c].r)} << 16;
    // Source rows [from, to) in bgr0 at `base`, `stride` bytes a row.
    auto expand = [&](int from, int to, std::uint8_t* base, std::ptrdiff_t stride) {
      for (int py = from; py < to; ++py) {
        const std::uint8_t* src = s.row(py);
        std::uint8_t* first = base + static_cast<std::ptrdiff_t>(py - from) * n * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(first);
        if (n == 1) {
          for (int px = 0; px < kWidth; ++px) out[px] = lut[src[px]];
        } else {
          for (int px = 0; px < kWidth; ++px) std::fill_n(out + px * n, n, lut[src[px]]);
        }
        for (int r = 1; r < n; ++r)
          std::memcpy(first + r * stride, first, static_cast<std::size_t>(m.width) * 4);
      }
    };
    if (m.sws) {
      // A strip at a time, in order from the top: swscale keeps the rows it still needs, and the
      // whole picture in bgr0 is never held (80 MB at --scale 8).
      const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(m.width) * 4;
      for (int from = 0; from < kHeight; from += kStripRows) {
        const int to = std::min(kHeight, from + kStripRows);
        expand(from, to, reinterpret_cast<std::uint8_t*>(m.bgr.data()), stride);
        const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(m.bgr.data())};
        const int strides[1] = {static_cast<int>(stride)};
        sws_scale(m.sws, planes, strides, from * n, (to - from) * n, m.picture->data, m.picture->linesize);
      }
    } else {
      expand(0, kHeight, m.picture->data[0], m.picture->linesize[0]);
    }
  }
  std::memcpy(m.last_pixels.data(), s.data(), m.last_pixels.size());
  m.last_palette = palette;
  m.have_picture = true;
  av_packet_unref(m.repeat);
}

void VideoWriter::frames(const Surface& s, long count) {
  Impl& m = *impl_;
  const auto t0 = std::chrono::steady_clock::now();
  const bool changed = !m.have_picture || m.last_palette != s.shown_palette() ||
                       std::memcmp(m.last_pixels.data(), s.data(), m.last_pixels.size()) != 0;
  if (m.settings.constant_rate) {
    if (changed) convert(s);
    convert_s_ += seconds_since(t0);
    for (long i = 0; i < count; ++i) {
      const auto t1 = std::chrono::steady_clock::now();
      const std::int64_t pts = m.frames++;
      if (m.repeat->data) {
        write_repeat(pts);
      } else {
        send_picture(pts, 1);
      }
      encode_s_ += seconds_since(t1);
      if (on_frame_) on_frame_(m.frames);
    }
    return;
  }
  if (changed) {
    // The picture before lasts until this one: now it can be sent with its length.
    send_pending(m.frames, false);
    const auto t1 = std::chrono::steady_clock::now();
    convert(s);
    convert_s_ += seconds_since(t1);
    m.pending_from = m.frames;
  }
  m.frames += count;
  if (on_frame_) on_frame_(m.frames);
}

// Sends the pending picture, which shows from its frame up to `end_frame`. On a time grid
// coarser than the frames a picture may last less than the format's shortest frame: it is not
// sent, and the next one shows from its instant instead. One that lasts longer than the format
// can say is sent again where it runs out.
void VideoWriter::send_pending(long end_frame, bool last) {
  Impl& m = *impl_;
  if (m.pending_from < 0) return;
  const auto t0 = std::chrono::steady_clock::now();
  std::int64_t from = m.carry >= 0 ? m.carry : m.tick_of(m.pending_from);
  std::int64_t to = m.tick_of(end_frame);
  m.carry = -1;
  m.pending_from = -1;
  const long shortest = m.format->min_tick_run > 0 ? m.format->min_tick_run : 1;
  if (to - from < shortest) {
    if (!last) {
      m.carry = from;
      return;
    }
    to = from + shortest;
  }
  const std::int64_t most = m.format->max_tick_run > 0 ? m.format->max_tick_run : to - from;
  // A container that keeps no length for a video block lets the last picture end where it
  // starts: sent again at each of the last frames, it lasts to the end in every player and
  // transcoder (FFmpeg's constant-rate conversion repeats the last picture as often as the three
  // before it were repeated, so three single frames end it on the right one).
  const std::int64_t tail = last && m.format->last == LastLength::repeat ? m.tick_of(end_frame - 3) : to;
  while (from < to) {
    const std::int64_t d = from >= tail ? 1 : std::min(most, tail - from);
    send_picture(from, d);
    from += d;
  }
  m.end_tick = to;
  encode_s_ += seconds_since(t0);
}

void VideoWriter::send_picture(std::int64_t pts, std::int64_t duration) {
  Impl& m = *impl_;
  m.picture->pts = pts;
  m.last_sent = pts;
  // Key frames at most gop_size frames' time apart, however few pictures were sent between.
  const bool key =
      !m.settings.constant_rate && m.last_key >= 0 &&
      (pts - m.last_key) * m.settings.fps >= static_cast<std::int64_t>(m.enc->gop_size) * m.ticks;
  m.picture->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (key || m.last_key < 0) m.last_key = pts;
  m.durations[pts] = duration;
  if (m.ffv1) {
    ++encoded_;
    encode_ffv1(pts);
    return;
  }
  const int rc = avcodec_send_frame(m.enc, m.picture);
  if (rc < 0) throw VideoError("cannot encode frame " + std::to_string(pts) + ": " + av_error(rc));
  ++encoded_;
  write_packets();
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

void VideoWriter::write_repeat(std::int64_t pts) {
  Impl& m = *impl_;
  if (av_packet_ref(m.packet, m.repeat) < 0) throw VideoError("out of memory");
  m.packet->pts = m.packet->dts = pts;
  m.packet->duration = 1;
  write_packet();
}

void VideoWriter::write_packets() {
  Impl& m = *impl_;
  for (;;) {
    const int rc = avcodec_receive_packet(m.enc, m.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) throw VideoError("cannot encode: " + av_error(rc));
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
  if (m.standalone && m.settings.constant_rate && av_packet_ref(m.repeat, m.packet) < 0)
    throw VideoError("out of memory");
  write_packet();
}

// Writes m.packet, stamped in ticks, and lets go of it.
void VideoWriter::write_packet() {
  Impl& m = *impl_;
  m.last_duration = m.packet->duration;
  av_packet_rescale_ts(m.packet, m.enc->time_base, m.stream->time_base);
  m.packet->stream_index = m.stream->index;
  const int rc = av_interleaved_write_frame(m.oc, m.packet);
  if (rc < 0) throw VideoError("cannot write: " + av_error(rc));
}

bool VideoWriter::finish(std::string* error) {
  Impl& m = *impl_;
  try {
    send_pending(m.frames, true);
    const auto t0 = std::chrono::steady_clock::now();
    int rc = 0;
    if (!m.ffv1) {
      rc = avcodec_send_frame(m.enc, nullptr);
      if (rc < 0) throw VideoError("cannot finish encoding: " + av_error(rc));
      write_packets();
    }
    // The animated pictures time a frame by the one after it; the last one is told its length.
    if (m.format->last == LastLength::hundredths)
      av_opt_set_int(m.oc->priv_data, "final_delay", m.last_duration, 0);
    else if (m.format->last == LastLength::final_seconds)
      av_opt_set_q(m.oc->priv_data, "final_delay",
                   AVRational{static_cast<int>(m.last_duration), static_cast<int>(m.ticks)}, 0);
    rc = av_write_trailer(m.oc);
    if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
    rc = close_fd(&m.oc->pb);
    if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
    encode_s_ += seconds_since(t0);
  } catch (const VideoError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace flagshow::record
