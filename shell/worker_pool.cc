#include "shell/worker_pool.h"

namespace kestrova {

WorkerPool::WorkerPool(int max_threads) : max_threads_(max_threads < 1 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() { Finish(); }

bool WorkerPool::Push(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (finishing_) return false;
    queue_.push_back(std::move(task));
    // A thread is started only when every existing one is busy: a burst of
    // quick calls is served by the few threads already there.
    if (idle_ < static_cast<int>(queue_.size()) &&
        static_cast<int>(threads_.size()) < max_threads_) {
      threads_.emplace_back([this] { Work(); });
      return true;
    }
  }
  // Woken after the lock is let go, so the worker does not wake into it.
  wake_.notify_one();
  return true;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // finishing, and nothing left to run
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the task holds goes before the next wait
    lock.lock();
  }
}

void WorkerPool::Finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    finishing_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace kestrova
