// The owner's phone view server. In this build it is inert: it never
// listens, so it stays off, holds no snapshot and pairs no phone; its
// channels answer the status record. The server comes later behind this
// same interface.
//
// mu_ is a leaf lock: nothing else is taken while it is held.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/lock_order.h"
#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

inline constexpr int kRemotePort = 17287;

class Remote {
 public:
  explicit Remote(std::function<void(std::string_view)> log);
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  // Each answers the status record {on, code, password, port, addresses,
  // devices, published} as JSON, or (Start) the listening error.
  Result<std::string> Start();
  std::string Stop();
  std::string Rotate();
  std::string Forget();
  std::string Status();
  // Keeps an object or array snapshot while the view is on; false while off.
  bool Publish(Raw snapshot);

  // The status record of a view that was never started.
  static std::string OffStatusJSON();

 private:
  std::string StatusLocked() const KV_REQUIRES(mu_);

  std::function<void(std::string_view)> log_;
  RankedMutex mu_{LockRank::kRemote, "phone view lock"};
  bool on_ KV_GUARDED_BY(mu_) = false;
  std::optional<std::string> snapshot_ KV_GUARDED_BY(mu_);
};

}  // namespace kestrova
