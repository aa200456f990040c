// The owner's phone view: a small HTTP server on the shop's network that
// pairs the owner's phone with a code and a password and then hands it the
// last snapshot of the day's figures the page published. Read only: nothing
// a phone sends changes a record.
//
// It is created off when the till starts and stopped at shutdown; nothing of
// it is stored, so after a restart no phone is paired.
//
// mu_ is a leaf lock: nothing else is taken while it is held. Every request
// is answered with mu_ held (after a pairing body has been read), so requests
// and channel calls are serialised.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/lock_order.h"
#include "base/status.h"
#include "store/jsvalue.h"

namespace httplib {
class Server;
}

namespace kestrova {

inline constexpr int kRemotePort = 17287;
// A paired phone's token is good for this long after pairing.
inline constexpr int64_t kRemoteTokenLifeMs = 30LL * 24 * 3600 * 1000;
// Five failed pairings from one address lock it out for this long.
inline constexpr int kRemoteMaxFails = 5;
inline constexpr int64_t kRemoteLockMs = 15LL * 60 * 1000;
// Unused nonces older than this are swept when a new one is drawn.
inline constexpr int64_t kRemoteNonceSweepMs = 60LL * 1000;
// A pairing body longer than this reads as an empty object.
inline constexpr size_t kRemoteMaxPairBody = 4096;

struct RemoteOptions {
  std::function<void(std::string_view)> log;
  // Where to listen. The till listens on every IPv4 interface; tests and
  // scripts pass 127.0.0.1 and port 0 (any free port, shown in the status).
  std::string host = "0.0.0.0";
  int port = kRemotePort;
  // Milliseconds since the Unix epoch; empty means the system clock.
  std::function<int64_t()> now_ms;
  // The till's listed addresses; empty means the system's interfaces
  // through LocalAddresses() (phone/addresses.h).
  std::function<std::vector<std::string>()> addresses;
};

// One answer of the HTTP handler.
struct RemoteResponse {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
};

class Remote {
 public:
  explicit Remote(RemoteOptions options);
  explicit Remote(std::function<void(std::string_view)> log);
  ~Remote();  // stops the server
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

  // Answers one GET or POST request (any other method is refused before
  // this). `body` is what was read of a POST body, at most
  // kRemoteMaxPairBody + 1 bytes. Public so the HTTP glue stays thin.
  RemoteResponse Handle(std::string_view method, std::string_view path, std::string_view body,
                        std::string_view client, std::string_view authorization);

  // The status record of a view that was never started.
  static std::string OffStatusJSON();

 private:
  struct Device {
    std::string token;
    int64_t at = 0;
    std::string name;
    std::string ip;
  };
  struct GateRow {
    int fails = 0;
    int64_t until = 0;
  };

  int64_t Now() const;
  std::string StatusLocked() const KV_REQUIRES(mu_);
  bool LockedOutLocked(const std::string& client, int64_t now) const KV_REQUIRES(mu_);
  void FailLocked(const std::string& client, int64_t now) KV_REQUIRES(mu_);
  RemoteResponse NonceLocked(const std::string& client) KV_REQUIRES(mu_);
  RemoteResponse PairLocked(std::string_view body, const std::string& client) KV_REQUIRES(mu_);
  RemoteResponse ViewLocked(std::string_view authorization) KV_REQUIRES(mu_);
  void LogLine(const std::string& line) const;

  RemoteOptions options_;
  RankedMutex mu_{LockRank::kRemote, "phone view lock"};
  std::unique_ptr<httplib::Server> server_ KV_GUARDED_BY(mu_);
  std::thread serve_thread_ KV_GUARDED_BY(mu_);
  int bound_port_ KV_GUARDED_BY(mu_) = 0;
  bool on_ KV_GUARDED_BY(mu_) = false;
  std::string code_ KV_GUARDED_BY(mu_);
  std::string password_ KV_GUARDED_BY(mu_);
  std::vector<Device> devices_ KV_GUARDED_BY(mu_);
  std::optional<std::string> snapshot_ KV_GUARDED_BY(mu_);
  std::map<std::string, GateRow> gate_ KV_GUARDED_BY(mu_);
  std::map<std::string, int64_t> nonces_ KV_GUARDED_BY(mu_);
};

// The pieces of the pairing proof, shared with the tests.
// HMAC-SHA-256 of `message` under `key`, as 64 lower-case hex characters.
std::string HmacSha256Hex(std::string_view key, std::string_view message);
// Equal texts, in a time that depends only on the length of `expected`.
bool ConstantTimeEqual(std::string_view given, std::string_view expected);

}  // namespace kestrova
