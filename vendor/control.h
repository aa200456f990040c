// The vendor service link. In this build it is inert: it holds no identity,
// its check-in loop only waits for its stop signal, and its status is the
// empty record. Check-ins, commands and the control file come later behind
// this same interface.
//
// Lock order: the store lock before mu_, mu_ before the uploader's lock
// (base/lock_order.h). No request is ever made while mu_ is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/lock_order.h"
#include "base/status.h"
#include "store/jsvalue.h"
#include "sync/pusher.h"
#include "vendor/credentials.h"

namespace kestrova {

class Store;

// What the link is wired to; every member may be empty.
struct ControlHooks {
  // Receives each published status (JSON text); called with no lock held.
  std::function<void(std::string_view)> emit;
  // The uploader's status; called with mu_ held.
  std::function<SyncStatus()> sync_status;
  // Credential notice: the identity appeared (true) or went (false).
  std::function<void(bool)> on_token;
  // The service asks for a copy; full = queue the whole store first.
  std::function<void(bool)> on_copy_now;
  std::function<void()> on_full;
  // Runs fn under the store lock with the open store (record edits, counts,
  // wipe); fails with the store-missing error when none is open.
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
};

// The control status record before any vendor link exists: `bridge` true
// and every other member empty.
std::string EmptyControlStatusJSON();

class Control {
 public:
  // `path` is the control file ("pelvar.json" in the data folder).
  Control(std::string path, std::function<void(std::string_view)> log);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void SetHooks(ControlHooks hooks);

  // The identity test. Takes mu_; callable with the store lock held.
  Credentials GetCredentials();
  // The control status record as JSON. Takes mu_.
  std::string StatusJSON();

  // The check-in loop; returns once Stop() has been called.
  void Run();
  void Stop();  // idempotent

  // One check-in within `deadline`; whether an answer was accepted.
  bool CheckIn(std::chrono::milliseconds deadline);
  // Journal summary from the page.
  void SetJournal(bool ok, int64_t length, std::string_view head);
  // The page's outcome for a command it was shown.
  void AckUI(std::string_view id, bool ok, std::string_view error);
  // The owner-code request; answers the PinSetupResult record.
  std::string PinSetup(std::string_view code, std::chrono::milliseconds deadline);
  // Applies a waiting record edit through hooks.with_store; answers
  // {"ok":true} or {"ok":false,"error":..}. Call with no lock held.
  std::string Edit(std::string_view id);
  // A market proxy call; answers the MarketAnswer record.
  std::string MarketCall(std::string_view method, std::string_view path, Raw body,
                         std::chrono::milliseconds deadline);

 private:
  const std::string path_;
  std::function<void(std::string_view)> log_;
  RankedMutex mu_{LockRank::kControl, "vendor link lock"};
  std::condition_variable_any cv_;
  bool stop_ = false;  // guarded by mu_
  ControlHooks hooks_;  // guarded by mu_
};

}  // namespace kestrova
