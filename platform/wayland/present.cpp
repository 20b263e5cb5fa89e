// SPDX-License-Identifier: GPL-2.0-or-later
// Presenting on Wayland: the changed tiles of each frame drawn, scaled, into a shared-memory
// buffer the compositor does not hold, which is attached with damage for those rectangles alone
// and committed as soon as the show hands it over (which it does at most once a refresh, on the
// compositor's refreshes), so that every picture is shown at the compositor's next repaint, the
// first as the others; and the compositor's presentation times handed to the show's thread.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/geometry.h"
#include "platform/wayland/impl.h"
#include "presentation-time-client-protocol.h"

namespace flagshow {

namespace {

using Impl = WaylandBackend::Impl;

// A buffer kept behind the newest one by more rectangles than this is drawn whole instead.
constexpr std::size_t kMostBehind = 512;

// Copies the rectangle a of one buffer into another of the same size.
void copy(const WaylandBackend::Impl::Buffer& from, WaylandBackend::Impl::Buffer& to, const Area& a) {
  for (int y = a.y; y < a.y + a.h; ++y) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * to.stride + a.x * 4;
    std::memcpy(to.data + at, from.data + at, static_cast<std::size_t>(a.w) * 4);
  }
}

const wl_buffer_listener buffer_listener = {
    [](void* data, wl_buffer*) { static_cast<Impl::Buffer*>(data)->busy = false; },
};

const wl_callback_listener frame_listener = {
    [](void* data, wl_callback* cb, std::uint32_t) {
      Impl& m = *static_cast<Impl*>(data);
      wl_callback_destroy(cb);
      if (m.frame_done == cb) m.frame_done = nullptr;
      m.first_shown = true;
    },
};

// An instant on `clock` (the compositor's presentation clock, CLOCK_MONOTONIC_RAW say) as an
// instant on the monotonic clock, the show's.
std::int64_t monotonic(clockid_t clock, std::int64_t at) {
  if (clock == CLOCK_MONOTONIC) return at;
  const auto read = [](clockid_t c) {
    timespec t{};
    clock_gettime(c, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return at + (read(CLOCK_MONOTONIC) - read(clock));
}

void feedback_done(struct wp_presentation_feedback* f) {
  wp_presentation_feedback_destroy(f);
}

const wp_presentation_feedback_listener feedback_listener = {
    [](void*, struct wp_presentation_feedback*, wl_output*) {},
    [](void* data, struct wp_presentation_feedback* f, std::uint32_t sec_hi, std::uint32_t sec_lo,
       std::uint32_t nsec, std::uint32_t refresh, std::uint32_t, std::uint32_t, std::uint32_t flags) {
      Impl& m = *static_cast<Impl*>(data);
      const std::int64_t at = ((static_cast<std::int64_t>(sec_hi) << 32) | sec_lo) * 1'000'000'000 + nsec;
      m.presented(monotonic(m.presentation_clock, at), refresh, flags & WP_PRESENTATION_FEEDBACK_KIND_VSYNC);
      feedback_done(f);
    },
    [](void*, struct wp_presentation_feedback* f) { feedback_done(f); },
};

}  // namespace

// A picture reached the screen at `at`. A compositor that presents at its display's refreshes
// says their period; one that does not (a nested one, repainting on a timer of its own) has its
// pace measured from consecutive pictures, so that the show's refreshes fall where its do.
void WaylandBackend::Impl::presented(std::int64_t at, std::int64_t refresh, bool vsync) {
  std::int64_t period = refresh;
  if (!vsync) {
    const std::int64_t gap = at - last_presented;
    const std::int64_t nominal = refresh > 0 ? refresh : 16'666'667;
    if (last_presented > 0 && gap > nominal / 2 && gap < nominal * 2)
      measured_period = measured_period > 0 ? (measured_period * 7 + gap) / 8 : gap;
    period = measured_period > 0 ? measured_period : refresh;
  }
  last_presented = at;
  presented_period.store(period, std::memory_order_relaxed);
  presented_at.store(at, std::memory_order_relaxed);
}

bool WaylandBackend::Impl::make_buffer(Buffer& b, int w, int h) {
  drop_buffer(b);
  const int stride = w * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * h;
  const int fd = memfd_create("flagshow", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return false;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
  b.data = static_cast<std::uint8_t*>(p);
  b.size = size;
  b.w = w;
  b.h = h;
  b.stride = stride;
  b.busy = false;
  b.whole = true;
  b.behind.clear();
  return true;
}

void WaylandBackend::Impl::drop_buffer(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.data) munmap(b.data, b.size);
  b = Buffer{};
}

// A buffer the compositor does not hold, of the window's device pixels; nullptr when all are
// held (the next release brings the loop back here).
WaylandBackend::Impl::Buffer* WaylandBackend::Impl::free_buffer() {
  const int w = width * scale, h = height * scale;
  for (Buffer& b : buffers) {
    if (b.busy) continue;
    if ((b.w != w || b.h != h) && !make_buffer(b, w, h)) return nullptr;
    return &b;
  }
  return nullptr;
}

// Draws what changed since the last commit and commits it: the newest frame's changed tiles, or
// everything where the window is new, resized or rescaled.
void WaylandBackend::Impl::present() {
  if (!configured) return;
  Buffer* b = nullptr;
  if (redraw) {
    b = free_buffer();
    if (!b) return;
    frames.take();
    changes.track(frames.front());
  } else {
    if (!frames.take()) return;
    changes.track(frames.front());
    if (changes.none()) return;
    b = free_buffer();
    if (!b) {
      // Every buffer held: the changes wait, whole, for the next release.
      redraw = true;
      return;
    }
  }
  const Frame& f = frames.front();
  const int w = width * scale, h = height * scale;
  drawn.clear();
  if (redraw) {
    // Between whole multiples filtered from the whole multiple below, as the X11 window draws it.
    const Placement p = place_picture(w, h, options.integer_scale);
    if (p.smooth)
      picture.place_filtered(w, h, p.dst, p.whole);
    else
      picture.place(w, h, p.dst);
    whole_at = p.smooth || p.dst.x < 0 || p.dst.y < 0 ? Area{} : Area{p.dst.x, p.dst.y, p.whole, 0};
    for (Buffer& o : buffers) o.whole = true;
  }
  // What the buffer missed, copied from the newest one, then what is new; or everything.
  if (!b->whole && newest != b && (!newest || newest->w != b->w || newest->h != b->h)) b->whole = true;
  if (b->whole) {
    std::memset(b->data, 0, b->size);  // black around the picture
    draw(f, Area{0, 0, kWidth, kHeight}, *b);
    drawn.push_back(Area{0, 0, w, h});
  } else {
    for (const Area& a : b->behind) copy(*newest, *b, a);
    // Within each changed rectangle, the part whose pixels differ (a dot changes one pixel).
    for (const Area& changed : changes.rects()) {
      const Area r = changes.differing(changed);
      if (r.w == 0) continue;
      const Area a = draw(f, r, *b);
      if (a.w > 0 && a.h > 0) drawn.push_back(a);
    }
  }
  b->whole = false;
  b->behind.clear();
  for (Buffer& o : buffers) {
    if (&o == b || o.whole) continue;
    o.behind.insert(o.behind.end(), drawn.begin(), drawn.end());
    if (o.behind.size() > kMostBehind) o.whole = true;
  }
  newest = b;
  redraw = false;
  commit(*b, drawn);
}

// Draws the picture's rectangle r of frame f into buffer b and returns where it shows there. At
// a whole multiple each row of colour numbers goes through the palette's pixels once and is
// copied down; at any other size ScaledPicture filters it.
Area WaylandBackend::Impl::draw(const Frame& f, const Area& r, Buffer& b) {
  const int k = whole_at.w;
  if (k == 0) return picture.draw(f.pixels.data(), f.palette, PixelMasks{}, r, b.data, b.stride);
  const std::array<std::uint32_t, kColours> table = argb_palette(f.palette);
  const int x = whole_at.x + r.x * k;
  for (int y = r.y; y < r.y + r.h; ++y) {
    auto* first = reinterpret_cast<std::uint32_t*>(b.data + static_cast<std::ptrdiff_t>(whole_at.y + y * k) *
                                                                b.stride) +
                  x;
    scale_row(f.pixels.data() + y * kWidth + r.x, r.w, table, k, first);
    for (int i = 1; i < k; ++i)
      std::memcpy(reinterpret_cast<std::uint8_t*>(first) + static_cast<std::ptrdiff_t>(i) * b.stride, first,
                  static_cast<std::size_t>(r.w * k) * 4);
  }
  return Area{x, whole_at.y + r.y * k, r.w * k, r.h * k};
}

void WaylandBackend::Impl::commit(Buffer& b, const std::vector<Area>& damage) {
  wl_surface_attach(surface, b.buffer, 0, 0);
  if (wl_surface_get_version(surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
    wl_surface_set_buffer_scale(surface, scale);
  for (const Area& a : damage) {
    if (wl_surface_get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
      wl_surface_damage_buffer(surface, a.x, a.y, a.w, a.h);
    } else {  // in logical pixels, rounded out
      const int x0 = a.x / scale, y0 = a.y / scale;
      wl_surface_damage(surface, x0, y0, (a.x + a.w + scale - 1) / scale - x0,
                        (a.y + a.h + scale - 1) / scale - y0);
    }
  }
  if (!first_shown && !frame_done) {  // the first picture's: open() waits until it is up
    frame_done = wl_surface_frame(surface);
    wl_callback_add_listener(frame_done, &frame_listener, this);
  }
  if (presentation) {
    struct wp_presentation_feedback* f = wp_presentation_feedback(presentation, surface);
    wp_presentation_feedback_add_listener(f, &feedback_listener, this);
  }
  wl_surface_commit(surface);
  b.busy = true;
}

}  // namespace flagshow
