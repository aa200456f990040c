// The uploader of the sync outbox: wakes on every change notice and at
// least once a minute, waits a moment so a burst of writes leaves in one
// upload, then posts batches to the vendor service until the outbox is
// empty. It backs off exponentially on failure, halves its batch on 413,
// skips ops that can never be sent and pauses after a 401 until the next
// successful check-in.
//
// Bodies go out uncompressed: the service's contract fixes a JSON body and
// says nothing of a content encoding it would accept, so a compressed
// upload could be refused by a service that keeps to the contract.
//
// Lock order: the store lock and the vendor link's lock are both taken
// before mu_ (base/lock_order.h ranks them; a debug build aborts on the
// reverse). mu_ is never held across a network call or a store call, and
// is released while Run sleeps; the compiler checks what it guards.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <chrono>
#include <vector>

#include "base/clock.h"
#include "base/lock_order.h"
#include "base/status.h"
#include "vendorlink/credentials.h"

namespace kestrova {

class Store;
struct OutboxOp;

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
  Clock* clock = nullptr;  // null: the system clock
  std::chrono::milliseconds debounce{500};
  std::chrono::milliseconds min_backoff{2000};
  std::chrono::milliseconds max_backoff{300000};
  std::chrono::milliseconds idle{60000};  // longest wait without a wake-up
  int max_ops = 500;
  int64_t max_bytes = 1800000;
};

// The upload body, byte for byte: {"batch":[{"seq":..,"coll":..,"id":..,
// "doc":<stored text>,"at":..},..] then "copyStart":true and "fullDone":true
// when set}.
std::string EncodeBatch(const std::vector<OutboxOp>& ops, bool copy_start, bool full_done);

class Pusher {
 public:
  explicit Pusher(PusherDeps deps);
  Pusher(const Pusher&) = delete;
  Pusher& operator=(const Pusher&) = delete;

  // Non-blocking wake; a kick that finds one pending merges into it. Safe
  // to call with the store lock held (it takes only mu_).
  void Kick() KV_EXCLUDES(mu_);
  // Clears `stopped`; kicks when it was set.
  void Resume() KV_EXCLUDES(mu_);
  // Ends Run at its next wait. Idempotent.
  void Stop() KV_EXCLUDES(mu_);
  SyncStatus Status() KV_EXCLUDES(mu_);
  // The loop; returns once Stop() has been called.
  void Run() KV_EXCLUDES(mu_);
  // One upload attempt: how many ops it disposed of (0: nothing to send).
  Result<int> PushOnce() KV_EXCLUDES(mu_);
  // The current batch size in ops.
  int cur_ops() KV_EXCLUDES(mu_);

  // Kicks received so far (for tests of the change notice wiring).
  int64_t kicks() KV_EXCLUDES(mu_);

 private:
  kestrova::Status Ack(int64_t seq, int64_t full_end, bool copy_start, bool full_done)
      KV_EXCLUDES(mu_);
  void SetOffline(bool b) KV_EXCLUDES(mu_);
  void Log(const std::string& line) const {
    if (deps_.log) deps_.log(line);
  }

  PusherDeps deps_;
  Clock* clock_;
  RankedMutex mu_{LockRank::kPusher, "uploader lock"};
  std::condition_variable_any cv_;
  bool wake_ KV_GUARDED_BY(mu_) = false;
  bool stop_ KV_GUARDED_BY(mu_) = false;
  int64_t kicks_ KV_GUARDED_BY(mu_) = 0;
  SyncStatus stat_ KV_GUARDED_BY(mu_);
  int cur_ops_ KV_GUARDED_BY(mu_);
  std::chrono::milliseconds backoff_ KV_GUARDED_BY(mu_){0};
};

}  // namespace kestrova
