// SPDX-License-Identifier: GPL-2.0-or-later
// Frames for a display: the hand-off between the show's thread and a thread that draws, and what
// changed between two frames, as tiles and as rectangles of them. Plain data and arithmetic, so it
// is tested on its own and serves every backend.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/surface.h"

namespace flagshow {

// A rectangle of pixels.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Area&) const = default;
};

// A frame as the show published it: colour numbers, the 16 colours they show, and when each row
// was written on the surface it came from (its stamps as they stood then).
struct Frame {
  alignas(64) std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, kColours> palette{};
  WriteStamps written{};
  bool filled = false;  // pixels and stamps hold a surface's (a new frame: not yet)
};

// Triple buffer between the show (writer) and a drawing thread (reader). The writer fills its
// own back frame and swaps it with the middle one; the reader swaps the middle one with its front
// frame when it is newer. The lock covers only the swaps, so neither side waits for the other's
// copy or upload. Each frame is brought up to the surface by the rows written since it was
// last filled, so a publish copies what was drawn, not the whole picture.
class FrameSlots {
 public:
  // Fills the back frame from the surface and makes it the newest; false, publishing nothing,
  // when neither the surface's pixels nor its colours changed since the last publish.
  bool publish(const Surface& s);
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
  // The writer's: what the last publish carried.
  std::uint64_t published_ = 0;
  std::array<Rgb6, kColours> published_palette_{};
  bool published_any_ = false;
  std::mutex mu_;
  int back_ = 0, middle_ = 1, front_ = 2;  // back_ is the writer's, front_ the reader's
  bool fresh_ = false;
};

// What differs between a frame and the one shown before it, in square tiles of `tile` pixels
// (16 or more, dividing 640 and 480): one flag per tile, and the same as rectangles, the runs of changed
// tiles in each band of tiles, each merged with the run just above it when the two line up. The
// first frame and new colours change every tile. The rectangles are the whole frame too when
// the changes cover most of the picture; the flags stay exact, and so does differing(). Given
// the rows' stamps (frames or a surface from one surface throughout), only the rows written
// since the last track are compared; the rest are the frame shown already.
class Changes {
 public:
  explicit Changes(int tile = 16);

  // Compares a frame with the one shown and then takes it as the one shown.
  void track(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette,
             const WriteStamps* written = nullptr);
  void track(const Frame& f) { track(f.pixels.data(), f.palette, f.filled ? &f.written : nullptr); }
  void track(const Surface& s) { track(s.data(), s.shown_palette(), &s.written()); }

  int tile() const { return tile_; }
  int columns() const { return cols_; }
  int rows() const { return rows_; }
  // One byte per tile, row by row: 1 where the tile changed, 0 elsewhere.
  std::span<const std::uint8_t> tiles() const {
    return {tiles_.data(), static_cast<std::size_t>(cols_ * rows_)};
  }

  bool none() const { return !any_; }
  // The rectangles are the whole frame.
  bool all() const;
  // Made from the flags when first asked for after a track().
  const std::vector<Area>& rects() const;
  // The smallest rectangle holding every change.
  Area bounds() const;
  // The smallest rectangle inside r (whole tiles) holding the pixels that differ from the
  // frame shown before (its whole changed tiles after new colours or the first frame); empty
  // (w == 0) where none do.
  Area differing(const Area& r) const;
  // The frame shown: the last one tracked.
  const Frame& shown() const { return shown_; }

 private:
  void find(const std::uint8_t* pixels, const WriteStamps* written);
  // The pixels of row y from x0 to x1 (excluded) differ: their tiles changed, and grow.
  void differ(const std::uint8_t* now, int y, int x0, int x1);
  void merge() const;

  int tile_, cols_, rows_;
  Frame shown_{};
  bool first_ = true;
  bool any_ = false;
  std::uint64_t since_ = 0;  // the stamps' count at the last track
  static constexpr int kMaxCols = kWidth / 16, kMaxRows = kHeight / 16;
  std::array<std::uint8_t, kMaxCols * kMaxRows> tiles_{};
  // Per changed tile: the rectangle of its differing pixels (x0, y0, x1, y1, ends excluded).
  struct Box {
    int x0, y0, x1, y1;
  };
  std::array<Box, kMaxCols * kMaxRows> boxes_{};
  mutable bool merged_ = false;
  mutable std::vector<Area> rects_;
};

}  // namespace flagshow
