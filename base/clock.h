// Time for the background loops: the wall clock and the waits between
// passes. The loops take a Clock so tests can run their back-offs and
// cadences in virtual time instead of waiting for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/lock_order.h"

namespace kestrova {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual int64_t NowMs() = 0;
  // Waits, with `lock` held on entry and exit, until done() holds or `d`
  // has passed; whoever changes what done() reads notifies `cv`. Answers
  // done() at the end.
  virtual bool Wait(std::unique_lock<RankedMutex>& lock, std::condition_variable_any& cv,
                    std::chrono::milliseconds d, const std::function<bool()>& done) = 0;
};

// The system clock with real waits.
Clock& SystemClock();

}  // namespace kestrova
