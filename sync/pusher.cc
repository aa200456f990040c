#include "sync/pusher.h"

#include <mutex>

namespace kestrova {

std::string SyncStatusJSON(const SyncStatus& s) {
  std::string out = "{\"pending\":" + std::to_string(s.pending);
  out += ",\"offline\":";
  out += s.offline ? "true" : "false";
  out += ",\"stopped\":";
  out += s.stopped ? "true" : "false";
  out += ",\"lastPushAt\":" + std::to_string(s.last_push_at);
  out += ",\"dropped\":" + std::to_string(s.dropped) + "}";
  return out;
}

Pusher::Pusher(PusherDeps deps) : deps_(std::move(deps)) {}

void Pusher::Kick() {
  {
    std::lock_guard<RankedMutex> lock(mu_);
    ++kicks_;
    if (wake_) return;
    wake_ = true;
  }
  cv_.notify_all();
}

void Pusher::Resume() {
  bool was;
  {
    std::lock_guard<RankedMutex> lock(mu_);
    was = stat_.stopped;
    stat_.stopped = false;
  }
  if (was) Kick();
}

void Pusher::Stop() {
  {
    std::lock_guard<RankedMutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

SyncStatus Pusher::Status() {
  std::lock_guard<RankedMutex> lock(mu_);
  return stat_;
}

int64_t Pusher::kicks() {
  std::lock_guard<RankedMutex> lock(mu_);
  return kicks_;
}

void Pusher::Run() {
  std::unique_lock<RankedMutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || wake_; });
    if (stop_) return;
    // Nothing is uploaded yet: a wake-up is consumed and the loop waits again.
    wake_ = false;
  }
}

}  // namespace kestrova
