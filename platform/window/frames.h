// The frame hand-off between the show's thread and the display thread, and what changed between
// two frames. Free of SDL, so it is tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/surface.h"
#include "platform/window/geometry.h"

namespace flagshow {

// A frame as the show published it: colour numbers and the 16 colours they show.
struct Frame {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, kColours> palette{};
};

// Triple buffer between the show (writer) and the display thread (reader). The writer fills its
// own back frame and swaps it with the middle one; the reader swaps the middle one with its front
// frame when it is newer. The lock covers only the swaps, so neither side waits for the other's
// copy or upload.
class FrameSlots {
 public:
  Frame& back() { return frames_[back_]; }
  void publish() {
    std::lock_guard lock(mu_);
    std::swap(back_, middle_);
    fresh_ = true;
  }
  // Makes the newest published frame the front one; false when nothing new was published.
  bool take() {
    std::lock_guard lock(mu_);
    if (!fresh_) return false;
    std::swap(front_, middle_);
    fresh_ = false;
    return true;
  }
  const Frame& front() const { return frames_[front_]; }

 private:
  std::array<Frame, 3> frames_{};
  std::mutex mu_;
  int back_ = 0, middle_ = 1, front_ = 2;  // back_ is the writer's, front_ the reader's
  bool fresh_ = false;
};

// What differs between a published frame and the one on screen, as rectangles of whole 16 x 16
// tiles: the runs of changed tiles in each band of tiles, each merged with the run just above it
// when the two line up. New colours, or changes over most of the picture, are the whole frame.
class Changes {
 public:
  static constexpr int kTile = 16;

  // Compares f with the frame on screen and then takes f as the one on screen.
  void track(const Frame& f);
  bool none() const { return rects_.empty(); }
  bool all() const { return rects_.size() == 1 && rects_[0].w == kWidth && rects_[0].h == kHeight; }
  const std::vector<Area>& rects() const { return rects_; }
  // The smallest rectangle holding every change.
  Area bounds() const;

 private:
  static constexpr int kCols = kWidth / kTile, kRows = kHeight / kTile;

  void whole() { rects_.assign(1, Area{0, 0, kWidth, kHeight}); }

  void find(const Frame& f);

  Frame shown_{};
  bool first_ = true;
  std::vector<Area> rects_;
};

}  // namespace flagshow
