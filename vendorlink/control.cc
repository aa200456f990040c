// The vendor service link's core: the control file (the till's identity
// and the held answer), the status the page shows, the requests to the
// service and the check-in loop. The commands an answer carries are in
// control_commands.cc, the market proxy in control_market.cc.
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
#include <sstream>

#include "base/build_info.h"
#include "store/store.h"
#include "vendorlink/control_json.h"

namespace kestrova {
namespace {

using namespace link_json;
using ojson = nlohmann::ordered_json;

constexpr size_t kAnswerLimit = 8388608;
constexpr std::chrono::milliseconds kClientTimeout{20000};
constexpr std::chrono::seconds kCheckInDeadline{30};

// The name falls back to "PC" when the call fails or gives an empty name. The zeroed buffer is
// offered one byte short, so a host name cut to fit still ends in a zero byte.
std::string HostName() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "PC";
  return buf;
}

// Copies only id and name, so whatever else the service puts in the store object reaches neither
// the control file nor the page. Anything that is not an object becomes null, which callers test
// with is_object().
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

}  // namespace

std::string EmptyControlStatusJSON() {
  return "{\"bridge\":true,\"off\":false,\"enrolled\":false,\"configError\":\"\",\"server\":\"\","
         "\"appVersion\":\"\",\"deviceName\":\"\",\"store\":null,\"title\":\"\",\"message\":\"\","
         "\"notice\":null,\"update\":null,\"contact\":null,\"serverTime\":0,\"checking\":false,"
         "\"commands\":[],\"wipedAt\":0,\"sync\":" +
         SyncStatusJSON({}) + "}";
}

// The members after options_ are built from options_, not from the parameter, which has already
// been moved from. This relies on options_ being declared before clock_, cfg_ and device_name_ in
// the class.
Control::Control(std::string path, std::function<void(std::string_view)> log,
                 ControlOptions options)
    : path_(std::move(path)),
      log_(std::move(log)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &SystemClock()),
      cfg_(options_.config ? *options_.config : BuildConfig()),
      device_name_(options_.device_name.empty() ? HostName() : options_.device_name) {
  // A negative result means libsodium could not start. The default LinkConfig has off set, so no
  // signature check or nonce is attempted without the library. This must come before Load(), which
  // may verify a stored answer.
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
  // A missing or unparsable file leaves the default File, which has no device id and so counts as
  // not enrolled. Parsing runs without exceptions, and a discarded result fails the object test
  // below.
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
  // Both lists share one item format. An entry counts as ok only when the member is a real boolean
  // true; a missing member or a value such as 1 or "true" reads as false.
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
  // The stored answer is checked against the current key again instead of being taken from disk as
  // it is. The device id must match too; the nonce cannot be compared, because the file does not
  // keep it. On failure ans_ stays empty, but the identity just loaded remains.
  if (!file_.payload.empty() && !cfg_.off) {
    auto ans = VerifyAnswer(file_.payload, file_.sig);
    if (ans.ok() && Str(*ans, "deviceId") == file_.device_id) {
      ans_ = *ans;
    } else {
      Log("[control] the stored answer no longer verifies");
    }
  }
}

// Writes the whole state to a temporary file, syncs it and renames it over the old one. A failure
// at any step before the rename leaves the previous control file as it was.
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
  // A bare file name has an empty parent path, which stands for the current folder.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  // Missing ancestors are created with ordinary permissions, and only the last folder gets 0700.
  // EEXIST is accepted because something else may create the folder between the test and the
  // mkdir. A folder that already exists keeps its mode.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::Error("mkdir: " + std::string(std::strerror(errno)));
    }
  }
  // The temporary file sits in the target's own folder, because rename can only replace a file
  // within one filesystem. The 4 passed to mkstemps is the length of ".tmp"; the call writes the
  // chosen name back into tmpl, which the cleanup and the rename then use.
  std::string tmpl = (dir / ".pelvar-XXXXXX.tmp").string();
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) return Status::Error("create temporary file: " + std::string(std::strerror(errno)));
  auto fail = [&](const char* what) {
    // The message is built first because close and unlink may overwrite errno.
    Status st = Status::Error(std::string(what) + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    ::unlink(tmpl.c_str());
    return st;
  };
  if (::fchmod(fd, 0600) != 0) return fail("chmod");
  size_t off = 0;
  // write may take fewer bytes than offered: if 100 of 250 go out, the next round starts at offset
  // 100 with 150 left. An interrupted call is simply repeated.
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    off += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (::fsync(fd) != 0) return fail("sync");
  int closing = fd;
  // Cleared before the close so that fail() does not close the same descriptor a second time.
  fd = -1;
  if (::close(closing) != 0) return fail("close");
  if (::rename(tmpl.c_str(), path_.c_str()) != 0) return fail("rename");
  return Status::OK();
}

// A failed save is only logged. The state in memory stays in force, and the next successful save
// writes it out whole.
void Control::SaveOrLogLocked() {
  Status st = SaveLocked();
  if (!st.ok()) Log("[control] could not save pelvar.json: " + st.message());
}

// The signature covers the decoded payload bytes, so it is checked before they are parsed. The
// length test comes first because the libsodium call reads crypto_sign_BYTES from the signature
// whatever its real size. Device id and nonce are left to the callers.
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
  // Other answers, such as the one to PinSetup, are signed with the same key; the kind stops one
  // of them from passing as a check-in.
  if (Str(ans, "kind") != "checkin") return Status::Error("not a check-in");
  return ans;
}

// ---- identity and status ----

bool Control::IdentityLocked() const {
  // The identity belongs to the server it was stored with. If the settings now name another
  // server, the device secret is not sent there, though it stays in the file and counts again once
  // the server matches.
  return !cfg_.off && cfg_.error.empty() && !file_.device_id.empty() &&
         !file_.device_secret.empty() && file_.server == cfg_.server;
}

std::string Control::TokenLocked() const { return file_.device_id + "." + file_.device_secret; }

Credentials Control::GetCredentials() {
  RankedLock lock(mu_);
  if (!IdentityLocked()) return {};
  return {cfg_.server, TokenLocked(), true};
}

// Keeps only the server and the time of the last wipe. Dropping done and acks also drops outcomes
// not yet delivered, so anything the service must still hear has to be sent before this call.
void Control::ForgetLocked() {
  file_ = File{file_.server, "", "", nullptr, "", "", {}, {}, file_.wiped_at};
  ans_.reset();
  ui_.clear();
  ui_raw_.clear();
  SaveOrLogLocked();
}

std::string Control::StatusLocked() {
  bool id = IdentityLocked();
  // An answer may be held while the identity does not count, for example after a server change;
  // its texts must then not be shown.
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
    // The store named in the held answer wins; the one in the control file fills in when the
    // answer names none.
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
  // SyncStatusJSON gives finished text, so it is spliced in rather than parsed again: the closing
  // brace is removed, the member appended and the brace put back. {"a":1} becomes
  // {"a":1,"sync":...}.
  out.pop_back();
  return out + ",\"sync\":" + SyncStatusJSON(sync) + "}";
}

std::string Control::StatusJSON() {
  RankedLock lock(mu_);
  return StatusLocked();
}

// The hook and the text are copied under the lock and used after it, so a receiver may call back
// into methods that take mu_, such as StatusJSON.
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
  // The caller's deadline can shorten the client limit but not extend it: the 30 seconds from
  // Run() become 20 here.
  req.timeout = std::min(deadline, kClientTimeout);
  req.max_read = kAnswerLimit;
  return HttpDo(req);
}

std::string Control::NewNonce() {
  // 16 random bytes encode to 24 characters. The service has to return them inside the signed
  // answer, which ties that answer to this one request.
  unsigned char n[16];
  randombytes_buf(n, sizeof n);
  return EncodeStdBase64(std::string_view(reinterpret_cast<char*>(n), sizeof n));
}

void Control::Collect(json* counts, int64_t* outbox_left) {
  *counts = json::object();
  *outbox_left = 0;
  // The hook is copied out first because it takes the store lock, which ranks before mu_; calling
  // it with mu_ held would reverse the order.
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  {
    RankedLock lock(mu_);
    with_store = hooks_.with_store;
  }
  if (!with_store) return;
  (void)with_store([&](Store& s) {
    // The json type used here keeps insertion order, so the counts pass through a std::map to go
    // out sorted by name whatever order Counts() gives.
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
    // Without an identity there is nothing to send, so the loop only wakes once an hour to look
    // again.
    std::chrono::seconds wait{3600};
    if (id) {
      CheckIn(kCheckInDeadline);
      // A missing, zero or negative checkEvery gives 30 seconds, and the floor is 10: 0 becomes
      // 30, 5 becomes 10 and 120 stays 120.
      wait = std::chrono::seconds(std::max<int64_t>(10, every > 0 ? every : 30));
    }
    RankedLock lock(mu_);
    if (clock_->Wait(mu_, cv_, wait, [this]() KV_REQUIRES(mu_) { return stop_; })) return;
  }
}

void Control::Stop() {
  {
    // Set under the lock so that the loop cannot test stop_, miss the change and then sleep
    // through the notification. A request already under way is not interrupted; Run() sees the
    // flag after it.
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
    // checking_ admits one check-in at a time; a second caller gets false at once instead of
    // waiting.
    if (!IdentityLocked() || checking_) return false;
    checking_ = true;
    token = TokenLocked();
    for (const AckItem& a : file_.acks) {
      json o = {{"id", a.id}, {"ok", a.ok}};
      if (!a.error.empty()) o["error"] = a.error;
      acks.push_back(o);
      // The ids sent are remembered because the lock is released during the request and more
      // outcomes may be recorded meanwhile. If a and b were sent and c arrives, acceptance removes
      // a and b and leaves c for the next send.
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
    // Cleared before the result is examined, so no outcome can leave check-ins blocked.
    checking_ = false;
    if (!res.ok()) {
      Log("[control] check-in: network error");
    } else if (res->status == 401) {
      // A 401 means the service no longer accepts this identity, so it is erased. Network errors
      // and other statuses leave both the identity and the held answer alone.
      ForgetLocked();
      refused = true;
    } else if (res->status == 200) {
      json env = json::parse(res->body, nullptr, false);
      if (!env.is_object() || !env.contains("payload") || !env.contains("sig")) {
        Log("[control] check-in: unreadable answer");
      } else {
        std::string payload = Str(env, "payload"), sig = Str(env, "sig");
        auto ans = VerifyAnswer(payload, sig);
        // The signature alone would also fit an answer for another till or an earlier one
        // replayed. The device id rules out the first and the fresh nonce the second.
        if (!ans.ok() || Str(*ans, "deviceId") != file_.device_id ||
            Str(*ans, "nonce") != nonce) {
          Log("[control] check-in: answer rejected (not signed for this device and nonce)");
        } else {
          accepted = true;
          answer = *ans;
          ans_ = answer;
          // The signed text is kept exactly as received, because Load() verifies it again at the
          // next start.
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
  // The hooks run after mu_ is released, since they may take other locks or call back here. The
  // identity notice comes before the copy request and the commands.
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
  // Published again so that the page sees checking end, along with any commands the answer
  // brought. The result tells whether the answer was accepted, not how its commands went.
  Publish();
  return accepted;
}

}  // namespace kestrova
