#include "vendor/control.h"

#include <mutex>

namespace kestrova {
namespace {

// Every member of the status record, in its order; `sync` carries `sync`.
std::string StatusRecord(const std::string& sync) {
  return "{\"bridge\":true,\"off\":false,\"enrolled\":false,\"configError\":\"\",\"server\":\"\","
         "\"appVersion\":\"\",\"deviceName\":\"\",\"store\":null,\"title\":\"\",\"message\":\"\","
         "\"notice\":null,\"update\":null,\"contact\":null,\"serverTime\":0,\"checking\":false,"
         "\"commands\":[],\"wipedAt\":0,\"sync\":" +
         sync + "}";
}

}  // namespace

std::string EmptyControlStatusJSON() { return StatusRecord(SyncStatusJSON({})); }

Control::Control(std::string path, std::function<void(std::string_view)> log)
    : path_(std::move(path)), log_(std::move(log)) {}

void Control::SetHooks(ControlHooks hooks) {
  std::lock_guard<RankedMutex> lock(mu_);
  hooks_ = std::move(hooks);
}

Credentials Control::GetCredentials() {
  std::lock_guard<RankedMutex> lock(mu_);
  return {};  // no identity is held yet
}

std::string Control::StatusJSON() {
  std::lock_guard<RankedMutex> lock(mu_);
  SyncStatus sync;
  if (hooks_.sync_status) sync = hooks_.sync_status();
  return StatusRecord(SyncStatusJSON(sync));
}

void Control::Run() {
  std::unique_lock<RankedMutex> lock(mu_);
  cv_.wait(lock, [&] { return stop_; });
}

void Control::Stop() {
  {
    std::lock_guard<RankedMutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

bool Control::CheckIn(std::chrono::milliseconds) { return false; }

void Control::SetJournal(bool, int64_t, std::string_view) {}

void Control::AckUI(std::string_view, bool, std::string_view) {}

std::string Control::PinSetup(std::string_view, std::chrono::milliseconds) {
  return "{\"ok\":true,\"off\":true}";
}

std::string Control::Edit(std::string_view) { return "{\"ok\":false,\"error\":\"off\"}"; }

std::string Control::MarketCall(std::string_view, std::string_view, Raw,
                                std::chrono::milliseconds) {
  return "{\"status\":0,\"data\":null,\"error\":\"not_registered\"}";
}

}  // namespace kestrova
