// SPDX-License-Identifier: GPL-2.0-or-later
// The window backend's state, shared by its files: window.cpp (the backend and its start-up),
// events.cpp (the display thread's loop and its events), placement.cpp (the window's size, place,
// fullscreen and pointer) and present.cpp (the renderer, uploads and scaling).
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/display_thread.h"
#include "platform/frames.h"
#include "platform/geometry.h"
#include "platform/pacer.h"
#include "platform/pixels.h"
#include "platform/start_answer.h"
#include "platform/steady.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "platform/window/x11.h"

namespace flagshow {

using Clock = SteadyClock;

struct WindowBackend::Impl {
  // Shared between the threads. The show's thread paces itself (pacer) and publishes a frame at
  // each refresh the picture changes by; the display thread presents it when told by an event
  // (or the show's thread does, where it can: direct), and hands the show its key presses
  // (show_side.press).
  struct ShowSide : SteadyPlatform {
    explicit ShowSide(Impl& m) : impl(m) {}
    void present(const Surface& s) override { impl.publish(s); }
    Impl& impl;
  };
  ShowSide show_side{*this};
  Pacer pacer{show_side};
  // The display thread, woken by nudge() (one wake-up in SDL's queue at a time, however slow the
  // display), and the frames it shows.
  DisplayThread display{[this] { nudge(); }};
  FrameSlots& frames = display.frames();
  Uint32 wake_event = 0;  // an SDL event type of our own: a frame to present, or stop
  // On X11: an eventfd the show's thread wakes the display thread with instead, and the display's
  // connection, which the display thread sleeps on beside it.
  int wake_fd = -1;
  int x_fd = -1;
  // The display thread's next look at SDL's events when the show's wake-ups are all that came
  // (under present_mu: the show's thread, presenting by itself, wakes it for that).
  Clock::time_point next_pump{};
  static constexpr std::chrono::milliseconds kPumpTime{500};

  // open()'s answer from the display thread.
  StartAnswer started;
  std::string failure;                                  // why the window could not be opened
  std::chrono::nanoseconds refresh_period{16'666'667};  // the display's, set before the answer

  // The display thread only.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The picture at a whole multiple, for the last fractional step of a smooth scale.
  SDL_Texture* scaled = nullptr;
  int scaled_whole = 0;
  WindowOptions options;
  // No window manager on the screen: fullscreen is the window moved over the whole screen by us,
  // and own_fullscreen says whether it is.
  bool unmanaged = false;
  bool own_fullscreen = false;
  // The screen's size changed (on X11): fullscreen of our own follows it.
  bool screen_resized = false;
  // The mouse pointer is hidden over the window once it has been still for kPointerStill, as
  // video players hide it, and shown again when it moves (or a button or wheel is used).
  bool pointer_hidden = false;
  Clock::time_point pointer_until{};
  static constexpr std::chrono::milliseconds kPointerStill{2000};
  // The fullscreen state F11 asked for last, and until when the last change is in flight.
  bool wanted_fullscreen = false;
  Clock::time_point change_until{};
  static constexpr std::chrono::milliseconds kChangeTime{250};
  KeyCodes key_codes;
  std::vector<int> codes;
  // SDL's own software renderer, drawing straight into the window's shared-memory image: only the
  // changed parts of the picture are drawn and sent to the server.
  bool software = false;
  Changes changes;
  SDL_Rect shown{};  // where draw() put the picture, in the renderer's pixels
  // Whether draw() filtered the picture to shown's size (not a whole multiple), from the picture
  // enlarged shown_whole times; and the same way for put_changes, as placed last.
  bool shown_filtered = false;
  int shown_whole = 1;
  ScaledPicture filtered;
  SDL_Rect filtered_at{};
  int filtered_whole = 0;
  // Changes went straight into the window's image since the texture was last brought up to date.
  bool texture_stale = false;
  std::vector<SDL_Rect> sent;  // put_changes' rectangles, kept for their storage
  // Held by the display thread from its wake-up to its next sleep, and by the show's thread
  // while it presents itself (publish): frames.take(), changes, the images and the place of the
  // picture are used under it.
  std::mutex present_mu;
  // The display thread put the last changes into our own image and nothing has moved since:
  // the show's thread may put a frame there itself (put_own), without waking the display thread.
  bool direct = false;
  // On X11, put_changes' pixels go into an image of our own at the picture's size, sent without
  // waiting for the server; behind the window's picture (stale) after each whole drawing.
  x11::SharedImage shared;
  bool shared_stale = true;
  SDL_Rect shared_tried{};  // the size an image was last made for, or tried

  // window.cpp: start-up and teardown on the display thread; publish() on the show's thread.
  void run();
  void publish(const Surface& s);
  void wake_display() { display.wake(); }
  void nudge();
  bool create();
  void destroy();
  // events.cpp: the display thread's loop.
  void loop();
  bool sleep_on_display(std::chrono::milliseconds limit);
  void handle(const SDL_Event& ev, bool& dirty);
  void press(const SDL_KeyboardEvent& key);
  void type(const char* text);
  [[noreturn]] static void end_closed();
  // placement.cpp: the window's size, place, icon, fullscreen and pointer.
  bool create_window();
  void fit_on_screen();
  void set_icon();
  bool fullscreen() const;
  void toggle_fullscreen();
  std::chrono::milliseconds follow_fullscreen();
  void set_fullscreen(bool on);
  void follow_screen();
  void pointer_moved();
  std::chrono::milliseconds follow_pointer();
  // present.cpp: the renderer, uploads and scaling.
  bool make_renderer();
  void upload(const Frame& f);
  bool put_changes(const Frame& f);
  void put_own(const Frame& f);
  void paint_changes(const Frame& f, std::uint8_t* base, std::ptrdiff_t pitch, int left, int top, bool whole);
  const ScaledPicture& filter_for_shown();
  void draw();
  bool draw_filtered(const Placement& p);
};

}  // namespace flagshow
