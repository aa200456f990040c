// The vendor service link: the settings, the control file with the till's
// identity, the check of the service's signed answers, the status the page
// shows, the check-in loop (control.cc), the remote commands
// (control_commands.cc) and the market proxy (control_market.cc).
//
// Lock order: the store lock before mu_, mu_ before the uploader's lock
// (base/lock_order.h ranks them; a debug build aborts on the reverse). No
// request is ever made while mu_ is held, and the store callbacks and emit
// are always called with mu_ released; the compiler checks what mu_ guards.
// The settings (cfg_, device_name_, options_) are fixed by the constructor
// and read without it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/http.h"
#include "base/lock_order.h"
#include "base/status.h"
#include "store/jsvalue.h"
#include "sync/pusher.h"
#include "vendorlink/config.h"
#include "vendorlink/credentials.h"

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

struct ControlOptions {
  // Replaces this build's settings (tests point the link at a stand-in).
  std::optional<LinkConfig> config;
  Clock* clock = nullptr;  // null: the system clock
  std::string device_name;  // empty: the host name, or "PC"
  // Where backups live (emptied by a remote wipe); empty: "backups" beside
  // the control file.
  std::string backup_dir;
};

// The control status record before any vendor link exists: `bridge` true
// and every other member empty.
std::string EmptyControlStatusJSON();

// The market proxy's request check: "" when the request may go out, else
// "bad_request".
std::string CheckMarketRequest(std::string_view method, std::string_view path, size_t body_size);

class Control {
 public:
  // `path` is the control file ("pelvar.json" in the data folder).
  Control(std::string path, std::function<void(std::string_view)> log, ControlOptions options = {});
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void SetHooks(ControlHooks hooks) KV_EXCLUDES(mu_);

  // The identity test. Takes mu_; callable with the store lock held.
  Credentials GetCredentials() KV_EXCLUDES(mu_);
  // The control status record as JSON. Takes mu_.
  std::string StatusJSON() KV_EXCLUDES(mu_);

  // The check-in loop; returns once Stop() has been called.
  void Run() KV_EXCLUDES(mu_);
  void Stop() KV_EXCLUDES(mu_);  // idempotent

  // One check-in within `deadline`; whether an answer was accepted.
  bool CheckIn(std::chrono::milliseconds deadline) KV_EXCLUDES(mu_);
  // Journal summary from the page.
  void SetJournal(bool ok, int64_t length, std::string_view head) KV_EXCLUDES(mu_);
  // The page's outcome for a command it was shown.
  void AckUI(std::string_view id, bool ok, std::string_view error) KV_EXCLUDES(mu_);
  // The owner-code request; answers the PinSetupResult record.
  std::string PinSetup(std::string_view code, std::chrono::milliseconds deadline)
      KV_EXCLUDES(mu_);
  // Applies a waiting record edit through hooks.with_store; answers
  // {"ok":true} or {"ok":false,"error":..}. Call with no lock held.
  std::string Edit(std::string_view id) KV_EXCLUDES(mu_);
  // A market proxy call; answers the MarketAnswer record.
  std::string MarketCall(std::string_view method, std::string_view path, Raw body,
                         std::chrono::milliseconds deadline) KV_EXCLUDES(mu_);

 private:
  struct AckItem {
    std::string id;
    bool ok = false;
    std::string error;
  };
  struct File {
    std::string server, device_id, device_secret;
    nlohmann::ordered_json store;  // null or {id, name}
    std::string payload, sig;
    std::vector<AckItem> done, acks;
    int64_t wiped_at = 0;
  };

  void Load() KV_REQUIRES(mu_);
  Status SaveLocked() KV_REQUIRES(mu_);
  void SaveOrLogLocked() KV_REQUIRES(mu_);
  Result<nlohmann::ordered_json> VerifyAnswer(const std::string& payload, const std::string& sig) const;
  bool IdentityLocked() const KV_REQUIRES(mu_);
  std::string TokenLocked() const KV_REQUIRES(mu_);
  void ForgetLocked() KV_REQUIRES(mu_);
  std::string StatusLocked() KV_REQUIRES(mu_);
  void Publish() KV_EXCLUDES(mu_);
  Result<HttpResponse> Post(const std::string& path, const std::string& token,
                            const nlohmann::ordered_json& body, std::chrono::milliseconds deadline);
  std::string NewNonce();
  void RunCommands(const nlohmann::ordered_json& commands, std::chrono::milliseconds deadline)
      KV_EXCLUDES(mu_);
  void RecordLocked(const std::string& id, bool ok, const std::string& error) KV_REQUIRES(mu_);
  void Finish(const std::string& id, bool ok, const std::string& error) KV_EXCLUDES(mu_);
  void SendAcks(std::chrono::milliseconds deadline) KV_EXCLUDES(mu_);
  void Wipe(const nlohmann::ordered_json& command, std::chrono::milliseconds deadline)
      KV_EXCLUDES(mu_);
  // Record counts and ops still queued, under the store lock.
  void Collect(nlohmann::ordered_json* counts, int64_t* outbox_left) KV_EXCLUDES(mu_);
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }
  int64_t NowMs() { return clock_->NowMs(); }

  const std::string path_;
  std::function<void(std::string_view)> log_;
  ControlOptions options_;
  Clock* clock_;
  LinkConfig cfg_;
  std::string device_name_;

  RankedMutex mu_{LockRank::kControl, "vendor link lock"};
  std::condition_variable_any cv_;
  bool stop_ KV_GUARDED_BY(mu_) = false;
  bool checking_ KV_GUARDED_BY(mu_) = false;
  ControlHooks hooks_ KV_GUARDED_BY(mu_);
  File file_ KV_GUARDED_BY(mu_);
  std::optional<nlohmann::ordered_json> ans_ KV_GUARDED_BY(mu_);  // the held answer
  std::vector<nlohmann::ordered_json> ui_ KV_GUARDED_BY(mu_);     // UI commands in order
  std::map<std::string, nlohmann::ordered_json> ui_raw_ KV_GUARDED_BY(mu_);
  nlohmann::ordered_json journal_ KV_GUARDED_BY(mu_);  // null until reported
};

}  // namespace kestrova
