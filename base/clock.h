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
  // Waits, with `mu` held on entry and exit (released while asleep), until
  // done() holds or `d` has passed; whoever changes what done() reads
  // notifies `cv`. Answers done() at the end. done() runs with `mu` held,
  // so it may read what `mu` guards (mark the lambda KV_REQUIRES(mu)).
  virtual bool Wait(RankedMutex& mu, std::condition_variable_any& cv, std::chrono::milliseconds d,
                    const std::function<bool()>& done) KV_REQUIRES(mu) = 0;
};

// The system clock with real waits.
Clock& SystemClock();

}  // namespace kestrova
