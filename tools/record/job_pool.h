// SPDX-License-Identifier: GPL-2.0-or-later
// A pool of threads for batches of jobs: the FFV1 encoder's slices of a picture, coded side by
// side. The threads wait for the next batch; the thread that hands a batch over works on it too
// and returns when every job of it has returned.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace flagshow::record {

// Runs the jobs of a batch on a set of threads that wait for the next batch, and on the thread
// that hands it over.
class JobPool {
 public:
  explicit JobPool(int threads);  // threads beside the caller's
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Runs job(0) to job(n - 1) and returns when all have returned.
  void run(int n, const std::function<void(int)>& job);

 private:
  void work();
  bool take(int* i);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0, next_ = 0;  // the batch's jobs, and the next one to take
  int busy_ = 0;              // threads still on the batch
  long batch_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace flagshow::record
