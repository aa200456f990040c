// The uploader of the sync outbox. In this build it is inert: its loop
// starts and stops and its status stays all zero; the upload itself comes
// later behind this same interface.
//
// Lock order: the store lock and the vendor link's lock are both taken
// before mu_ (base/lock_order.h). mu_ is never held across a wait or a
// network call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/lock_order.h"
#include "base/status.h"
#include "vendor/credentials.h"

namespace kestrova {

class Store;

// Published as the `sync` member of the vendor link's status.
struct SyncStatus {
  int64_t pending = 0;
  bool offline = false;
  bool stopped = false;
  int64_t last_push_at = 0;
  int64_t dropped = 0;
};
// {"pending":..,"offline":..,"stopped":..,"lastPushAt":..,"dropped":..}
std::string SyncStatusJSON(const SyncStatus& s);

struct PusherDeps {
  // Runs fn under the store lock with the open store; fails when none is open.
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  // The vendor link's identity test.
  std::function<Credentials()> creds;
  std::function<void(std::string_view)> log;
};

class Pusher {
 public:
  explicit Pusher(PusherDeps deps);
  Pusher(const Pusher&) = delete;
  Pusher& operator=(const Pusher&) = delete;

  // Non-blocking wake; a kick that finds one pending merges into it. Safe
  // to call with the store lock held (it takes only mu_).
  void Kick();
  // Clears `stopped`; kicks when it was set.
  void Resume();
  // Ends Run at its next wait. Idempotent.
  void Stop();
  SyncStatus Status();
  // The loop; returns once Stop() has been called.
  void Run();

  // Kicks received so far (for tests of the change notice wiring).
  int64_t kicks();

 private:
  PusherDeps deps_;
  RankedMutex mu_{LockRank::kPusher, "uploader lock"};
  std::condition_variable_any cv_;
  bool wake_ = false;     // guarded by mu_
  bool stop_ = false;     // guarded by mu_
  int64_t kicks_ = 0;     // guarded by mu_
  SyncStatus stat_;       // guarded by mu_
};

}  // namespace kestrova
