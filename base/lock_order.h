// Lock ranks: the one order in which the till's locks may be nested.
//
//   store lock (App::mu)  <  vendor link lock (Control)  <  uploader lock (Pusher)
//
// The phone view server's lock is a leaf: it is never held while another of
// these is taken and takes none itself. Every thread records the ranks it
// holds; taking a rank lower than or equal to the newest one held is a
// lock-order fault and aborts at once in debug and test builds (where
// NDEBUG is unset or the developer switch is on). Shipped builds skip the
// bookkeeping and behave as a plain std::mutex.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

#include "base/thread_annotations.h"

namespace kestrova {

enum class LockRank : int {
  kStore = 10,    // App::mu, around every use of the store
  kControl = 20,  // the vendor link's state
  kPusher = 30,   // the uploader's state
  kRemote = 40,   // the phone view server's state (a leaf)
  kLeaf = 100,    // a lock that takes no other while held (test hooks, registries)
};

#if !defined(NDEBUG) || defined(KESTROVA_DEVELOPER)
#define KESTROVA_LOCK_ORDER_CHECKS 1
#endif

namespace lock_order {
#ifdef KESTROVA_LOCK_ORDER_CHECKS
inline std::vector<int>& Held() {
  thread_local std::vector<int> held;
  return held;
}
inline void BeforeAcquire(LockRank rank, const char* name) {
  auto& held = Held();
  if (!held.empty() && held.back() >= static_cast<int>(rank)) {
    std::fprintf(stderr, "lock order fault: taking %s (rank %d) while holding rank %d\n", name,
                 static_cast<int>(rank), held.back());
    std::abort();
  }
}
inline void Acquired(LockRank rank) { Held().push_back(static_cast<int>(rank)); }
inline void Released(LockRank rank) {
  auto& held = Held();
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    if (*it == static_cast<int>(rank)) {
      held.erase(std::next(it).base());
      return;
    }
  }
}
// The rank this thread holds last, or 0 for none.
inline int Top() { return Held().empty() ? 0 : Held().back(); }
#else
inline void BeforeAcquire(LockRank, const char*) {}
inline void Acquired(LockRank) {}
inline void Released(LockRank) {}
inline int Top() { return 0; }
#endif
}  // namespace lock_order

// A std::mutex with a rank. BasicLockable and Lockable, so it works with
// std::lock_guard, std::unique_lock and std::condition_variable_any; use
// RankedLock where the compiler should see what the lock guards.
class KV_CAPABILITY("mutex") RankedMutex {
 public:
  explicit RankedMutex(LockRank rank, const char* name = "mutex") : rank_(rank), name_(name) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock() KV_ACQUIRE() {
    lock_order::BeforeAcquire(rank_, name_);
    mu_.lock();
    lock_order::Acquired(rank_);
  }
  bool try_lock() KV_TRY_ACQUIRE(true) {
    lock_order::BeforeAcquire(rank_, name_);
    if (!mu_.try_lock()) return false;
    lock_order::Acquired(rank_);
    return true;
  }
  void unlock() KV_RELEASE() {
    lock_order::Released(rank_);
    mu_.unlock();
  }
  LockRank rank() const { return rank_; }

 private:
  std::mutex mu_;
  const LockRank rank_;
  const char* const name_;
};

// Holds a RankedMutex for its scope (std::lock_guard, visible to the
// check). A loop that must let go around a wait-free call (a request, a
// callback that takes a lower-ranked lock) uses Unlock() and Lock(); the
// check follows both, and the destructor releases only what is held.
class KV_SCOPED_CAPABILITY RankedLock {
 public:
  explicit RankedLock(RankedMutex& mu) KV_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~RankedLock() KV_RELEASE() {
    if (held_) mu_.unlock();
  }
  RankedLock(const RankedLock&) = delete;
  RankedLock& operator=(const RankedLock&) = delete;

  void Unlock() KV_RELEASE() {
    held_ = false;
    mu_.unlock();
  }
  void Lock() KV_ACQUIRE() {
    mu_.lock();
    held_ = true;
  }

 private:
  RankedMutex& mu_;
  bool held_ = true;
};

}  // namespace kestrova
