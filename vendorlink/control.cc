#include "vendorlink/control.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/build_info.h"
#include "store/store.h"

namespace kestrova {
namespace {

using json = nlohmann::ordered_json;
using ojson = nlohmann::ordered_json;

constexpr size_t kDoneKept = 300;
constexpr size_t kAnswerLimit = 8388608;
constexpr std::chrono::milliseconds kClientTimeout{20000};
constexpr std::chrono::seconds kCheckInDeadline{30};
constexpr std::chrono::seconds kAckDeadline{20};
constexpr std::chrono::seconds kMarketTimeout{30};
constexpr size_t kMarketAnswerLimit = 16777216;
constexpr size_t kMarketBodyLimit = 8388608;

std::string HostName() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "PC";
  return buf;
}

// A text member, "" when missing or of another type.
std::string Str(const json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t Int(const json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<int64_t>() : 0;
}

// An object member, or null.
json Obj(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? *it : json(nullptr);
}

json StoreRef(const json& s) {
  if (!s.is_object()) return nullptr;
  return json{{"id", Str(s, "id")}, {"name", Str(s, "name")}};
}

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Request Entity Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::string StatusText(int status) {
  std::string r = Reason(status);
  return std::to_string(status) + (r.empty() ? "" : " " + r);
}

bool IsPathChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '.' || c == '-';
}

bool IsQueryChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '=' || c == '&' || c == '_' ||
         c == '.' || c == '%' || c == '-';
}

}  // namespace

std::string EmptyControlStatusJSON() {
  return "{\"bridge\":true,\"off\":false,\"enrolled\":false,\"configError\":\"\",\"server\":\"\","
         "\"appVersion\":\"\",\"deviceName\":\"\",\"store\":null,\"title\":\"\",\"message\":\"\","
         "\"notice\":null,\"update\":null,\"contact\":null,\"serverTime\":0,\"checking\":false,"
         "\"commands\":[],\"wipedAt\":0,\"sync\":" +
         SyncStatusJSON({}) + "}";
}

std::string CheckMarketRequest(std::string_view method, std::string_view path, size_t body_size) {
  constexpr std::string_view kPrefix = "/api/market/store/";
  if (method != "GET" && method != "PUT" && method != "POST" && method != "DELETE") {
    return "bad_request";
  }
  if (path.size() <= 17 || path.substr(0, kPrefix.size()) != kPrefix) return "bad_request";
  if (path.find("..") != std::string_view::npos) return "bad_request";
  // "^/api/market/store/[A-Za-z0-9/_.-]*(\?[A-Za-z0-9=&_.%-]*)?$", by hand:
  // a library pattern engine is no place for an unbounded page argument.
  size_t i = kPrefix.size();
  while (i < path.size() && IsPathChar(path[i])) ++i;
  if (i < path.size()) {
    if (path[i] != '?') return "bad_request";
    for (++i; i < path.size(); ++i) {
      if (!IsQueryChar(path[i])) return "bad_request";
    }
  }
  if (body_size > kMarketBodyLimit) return "bad_request";
  return "";
}

Control::Control(std::string path, std::function<void(std::string_view)> log,
                 ControlOptions options)
    : path_(std::move(path)),
      log_(std::move(log)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &SystemClock()),
      cfg_(options_.config ? *options_.config : BuildConfig()),
      device_name_(options_.device_name.empty() ? HostName() : options_.device_name) {
  if (sodium_init() < 0) cfg_ = LinkConfig{};
  RankedLock lock(mu_);
  Load();
}

void Control::SetHooks(ControlHooks hooks) {
  RankedLock lock(mu_);
  hooks_ = std::move(hooks);
}

// ---- control file ----

void Control::Load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  json j = json::parse(ss.str(), nullptr, false);
  if (!j.is_object()) return;
  File f;
  f.server = Str(j, "server");
  f.device_id = Str(j, "deviceId");
  f.device_secret = Str(j, "deviceSecret");
  f.store = StoreRef(Obj(j, "store"));
  f.payload = Str(j, "payload");
  f.sig = Str(j, "sig");
  for (auto [key, list] : {std::pair{"done", &f.done}, std::pair{"acks", &f.acks}}) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) continue;
    for (const json& a : *it) {
      if (!a.is_object()) continue;
      auto ok = a.find("ok");
      list->push_back({Str(a, "id"), ok != a.end() && ok->is_boolean() && ok->get<bool>(),
                       Str(a, "error")});
    }
  }
  f.wiped_at = Int(j, "wipedAt");
  file_ = std::move(f);
  if (!file_.payload.empty() && !cfg_.off) {
    auto ans = VerifyAnswer(file_.payload, file_.sig);
    if (ans.ok() && Str(*ans, "deviceId") == file_.device_id) {
      ans_ = *ans;
    } else {
      Log("[control] the stored answer no longer verifies");
    }
  }
}

Status Control::SaveLocked() {
  auto items = [](const std::vector<AckItem>& list) {
    ojson a = ojson::array();
    for (const AckItem& i : list) {
      ojson o = {{"id", i.id}, {"ok", i.ok}};
      if (!i.error.empty()) o["error"] = i.error;
      a.push_back(o);
    }
    return a;
  };
  ojson o;
  o["server"] = file_.server;
  o["deviceId"] = file_.device_id;
  o["deviceSecret"] = file_.device_secret;
  o["store"] = file_.store.is_object()
                   ? ojson{{"id", Str(file_.store, "id")}, {"name", Str(file_.store, "name")}}
                   : ojson(nullptr);
  o["payload"] = file_.payload;
  o["sig"] = file_.sig;
  o["done"] = items(file_.done);
  o["acks"] = items(file_.acks);
  o["wipedAt"] = file_.wiped_at;
  std::string text = o.dump(1) + "\n";

  // The file holds the device secret: the folder is the owner's alone
  // (0700) and the file is written 0600 from its first byte.
  std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::Error("mkdir: " + std::string(std::strerror(errno)));
    }
  }
  std::string tmpl = (dir / ".pelvar-XXXXXX.tmp").string();
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) return Status::Error("create temporary file: " + std::string(std::strerror(errno)));
  auto fail = [&](const char* what) {
    Status st = Status::Error(std::string(what) + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    ::unlink(tmpl.c_str());
    return st;
  };
  if (::fchmod(fd, 0600) != 0) return fail("chmod");
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync");
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return fail("close");
  if (::rename(tmpl.c_str(), path_.c_str()) != 0) return fail("rename");
  return Status::OK();
}

void Control::SaveOrLogLocked() {
  Status st = SaveLocked();
  if (!st.ok()) Log("[control] could not save pelvar.json: " + st.message());
}

Result<json> Control::VerifyAnswer(const std::string& payload, const std::string& sig) const {
  auto bytes = DecodeStdBase64(payload);
  if (!bytes.ok()) return bytes.status();
  auto s = DecodeStdBase64(sig);
  if (!s.ok() || s->size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(s->data()),
                                  reinterpret_cast<const unsigned char*>(bytes->data()),
                                  bytes->size(), cfg_.key.data()) != 0) {
    return Status::Error("bad signature");
  }
  json ans = json::parse(*bytes, nullptr, false);
  if (ans.is_discarded()) return Status::Error("answer is not JSON");
  if (Str(ans, "kind") != "checkin") return Status::Error("not a check-in");
  return ans;
}

// ---- identity and status ----

bool Control::IdentityLocked() const {
  return !cfg_.off && cfg_.error.empty() && !file_.device_id.empty() &&
         !file_.device_secret.empty() && file_.server == cfg_.server;
}

std::string Control::TokenLocked() const { return file_.device_id + "." + file_.device_secret; }

Credentials Control::GetCredentials() {
  RankedLock lock(mu_);
  if (!IdentityLocked()) return {};
  return {cfg_.server, TokenLocked(), true};
}

void Control::ForgetLocked() {
  file_ = File{file_.server, "", "", nullptr, "", "", {}, {}, file_.wiped_at};
  ans_.reset();
  ui_.clear();
  ui_raw_.clear();
  SaveOrLogLocked();
}

std::string Control::StatusLocked() {
  bool id = IdentityLocked();
  bool held = id && ans_.has_value();
  ojson o;
  o["bridge"] = true;
  o["off"] = cfg_.off;
  o["enrolled"] = id;
  o["configError"] = cfg_.error;
  o["server"] = cfg_.off ? "" : cfg_.server;
  o["appVersion"] = AppVersion();
  o["deviceName"] = device_name_;
  json store = nullptr;
  if (id) {
    json a = held ? StoreRef(Obj(*ans_, "store")) : json(nullptr);
    store = a.is_object() ? a : file_.store;
  }
  o["store"] = ojson::parse(store.dump());
  o["title"] = held ? Str(*ans_, "title") : "";
  o["message"] = held ? Str(*ans_, "message") : "";
  for (const char* k : {"notice", "update", "contact"}) {
    o[k] = held ? ojson::parse(Obj(*ans_, k).dump()) : ojson(nullptr);
  }
  o["serverTime"] = held ? Int(*ans_, "serverTime") : 0;
  o["checking"] = checking_;
  o["commands"] = ojson::array();
  for (const json& c : ui_) o["commands"].push_back(ojson::parse(c.dump()));
  o["wipedAt"] = file_.wiped_at;
  SyncStatus sync;
  if (hooks_.sync_status) sync = hooks_.sync_status();
  std::string out = o.dump();
  out.pop_back();
  return out + ",\"sync\":" + SyncStatusJSON(sync) + "}";
}

std::string Control::StatusJSON() {
  RankedLock lock(mu_);
  return StatusLocked();
}

void Control::Publish() {
  std::function<void(std::string_view)> emit;
  std::string status;
  {
    RankedLock lock(mu_);
    if (!hooks_.emit) return;
    emit = hooks_.emit;
    status = StatusLocked();
  }
  emit(status);
}

// ---- requests ----

Result<HttpResponse> Control::Post(const std::string& path, const std::string& token,
                                   const json& body, std::chrono::milliseconds deadline) {
  HttpRequest req;
  req.method = "POST";
  req.url = cfg_.server + path;
  req.headers.push_back({"Content-Type", "application/json"});
  if (!token.empty()) req.headers.push_back({"Authorization", "Bearer " + token});
  req.body = body.dump();  // std::map members: sorted, as the service expects
  req.timeout = std::min(deadline, kClientTimeout);
  req.max_read = kAnswerLimit;
  return HttpDo(req);
}

std::string Control::NewNonce() {
  unsigned char n[16];
  randombytes_buf(n, sizeof n);
  return EncodeStdBase64(std::string_view(reinterpret_cast<char*>(n), sizeof n));
}

void Control::Collect(json* counts, int64_t* outbox_left) {
  *counts = json::object();
  *outbox_left = 0;
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  {
    RankedLock lock(mu_);
    with_store = hooks_.with_store;
  }
  if (!with_store) return;
  (void)with_store([&](Store& s) {
    std::map<std::string, int64_t> sorted;
    for (const auto& [name, n] : s.Counts()) sorted[name] = n;
    for (const auto& [name, n] : sorted) (*counts)[name] = n;
    *outbox_left = s.OutboxCount();
    return Status::OK();
  });
}

// ---- check-in ----

void Control::Run() {
  for (;;) {
    int64_t every = 0;
    bool id;
    {
      RankedLock lock(mu_);
      if (stop_) return;
      if (ans_) every = Int(*ans_, "checkEvery");
      id = IdentityLocked();
    }
    std::chrono::seconds wait{3600};
    if (id) {
      CheckIn(kCheckInDeadline);
      wait = std::chrono::seconds(std::max<int64_t>(10, every > 0 ? every : 30));
    }
    RankedLock lock(mu_);
    if (clock_->Wait(mu_, cv_, wait, [this]() KV_REQUIRES(mu_) { return stop_; })) return;
  }
}

void Control::Stop() {
  {
    RankedLock lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

bool Control::CheckIn(std::chrono::milliseconds deadline) {
  std::string token;
  json acks = json::array(), journal;
  std::vector<std::string> sent_ids;
  {
    RankedLock lock(mu_);
    if (!IdentityLocked() || checking_) return false;
    checking_ = true;
    token = TokenLocked();
    for (const AckItem& a : file_.acks) {
      json o = {{"id", a.id}, {"ok", a.ok}};
      if (!a.error.empty()) o["error"] = a.error;
      acks.push_back(o);
      sent_ids.push_back(a.id);
    }
    journal = journal_;
  }
  Publish();

  std::string nonce = NewNonce();
  json counts;
  int64_t left = 0;
  Collect(&counts, &left);
  json body = {{"acks", acks},        {"appVersion", AppVersion()}, {"clock", NowMs()},
               {"counts", counts},    {"deviceName", device_name_}, {"journal", journal},
               {"nonce", nonce},      {"os", kPlatformOs},                 {"outboxLeft", left}};
  auto res = Post("/api/device/checkin", token, body, deadline);

  bool accepted = false, refused = false;
  json answer;
  {
    RankedLock lock(mu_);
    checking_ = false;
    if (!res.ok()) {
      Log("[control] check-in: network error");
    } else if (res->status == 401) {
      ForgetLocked();
      refused = true;
    } else if (res->status == 200) {
      json env = json::parse(res->body, nullptr, false);
      if (!env.is_object() || !env.contains("payload") || !env.contains("sig")) {
        Log("[control] check-in: unreadable answer");
      } else {
        std::string payload = Str(env, "payload"), sig = Str(env, "sig");
        auto ans = VerifyAnswer(payload, sig);
        if (!ans.ok() || Str(*ans, "deviceId") != file_.device_id ||
            Str(*ans, "nonce") != nonce) {
          Log("[control] check-in: answer rejected (not signed for this device and nonce)");
        } else {
          accepted = true;
          answer = *ans;
          ans_ = answer;
          file_.payload = payload;
          file_.sig = sig;
          std::erase_if(file_.acks, [&](const AckItem& a) {
            return std::find(sent_ids.begin(), sent_ids.end(), a.id) != sent_ids.end();
          });
          json store = StoreRef(Obj(answer, "store"));
          if (store.is_object()) file_.store = store;
          SaveOrLogLocked();
        }
      }
    } else {
      Log("[control] check-in: HTTP " + StatusText(res->status));
    }
  }
  std::function<void(bool)> on_token;
  std::function<void()> on_full;
  {
    RankedLock lock(mu_);
    on_token = hooks_.on_token;
    on_full = hooks_.on_full;
  }
  if (refused && on_token) on_token(false);
  if (accepted) {
    if (on_token) on_token(true);
    json sync = Obj(answer, "sync");
    if (sync.is_object() && sync.value("full", false) == true && on_full) on_full();
    auto it = answer.find("commands");
    if (it != answer.end() && it->is_array()) RunCommands(*it, deadline);
  }
  Publish();
  return accepted;
}

// ---- commands ----

void Control::RecordLocked(const std::string& id, bool ok, const std::string& error) {
  auto in = [&](const std::vector<AckItem>& list) {
    return std::any_of(list.begin(), list.end(), [&](const AckItem& a) { return a.id == id; });
  };
  if (!in(file_.done)) file_.done.push_back({id, ok, error});
  if (file_.done.size() > kDoneKept) {
    file_.done.erase(file_.done.begin(), file_.done.end() - kDoneKept);
  }
  if (!in(file_.acks)) {
    file_.acks.push_back({id, ok, error});
    SaveOrLogLocked();
  }
}

void Control::Finish(const std::string& id, bool ok, const std::string& error) {
  RankedLock lock(mu_);
  RecordLocked(id, ok, error);
}

void Control::RunCommands(const json& commands, std::chrono::milliseconds deadline) {
  for (const json& c : commands) {
    if (!c.is_object()) continue;
    std::string id = Str(c, "id"), kind = Str(c, "kind");
    std::function<void(bool)> on_copy_now;
    {
      RankedLock lock(mu_);
      auto done = std::find_if(file_.done.begin(), file_.done.end(),
                               [&](const AckItem& a) { return a.id == id; });
      if (done != file_.done.end()) {
        // Handled before: its outcome goes out again, the command does not
        // run twice.
        AckItem again = *done;
        RecordLocked(again.id, again.ok, again.error);
        continue;
      }
      if (ui_raw_.count(id)) continue;
      if (kind == "message" || kind == "edit") {
        json ui = {{"id", id}, {"kind", kind}};
        if (kind == "message") {
          if (!Str(c, "text").empty()) ui["text"] = Str(c, "text");
        } else {
          std::string coll = Str(c, "coll"), rid = Str(c, "recordId");
          if (!coll.empty()) ui["coll"] = coll;
          if (!rid.empty()) ui["recordId"] = rid;
          auto doc = c.find("doc");
          if (coll == "kv" && rid.rfind("ls:", 0) == 0 && doc != c.end()) ui["doc"] = *doc;
        }
        ui_.push_back(ui);
        ui_raw_[id] = c;
        continue;
      }
      on_copy_now = hooks_.on_copy_now;
    }
    if (kind == "wipe") {
      Wipe(c, deadline);
    } else if (kind == "copyNow") {
      auto full = c.find("full");
      if (on_copy_now) on_copy_now(full != c.end() && full->is_boolean() && full->get<bool>());
      Finish(id, true, "");
    } else {
      Finish(id, false, "unknown");
    }
  }
  SendAcks(deadline);
}

void Control::SendAcks(std::chrono::milliseconds deadline) {
  std::string token;
  json items = json::array();
  std::vector<std::string> ids;
  {
    RankedLock lock(mu_);
    if (!IdentityLocked() || file_.acks.empty()) return;
    token = TokenLocked();
    for (const AckItem& a : file_.acks) {
      json o = {{"id", a.id}, {"ok", a.ok}};
      if (!a.error.empty()) o["error"] = a.error;
      items.push_back(o);
      ids.push_back(a.id);
    }
  }
  auto res = Post("/api/device/ack", token, json{{"acks", items}}, deadline);
  if (!res.ok() || res->status != 200) return;
  RankedLock lock(mu_);
  std::erase_if(file_.acks, [&](const AckItem& a) {
    return std::find(ids.begin(), ids.end(), a.id) != ids.end();
  });
  SaveOrLogLocked();
}

void Control::AckUI(std::string_view id_view, bool ok, std::string_view error) {
  std::string id(id_view);
  {
    RankedLock lock(mu_);
    if (!ui_raw_.count(id)) return;
    ui_raw_.erase(id);
    std::erase_if(ui_, [&](const json& c) { return Str(c, "id") == id; });
    RecordLocked(id, ok, std::string(error));
  }
  Publish();
  SendAcks(kAckDeadline);
}

void Control::Wipe(const json& command, std::chrono::milliseconds deadline) {
  std::string id = Str(command, "id");
  json counts;
  int64_t left = 0;
  Collect(&counts, &left);
  if (left > 0) {
    Finish(id, false, "not_sent");
    return;
  }
  std::string token;
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  std::function<void(bool)> on_token;
  {
    RankedLock lock(mu_);
    if (!IdentityLocked()) return;
    token = TokenLocked();
    with_store = hooks_.with_store;
    on_token = hooks_.on_token;
  }
  auto res = Post("/api/device/ack", token,
                  json{{"acks", json::array({json{{"id", id}, {"ok", true}}})}}, deadline);
  if (!res.ok() || res->status != 200) return;

  // A sale may have been committed while the acknowledgement was on its
  // way; the queue is looked at again under the same hold of the store lock
  // as the wipe, so no change is wiped before it was uploaded.
  bool arrived = false;
  Status st = Status::Error("STORE_CLOSED");
  if (with_store) {
    std::string backups = options_.backup_dir.empty()
                              ? (std::filesystem::path(path_).parent_path() / "backups").string()
                              : options_.backup_dir;
    st = with_store([&](Store& s) -> Status {
      if (s.OutboxCount() > 0) {
        arrived = true;
        return Status::OK();
      }
      KV_RETURN_IF_ERROR(s.Wipe());
      std::error_code ec;
      static const std::regex kBackup("^vorn-.*\\.sqlite$");
      for (auto it = std::filesystem::directory_iterator(backups, ec);
           !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (std::regex_match(name, kBackup)) std::filesystem::remove(it->path(), ec);
      }
      return Status::OK();
    });
  }
  if (arrived) {
    Log("[control] wipe not carried out: changes were queued after the check; the identity is kept");
    return;
  }
  if (!st.ok()) {
    Log("[control] wipe failed: " + st.message());
    return;
  }
  {
    RankedLock lock(mu_);
    ForgetLocked();
    file_.wiped_at = NowMs();
    SaveOrLogLocked();
  }
  Log("[control] wiped on PELVAR's command");
  if (on_token) on_token(false);
}

std::string Control::Edit(std::string_view id_view) {
  std::string id(id_view);
  json cmd;
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  {
    RankedLock lock(mu_);
    if (cfg_.off) return "{\"ok\":false,\"error\":\"off\"}";
    auto it = ui_raw_.find(id);
    if (it == ui_raw_.end() || Str(it->second, "kind") != "edit") {
      return "{\"ok\":false,\"error\":\"unknown\"}";
    }
    cmd = it->second;
    with_store = hooks_.with_store;
  }
  if (!with_store) return "{\"ok\":false,\"error\":\"store\"}";
  std::string doc;
  auto d = cmd.find("doc");
  if (d != cmd.end() && !d->is_null()) doc = d->dump();
  bool ran = false;
  int64_t at = NowMs();
  Status st = with_store([&](Store& s) -> Status {
    ran = true;
    return s.Atomic([&] {
      return s.ApplyEdit(Str(cmd, "coll"), Str(cmd, "recordId"), doc, Str(cmd, "baseHash"), at);
    });
  });
  if (!ran) return "{\"ok\":false,\"error\":\"store\"}";
  if (st.ok()) return "{\"ok\":true}";
  if (st.message() == "changed") return "{\"ok\":false,\"error\":\"changed\"}";
  Log("[control] edit failed: " + st.message());
  return "{\"ok\":false,\"error\":\"failed\"}";
}

void Control::SetJournal(bool ok, int64_t length, std::string_view head) {
  RankedLock lock(mu_);
  journal_ = json{{"head", std::string(head)}, {"length", length}, {"ok", ok}};
}

// ---- owner code ----

std::string Control::PinSetup(std::string_view code_view, std::chrono::milliseconds deadline) {
  auto result = [](bool ok, bool off, const std::string& error, int64_t retry) {
    std::string out = std::string("{\"ok\":") + (ok ? "true" : "false");
    if (off) out += ",\"off\":true";
    if (!error.empty()) out += ",\"error\":" + StringJSON(error);
    if (retry != 0) out += ",\"retryAfterSeconds\":" + std::to_string(retry);
    return out + "}";
  };
  std::string token, device;
  {
    RankedLock lock(mu_);
    if (cfg_.off && cfg_.error.empty()) return result(true, true, "", 0);
    if (!IdentityLocked()) return result(false, false, "not_enrolled", 0);
    token = TokenLocked();
    device = file_.device_id;
  }
  std::string code(code_view);
  const char* ws = " \t\r\n\v\f";
  size_t b = code.find_first_not_of(ws);
  code = b == std::string::npos ? "" : code.substr(b, code.find_last_not_of(ws) - b + 1);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  bool shape = code.size() == 9 && code[4] == '-';
  for (size_t i = 0; shape && i < 9; ++i) {
    if (i != 4 && !std::isalnum(static_cast<unsigned char>(code[i]))) shape = false;
  }
  if (!shape) return result(false, false, "bad_code", 0);

  std::string nonce = NewNonce();
  auto res = Post("/api/device/pinsetup", token, json{{"code", code}, {"nonce", nonce}}, deadline);
  if (!res.ok()) {
    Log("[control] pinsetup: network error");
    return result(false, false, "network", 0);
  }
  json env = json::parse(res->body, nullptr, false);
  if (res->status == 200) {
    auto bytes = DecodeStdBase64(Str(env, "payload"));
    auto sig = DecodeStdBase64(Str(env, "sig"));
    if (!bytes.ok() || !sig.ok() || sig->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                    reinterpret_cast<const unsigned char*>(bytes->data()),
                                    bytes->size(), cfg_.key.data()) != 0) {
      Log("[control] pinsetup: answer rejected (bad signature)");
      return result(false, false, "server", 0);
    }
    json p = json::parse(*bytes, nullptr, false);
    if (Str(p, "kind") == "pinsetup" && Str(p, "deviceId") == device &&
        Str(p, "nonce") == nonce && Str(p, "pinSetup") == "ok") {
      return result(true, false, "", 0);
    }
    Log("[control] pinsetup: answer rejected (not for this device and request)");
    return result(false, false, "server", 0);
  }
  if (res->status == 401) return result(false, false, "bad_code", 0);
  if (res->status == 429) {
    int64_t retry = Int(env, "retryAfterSeconds");
    return result(false, false, "slow_down", retry > 0 ? retry : 60);
  }
  return result(false, false, "server", 0);
}

// ---- market proxy ----

std::string Control::MarketCall(std::string_view method, std::string_view path, Raw body,
                                std::chrono::milliseconds deadline) {
  auto answer = [](int status, std::string_view data, std::string_view error) {
    std::string out = "{\"status\":" + std::to_string(status) + ",\"data\":" + std::string(data);
    if (!error.empty()) out += ",\"error\":" + StringJSON(error);
    return out + "}";
  };
  std::string bad = CheckMarketRequest(method, path, body ? body->size() : 0);
  if (!bad.empty()) return answer(0, "null", bad);
  Credentials cr = GetCredentials();
  if (!cr.present) return answer(0, "null", "not_registered");
  HttpRequest req;
  req.method = std::string(method);
  std::string server = cr.server;
  while (!server.empty() && server.back() == '/') server.pop_back();
  req.url = server + std::string(path);
  req.headers = {{"Authorization", "Bearer " + cr.token}, {"Accept", "application/json"}};
  if (body && !TrimJSON(*body).empty()) {
    req.body = std::string(*body);
    req.headers.push_back({"Content-Type", "application/json"});
  }
  req.timeout = std::min<std::chrono::milliseconds>(deadline, kMarketTimeout);
  req.max_read = kMarketAnswerLimit;
  req.redirects = Redirects::kNone;
  auto res = HttpDo(req);
  if (!res.ok()) return answer(0, "null", "offline");
  std::string_view text = TrimJSON(res->body);
  std::string data = !text.empty() && CheckJSON(text).ok() ? std::string(text) : "null";
  return answer(res->status, data, "");
}

}  // namespace kestrova
