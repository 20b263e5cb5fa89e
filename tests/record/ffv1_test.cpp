// SPDX-License-Identifier: GPL-2.0-or-later
// The FFV1 encoder's packets, decoded by libavcodec's FFV1 decoder: every picture comes back
// exactly, and the decoder finds nothing wrong (no CRC mismatch, no slice that ends early or
// late).
#include "tools/record/ffv1.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}
#include <zlib.h>

namespace flagshow::record {
namespace {

std::vector<std::string>* decoder_errors = nullptr;

void catch_errors(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR || !decoder_errors) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  decoder_errors->push_back(line);
}

struct Picture {
  int width, height;
  std::vector<std::uint8_t> bgr0;
};

Picture make(int width, int height, const char* kind, unsigned seed = 1) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p.bgr0[(static_cast<std::size_t>(y) * width + x) * 4];
      const std::string k = kind;
      if (k == "noise") {  // every residual size, and long carries in the range coder
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(random());
      } else if (k == "extremes") {  // the colour transform's corners, next to each other
        const int corner = (x / 3 + y / 2) % 8;
        px[0] = corner & 1 ? 255 : 0;
        px[1] = corner & 2 ? 255 : 0;
        px[2] = corner & 4 ? 255 : 0;
      } else if (k == "blocks") {  // the show's kind of picture: flat areas of 16 colours
        const int colour = ((x / 17) * 7 + (y / 13) * 3) % 16;
        px[0] = static_cast<std::uint8_t>(colour * 17);
        px[1] = static_cast<std::uint8_t>(255 - colour * 13);
        px[2] = static_cast<std::uint8_t>((colour * 91) & 0xFF);
      } else {  // flat
        px[0] = 12, px[1] = 200, px[2] = 99;
      }
      px[3] = 0;
    }
  return p;
}

// Decodes each packet with a fresh look at the decoder's complaints; returns the pictures.
std::vector<Picture> decode(const std::vector<std::uint8_t>& extradata, int width, int height,
                            const std::vector<std::vector<std::uint8_t>>& packets,
                            std::vector<std::string>* errors) {
  decoder_errors = errors;
  av_log_set_callback(catch_errors);
  std::vector<Picture> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FFV1);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  dec->width = width;
  dec->height = height;
  dec->thread_count = 1;
  dec->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(dec->extradata, extradata.data(), extradata.size());
  dec->extradata_size = static_cast<int>(extradata.size());
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(dec, codec, nullptr) < 0) {
    errors->push_back("the decoder does not open on the configuration record");
  } else {
    for (const auto& bytes : packets) {
      av_new_packet(packet, static_cast<int>(bytes.size()));
      std::memcpy(packet->data, bytes.data(), bytes.size());
      packet->flags |= AV_PKT_FLAG_KEY;
      if (avcodec_send_packet(dec, packet) < 0 || avcodec_receive_frame(dec, frame) < 0) {
        errors->push_back("a packet does not decode");
        break;
      }
      EXPECT_EQ(frame->format, AV_PIX_FMT_BGR0);
      Picture p{frame->width, frame->height, {}};
      for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
          p.bgr0.insert(p.bgr0.end(), row + 4 * x, row + 4 * x + 3);
          p.bgr0.push_back(0);
        }
      }
      out.push_back(std::move(p));
      av_frame_unref(frame);
      av_packet_unref(packet);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&dec);
  av_log_set_callback(av_log_default_callback);
  decoder_errors = nullptr;
  return out;
}

TEST(Ffv1Encoder, EveryPictureDecodesExactlyWithoutAComplaint) {
  struct Case {
    int width, height, columns, rows;
    std::vector<const char*> pictures;  // coded in turn by one encoder
  };
  const Case cases[] = {
      {640, 480, 4, 3, {"blocks", "noise", "flat", "blocks"}},
      {97, 61, 4, 3, {"noise", "extremes"}},  // slices of unequal sizes
      {8, 8, 1, 1, {"flat", "extremes"}},
      {5, 300, 1, 6, {"noise"}},  // slices narrower than the neighbourhood
      {1280, 16, 4, 1, {"extremes", "blocks"}},
      {4, 4, 4, 4, {"noise"}},  // slices of one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " +
                 std::to_string(c.columns) + " x " + std::to_string(c.rows) + " slices");
    Ffv1Encoder encoder(c.width, c.height, c.columns, c.rows);
    std::vector<Picture> in;
    std::vector<std::vector<std::uint8_t>> packets;
    unsigned seed = 1;
    for (const char* kind : c.pictures) {
      in.push_back(make(c.width, c.height, kind, seed++));
      packets.emplace_back();
      ASSERT_TRUE(encoder.encode(in.back().bgr0.data(), 4 * c.width, &packets.back()));
    }
    std::vector<std::string> errors;
    const std::vector<Picture> out = decode(encoder.extradata(), c.width, c.height, packets, &errors);
    for (const std::string& e : errors) ADD_FAILURE() << "decoder: " << e;
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE(c.pictures[i]);
      EXPECT_EQ(out[i].width, c.width);
      EXPECT_EQ(out[i].height, c.height);
      EXPECT_TRUE(out[i].bgr0 == in[i].bgr0);
    }
  }
}

// The paths the show's pictures never take: slices whose bytes outgrow the buffers the picture
// before left them (a flat picture, then noise), and rows longer than the picture (a padded
// stride, the padding full of bytes that must not be coded): the same picture then codes to the
// same packet.
TEST(Ffv1Encoder, GrowingSlicesAndPaddedRowsDecodeExactly) {
  const int w = 96, h = 64;
  Ffv1Encoder encoder(w, h, 2, 2);
  const Picture flat = make(w, h, "flat"), noise = make(w, h, "noise");
  std::vector<std::vector<std::uint8_t>> packets(3);
  ASSERT_TRUE(encoder.encode(flat.bgr0.data(), 4 * w, &packets[0]));
  ASSERT_TRUE(encoder.encode(noise.bgr0.data(), 4 * w, &packets[1]));
  EXPECT_GT(packets[1].size(), 4 * 4096u) << "each slice far past its first buffer";
  const std::ptrdiff_t stride = 4 * w + 52;
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride) * h, 0xA5);
  for (int y = 0; y < h; ++y)
    std::memcpy(padded.data() + y * stride, noise.bgr0.data() + static_cast<std::ptrdiff_t>(y) * 4 * w,
                4 * w);
  ASSERT_TRUE(encoder.encode(padded.data(), stride, &packets[2]));
  EXPECT_TRUE(packets[2] == packets[1]);
  std::vector<std::string> errors;
  const std::vector<Picture> out = decode(encoder.extradata(), w, h, packets, &errors);
  for (const std::string& e : errors) ADD_FAILURE() << "decoder: " << e;
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].bgr0 == flat.bgr0);
  EXPECT_TRUE(out[1].bgr0 == noise.bgr0);
  EXPECT_TRUE(out[2].bgr0 == noise.bgr0);
}

// One picture's packet, byte for byte: a change to the stream the encoder writes shows here
// first (decoders may read a changed stream just as well). Change the figures only with a
// stream that libavcodec's decoder still reads exactly.
TEST(Ffv1Encoder, OnePicturesPacketIsTheSameAsEver) {
  const Picture p = make(32, 24, "noise");  // every residual size, and the range coder's carries
  Ffv1Encoder encoder(32, 24, 2, 2);
  std::vector<std::uint8_t> packet;
  ASSERT_TRUE(encoder.encode(p.bgr0.data(), 4 * 32, &packet));
  const uLong crc = crc32(0, packet.data(), static_cast<uInt>(packet.size()));
  const uLong record = crc32(0, encoder.extradata().data(), static_cast<uInt>(encoder.extradata().size()));
  std::printf("packet: %zu bytes, CRC-32 %08lx; configuration record: %zu bytes, CRC-32 %08lx\n",
              packet.size(), crc, encoder.extradata().size(), record);
  EXPECT_EQ(packet.size(), 3670u);
  EXPECT_EQ(crc, 0x0a9f04b5u);
  EXPECT_EQ(record, 0xe732f3f7u);
}

// A damaged slice is caught by its CRC: the check the container's readers rely on is there.
TEST(Ffv1Encoder, AChangedByteFailsTheSlicesCheck) {
  const Picture p = make(64, 48, "blocks");
  Ffv1Encoder encoder(64, 48, 2, 2);
  std::vector<std::uint8_t> packet;
  ASSERT_TRUE(encoder.encode(p.bgr0.data(), 4 * 64, &packet));
  packet[packet.size() / 3] ^= 0x10;
  std::vector<std::string> errors;
  decode(encoder.extradata(), 64, 48, {packet}, &errors);
  bool crc = false;
  for (const std::string& e : errors) crc = crc || e.find("CRC") != std::string::npos;
  EXPECT_TRUE(crc);
}

}  // namespace
}  // namespace flagshow::record
