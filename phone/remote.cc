#include "phone/remote.h"

#include <httplib.h>
#include <sodium.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "phone/addresses.h"

namespace kestrova {

extern const char kPhonePage[];

namespace {

constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr char kCSP[] =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// Nonces drawn within a minute are kept until used or swept; past this many
// the oldest go first, so a flood of nonce requests cannot grow memory
// without bound. A phone uses its nonce within a second.
constexpr size_t kMaxNonces = 10000;

std::string Hex(const unsigned char* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  return Hex(buf.data(), buf.size());
}

// n characters of the code alphabet: 32 characters, so a byte's low 5 bits
// pick one without bias.
std::string RandomCode(size_t n) {
  std::string out;
  while (out.size() < n) {
    unsigned char b;
    randombytes_buf(&b, 1);
    out += kCodeAlphabet[b & 31];
  }
  return out;
}

// n decimal digits, each uniform: bytes of 250 and above are drawn again,
// since 256 is not a multiple of 10 and taking every byte modulo 10 would
// make 0 to 5 likelier than 6 to 9.
std::string RandomDigits(size_t n) {
  std::string out;
  while (out.size() < n) {
    unsigned char b;
    randombytes_buf(&b, 1);
    if (b >= 250) continue;
    out += static_cast<char>('0' + b % 10);
  }
  return out;
}

std::string ErrBody(std::string_view code) { return "{\"error\":" + StringJSON(code) + "}"; }

RemoteResponse Error(int status, std::string_view code) {
  RemoteResponse r;
  r.status = status;
  r.body = ErrBody(code);
  return r;
}

RemoteResponse Json(std::string body) {
  RemoteResponse r;
  r.body = std::move(body);
  return r;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A member of the pairing body read as text: missing or null gives "".
std::string TextMember(Raw body, std::string_view name) {
  Raw v = Field(body, name);
  if (!v || IsNullish(v)) return "";
  return JsString(v);
}

// Once per answer: the post-routing step runs after answers that already
// have them.
void SetHeaders(httplib::Response& res) {
  if (res.has_header("Content-Security-Policy")) return;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy", kCSP);
}

void Send(httplib::Response& res, const RemoteResponse& r) {
  res.status = r.status;
  res.set_content(r.body, r.content_type.c_str());
  SetHeaders(res);
}

}  // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state st;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&st, mac);
  return Hex(mac, sizeof mac);
}

bool ConstantTimeEqual(std::string_view given, std::string_view expected) {
  // Every byte of `expected` is looked at whatever `given` holds, and the
  // differences are folded without an early exit.
  volatile unsigned char diff = given.size() != expected.size() ? 1 : 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff = diff | (g ^ static_cast<unsigned char>(expected[i]));
  }
  return diff == 0;
}

Remote::Remote(RemoteOptions options) : options_(std::move(options)) {
  if (sodium_init() < 0) std::abort();  // no secure random source: nothing here can be safe
  bound_port_ = options_.port;
}

Remote::Remote(std::function<void(std::string_view)> log) : Remote([&log] {
  RemoteOptions o;
  o.log = std::move(log);
  return o;
}()) {}

Remote::~Remote() { Stop(); }

int64_t Remote::Now() const {
  if (options_.now_ms) return options_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Remote::LogLine(const std::string& line) const {
  if (options_.log) options_.log(line);
}

std::string Remote::OffStatusJSON() {
  return "{\"on\":false,\"code\":\"\",\"password\":\"\",\"port\":" + std::to_string(kRemotePort) +
         ",\"addresses\":[],\"devices\":[],\"published\":false}";
}

std::string Remote::StatusLocked() const {
  std::string out = "{\"on\":";
  out += on_ ? "true" : "false";
  out += ",\"code\":" + StringJSON(code_);
  out += ",\"password\":" + StringJSON(password_);
  out += ",\"port\":" + std::to_string(bound_port_);
  out += ",\"addresses\":[";
  std::vector<std::string> addresses = options_.addresses ? options_.addresses() : LocalAddresses();
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (i) out += ',';
    out += StringJSON(addresses[i]);
  }
  out += "],\"devices\":[";
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":" + StringJSON(devices_[i].name) + ",\"at\":" + std::to_string(devices_[i].at) +
           ",\"ip\":" + StringJSON(devices_[i].ip) + "}";
  }
  out += "],\"published\":";
  out += snapshot_ ? "true" : "false";
  out += "}";
  return out;
}

Result<std::string> Remote::Start() {
  RankedLock lock(mu_);
  if (server_) return StatusLocked();

  auto server = std::make_unique<httplib::Server>();
  server->set_read_timeout(std::chrono::seconds(10));
  // Only SO_REUSEADDR, so a restart right after a stop can listen again. The
  // library's default adds SO_REUSEPORT, with which a second program could
  // listen on the same port beside the till and take half its phones.
  server->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int port = options_.port;
  bool bound = false;
  errno = 0;
  if (port == 0) {
    port = server->bind_to_any_port(options_.host);
    bound = port > 0;
  } else {
    bound = server->bind_to_port(options_.host, port);
  }
  if (!bound) {
    int err = errno;
    std::string why = err ? std::strerror(err) : "cannot listen";
    return kestrova::Status::Error("REMOTE_LISTEN:" + std::to_string(options_.port) + ": " + why);
  }

  // Every answer, the library's own refusals included, carries the headers.
  server->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { SetHeaders(res); });
  server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    Send(res, Error(500, "ERR"));
  });
  auto refuse = [](httplib::Response& res) { Send(res, Error(405, "METHOD")); };
  // GET and POST reach the handler; HEAD, OPTIONS, TRACE and CONNECT stop
  // here. PUT, PATCH and DELETE may carry a body, so their routes below read
  // it first and keep the connection in step.
  server->set_pre_routing_handler([refuse](const httplib::Request& req, httplib::Response& res) {
    const std::string& m = req.method;
    if (m == "GET" || m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    refuse(res);
    return httplib::Server::HandlerResponse::Handled;
  });
  auto drain = [refuse](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
    read([](const char*, size_t) { return true; });
    refuse(res);
  };
  server->Put(".*", drain);
  server->Patch(".*", drain);
  server->Delete(".*", drain);
  auto answer = [this](const httplib::Request& req, httplib::Response& res, std::string_view body) {
    RemoteResponse r;
    try {
      r = Handle(req.method, req.path, body, req.remote_addr, req.get_header_value("Authorization"));
    } catch (...) {
      r = Error(500, "ERR");
    }
    Send(res, r);
  };
  server->Get(".*", [answer](const httplib::Request& req, httplib::Response& res) { answer(req, res, ""); });
  server->Post(".*", [answer](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& read) {
    // The body is read before the lock is taken, at most one byte past the
    // limit; the rest is read and dropped.
    std::string body;
    read([&body](const char* data, size_t n) {
      size_t room = kRemoteMaxPairBody + 1 - body.size();
      body.append(data, n < room ? n : room);
      return true;
    });
    answer(req, res, body);
  });

  httplib::Server* raw = server.get();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  server_ = std::move(server);
  serve_thread_ = std::thread([raw, ended] {
    raw->listen_after_bind();
    ended->store(true);
  });
  // The library's stop() does nothing until the serving loop has begun, so
  // a stop right after this start would leave it running: wait for it. It
  // begins at once; the bound only guards against a loop that never does.
  for (int i = 0; i < 5000 && !raw->is_running() && !ended->load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bound_port_ = port;
  on_ = true;
  code_ = RandomCode(6);
  password_ = RandomDigits(6);
  devices_.clear();
  snapshot_.reset();
  LogLine("[remote] listening on " + std::to_string(port));
  return StatusLocked();
}

std::string Remote::Stop() {
  std::unique_ptr<httplib::Server> server;
  std::thread serving;
  std::string status;
  {
    RankedLock lock(mu_);
    on_ = false;
    devices_.clear();
    snapshot_.reset();
    if (server_) {
      // Closes the listening socket at once; requests already waiting for
      // the lock then answer "OFF".
      server_->stop();
      server = std::move(server_);
      serving = std::move(serve_thread_);
      LogLine("[remote] stopped");
    }
    status = StatusLocked();
  }
  // The serving thread ends once its request threads have finished, and
  // those may be waiting for the lock: join it only after releasing it.
  if (serving.joinable()) serving.join();
  return status;
}

std::string Remote::Rotate() {
  RankedLock lock(mu_);
  password_ = RandomDigits(6);
  code_ = RandomCode(6);
  return StatusLocked();
}

std::string Remote::Forget() {
  RankedLock lock(mu_);
  devices_.clear();
  return StatusLocked();
}

std::string Remote::Status() {
  RankedLock lock(mu_);
  return StatusLocked();
}

bool Remote::Publish(Raw snapshot) {
  RankedLock lock(mu_);
  if (!on_) return false;
  Kind k = KindOf(snapshot);
  if ((k == Kind::kObject || k == Kind::kArray) && CheckJSON(*snapshot).ok()) {
    snapshot_ = std::string(TrimJSON(*snapshot));
  } else {
    snapshot_.reset();
  }
  return true;
}

bool Remote::LockedOutLocked(const std::string& client, int64_t now) const {
  auto it = gate_.find(client);
  return it != gate_.end() && now < it->second.until;
}

void Remote::FailLocked(const std::string& client, int64_t now) {
  GateRow& row = gate_[client];
  row.fails++;
  if (row.fails >= kRemoteMaxFails) {
    row.until = now + kRemoteLockMs;
    row.fails = 0;
    LogLine("[remote] locked out " + client);
  }
}

RemoteResponse Remote::NonceLocked(const std::string& client) {
  int64_t now = Now();
  if (LockedOutLocked(client, now)) return Error(429, "LOCKED");
  std::string nonce = RandomHex(16);
  nonces_[nonce] = now;
  for (auto it = nonces_.begin(); it != nonces_.end();) {
    it = now - it->second > kRemoteNonceSweepMs ? nonces_.erase(it) : std::next(it);
  }
  while (nonces_.size() > kMaxNonces) {
    auto oldest = nonces_.begin();
    for (auto it = nonces_.begin(); it != nonces_.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    nonces_.erase(oldest);
  }
  return Json("{\"nonce\":\"" + nonce + "\"}");
}

RemoteResponse Remote::PairLocked(std::string_view body, const std::string& client) {
  int64_t now = Now();
  if (LockedOutLocked(client, now)) return Error(429, "LOCKED");

  // Too long, not JSON or not an object: read as an empty object.
  Raw doc;
  if (body.size() <= kRemoteMaxPairBody && KindOf(body) == Kind::kObject && CheckJSON(body).ok()) doc = body;
  std::string nonce = TextMember(doc, "nonce");
  std::string code = TextMember(doc, "code");
  std::string proof = TextMember(doc, "proof");
  std::string name = TextMember(doc, "name");

  auto found = nonces_.find(nonce);
  if (found == nonces_.end()) {
    FailLocked(client, now);
    LogLine("[remote] failed pair from " + client);
    return Error(401, "BAD");
  }
  nonces_.erase(found);
  std::string expected = HmacSha256Hex(password_, nonce);
  // Both comparisons always run, so the answer's timing says nothing about
  // which one failed or where.
  bool code_ok = ConstantTimeEqual(Upper(code), code_);
  bool proof_ok = ConstantTimeEqual(proof, expected);
  if (!(code_ok & proof_ok)) {
    FailLocked(client, now);
    LogLine("[remote] failed pair from " + client);
    return Error(401, "BAD");
  }
  Device d;
  d.token = RandomHex(32);
  d.at = now;
  d.name = JsSlice(name, 40);
  d.ip = client;
  devices_.push_back(d);
  gate_.erase(client);
  LogLine("[remote] paired " + client);
  return Json("{\"token\":\"" + d.token + "\"}");
}

RemoteResponse Remote::ViewLocked(std::string_view authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.size() <= kBearer.size() || authorization.substr(0, kBearer.size()) != kBearer) {
    return Error(401, "AUTH");
  }
  std::string_view token = authorization.substr(kBearer.size());
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (it->token.size() != token.size() || !ConstantTimeEqual(token, it->token)) continue;
    if (Now() - it->at > kRemoteTokenLifeMs) {
      devices_.erase(it);
      return Error(401, "AUTH");
    }
    if (!snapshot_) return Json("{\"pending\":true}");
    return Json(*snapshot_);
  }
  return Error(401, "AUTH");
}

RemoteResponse Remote::Handle(std::string_view method, std::string_view path, std::string_view body,
                              std::string_view client_addr, std::string_view authorization) {
  if (method != "GET" && method != "POST") return Error(405, "METHOD");
  std::string client = client_addr.empty() ? "?" : std::string(client_addr);
  RankedLock lock(mu_);
  if (!on_) return Error(503, "OFF");
  if (path == "/" || path == "/index.html") {
    RemoteResponse r;
    r.content_type = "text/html; charset=utf-8";
    r.body = kPhonePage;
    return r;
  }
  if (method == "POST" && path == "/api/nonce") return NonceLocked(client);
  if (method == "POST" && path == "/api/pair") return PairLocked(body, client);
  if (method == "GET" && path == "/api/view") return ViewLocked(authorization);
  return Error(404, "NOT_FOUND");
}

}  // namespace kestrova
