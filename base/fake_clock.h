// A clock for tests: every wait that is not already satisfied is recorded,
// moves virtual time forward by its full length and then yields for a
// moment of real time, so loops run through minutes of back-off in
// milliseconds while other threads still get to act.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace kestrova::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  int64_t NowMs() override { return now_.load(); }
  void Advance(int64_t ms) { now_ += ms; }
  bool Wait(RankedMutex& lock, std::condition_variable_any& cv, std::chrono::milliseconds d,
            const std::function<bool()>& done) KV_REQUIRES(lock) override {
    if (done()) return true;
    {
      RankedLock g(mu_);
      waits_.push_back(d.count());
    }
    now_ += d.count();
    return cv.wait_for(lock, std::chrono::milliseconds(2), done);
  }
  std::vector<int64_t> Waits() {
    RankedLock g(mu_);
    return waits_;
  }
  void ClearWaits() {
    RankedLock g(mu_);
    waits_.clear();
  }

 private:
  std::atomic<int64_t> now_;
  RankedMutex mu_{LockRank::kLeaf, "fake clock lock"};
  std::vector<int64_t> waits_ KV_GUARDED_BY(mu_);
};

}  // namespace kestrova::testing
