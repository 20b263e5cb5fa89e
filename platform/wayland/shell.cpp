// SPDX-License-Identifier: GPL-2.0-or-later
// The Wayland window: the globals it binds, libdecor's frame and its configurations, fullscreen,
// the outputs it is on and their scales, and keeping the screen awake.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "platform/geometry.h"
#include "platform/wayland/impl.h"
#include "presentation-time-client-protocol.h"

namespace flagshow {

namespace {

using Impl = WaylandBackend::Impl;

// Room left on an output for a panel and a title bar, in logical pixels, when the window
// chooses its opening size.
constexpr int kRoomTaken = 72;

// The window libdecor reports errors for: one per process.
Impl* decorated = nullptr;

void on_decor_error(libdecor*, libdecor_error, const char* message) {
  if (decorated && decorated->failure.empty())
    decorated->failure = std::string("the window's frame: ") + message;
}
// libdecor's interfaces, their reserved entries empty.
libdecor_interface decor_interface = [] {
  libdecor_interface i{};
  i.error = on_decor_error;
  return i;
}();

libdecor_frame_interface frame_interface = [] {
  libdecor_frame_interface i{};
  i.configure = [](libdecor_frame*, libdecor_configuration* c, void* data) {
    static_cast<Impl*>(data)->configure(c);
  };
  // Closed by the compositor or the frame's button: the program ends at once, status 0.
  i.close = [](libdecor_frame*, void*) {
    std::fflush(nullptr);
    _exit(0);
  };
  // The frame's parts want the window committed with them.
  i.commit = [](libdecor_frame*, void* data) { wl_surface_commit(static_cast<Impl*>(data)->surface); };
  i.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
  return i;
}();

const wl_output_listener output_listener = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {},
    .mode =
        [](void* data, wl_output* o, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t mhz) {
          if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
          for (Impl::Output& out : static_cast<Impl*>(data)->outputs)
            if (out.output == o) {
              out.width = w;
              out.height = h;
              out.millihertz = mhz;
            }
        },
    .done = [](void* data, wl_output*) { static_cast<Impl*>(data)->follow_scale(); },
    .scale =
        [](void* data, wl_output* o, std::int32_t factor) {
          for (Impl::Output& out : static_cast<Impl*>(data)->outputs)
            if (out.output == o) out.scale = std::max(1, factor);
        },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const wl_surface_listener surface_listener = {
    [](void* data, wl_surface*, wl_output* o) {
      for (Impl::Output& out : static_cast<Impl*>(data)->outputs)
        if (out.output == o) out.entered = true;
      static_cast<Impl*>(data)->follow_scale();
    },
    [](void* data, wl_surface*, wl_output* o) {
      for (Impl::Output& out : static_cast<Impl*>(data)->outputs)
        if (out.output == o) out.entered = false;
      static_cast<Impl*>(data)->follow_scale();
    },
};

const wp_presentation_listener presentation_listener = {
    [](void* data, wp_presentation*, std::uint32_t clock) {
      static_cast<Impl*>(data)->presentation_clock = static_cast<clockid_t>(clock);
    },
};

const wl_seat_listener seat_listener = {
    [](void* data, wl_seat*, std::uint32_t caps) { static_cast<Impl*>(data)->seat_capabilities(caps); },
    [](void*, wl_seat*, const char*) {},
};

template <class T>
T* bind_global(wl_registry* r, std::uint32_t name, const wl_interface* interface, std::uint32_t have,
               std::uint32_t want) {
  return static_cast<T*>(wl_registry_bind(r, name, interface, std::min(have, want)));
}

}  // namespace

bool WaylandBackend::Impl::bind(wl_registry* r, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
  const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  if (is(wl_compositor_interface) && !compositor) {
    compositor = bind_global<wl_compositor>(r, name, &wl_compositor_interface, version, 4);
  } else if (is(wl_shm_interface) && !shm) {
    shm = bind_global<wl_shm>(r, name, &wl_shm_interface, version, 1);
  } else if (is(wl_seat_interface) && !seat) {
    seat = bind_global<wl_seat>(r, name, &wl_seat_interface, version, 5);
    wl_seat_add_listener(seat, &seat_listener, this);
  } else if (is(wl_output_interface) && version >= 2) {
    Output o;
    o.output = bind_global<wl_output>(r, name, &wl_output_interface, version, 2);
    o.name = name;
    outputs.push_back(o);
    wl_output_add_listener(o.output, &output_listener, this);
  } else if (is(wp_presentation_interface) && !presentation) {
    presentation = bind_global<wp_presentation>(r, name, &wp_presentation_interface, version, 1);
    wp_presentation_add_listener(presentation, &presentation_listener, this);
  } else if (is(zwp_idle_inhibit_manager_v1_interface) && !idle_manager) {
    idle_manager =
        bind_global<zwp_idle_inhibit_manager_v1>(r, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
  }
  return true;
}

void WaylandBackend::Impl::unbind(std::uint32_t name) {
  const auto gone =
      std::find_if(outputs.begin(), outputs.end(), [name](const Output& o) { return o.name == name; });
  if (gone == outputs.end()) return;
  wl_output_destroy(gone->output);
  outputs.erase(gone);
  follow_scale();
}

// The output the window is on: the first it entered, else the first there is.
const WaylandBackend::Impl::Output* WaylandBackend::Impl::output_of_window() const {
  for (const Output& o : outputs)
    if (o.entered) return &o;
  return outputs.empty() ? nullptr : &outputs.front();
}

bool WaylandBackend::Impl::make_window(Time deadline) {
  surface = wl_compositor_create_surface(compositor);
  if (!surface) return false;
  wl_surface_add_listener(surface, &surface_listener, this);
  follow_scale();
  // Opening size, in logical pixels, from the output it will most likely be on.
  const Output* o = output_of_window();
  const int s = o ? o->scale : 1;
  opening = o && o->width > 0 ? opening_size(options.scale, o->width / s, o->height / s - kRoomTaken)
                              : Area{0, 0, kWidth, kHeight};
  decorated = this;
  decor = libdecor_new(d, &decor_interface);
  // libdecor binds the shell and finds its plugin first.
  if (!decor || !roundtrip(deadline) || !roundtrip(deadline)) return false;
  frame = libdecor_decorate(decor, surface, &frame_interface, this);
  if (!frame) return false;
  libdecor_frame_set_app_id(frame, "io.github.flagshow");
  libdecor_frame_set_title(frame, "flagshow");
  libdecor_frame_set_min_content_size(frame, kWidth / 4, kHeight / 4);
  libdecor_frame_map(frame);
  if (!libdecor_frame_get_xdg_toplevel(frame)) {
    failure = "the compositor offers no xdg-shell windows";
    return false;
  }
  if (options.fullscreen) libdecor_frame_set_fullscreen(frame, nullptr);
  if (idle_manager) inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(idle_manager, surface);
  return true;
}

// A configuration from the compositor, through libdecor: the size (the windowed size asked for
// where the compositor leaves it to us) and whether fullscreen.
void WaylandBackend::Impl::configure(libdecor_configuration* c) {
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  if (libdecor_configuration_get_window_state(c, &state))
    fullscreen = state & LIBDECOR_WINDOW_STATE_FULLSCREEN;
  int w = 0, h = 0;
  if (!libdecor_configuration_get_content_size(c, frame, &w, &h) || w <= 0 || h <= 0) {
    w = opening.w;
    h = opening.h;
  }
  libdecor_state* s = libdecor_state_new(w, h);
  libdecor_frame_commit(frame, s, c);
  libdecor_state_free(s);
  // Back from fullscreen, a compositor that says no size gets the window's last one.
  if (!fullscreen && libdecor_frame_is_floating(frame)) opening = Area{0, 0, w, h};
  if (w != width || h != height) redraw = true;
  width = w;
  height = h;
  configured = true;
}

void WaylandBackend::Impl::toggle_fullscreen() {
  if (fullscreen)
    libdecor_frame_unset_fullscreen(frame);
  else
    libdecor_frame_set_fullscreen(frame, nullptr);
}

// The buffers' scale: the largest of the outputs the window is on (before it is on one, of the
// output it will most likely be on).
void WaylandBackend::Impl::follow_scale() {
  int s = 0;
  for (const Output& o : outputs)
    if (o.entered) s = std::max(s, o.scale);
  if (s == 0) {
    const Output* o = output_of_window();
    s = o ? o->scale : 1;
  }
  if (s == scale) return;
  scale = s;
  redraw = true;
}

}  // namespace flagshow
