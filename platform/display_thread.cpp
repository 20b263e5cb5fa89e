// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display_thread.h"

#include <cstdio>
#include <cstdlib>

namespace flagshow {

DisplayThread::~DisplayThread() {
  if (!running()) return;
  stop_.store(true);
  wake_sent_.store(false);
  wake();
  thread_.join();
}

void DisplayThread::start(std::function<void()> body) {
  stop_.store(false);
  wake_sent_.store(false);
  {
    std::lock_guard lock(mu_);
    done_ = false;
  }
  thread_ = std::thread([this, body = std::move(body)] {
    body();
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    ended_.notify_all();
  });
}

bool DisplayThread::stop(std::chrono::nanoseconds bound) {
  if (!running()) return true;
  stop_.store(true);
  // A wake-up still in flight may have been taken before the stop: this one is sure to come.
  wake_sent_.store(false);
  wake();
  std::unique_lock lock(mu_);
  if (!ended_.wait_for(lock, bound, [this] { return done_; })) return false;
  lock.unlock();
  thread_.join();
  return true;
}

void DisplayThread::finish(std::chrono::nanoseconds bound) {
  if (stop(bound)) return;
  // The display stopped answering: the show is over, so the program ends here, without waiting
  // for it. The process's end closes the display connection and with it the window.
  std::fflush(nullptr);
  std::_Exit(0);
}

void DisplayThread::join() {
  if (running()) thread_.join();
}

void DisplayThread::abandon() {
  if (running()) thread_.detach();
}

}  // namespace flagshow
