/*
 * Builds the install-log report and posts it in the background. InstallServer settles the address,
 * and an empty one switches sending off. Send gathers the log tail, the machine digest and the
 * host details on the caller's thread, then gives the finished request to a detached thread. That
 * thread still uses the Reports object for its log and its count, so the count, guarded by the
 * mutex, is what Wait and the destructor watch.
 */
#include "setup/report.h"

#include <sodium.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/http.h"

namespace kestrova::setup {
namespace {

std::string Trim(std::string s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  // Both ends are included, hence the plus one: in " ab " the first is 1 and the last 2, so two
  // characters are kept.
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string HostName() {
  // Zero-filled and filled one short, so a cut name still ends in a zero.
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

}  // namespace

std::string InstallServer(std::string_view built_in, bool developer, const EnvFn& env) {
  std::string s(built_in);
  if (developer) {
    std::string over = Trim(env("KESTROVA_SERVER"));
    if (!over.empty()) s = over;
  }
  s = Trim(s);
  auto p = ParseUrl(s);
  // A refused override gives no address at all; the built-in one does not step back in.
  if (!p || p->host.empty() || p->has_user) return {};
  bool loop = p->host == "localhost" || p->host == "127.0.0.1" || p->host == "::1" || p->host == "[::1]";
  if (!(p->scheme == "https" || (p->scheme == "http" && loop))) return {};
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string MachineId(const std::string& machine_id_file) {
  std::ifstream in(machine_id_file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string id = Lower(Trim(ss.str()));
  if (id.empty()) id = Lower(HostName());
  std::string text = "kestrova:" + id;
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, 32);
  return hex;
}

void Reports::Send(const std::string& version, const std::string& outcome) {
  if (server_.empty()) return;
  std::string tail = LogTail(log_.path());
  if (Trim(tail).empty()) return;
  struct utsname u;
  std::string os = ::uname(&u) == 0 ? std::string("Linux ") + u.release : "Linux";
  nlohmann::json body = {{"machineId", MachineId(machine_id_file_)},
                         {"deviceName", HostName()},
                         {"os", os},
                         {"version", version},
                         {"source", "setup"},
                         {"outcome", outcome},
                         {"log", tail}};
  HttpRequest req;
  req.method = "POST";
  req.url = server_ + "/api/install/log";
  req.headers = {{"Content-Type", "application/json"}};
  // By default dump throws on bytes that are not UTF-8, which a log may hold; this mode
  // substitutes them.
  req.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  req.timeout = std::chrono::seconds(10);
  req.max_read = 4096;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Counted before the thread exists, so a Wait right after Send cannot find zero.
    ++pending_;
  }
  std::thread([this, req = std::move(req)] {
    Result<HttpResponse> r = HttpDo(req);
    if (!r.ok()) {
      log_.Line("install log not sent: " + r.message());
    } else if (r->status != 200) {
      log_.Line("install log not sent: server answered " + std::to_string(r->status));
    }
    std::lock_guard<std::mutex> g(mu_);
    --pending_;
    // Notified under the lock, so a waiter cannot return and destroy the object in the middle of
    // this call.
    cv_.notify_all();
  }).detach();
}

void Reports::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> g(mu_);
  cv_.wait_for(g, limit, [this] { return pending_ == 0; });
}

}  // namespace kestrova::setup
