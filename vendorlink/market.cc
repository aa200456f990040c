/*
 * Fetches texts, relays JSON posts and opens links for the page, handing refusals back as
 * {"error":..} text inside a successful Result. The two HTTP calls check the scheme and then share
 * Outbound, which sends the request, refuses a status outside 200 to 299 and cuts the answer to
 * the caller's limit. Opening a link goes through LinkAllowed instead, which also lets loopback
 * http pass. The test hooks are the only shared state; they are copied out under g_mu, so no
 * request or launch runs with the lock held.
 */
#include "vendorlink/market.h"

#include <gio/gio.h>

#include <cctype>

#include "base/http.h"
#include "base/lock_order.h"

namespace kestrova {
namespace {

constexpr std::chrono::seconds kTextDeadline{8};
constexpr std::chrono::seconds kPostDeadline{12};
constexpr size_t kTextLimit = 65536;
constexpr size_t kPostLimit = 262144;

RankedMutex g_mu{LockRank::kLeaf, "outbound test hooks lock"};
std::function<bool(const std::string&)> g_launcher KV_GUARDED_BY(g_mu);
std::string g_trust KV_GUARDED_BY(g_mu);

std::string Error(std::string_view text) { return "{\"error\":" + StringJSON(text) + "}"; }

// "(?i)^https://"
bool HttpsPrefix(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  // Without this check the loop would read past the end of a short address.
  if (url.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  }
  return true;
}

Result<std::string> Outbound(const std::string& method, std::string_view url,
                             std::optional<std::string> body, std::chrono::milliseconds deadline,
                             size_t limit) {
  HttpRequest req;
  req.method = method;
  req.url = std::string(url);
  req.protocols = "https";
  req.redirects = Redirects::kHttpsOnly;
  {
    // The lock covers just the copy, as the request below can last for the whole deadline. An
    // empty g_trust leaves the system's authorities in force.
    RankedLock lock(g_mu);
    req.ca_pem = g_trust;
  }
  req.headers = {{"cache-control", "no-cache"}, {"pragma", "no-cache"}};
  if (body) req.headers.push_back({"content-type", "application/json"});
  req.body = std::move(body);
  req.timeout = deadline;
  // UTF-8 takes at most four bytes a character, so this reads enough for a full slice: 262144
  // bytes for a text limited to 65536.
  req.max_read = 4 * limit;
  auto res = HttpDo(req);
  if (!res.ok()) return res.status();
  if (res->status < 200 || res->status > 299) {
    return Status::Error("HTTP " + std::to_string(res->status));
  }
  return JsSlice(res->body, limit);
}

}  // namespace

void SetUriLauncherForTest(std::function<bool(const std::string&)> launcher) {
  RankedLock lock(g_mu);
  g_launcher = std::move(launcher);
}

void SetTrustForTest(std::string ca_pem) {
  RankedLock lock(g_mu);
  g_trust = std::move(ca_pem);
}

Result<std::string> FetchText(std::string_view url) {
  if (!HttpsPrefix(url)) return Error("INSECURE_URL");
  auto text = Outbound("GET", url, std::nullopt, kTextDeadline, kTextLimit);
  if (!text.ok()) return Error(text.message());
  return "{\"text\":" + StringJSON(*text) + "}";
}

Result<std::string> RelayPost(std::string_view url, Raw body) {
  if (!HttpsPrefix(url)) return Error("INSECURE_URL");
  std::string sent = IsNullish(body) ? "{}" : std::string(TrimJSON(*body));
  auto text = Outbound("POST", url, sent, kPostDeadline, kPostLimit);
  if (!text.ok()) return Error(text.message());
  std::string_view answer = TrimJSON(*text);
  // An answer over the limit arrives here already cut, so it usually ends mid-value and fails as
  // JSON: an array holding one string of 300000 letters gives BAD_JSON.
  if (answer.empty() || !CheckJSON(answer).ok()) return Error("BAD_JSON");
  return std::string(answer);
}

Result<std::string> OpenExternal(std::string_view url, bool has_window) {
  if (!LinkAllowed(url)) return Error("INSECURE_URL");
  if (!has_window) return Error("NO_WINDOW");
  std::string u(url);
  std::function<bool(const std::string&)> launcher;
  {
    RankedLock lock(g_mu);
    // Calling a copy after the lock is released lets the launcher use the setters itself without
    // blocking on g_mu.
    launcher = g_launcher;
  }
  if (launcher) {
    launcher(u);
  } else {
    // The desktop's handler for the scheme gets the address as data.
    GError* err = nullptr;
    // GLib fills err only when the launch fails, and the caller then owns it and must free it.
    if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &err) && err) g_error_free(err);
  }
  return std::string("{\"ok\":true}");
}

}  // namespace kestrova
