// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/ffv1.h"

#include <algorithm>
#include <array>
#include <thread>

extern "C" {
#include <libavutil/crc.h>
}

namespace flagshow::record {

namespace {

constexpr int kStates = 32;     // the adaptive states of one context, or of a header
constexpr int kContexts = 666;  // 11 x 11 x 11 neighbour levels, a context and its negative as one

// The default state transition table: the state after coding a 1 and after a 0, for each state.
struct Transitions {
  std::array<std::uint8_t, 256> one{}, zero{};
};

const Transitions& transitions() {
  static const Transitions table = [] {
    Transitions t;
    const std::int64_t one = std::int64_t{1} << 32;
    const std::int64_t factor = 214748364;  // 0.05 in 32-bit fixed point, truncated
    const int most = 256 - 8;
    // States from one half upwards, each moved a twentieth of the way to certainty.
    std::int64_t p = one / 2;
    int last = 0;
    for (int i = 0; i < 128; ++i) {
      int p8 = static_cast<int>((256 * p + one / 2) >> 32);
      if (p8 <= last) p8 = last + 1;
      if (last && last < 256 && p8 <= most) t.one[last] = static_cast<std::uint8_t>(p8);
      p += ((one - p) * factor + one / 2) >> 32;
      last = p8;
    }
    // The states that path skips, each the same step on.
    for (int i = 256 - most; i <= most; ++i) {
      if (t.one[i]) continue;
      std::int64_t q = (i * one + 128) >> 8;
      q += ((one - q) * factor + one / 2) >> 32;
      int p8 = static_cast<int>((256 * q + one / 2) >> 32);
      p8 = std::min(std::max(p8, i + 1), most);
      t.one[i] = static_cast<std::uint8_t>(p8);
    }
    for (int i = 1; i < 255; ++i) t.zero[i] = static_cast<std::uint8_t>(256 - t.one[256 - i]);
    return t;
  }();
  return table;
}

#define FLAGSHOW_HOT inline __attribute__((always_inline))

// A binary range coder with adaptive states, writing bytes onto the end of a buffer. It is a
// small value: the line coder works on a copy of its own, so that the compiler can keep it in
// registers across the stores to the states. Room for the bytes is made ahead, with room().
class RangeWriter {
 public:
  explicit RangeWriter(std::vector<std::uint8_t>* out)
      : out_(out), at_(out->data() + out->size()), t_(&transitions()) {
    room(1024);
  }

  // Makes room for at least n more bytes, beyond those held back for a carry. A bit costs at
  // most 5 bits (no state is below 8/256), so a symbol of up to 20 bits fits in 13 bytes; the
  // header and the configuration record fit in the first 1024.
  void room(std::size_t n) {
    const std::size_t used = at_ - out_->data();
    n += runs_ + 1;
    if (out_->size() - used < n) out_->resize(std::max(2 * out_->size(), used + n));
    at_ = out_->data() + used;
  }

  // Ends the buffer at the bytes written.
  void close() { out_->resize(at_ - out_->data()); }

  FLAGSHOW_HOT void put(std::uint8_t* state, bool bit) {
    const int part = (range_ * *state) >> 8;
    if (bit) {
      low_ += range_ - part;
      range_ = part;
      *state = t_->one[*state];
    } else {
      range_ -= part;
      *state = t_->zero[*state];
    }
    while (range_ < 0x100) shift();
  }

  // A number as a zero flag, its exponent in unary, its mantissa and its sign, each bit with a
  // state of its own among the 32.
  FLAGSHOW_HOT void put_symbol(std::uint8_t* states, int v, bool is_signed) {
    if (v == 0) {
      put(states, true);
      return;
    }
    const int a = v < 0 ? -v : v;
    int e = 0;
    while ((a >> (e + 1)) != 0) ++e;
    put(states, false);
    for (int i = 0; i < e; ++i) put(states + 1 + std::min(i, 9), true);
    put(states + 1 + std::min(e, 9), false);
    for (int i = e - 1; i >= 0; --i) put(states + 22 + std::min(i, 9), ((a >> i) & 1) != 0);
    if (is_signed) put(states + 11 + std::min(e, 10), v < 0);
  }

  // Ends the stream so that a decoder finds every bit of it in the bytes written.
  void finish() {
    range_ = 0xFF;
    low_ += 0xFF;
    while (range_ < 0x100) shift();
    range_ = 0xFF;
    while (range_ < 0x100) shift();
  }

 private:
  // Moves the top byte of `low_` out. A byte that a carry may still change waits, with the
  // 0xFF bytes after it that the carry would turn to 0x00.
  void shift() {
    if (held_ < 0) {
      held_ = low_ >> 8;
    } else if (low_ <= 0xFF00) {
      *at_++ = static_cast<std::uint8_t>(held_);
      for (; runs_; --runs_) *at_++ = 0xFF;
      held_ = low_ >> 8;
    } else if (low_ >= 0x10000) {
      *at_++ = static_cast<std::uint8_t>(held_ + 1);
      for (; runs_; --runs_) *at_++ = 0x00;
      held_ = (low_ >> 8) & 0xFF;
    } else {
      ++runs_;
    }
    low_ = (low_ & 0xFF) << 8;
    range_ <<= 8;
  }

  std::vector<std::uint8_t>* out_;
  std::uint8_t* at_ = nullptr;  // where the next byte goes
  const Transitions* t_;
  int low_ = 0, range_ = 0xFF00;
  int held_ = -1;
  int runs_ = 0;
};

// The quantisation of a neighbour difference to one of 11 levels, -5 to 5: the runs of equal
// levels from a difference of 0 up to 127; the negative differences mirror them.
constexpr std::array<int, 6> kLevelRuns = {1, 1, 3, 7, 23, 93};

const std::array<std::int16_t, 256>& levels() {
  static const std::array<std::int16_t, 256> table = [] {
    std::array<std::int16_t, 256> q{};
    int i = 0;
    for (int level = 0; level < static_cast<int>(kLevelRuns.size()); ++level)
      for (int n = 0; n < kLevelRuns[level]; ++n) q[i++] = static_cast<std::int16_t>(level);
    for (i = 1; i < 128; ++i) q[256 - i] = static_cast<std::int16_t>(-q[i]);
    q[128] = static_cast<std::int16_t>(-q[127]);
    return q;
  }();
  return table;
}

void put_crc(std::vector<std::uint8_t>* out, std::size_t from) {
  const std::uint32_t crc =
      av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, out->data() + from, out->size() - from);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

// The difference a sample makes to its prediction, folded into the 9 bits a sample has.
inline int fold9(int d) {
  return ((d + 256) & 511) - 256;
}

inline int median(int a, int b, int c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Codes one line of a plane: `cur` and `prev` have a sample to the left of the first and to the
// right of the last.
void code_line(RangeWriter* coder, const std::int16_t* cur, const std::int16_t* prev, int w,
               std::array<std::uint8_t, kStates>* states) {
  const std::array<std::int16_t, 256>& q = levels();
  coder->room(13 * static_cast<std::size_t>(w) + 64);
  RangeWriter rc = *coder;
  for (int x = 0; x < w; ++x) {
    const int l = cur[x - 1], tl = prev[x - 1], t = prev[x], tr = prev[x + 1];
    int context = q[(l - tl) & 0xFF] + 11 * q[(tl - t) & 0xFF] + 121 * q[(t - tr) & 0xFF];
    int diff = cur[x] - median(l, l + t - tl, t);
    if (context < 0) {
      context = -context;
      diff = -diff;
    }
    rc.put_symbol(states[context].data(), fold9(diff), true);
  }
  *coder = rc;
}

// Codes the slice of `w` x `h` pixels at `src` (slice `sx`, `sy` of the grid) onto *out: the
// key frame's flag first when it is the frame's first slice, then its header, samples and
// footer (its length, an error flag and a CRC). False when it codes to more than its 24-bit
// length can say.
bool code_slice(const std::uint8_t* src, std::ptrdiff_t stride, int w, int h, int sx, int sy, bool first,
                std::vector<std::uint8_t>* out) {
  out->clear();
  RangeWriter rc(out);
  if (first) {
    std::uint8_t key = 128;
    rc.put(&key, true);
  }
  std::array<std::uint8_t, kStates> header;
  header.fill(128);
  rc.put_symbol(header.data(), sx, false);
  rc.put_symbol(header.data(), sy, false);
  rc.put_symbol(header.data(), 0, false);                                          // one grid cell wide
  rc.put_symbol(header.data(), 0, false);                                          // and high
  for (int plane = 0; plane < 2; ++plane) rc.put_symbol(header.data(), 0, false);  // quantisation 0
  rc.put_symbol(header.data(), 3, false);                                          // progressive
  rc.put_symbol(header.data(), 1, false);                                          // square pixels
  rc.put_symbol(header.data(), 1, false);

  // Green, blue and red lines, each with three spare samples either side; blue and red share
  // the second set of contexts.
  std::vector<std::array<std::uint8_t, kStates>> states(2 * kContexts);
  for (auto& s : states) s.fill(128);
  const std::size_t line = static_cast<std::size_t>(w) + 6;
  std::vector<std::int16_t> samples(3 * 2 * line, 0);
  std::int16_t* cur[3];
  std::int16_t* prev[3];
  for (int p = 0; p < 3; ++p) {
    cur[p] = samples.data() + (2 * p) * line + 3;
    prev[p] = samples.data() + (2 * p + 1) * line + 3;
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = src + y * stride;
    for (int x = 0; x < w; ++x) {
      const int b = row[4 * x] - row[4 * x + 1], g = row[4 * x + 1], r = row[4 * x + 2] - row[4 * x + 1];
      cur[0][x] = static_cast<std::int16_t>(g + ((b + r) >> 2));
      cur[1][x] = static_cast<std::int16_t>(b + 256);
      cur[2][x] = static_cast<std::int16_t>(r + 256);
    }
    for (int p = 0; p < 3; ++p) {
      cur[p][-1] = prev[p][0];
      prev[p][w] = prev[p][w - 1];
      code_line(&rc, cur[p], prev[p], w, states.data() + (p == 0 ? 0 : kContexts));
      std::swap(cur[p], prev[p]);
    }
  }
  std::uint8_t end = 129;
  rc.put(&end, false);
  rc.room(64);
  rc.finish();
  rc.close();
  const std::size_t n = out->size();
  if (n >= std::size_t{1} << 24) return false;
  out->push_back(static_cast<std::uint8_t>(n >> 16));
  out->push_back(static_cast<std::uint8_t>(n >> 8));
  out->push_back(static_cast<std::uint8_t>(n));
  out->push_back(0);  // no error
  put_crc(out, 0);
  return true;
}

}  // namespace

namespace {
int pool_threads(int slices) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::min(slices, cores) - 1;
}
}  // namespace

Ffv1Encoder::Ffv1Encoder(int width, int height, int columns, int rows)
    : width_(width),
      height_(height),
      columns_(columns),
      rows_(rows),
      slices_(static_cast<std::size_t>(columns) * rows),
      pool_(pool_threads(columns * rows)) {
  RangeWriter rc(&extradata_);
  std::array<std::uint8_t, kStates> s;
  s.fill(128);
  rc.put_symbol(s.data(), 3, false);  // version
  rc.put_symbol(s.data(), 4, false);  // its final revision
  rc.put_symbol(s.data(), 1, false);  // range coder, default transitions
  rc.put_symbol(s.data(), 1, false);  // RGB
  rc.put_symbol(s.data(), 8, false);  // bits a sample
  rc.put(s.data(), true);             // colour planes
  rc.put_symbol(s.data(), 0, false);  // not subsampled
  rc.put_symbol(s.data(), 0, false);
  rc.put(s.data(), false);  // no alpha
  rc.put_symbol(s.data(), columns - 1, false);
  rc.put_symbol(s.data(), rows - 1, false);
  rc.put_symbol(s.data(), 1, false);  // one set of quantisation tables:
  for (int input = 0; input < 5; ++input) {
    std::array<std::uint8_t, kStates> runs;
    runs.fill(128);
    if (input < 3) {
      for (int n : kLevelRuns) rc.put_symbol(runs.data(), n - 1, false);
    } else {
      rc.put_symbol(runs.data(), 127, false);  // the fourth and fifth inputs unused
    }
  }
  rc.put(s.data(), false);            // the contexts start at the default state
  rc.put_symbol(s.data(), 1, false);  // slices carry CRCs
  rc.put_symbol(s.data(), 1, false);  // every frame a key frame
  rc.finish();
  put_crc(&extradata_, 0);
}

bool Ffv1Encoder::encode(const std::uint8_t* bgr0, std::ptrdiff_t stride, std::vector<std::uint8_t>* packet) {
  const int n = columns_ * rows_;
  std::vector<char> coded(n);
  const std::function<void(int)> code = [&](int i) {
    const int sx = i % columns_, sy = i / columns_;
    const int x0 = width_ * sx / columns_, x1 = width_ * (sx + 1) / columns_;
    const int y0 = height_ * sy / rows_, y1 = height_ * (sy + 1) / rows_;
    coded[i] = code_slice(bgr0 + y0 * stride + 4 * x0, stride, x1 - x0, y1 - y0, sx, sy, i == 0, &slices_[i]);
  };
  pool_.run(n, code);
  packet->clear();
  if (std::find(coded.begin(), coded.end(), 0) != coded.end()) return false;
  for (const auto& s : slices_) packet->insert(packet->end(), s.begin(), s.end());
  return true;
}

}  // namespace flagshow::record
