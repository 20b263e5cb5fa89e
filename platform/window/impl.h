// The window backend's state, shared by its files: window.cpp (the backend and its start-up),
// events.cpp (the display thread's loop and its events), placement.cpp (the window's size, place
// and fullscreen) and present.cpp (the renderer, uploads and scaling).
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
#include "platform/keyqueue.h"
#include "platform/window/frames.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"

namespace flagshow {

using Clock = PreciseClock::Clock;

struct WindowBackend::Impl {
  // Shared between the threads.
  KeyQueue keys;
  FrameSlots frames;
  std::atomic<bool> stop{false};
  // When the display thread presents next, and how often (steady-clock nanoseconds).
  std::atomic<std::int64_t> next_present{0};
  std::atomic<std::int64_t> present_period{16'666'667};

  // open()'s answer from the display thread, and finish()'s word that the thread is done.
  std::mutex start_mu;
  std::condition_variable start_cv;
  enum class Start { Pending, Opened, Failed, Abandoned } start = Start::Pending;
  std::string failure;  // why the window could not be opened
  bool done = false;

  // The show's thread only.
  PreciseClock clock;
  Clock::time_point last_copy{};
  std::thread display;

  // The display thread only.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The picture at a whole multiple, for the last fractional step of a smooth scale.
  SDL_Texture* scaled = nullptr;
  int scaled_whole = 0;
  WindowOptions options;
  KeyCodes key_codes;
  std::vector<int> codes;
  // SDL's own software renderer, drawing straight into the window's shared-memory image: only the
  // changed parts of the picture are drawn and sent to the server.
  bool software = false;
  Changes changes;
  SDL_Rect shown{};  // where draw() put the picture, in the renderer's pixels

  // window.cpp: start-up and teardown on the display thread.
  void run();
  bool create();
  bool answer(Start s);
  void destroy();
  // events.cpp: the display thread's loop.
  void loop();
  void handle(const SDL_Event& ev, bool& dirty);
  void press(const SDL_KeyboardEvent& key);
  void type(const char* text);
  [[noreturn]] static void end_closed();
  // placement.cpp: the window's size, place, icon and fullscreen.
  bool create_window();
  void fit_on_screen();
  void set_icon();
  void toggle_fullscreen();
  // present.cpp: the renderer, uploads and scaling.
  bool make_renderer();
  void upload(const Frame& f);
  void show_changes();
  void draw();
};

}  // namespace flagshow
