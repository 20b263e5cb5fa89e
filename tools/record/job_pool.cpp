// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/job_pool.h"

namespace flagshow::record {

// A batch is published under the mutex as a job pointer, a count and a new batch number. Workers
// and the caller then draw indices from one shared counter until it runs out, and run() waits
// until busy_ is back at zero.
JobPool::JobPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

JobPool::~JobPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool JobPool::take(int* i) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (next_ >= count_) return false;
  *i = next_++;
  return true;
}

void JobPool::run(int n, const std::function<void(int)>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = n;
    next_ = 0;
    // Every worker is counted, even one that wakes to find no index left, so run() cannot return
    // and let *job_ go while a worker may still use it.
    busy_ = static_cast<int>(threads_.size());
    ++batch_;
  }
  wake_.notify_all();
  for (int i; take(&i);) job(i);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

void JobPool::work() {
  long seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
      if (stop_) return;
      seen = batch_;
      job = job_;
    }
    for (int i; take(&i);) (*job)(i);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace flagshow::record
