// SPDX-License-Identifier: GPL-2.0-or-later
// The seat: key presses through xkbcommon to the show's key codes (repeated while held, as the
// compositor says), and the pointer, hidden over the window after a moment still and shown
// again when it moves.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/wayland/impl.h"
#include "platform/wayland/keys.h"

namespace flagshow {

namespace {

using Impl = WaylandBackend::Impl;
using Steady = std::chrono::steady_clock;

// Each listener below is added with the Impl itself as its data, which is what makes this cast
// valid.
Impl& impl(void* data) {
  return *static_cast<Impl*>(data);
}

// The entries are matched by position to wl_keyboard's events: keymap, enter, leave, key,
// modifiers, repeat info. Leave stops the repeat, because the release of a key still held then
// goes to another window.
const wl_keyboard_listener keyboard_listener = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
      if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) impl(data).keymap_from(fd, size);
      // The descriptor belongs to the client, so it is closed whatever the format; otherwise every
      // new keymap would leak one.
      close(fd);
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { impl(data).repeat_key = 0; },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
      // The protocol sends evdev codes and xkb's are 8 higher: the A key, evdev 30, becomes 38.
      impl(data).key(key + 8, state == WL_KEYBOARD_KEY_STATE_PRESSED, false);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t group) {
      // Modifiers that come before a usable keymap are dropped. The compositor's group goes in as
      // the locked layout, the other two layouts staying 0.
      if (xkb_state* s = impl(data).key_state)
        xkb_state_update_mask(s, depressed, latched, locked, 0, 0, group);
    },
    [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
      Impl& m = impl(data);
      // Rate is in repeats a second: 25 gives 40 ms. A rate above 1000 would divide to 0, which
      // means no repeat, so it is raised to 1 ms.
      m.repeat_interval = std::chrono::milliseconds(rate > 0 ? std::max(1, 1000 / rate) : 0);
      m.repeat_delay = std::chrono::milliseconds(std::max(0, delay));
    },
};

// Matched by position to wl_pointer's events. The empty handlers must stay, since libwayland
// aborts on an event whose handler is null.
const wl_pointer_listener pointer_listener = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* s, wl_fixed_t, wl_fixed_t) {
      Impl& m = impl(data);
      // Enter also comes for other surfaces of this client, such as a frame libdecor draws; over
      // those the cursor is left alone.
      m.pointer_over = s == m.surface;
      if (!m.pointer_over) return;
      m.pointer_serial = serial;
      // After an enter the cursor has no defined image until it is set with the new serial.
      // Marking it hidden makes pointer_moved() set it at once and start the hiding time.
      m.cursor_shown = false;
      m.pointer_moved();
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) { impl(data).pointer_over = false; },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) { impl(data).pointer_moved(); },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

}  // namespace

// Compares what the seat now offers with what is held, so a repeated announcement changes nothing
// and a device can go and come back.
void WaylandBackend::Impl::seat_capabilities(std::uint32_t caps) {
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
    keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
    wl_keyboard_destroy(keyboard);
    keyboard = nullptr;
    // No release will come from a keyboard that has gone, so its held key would repeat for ever.
    repeat_key = 0;
  }
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer, &pointer_listener, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer) {
    wl_pointer_destroy(pointer);
    pointer = nullptr;
    pointer_over = false;
  }
}

// Builds the new keymap before letting go of the old one, so a map that cannot be mapped or
// compiled leaves the keyboard working as before. The caller keeps ownership of fd.
void WaylandBackend::Impl::keymap_from(int fd, std::uint32_t size) {
  if (!xkb) xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb) return;
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return;
  xkb_keymap* k = xkb_keymap_new_from_string(xkb, static_cast<const char*>(map), XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(map, size);
  if (!k) return;
  if (key_state) xkb_state_unref(key_state);
  if (keymap) xkb_keymap_unref(keymap);
  keymap = k;
  // The new state starts with no modifiers held; the next modifiers event fills them in.
  key_state = xkb_state_new(keymap);
}

// A key (an xkb key code) pressed, released, or repeated while held.
void WaylandBackend::Impl::key(std::uint32_t code, bool pressed, bool repeat) {
  if (!key_state) return;
  if (!pressed) {
    // Only the repeating key's own release stops it: with A held and then B, B repeats, and
    // letting go of A changes nothing.
    if (repeat_key == code) repeat_key = 0;
    return;
  }
  char text[16] = {};
  xkb_state_key_get_utf8(key_state, code, text, sizeof text);
  const auto active = [this](const char* mod) {
    // The call gives -1 for a modifier the keymap lacks, which must count as not held.
    return xkb_state_mod_name_is_active(key_state, mod, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  wayland::KeyPress k;
  k.sym = xkb_state_key_get_one_sym(key_state, code);
  k.shift = active(XKB_MOD_NAME_SHIFT);
  k.ctrl = active(XKB_MOD_NAME_CTRL);
  k.alt = active(XKB_MOD_NAME_ALT);
  k.repeat = repeat;
  // A view into the local array, so k is good only within this call.
  k.text = text;
  codes.clear();
  switch (wayland::key_codes(k, codes)) {
    case wayland::KeyAction::ToggleFullscreen:
      toggle_fullscreen();
      break;
    case wayland::KeyAction::Close:
      // _exit runs no destructors or exit handlers and flushes no streams, so pending output is
      // written out first.
      std::fflush(nullptr);
      _exit(0);
    case wayland::KeyAction::None:
      break;
  }
  if (codes.size() == 1) show_side.press(codes[0]);
  if (codes.size() == 2) show_side.press(codes[0], codes[1]);
  // A repeat does not arm itself again, which would bring back the long first delay. A key that
  // does not repeat, such as Shift, leaves the one already repeating alone.
  if (!repeat && repeat_interval.count() > 0 && xkb_keymap_key_repeats(keymap, code)) {
    repeat_key = code;
    repeat_at = Steady::now() + repeat_delay;
  }
}

void WaylandBackend::Impl::pointer_moved() {
  if (!pointer_over) return;
  if (!cursor_shown) show_cursor(true);
  // Every movement puts the hiding off by the full time again.
  hide_cursor_at = Steady::now() + kCursorStill;
}

// The pointer's image over the window: the cursor theme's arrow at the window's scale, or none.
void WaylandBackend::Impl::show_cursor(bool show) {
  if (!pointer || !pointer_over) return;
  cursor_shown = show;
  if (!show) {
    wl_pointer_set_cursor(pointer, pointer_serial, nullptr, 0, 0);
    return;
  }
  // The theme is loaded for one scale, 48 pixels at scale 2, and again when the window's scale
  // changes.
  if (!cursor_theme || cursor_theme_scale != scale) {
    if (cursor_theme) wl_cursor_theme_destroy(cursor_theme);
    cursor_theme = wl_cursor_theme_load(nullptr, 24 * scale, shm);
    cursor_theme_scale = scale;
  }
  wl_cursor* cursor = nullptr;
  for (const char* name : {"default", "left_ptr"})
    if (!cursor && cursor_theme) cursor = wl_cursor_theme_get_cursor(cursor_theme, name);
  wl_buffer* image =
      cursor && cursor->image_count > 0 ? wl_cursor_image_get_buffer(cursor->images[0]) : nullptr;
  if (!image) return;  // no theme: the compositor's own pointer, as it stands
  if (!cursor_surface) cursor_surface = wl_compositor_create_surface(compositor);
  if (wl_surface_get_version(cursor_surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
    wl_surface_set_buffer_scale(cursor_surface, scale);
  wl_surface_attach(cursor_surface, image, 0, 0);
  wl_surface_damage(cursor_surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(cursor_surface);
  const wl_cursor_image* i = cursor->images[0];
  // The hotspot is in image pixels but is wanted in logical ones: 10 at scale 2 becomes 5.
  wl_pointer_set_cursor(pointer, pointer_serial, cursor_surface,
                        static_cast<std::int32_t>(i->hotspot_x) / scale,
                        static_cast<std::int32_t>(i->hotspot_y) / scale);
}

// Milliseconds until the next timer (the pointer's hiding, a held key's repeat); -1: none.
int WaylandBackend::Impl::timeout_ms() const {
  Time next = Time::max();
  if (pointer_over && cursor_shown) next = hide_cursor_at;
  if (repeat_key) next = std::min(next, repeat_at);
  if (next == Time::max()) return -1;
  // Rounded up, so that a wait does not end just before its timer is due and spin on 0; an overdue
  // timer gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Steady::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void WaylandBackend::Impl::timers() {
  const Time now = Steady::now();
  if (pointer_over && cursor_shown && now >= hide_cursor_at) show_cursor(false);
  if (repeat_key && now >= repeat_at) {
    // Steps from the due time to keep the rate even, but catches up little after a stall. At 40
    // ms, due at 1000 and run at 1200, the next is 1160, not 1040.
    repeat_at = std::max(repeat_at + repeat_interval, now - repeat_interval);
    // Goes through key() afresh, so a modifier pressed meanwhile applies to the repeats.
    key(repeat_key, true, true);
  }
}

}  // namespace flagshow
