#include "phone/remote.h"

#include <mutex>

namespace kestrova {

Remote::Remote(std::function<void(std::string_view)> log) : log_(std::move(log)) {}

std::string Remote::OffStatusJSON() {
  return "{\"on\":false,\"code\":\"\",\"password\":\"\",\"port\":" + std::to_string(kRemotePort) +
         ",\"addresses\":[],\"devices\":[],\"published\":false}";
}

std::string Remote::StatusLocked() const {
  std::string out = "{\"on\":";
  out += on_ ? "true" : "false";
  out += ",\"code\":\"\",\"password\":\"\",\"port\":" + std::to_string(kRemotePort) +
         ",\"addresses\":[],\"devices\":[],\"published\":";
  out += snapshot_ ? "true" : "false";
  out += "}";
  return out;
}

// No server is started in this build: the view stays off.
Result<std::string> Remote::Start() { return Status(); }

std::string Remote::Stop() {
  RankedLock lock(mu_);
  on_ = false;
  snapshot_.reset();
  return StatusLocked();
}

std::string Remote::Rotate() { return Status(); }
std::string Remote::Forget() { return Status(); }

std::string Remote::Status() {
  RankedLock lock(mu_);
  return StatusLocked();
}

bool Remote::Publish(Raw snapshot) {
  RankedLock lock(mu_);
  if (!on_) return false;
  Kind k = KindOf(snapshot);
  if (k == Kind::kObject || k == Kind::kArray) {
    snapshot_ = std::string(TrimJSON(*snapshot));
  } else {
    snapshot_.reset();
  }
  return true;
}

}  // namespace kestrova
