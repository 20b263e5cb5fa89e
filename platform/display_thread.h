// SPDX-License-Identifier: GPL-2.0-or-later
// DisplayThread: the thread that shows a backend's frames, as the window, the X saver and the
// Windows backend run it. The show's thread publishes a frame into the triple buffer (FrameSlots)
// and wakes the display thread once: however many frames follow before the display thread looks,
// one wake-up is in flight at a time, so a slow display never fills a pipe or an event queue. The
// display thread takes the newest frame when it wakes, says it took the wake-up, and loops until
// asked to stop.
//
// How the display thread is woken is the backend's: a byte down a pipe, an eventfd, an event in
// its toolkit's queue, a message to its window. It passes that as `nudge`, which may be called
// from any thread, at most once until the display thread calls took_wake().
//
// Stopping is bounded: stop() asks the thread to end, wakes it and waits up to a bound for it to
// return. A display thread stuck in its display library (a frozen server, a wait in XSync that
// never returns) is left behind: finish() then ends the program with status 0, the show being
// over, without running exit handlers under a thread that is still inside that library.
//
// Threads: publish(), wake(), start(), stop() and finish() from the show's thread (or any one
// thread); took_wake(), stopping() and frames().take() from the display thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/frames.h"
#include "platform/surface.h"

namespace flagshow {

class DisplayThread {
 public:
  using Nudge = std::function<void()>;

  DisplayThread() = default;
  explicit DisplayThread(Nudge nudge) : nudge_(std::move(nudge)) {}
  // A thread still running is stopped first, with no bound.
  ~DisplayThread();
  DisplayThread(const DisplayThread&) = delete;
  DisplayThread& operator=(const DisplayThread&) = delete;

  // How the display thread is woken, before start().
  void set_nudge(Nudge nudge) { nudge_ = std::move(nudge); }
  // Runs `body` on a new thread; it should return soon after stopping() turns true.
  void start(std::function<void()> body);
  bool running() const { return thread_.joinable(); }

  // The show's side: the frame as it stands, then one wake-up; false (no wake-up) when the
  // picture is the one published last.
  bool publish(const Surface& s) {
    if (!frames_.publish(s)) return false;
    wake();
    return true;
  }
  // Wakes the display thread, unless a wake-up is already on its way.
  void wake() {
    if (!wake_sent_.exchange(true) && nudge_) nudge_();
  }

  // The display thread's side: the frames, and the wake-up taken (the next wake() nudges again).
  FrameSlots& frames() { return frames_; }
  void took_wake() { wake_sent_.store(false); }
  bool stopping() const { return stop_.load(); }

  // Asks the display thread to stop, wakes it and waits up to `bound` for its body to return:
  // true once it has and the thread is joined; false when it has not (the thread still runs, and
  // a later stop() may wait again).
  bool stop(std::chrono::nanoseconds bound);
  // stop(bound), and when the thread did not end within it, the end of the program, status 0.
  void finish(std::chrono::nanoseconds bound);
  // Waits, with no bound, for a body that returns by itself (a display that failed to start).
  void join();
  // Leaves a thread that never answered behind, detached, without stopping it.
  void abandon();

 private:
  FrameSlots frames_;
  Nudge nudge_;
  std::atomic<bool> wake_sent_{false};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable ended_;
  bool done_ = false;  // under mu_: the body has returned
  std::thread thread_;
};

}  // namespace flagshow
