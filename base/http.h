// The HTTP client of the vendor link, the uploader and the outbound
// channels (libcurl). Each request carries its own deadline and read limit;
// proxy settings come from the environment as curl reads them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace kestrova {

enum class Redirects {
  kNone,       // a redirect answer is itself the answer
  kHttpsOnly,  // followed (at most 10), but only to https addresses
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{30000};
  // At most this many bytes of the answer are kept; the transfer ends there.
  size_t max_read = 65536;
  Redirects redirects = Redirects::kNone;
  // Schemes the first request may use ("https" or "http,https").
  std::string protocols = "http,https";
  // Non-empty: the one certificate authority (PEM) trusted in place of the
  // system's. Only tests set it, for a loopback TLS server of their own;
  // nothing in a shipped build fills it from outside.
  std::string ca_pem;
};

struct HttpResponse {
  int status = 0;
  std::string body;
  bool cut = false;  // the answer was longer than max_read
};

// A transport failure is an error; any HTTP status is a response.
Result<HttpResponse> HttpDo(const HttpRequest& req);

// An absolute URL taken apart. Scheme and host are lower-cased.
struct UrlParts {
  std::string scheme, host, port, path;
  bool has_user = false, has_query = false, has_fragment = false;
};
std::optional<UrlParts> ParseUrl(std::string_view text);

// https anywhere, or http to this computer only (localhost, 127.0.0.1),
// with a host and without user information.
bool LinkAllowed(std::string_view url);

}  // namespace kestrova
