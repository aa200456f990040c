// Worker threads for the page's calls: started as calls arrive, up to a
// limit, and kept for the next calls once idle. Calls beyond the limit wait
// in arrival order for a free thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

class WorkerPool {
 public:
  explicit WorkerPool(int max_threads);
  ~WorkerPool();  // Finish()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. False, and `task` is dropped, once Finish() has begun.
  bool Push(std::function<void()> task);
  // Refuses new tasks, runs every queued one, and joins the threads. Not
  // from a task. Idempotent.
  void Finish();

 private:
  void Work();

  const int max_threads_;
  std::mutex mu_;  // leaf; guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool finishing_ = false;
};

}  // namespace kestrova
