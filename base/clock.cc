/*
 * Implements Clock with the system's wall clock and real condition-variable waits, reached through
 * one shared instance.
 */
#include "base/clock.h"

namespace kestrova {
namespace {

class RealClock : public Clock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  bool Wait(RankedMutex& mu, std::condition_variable_any& cv, std::chrono::milliseconds d,
            const std::function<bool()>& done) KV_REQUIRES(mu) override {
    return cv.wait_for(mu, d, done);
  }
};

}  // namespace

Clock& SystemClock() {
  // Constructed on the first call, and only once even when threads race here.
  static RealClock clock;
  return clock;
}

}  // namespace kestrova
