// A stand-in for the vendor service: a loopback HTTP server that speaks the
// device and market interfaces the till relies on, signs its check-in and
// owner-code answers with an Ed25519 key of its own, records the bytes of
// every request and keeps the data uploaded to it, so a test can compare the
// shop's store with the service's copy.
//
// Every answer can be scripted per path (status, body, delay, a dropped
// connection); with nothing scripted the stand-in answers as the service
// would. Thread-safe: tests script and inspect while the till talks to it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/standin/market.h"

namespace httplib {
class Server;
}

namespace kestrova::standin {

// One request as it arrived.
struct Request {
  std::string method;
  std::string path;           // with the query, as sent
  std::string authorization;  // the header's value, "" when absent
  std::string content_type;
  std::string content_encoding;
  std::string body;  // the exact bytes received
  int status = 0;    // what was answered; 0 for a dropped connection
};

// One scripted answer. `body` empty with `status` 0 means: answer as the
// service would, after `delay_ms` (a pure delay).
struct Answer {
  int status = 0;
  std::string body;
  int delay_ms = 0;
  bool drop = false;  // close the connection without a usable answer
  std::string location{};  // a Location header (redirect answers)
};

// What the next check-in answer does wrong, for the rejection tests.
enum class Tamper { kNone, kOtherKey, kOtherDevice, kOtherNonce, kReplay, kBadEnvelope };

// Random trouble for the soak run: each request fails with probability
// `fail` (an error status, a dropped connection or a 413) and is delayed up
// to `max_delay_ms` with probability `slow`.
struct Chaos {
  double fail = 0;
  double slow = 0;
  int max_delay_ms = 0;
  uint32_t seed = 1;
};

class StandIn {
 public:
  StandIn();  // makes a fresh key pair
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Listens on 127.0.0.1; port 0 picks a free one. False when it cannot bind.
  bool Start(int port = 0);
  void Stop();  // idempotent
  int port() const { return port_; }
  std::string url() const;         // "http://127.0.0.1:<port>"
  std::string public_key() const;  // standard base64, 44 characters
  // The key pair's 32-byte seed as base64, and a way to reuse it, so a
  // developer's till keeps trusting a restarted stand-in.
  std::string seed() const;
  bool SetSeed(const std::string& seed_b64);

  // A device the service knows; its token is id + "." + secret.
  void AddDevice(const std::string& id, const std::string& secret,
                 nlohmann::json store = nullptr);
  void RemoveDevice(const std::string& id);  // later calls get 401

  // Scripting. Answers queued for a path ("/api/device/upload", ...) are used
  // once each, in order; a path prefix ending in "*" matches every path under
  // it. SetDown makes every request a dropped connection until cleared.
  void Script(const std::string& path, Answer answer);
  void SetDown(bool down);
  void SetChaos(Chaos chaos);
  // Uploads of more ops than this are refused with 413; 0: no limit.
  void SetMaxBatch(int ops);

  // The check-in answer: members merged into every signed payload (title,
  // message, notice, update, contact, checkEvery, sync, ...). Commands are
  // kept apart: each is sent again until an acknowledgement names its id.
  void SetAnswerFields(nlohmann::json fields);
  void AddCommand(nlohmann::json command);
  void TamperNext(Tamper how);
  // Owner codes the service accepts (upper case with the hyphen).
  void AddOwnerCode(const std::string& code);
  void SetPinSetupRetry(int seconds);  // next owner-code request gets 429

  // What arrived.
  std::vector<Request> Requests() const;
  std::vector<Request> Requests(const std::string& path) const;
  void ClearRequests();
  // The service's copy: (collection or "kv", id) -> document text.
  std::map<std::pair<std::string, std::string>, std::string> Copy() const;
  // Sequence numbers stored more than once (a resend the contract allows
  // only when the earlier upload was not acknowledged).
  int64_t Duplicates() const;
  int64_t AckedResends() const;  // ops resent after they had been acknowledged
  int64_t Uploads() const;       // accepted uploads
  std::vector<nlohmann::json> AcksReceived() const;  // ack items, in arrival order
  std::vector<nlohmann::json> Commands() const;      // still unacknowledged

  // The storefronts it keeps, by device id (each device is its own shop).
  Market& market() { return market_; }

 private:
  struct Out {
    int status = 200;
    std::string body;
    bool drop = false;
    std::string location;
    std::string content_type{};  // "" for JSON
  };
  Out Handle(const std::string& method, const std::string& path, const std::string& auth,
             const std::string& body);
  Out Upload(const std::string& device, const std::string& body);
  Out CheckIn(const std::string& device, const std::string& body);
  Out Ack(const std::string& body);
  Out PinSetup(const std::string& device, const std::string& body);
  std::string Sign(const std::string& payload, bool other_key) const;
  std::string Envelope(const std::string& payload, bool other_key) const;
  // The device the bearer token names, or "" when it is not known.
  std::string DeviceOf(const std::string& auth) const;
  void TakeAcks(const nlohmann::json& items);

  mutable std::mutex mu_;
  unsigned char pk_[32];
  unsigned char sk_[64];
  unsigned char other_pk_[32];
  unsigned char other_sk_[64];
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  std::map<std::string, std::pair<std::string, nlohmann::json>> devices_;  // id -> secret, store
  std::map<std::string, std::deque<Answer>> script_;
  bool down_ = false;
  Chaos chaos_;
  std::mt19937 rng_{1};
  int max_batch_ = 0;
  nlohmann::json fields_ = nlohmann::json::object();
  std::vector<nlohmann::json> commands_;
  Tamper tamper_ = Tamper::kNone;
  std::string last_envelope_;
  std::set<std::string> owner_codes_;
  int pin_retry_ = -1;

  std::vector<Request> requests_;
  std::map<std::pair<std::string, std::string>, std::string> copy_;
  std::set<int64_t> seen_seq_;
  int64_t acked_through_ = 0;
  int64_t duplicates_ = 0;
  int64_t acked_resends_ = 0;
  int64_t uploads_ = 0;
  std::vector<nlohmann::json> acks_;
  Market market_;
};

}  // namespace kestrova::standin
