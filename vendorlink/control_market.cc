// The market proxy: the page's calls to the vendor's market service, checked
// here and sent with the till's identity.
#include <algorithm>
#include <cctype>

#include "vendorlink/control.h"

namespace kestrova {
namespace {

constexpr std::chrono::seconds kMarketTimeout{30};
constexpr size_t kMarketAnswerLimit = 16777216;
constexpr size_t kMarketBodyLimit = 8388608;

// The cast is needed because std::isalnum is undefined for a negative char, which a byte above 127
// is where char is signed. '%' is not accepted here, so an escaped "%2e%2e" cannot stand for ".."
// in the path part; the query does accept it.
bool IsPathChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '.' || c == '-';
}

bool IsQueryChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '=' || c == '&' || c == '_' ||
         c == '.' || c == '%' || c == '-';
}

}  // namespace

std::string CheckMarketRequest(std::string_view method, std::string_view path, size_t body_size) {
  constexpr std::string_view kPrefix = "/api/market/store/";
  if (method != "GET" && method != "PUT" && method != "POST" && method != "DELETE") {
    return "bad_request";
  }
  // The prefix is 18 characters long, so a path of 17 or fewer cannot hold it; the bare prefix
  // itself passes.
  if (path.size() <= 17 || path.substr(0, kPrefix.size()) != kPrefix) return "bad_request";
  if (path.find("..") != std::string_view::npos) return "bad_request";
  // "^/api/market/store/[A-Za-z0-9/_.-]*(\?[A-Za-z0-9=&_.%-]*)?$", by hand:
  // a library pattern engine is no place for an unbounded page argument.
  size_t i = kPrefix.size();
  while (i < path.size() && IsPathChar(path[i])) ++i;
  // The scan stopped at the end or at the first character outside the path set, which may only be
  // the '?' that starts the query. A second '?' fails IsQueryChar.
  if (i < path.size()) {
    if (path[i] != '?') return "bad_request";
    for (++i; i < path.size(); ++i) {
      if (!IsQueryChar(path[i])) return "bad_request";
    }
  }
  if (body_size > kMarketBodyLimit) return "bad_request";
  return "";
}

// Status 0 marks a call that got no HTTP answer, with the reason in "error". An HTTP failure such
// as 404 keeps its own status and carries no "error".
std::string Control::MarketCall(std::string_view method, std::string_view path, Raw body,
                                std::chrono::milliseconds deadline) {
  auto answer = [](int status, std::string_view data, std::string_view error) {
    // The data goes in unquoted, so it must already be JSON: "null", or text that passed
    // CheckJSON.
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
  // The shorter limit wins: a 45 s deadline is cut to 30 s, a 5 s one stays.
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
