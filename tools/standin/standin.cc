/*
 * Runs a loopback HTTP server whose one handler passes a request to Handle, records it with the
 * status chosen, and then writes the answer. Handle lets the down flag, queued answers and random
 * trouble decide first; otherwise it works out the device from the token and routes to the market,
 * upload, check-in, acknowledgement or owner-code logic. Server threads and the controlling test
 * share the scripts, keys, records and uploaded copy under mu_. That mutex is not recursive, so
 * DeviceOf, Sign, Envelope and TakeAcks leave locking to their callers, and Handle releases it
 * before calling a route that locks again.
 */
#include "tools/standin/standin.h"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

namespace kestrova::standin {
namespace {

using nlohmann::json;

// sodium_base64_encoded_len counts the terminating NUL, so the buffer is cut back to the text
// length afterwards: 32 bytes need a 45-byte buffer and give 44 characters.
std::string B64(const unsigned char* p, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string B64(const std::string& s) {
  return B64(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Reply(const json& j) { return j.dump(); }

const std::string kMarketPrefix = "/api/market/store";

}  // namespace

StandIn::StandIn() {
  // sodium_init returns 1 when the library is already initialised, as with a second StandIn in one
  // process, so only a negative result is fatal. It has to come before the key generation below.
  if (sodium_init() < 0) std::abort();
  crypto_sign_keypair(pk_, sk_);
  // The second pair exists for Tamper::kOtherKey: its signatures are well formed but do not verify
  // under public_key().
  crypto_sign_keypair(other_pk_, other_sk_);
}

StandIn::~StandIn() { Stop(); }

std::string StandIn::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string StandIn::public_key() const {
  std::lock_guard<std::mutex> lock(mu_);
  return B64(pk_, 32);
}

std::string StandIn::seed() const {
  std::lock_guard<std::mutex> lock(mu_);
  unsigned char s[32];
  crypto_sign_ed25519_sk_to_seed(s, sk_);
  return B64(s, 32);
}

bool StandIn::SetSeed(const std::string& seed_b64) {
  unsigned char s[32];
  size_t n = 0;
  // The decoder fails on malformed text and on more than 32 bytes; the length check catches
  // shorter seeds, such as one that decodes to 31. The keys change only after both checks, so a
  // refused seed leaves the current pair in use.
  if (sodium_base642bin(s, sizeof s, seed_b64.data(), seed_b64.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      n != 32) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  crypto_sign_seed_keypair(pk_, sk_, s);
  return true;
}

bool StandIn::Start(int port) {
  server_ = std::make_unique<httplib::Server>();
  // A delayed answer sleeps in its worker thread, so several workers let other requests proceed
  // meanwhile.
  server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path;
    if (!req.params.empty()) {
      // Recorded with the query as the till sent it.
      std::string target = req.target;
      // req.path lacks the query, so the raw target replaces it when there are parameters. Script
      // keys and Requests(path) therefore see the query too: a key "/a" does not match "/a?x=1".
      // The visitor order route in Handle relies on finding "?device=" here.
      path = target.empty() ? path : target;
    }
    Out out = Handle(req.method, path, req.get_header_value("Authorization"), req.body);
    {
      // Recording follows Handle, so a delayed request is listed after quicker ones that arrived
      // later. It precedes the writing of the answer, so a client holding its answer will already
      // find the request in Requests().
      std::lock_guard<std::mutex> lock(mu_);
      Request r;
      r.method = req.method;
      r.path = path;
      r.authorization = req.get_header_value("Authorization");
      r.content_type = req.get_header_value("Content-Type");
      r.content_encoding = req.get_header_value("Content-Encoding");
      r.body = req.body;
      r.status = out.drop ? 0 : out.status;
      requests_.push_back(std::move(r));
    }
    if (out.drop) {
      // Headers promise a body that never comes: the client sees a broken
      // transfer, as when the line drops mid-answer.
      res.set_content_provider(
          64, "application/json",
          [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.status = out.status;
    if (!out.location.empty()) res.set_header("Location", out.location);
    res.set_content(out.body, out.content_type.empty() ? "application/json" : out.content_type);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Patch(".*", handler);
  // Binding happens on the calling thread, so a port that cannot be had is reported as false and
  // port_ is known before any client needs it.
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
  } else {
    if (!server_->bind_to_port("127.0.0.1", port)) return false;
    port_ = port;
  }
  // listen_after_bind blocks until the server stops, hence the thread. The wait that follows keeps
  // Start from returning, and so Stop from being called, before the server is running.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Stopping the server ends listen_after_bind, which lets the join finish. Both checks make the
// call harmless before Start or when repeated; the destructor depends on it because destroying a
// joinable thread terminates the process.
void StandIn::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

void StandIn::AddDevice(const std::string& id, const std::string& secret, json store) {
  std::lock_guard<std::mutex> lock(mu_);
  devices_[id] = {secret, std::move(store)};
}

void StandIn::RemoveDevice(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  devices_.erase(id);
}

void StandIn::Script(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  script_[path].push_back(std::move(answer));
}

void StandIn::SetDown(bool down) {
  std::lock_guard<std::mutex> lock(mu_);
  down_ = down;
}

void StandIn::SetChaos(Chaos chaos) {
  std::lock_guard<std::mutex> lock(mu_);
  // Reseeding here restarts the random sequence, so the same seed and the same order of requests
  // give the same troubles.
  chaos_ = chaos;
  rng_.seed(chaos.seed);
}

void StandIn::SetMaxBatch(int ops) {
  std::lock_guard<std::mutex> lock(mu_);
  max_batch_ = ops;
}

void StandIn::SetAnswerFields(json fields) {
  std::lock_guard<std::mutex> lock(mu_);
  fields_ = std::move(fields);
}

void StandIn::AddCommand(json command) {
  std::lock_guard<std::mutex> lock(mu_);
  commands_.push_back(std::move(command));
}

// The setting stays pending until a check-in with a well-formed body takes it; a later call before
// then replaces it.
void StandIn::TamperNext(Tamper how) {
  std::lock_guard<std::mutex> lock(mu_);
  tamper_ = how;
}

void StandIn::AddOwnerCode(const std::string& code) {
  std::lock_guard<std::mutex> lock(mu_);
  owner_codes_.insert(code);
}

void StandIn::SetPinSetupRetry(int seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  pin_retry_ = seconds;
}

std::vector<Request> StandIn::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<Request> StandIn::Requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Request> out;
  for (const Request& r : requests_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void StandIn::ClearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

std::map<std::pair<std::string, std::string>, std::string> StandIn::Copy() const {
  std::lock_guard<std::mutex> lock(mu_);
  return copy_;
}

int64_t StandIn::Duplicates() const {
  std::lock_guard<std::mutex> lock(mu_);
  return duplicates_;
}

int64_t StandIn::AckedResends() const {
  std::lock_guard<std::mutex> lock(mu_);
  return acked_resends_;
}

int64_t StandIn::Uploads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uploads_;
}

std::vector<json> StandIn::AcksReceived() const {
  std::lock_guard<std::mutex> lock(mu_);
  return acks_;
}

std::vector<json> StandIn::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}

// Splits the token at its first dot: "d1.sec" is device "d1" with secret "sec". A secret may
// contain dots, but an id with a dot can never match. The caller holds mu_.
std::string StandIn::DeviceOf(const std::string& auth) const {
  const std::string bearer = "Bearer ";
  if (auth.rfind(bearer, 0) != 0) return {};
  std::string token = auth.substr(bearer.size());
  size_t dot = token.find('.');
  if (dot == std::string::npos) return {};
  auto it = devices_.find(token.substr(0, dot));
  if (it == devices_.end() || it->second.first != token.substr(dot + 1)) return {};
  return it->first;
}

// Signs the raw payload bytes, not their base64 form, so a receiver decodes the payload first and
// verifies exactly those bytes. The caller holds mu_, since SetSeed can replace the keys.
std::string StandIn::Sign(const std::string& payload, bool other_key) const {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size(), other_key ? other_sk_ : sk_);
  return B64(sig, sizeof sig);
}

std::string StandIn::Envelope(const std::string& payload, bool other_key) const {
  return Reply(json{{"payload", B64(payload)}, {"sig", Sign(payload, other_key)}});
}

StandIn::Out StandIn::Handle(const std::string& method, const std::string& path,
                             const std::string& auth, const std::string& body) {
  std::optional<Answer> scripted;
  int delay = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // While down, requests use up neither queued answers nor random numbers, so both resume where
    // they were.
    if (down_) return {0, "", true};
    for (auto& [key, queue] : script_) {
      bool match = key == path || (!key.empty() && key.back() == '*' &&
                                   path.rfind(key.substr(0, key.size() - 1), 0) == 0);
      if (match && !queue.empty()) {
        scripted = queue.front();
        queue.pop_front();
        break;
      }
    }
    // Random trouble applies only when no scripted answer was taken. The delay and the failure are
    // drawn separately, so a request can be slow, fail, or both.
    if (!scripted && chaos_.fail + chaos_.slow > 0) {
      std::uniform_real_distribution<double> u(0, 1);
      if (u(rng_) < chaos_.slow && chaos_.max_delay_ms > 0) {
        delay = std::uniform_int_distribution<int>(1, chaos_.max_delay_ms)(rng_);
      }
      if (u(rng_) < chaos_.fail) {
        // The four kinds of failure are equally likely; 413 is kept for uploads, and other paths
        // get 502 in its place.
        int pick = std::uniform_int_distribution<int>(0, 3)(rng_);
        Answer a;
        a.delay_ms = delay;
        if (pick == 0) a.drop = true;
        if (pick == 1) a.status = 500;
        if (pick == 2) a.status = 503;
        if (pick == 3) a.status = path == "/api/device/upload" ? 413 : 502;
        scripted = a;
      }
    }
  }
  if (scripted) delay = scripted->delay_ms;
  // The sleep is outside the lock, so a slow answer does not hold up other requests or the test's
  // own calls.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (scripted && scripted->drop) return {0, "", true};
  // A scripted status of 0 without a drop falls through to normal routing, having only added its
  // delay.
  if (scripted && scripted->status != 0) {
    return {scripted->status, scripted->body, false, scripted->location};
  }

  std::string device;
  {
    std::lock_guard<std::mutex> lock(mu_);
    device = DeviceOf(auth);
  }
  if (path.rfind("/api/market/store/", 0) == 0) {
    if (device.empty()) return {401, Reply(json{{"error", "unauthorized"}}), false};
    // The prefix checked above ends in a slash but kMarketPrefix does not, so the market receives
    // a path with its leading slash: "/api/market/store/items" becomes "/items".
    Market::Reply r = market_.Handle(device, method, path.substr(kMarketPrefix.size()), body);
    if (r.handled) return {r.status, Reply(r.body), false};
    // A path the storefront does not use: echoed, for the proxy's own tests.
    return {200, Reply(json{{"method", method}, {"path", path}, {"device", device}}), false};
  }
  // Pictures are public, as a storefront visitor's browser loads them.
  const std::string kMedia = "/api/market/media/";
  if (method == "GET" && path.rfind(kMedia, 0) == 0) {
    std::string bytes, type;
    if (!market_.Picture(path.substr(kMedia.size()), &bytes, &type)) {
      return {404, Reply(json{{"error", "not found"}}), false};
    }
    return {200, bytes, false, "", type};
  }
  // A storefront visitor placing an order with the shop of device `?device=`.
  const std::string kVisitor = "/standin/market/order?device=";
  if (method == "POST" && path.rfind(kVisitor, 0) == 0) {
    Market::Reply r = market_.PlaceOrder(path.substr(kVisitor.size()), json::parse(body, nullptr, false));
    return {r.status, Reply(r.body), false};
  }
  if (method != "POST") return {404, Reply(json{{"error", "not found"}}), false};
  if (path == "/api/install/log") return {200, "{}", false};
  if (device.empty()) return {401, Reply(json{{"error", "unauthorized"}}), false};
  if (path == "/api/device/upload") return Upload(device, body);
  if (path == "/api/device/checkin") return CheckIn(device, body);
  if (path == "/api/device/ack") return Ack(body);
  if (path == "/api/device/pinsetup") return PinSetup(device, body);
  return {404, Reply(json{{"error", "not found"}}), false};
}

StandIn::Out StandIn::Upload(const std::string&, const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("batch") || !j["batch"].is_array()) {
    return {400, Reply(json{{"error", "bad body"}}), false};
  }
  std::lock_guard<std::mutex> lock(mu_);
  const json& batch = j["batch"];
  // An oversized batch is refused whole, before any operation is stored or counted.
  if (max_batch_ > 0 && static_cast<int>(batch.size()) > max_batch_) {
    return {413, Reply(json{{"error", "too large"}}), false};
  }
  int64_t last = 0;
  for (const json& op : batch) {
    int64_t seq = op.value("seq", int64_t{0});
    // A repeated number is counted but its operation is still applied to the copy. acked_through_
    // moves only after the loop, so it reflects earlier uploads: sending 4 and 5 twice adds two
    // duplicates and two acknowledged resends.
    if (!seen_seq_.insert(seq).second) {
      ++duplicates_;
      if (seq <= acked_through_) ++acked_resends_;
    }
    std::string coll = op.value("coll", "");
    std::string id = op.value("id", "");
    // The document text exactly as it arrived in the body.
    std::string doc = op.contains("doc") ? op["doc"].dump() : "null";
    // A null document deletes a "kv" entry; in any other collection it is stored as the text
    // "null".
    if (coll == "kv" && op["doc"].is_null()) {
      copy_.erase({coll, id});
    } else {
      copy_[{coll, id}] = doc;
    }
    last = std::max(last, seq);
  }
  ++uploads_;
  // The maximum keeps a late resend from lowering the mark: after 5, a batch holding only 4 is
  // answered with ackSeq 4 while acked_through_ stays 5.
  acked_through_ = std::max(acked_through_, last);
  return {200, Reply(json{{"ackSeq", last}}), false};
}

// Expects mu_ to be held. Items naming an unknown command are still logged in acks_; a match
// removes the command, which ends its resending.
void StandIn::TakeAcks(const json& items) {
  if (!items.is_array()) return;
  for (const json& item : items) {
    acks_.push_back(item);
    std::string id = item.value("id", "");
    std::erase_if(commands_, [&](const json& c) { return c.value("id", "") == id; });
  }
}

StandIn::Out StandIn::CheckIn(const std::string& device, const std::string& body) {
  json req = json::parse(body, nullptr, false);
  if (!req.is_object()) return {400, Reply(json{{"error", "bad body"}}), false};
  std::lock_guard<std::mutex> lock(mu_);
  // Acknowledgements are taken before the answer is built, so a command acknowledged in this
  // request is not sent again in its reply.
  if (req.contains("acks")) TakeAcks(req["acks"]);
  Tamper how = tamper_;
  tamper_ = Tamper::kNone;
  // With no earlier envelope to replay, the request gets a normal answer, and the tamper is used
  // up all the same.
  if (how == Tamper::kReplay && !last_envelope_.empty()) return {200, last_envelope_, false};
  if (how == Tamper::kBadEnvelope) return {200, "[\"not an envelope\"]", false};
  // The configured fields go in first, so the members set below override them. "store" is the
  // exception: a configured one wins over the device's own.
  json p = fields_;
  p["v"] = 1;
  p["kind"] = "checkin";
  p["deviceId"] = how == Tamper::kOtherDevice ? device + "-other" : device;
  p["nonce"] = how == Tamper::kOtherNonce ? std::string("AAAAAAAAAAAAAAAAAAAAAA==")
                                          : req.value("nonce", "");
  p["serverTime"] = NowMs();
  if (!p.contains("store")) p["store"] = devices_[device].second;
  p["commands"] = commands_;
  std::string payload = p.dump();
  std::string env = Envelope(payload, how == Tamper::kOtherKey);
  // Only untampered envelopes are kept, so a replayed one has a valid signature and gives itself
  // away by its old nonce.
  if (how == Tamper::kNone) last_envelope_ = env;
  return {200, env, false};
}

StandIn::Out StandIn::Ack(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  std::lock_guard<std::mutex> lock(mu_);
  if (j.is_object() && j.contains("acks")) TakeAcks(j["acks"]);
  return {200, "{}", false};
}

StandIn::Out StandIn::PinSetup(const std::string& device, const std::string& body) {
  json j = json::parse(body, nullptr, false);
  std::lock_guard<std::mutex> lock(mu_);
  // A pending retry answer is given before the code is looked at, so the code is not used up. -1
  // means none pending; 0 still gives 429, but without retryAfterSeconds.
  if (pin_retry_ >= 0) {
    int s = pin_retry_;
    pin_retry_ = -1;
    json r = json::object();
    if (s > 0) r["retryAfterSeconds"] = s;
    return {429, Reply(r), false};
  }
  std::string code = j.is_object() ? j.value("code", "") : "";
  if (!owner_codes_.count(code)) return {401, Reply(json{{"error", "bad code"}}), false};
  owner_codes_.erase(code);  // one use each
  json p = {{"kind", "pinsetup"},
            {"deviceId", device},
            {"nonce", j.value("nonce", "")},
            {"pinSetup", "ok"}};
  return {200, Envelope(p.dump(), false), false};
}

}  // namespace kestrova::standin
