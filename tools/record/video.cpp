#include "tools/record/video.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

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

// Settings per encoder, for a fast encode of mostly still pictures with sharp edges. Returns
// true when every frame is coded on its own, so that a repeated picture codes to the same
// packet and can be written again without encoding it.
bool encoder_settings(const std::string& name, int fps, AVCodecContext* enc, AVDictionary** opts) {
  enc->gop_size = 4 * fps;  // a key frame every 4 s, for seeking
  if (name == "libx264") {
    av_dict_set(opts, "preset", "veryfast", 0);
    av_dict_set(opts, "tune", "animation", 0);
    av_dict_set(opts, "crf", "18", 0);
  } else if (name == "libvpx-vp9") {
    enc->bit_rate = 0;  // constant quality
    av_dict_set(opts, "crf", "30", 0);
    av_dict_set(opts, "deadline", "realtime", 0);
    av_dict_set(opts, "cpu-used", "8", 0);
    av_dict_set(opts, "row-mt", "1", 0);
  } else if (name == "ffv1") {
    enc->gop_size = 1;  // every frame a key frame, with its coder states fresh
    av_dict_set(opts, "level", "3", 0);
    av_dict_set(opts, "slices", "12", 0);
    av_dict_set(opts, "slicecrc", "1", 0);
    av_dict_set(opts, "coder", "range_tab", 0);
    return true;
  }
  return false;
}

}  // namespace

const std::vector<VideoFormat>& video_formats() {
  static const std::vector<VideoFormat> formats = {
      {".mp4", "mp4", "H.264", {"libx264", "libopenh264"}, "yuv420p"},
      {".webm", "webm", "VP9", {"libvpx-vp9"}, "yuv420p"},
      {".mkv", "matroska", "FFV1", {"ffv1"}, "bgr0"},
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

struct VideoWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;  // the current picture in the encoder's pixel format
  AVPacket* packet = nullptr;
  AVPacket* repeat = nullptr;  // the current picture's packet, when it can be written again
  bool standalone = false;     // each frame codes to a packet of its own
  SwsContext* sws = nullptr;   // bgr0 to the encoder's format, when they differ
  std::vector<std::uint32_t> bgr;
  int scale = 1, width = 0, height = 0;
  long next_pts = 0;
  bool have_picture = false;
  std::array<std::uint8_t, kWidth * kHeight> last_pixels{};
  std::array<Rgb6, kColours> last_palette{};

  ~Impl() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_packet_free(&repeat);
    av_frame_free(&picture);
    avcodec_free_context(&enc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const std::string& path, const VideoFormat& format, int fps, int scale,
                       std::string* error) {
  Impl& m = *impl_;
  m.scale = scale;
  m.width = kWidth * scale;
  m.height = kHeight * scale;
  const AVPixelFormat pix = av_get_pix_fmt(format.pixel_format.c_str());
  int rc = avformat_alloc_output_context2(&m.oc, nullptr, format.muxer.c_str(), path.c_str());
  if (rc < 0 || !m.oc) {
    *error = "this FFmpeg cannot write " + format.muxer + " files";
    return false;
  }

  // The first encoder of the list that is there and opens.
  std::string why;
  for (const std::string& name : format.encoders) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) continue;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = m.width;
    enc->height = m.height;
    enc->time_base = AVRational{1, fps};
    enc->framerate = AVRational{fps, 1};
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->pix_fmt = pix;
    enc->thread_count = 0;  // as many as the encoder finds useful
    if (pix == AV_PIX_FMT_BGR0) {
      enc->colorspace = AVCOL_SPC_RGB;
      enc->color_range = AVCOL_RANGE_JPEG;
    } else {
      enc->colorspace = AVCOL_SPC_SMPTE170M;  // the matrix swscale converts with
      enc->color_range = AVCOL_RANGE_MPEG;
    }
    if (m.oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    m.standalone = encoder_settings(name, fps, enc, &opts);
    rc = avcodec_open2(enc, codec, &opts);
    av_dict_free(&opts);
    if (rc >= 0) {
      m.enc = enc;
      encoder_ = name;
      break;
    }
    why = name + ": " + av_error(rc);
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

  rc = avio_open(&m.oc->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) {
    *error = path + ": " + av_error(rc);
    return false;
  }
  AVDictionary* mux = nullptr;
  if (format.muxer == "mp4") av_dict_set(&mux, "movflags", "+faststart", 0);  // plays while loading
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
  m.picture->format = pix;
  m.picture->width = m.width;
  m.picture->height = m.height;
  m.picture->color_range = m.enc->color_range;
  m.picture->colorspace = m.enc->colorspace;
  if (av_frame_get_buffer(m.picture, 0) < 0) {
    *error = "out of memory";
    return false;
  }
  if (pix != AV_PIX_FMT_BGR0) {
    m.bgr.resize(static_cast<std::size_t>(m.width) * m.height);
    m.sws = sws_getContext(m.width, m.height, AV_PIX_FMT_BGR0, m.width, m.height, pix,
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
  if (av_frame_make_writable(m.picture) < 0) throw VideoError("out of memory");
  std::array<std::uint32_t, kColours> lut{};
  const auto palette = s.shown_palette();
  const auto colours = to8bit(palette);
  for (int c = 0; c < kColours; ++c) lut[c] = xrgb(colours[c]);  // bgr0 in memory order

  std::uint8_t* base;
  std::ptrdiff_t stride;
  if (m.sws) {
    base = reinterpret_cast<std::uint8_t*>(m.bgr.data());
    stride = static_cast<std::ptrdiff_t>(m.width) * 4;
  } else {
    base = m.picture->data[0];
    stride = m.picture->linesize[0];
  }
  const int n = m.scale;
  for (int py = 0; py < kHeight; ++py) {
    const std::uint8_t* src = s.row(py);
    std::uint8_t* first = base + static_cast<std::ptrdiff_t>(py) * n * stride;
    auto* out = reinterpret_cast<std::uint32_t*>(first);
    if (n == 1) {
      for (int px = 0; px < kWidth; ++px) out[px] = lut[src[px]];
    } else {
      for (int px = 0; px < kWidth; ++px) std::fill_n(out + px * n, n, lut[src[px]]);
    }
    for (int r = 1; r < n; ++r) std::memcpy(first + r * stride, first, static_cast<std::size_t>(m.width) * 4);
  }
  if (m.sws) {
    const std::uint8_t* planes[1] = {base};
    const int strides[1] = {static_cast<int>(stride)};
    sws_scale(m.sws, planes, strides, 0, m.height, m.picture->data, m.picture->linesize);
  }
  std::memcpy(m.last_pixels.data(), s.data(), m.last_pixels.size());
  m.last_palette = palette;
  m.have_picture = true;
  av_packet_unref(m.repeat);
}

void VideoWriter::frames(const Surface& s, long count) {
  Impl& m = *impl_;
  const auto t0 = std::chrono::steady_clock::now();
  if (!m.have_picture || m.last_palette != s.shown_palette() ||
      std::memcmp(m.last_pixels.data(), s.data(), m.last_pixels.size()) != 0)
    convert(s);
  convert_s_ += seconds_since(t0);
  for (long i = 0; i < count; ++i) {
    const auto t1 = std::chrono::steady_clock::now();
    if (m.repeat->data) {
      write_repeat();
    } else {
      encode_frame();
    }
    encode_s_ += seconds_since(t1);
    if (on_frame_) on_frame_(m.next_pts);
  }
}

void VideoWriter::encode_frame() {
  Impl& m = *impl_;
  m.picture->pts = m.next_pts++;
  const int rc = avcodec_send_frame(m.enc, m.picture);
  if (rc < 0) throw VideoError("cannot encode frame " + std::to_string(m.picture->pts) + ": " + av_error(rc));
  write_packets(m.standalone ? m.picture->pts : -1);
}

void VideoWriter::write_repeat() {
  Impl& m = *impl_;
  if (av_packet_ref(m.packet, m.repeat) < 0) throw VideoError("out of memory");
  m.packet->pts = m.packet->dts = m.next_pts++;
  write_packet();
}

void VideoWriter::write_packets(long keep_pts) {
  Impl& m = *impl_;
  for (;;) {
    const int rc = avcodec_receive_packet(m.enc, m.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) throw VideoError("cannot encode: " + av_error(rc));
    if (keep_pts >= 0 && m.packet->pts == keep_pts && av_packet_ref(m.repeat, m.packet) < 0)
      throw VideoError("out of memory");
    write_packet();
  }
}

// Writes m.packet, stamped in frames, and lets go of it.
void VideoWriter::write_packet() {
  Impl& m = *impl_;
  m.packet->duration = 1;  // every frame lasts one tick
  av_packet_rescale_ts(m.packet, m.enc->time_base, m.stream->time_base);
  m.packet->stream_index = m.stream->index;
  const int rc = av_interleaved_write_frame(m.oc, m.packet);
  if (rc < 0) throw VideoError("cannot write: " + av_error(rc));
}

bool VideoWriter::finish(std::string* error) {
  Impl& m = *impl_;
  try {
    const auto t0 = std::chrono::steady_clock::now();
    int rc = avcodec_send_frame(m.enc, nullptr);
    if (rc < 0) throw VideoError("cannot finish encoding: " + av_error(rc));
    write_packets(-1);
    rc = av_write_trailer(m.oc);
    if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
    rc = avio_closep(&m.oc->pb);
    if (rc < 0) throw VideoError("cannot complete the file: " + av_error(rc));
    encode_s_ += seconds_since(t0);
  } catch (const VideoError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace flagshow::record
