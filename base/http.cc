/*
 * Runs blocking HTTP requests through libcurl and takes URLs apart with the same library's parser.
 * HttpDo sets up a fresh curl handle per call; the answer's body streams through Write into the
 * response by way of a Sink, which also records whether the read limit ended the transfer.
 * LinkAllowed decides on what ParseUrl returns, without touching the network.
 */
#include "base/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace kestrova {
namespace {

// Callers that arrive during the first setup wait in call_once until it is done, so none goes on
// to use curl half initialised.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* out;
  size_t max;
  bool cut = false;
};

size_t Write(char* p, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t len = size * n;
  // The inner min keeps the subtraction from wrapping. With max 10 and 8 bytes held, room is 2: a
  // 5-byte chunk adds 2 and sets cut, while a 2-byte chunk fits exactly and does not.
  size_t room = s->max - std::min(s->max, s->out->size());
  if (len > room) {
    // Enforced here rather than by a size option, which a chunked answer
    // would slip past.
    s->out->append(p, room);
    s->cut = true;
    // Any count other than len makes curl stop with CURLE_WRITE_ERROR, which HttpDo accepts when
    // cut is set.
    return 0;
  }
  s->out->append(p, len);
  return len;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A component the URL lacks comes back empty; curl allocates the text, so it is copied and freed
// here.
std::string Part(CURLU* u, CURLUPart what) {
  char* v = nullptr;
  if (curl_url_get(u, what, &v, 0) != CURLUE_OK || v == nullptr) return {};
  std::string out(v);
  curl_free(v);
  return out;
}

}  // namespace

Result<HttpResponse> HttpDo(const HttpRequest& req) {
  GlobalInit();
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return Status::Error("http client unavailable");
  HttpResponse res;
  Sink sink{&res.body, req.max_read};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, req.protocols.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<int64_t>(req.timeout.count(), 15000)));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (!req.ca_pem.empty()) {
    curl_blob ca{const_cast<char*>(req.ca_pem.data()), req.ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
    // Drops the default certificate directory, which could otherwise be trusted beside the given
    // PEM.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (req.redirects == Redirects::kHttpsOnly) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  } else {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (req.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (req.method != "POST") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (req.body) {
    // curl keeps only this pointer, so req.body must stay unchanged until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  } else if (req.method == "POST") {
    // Setting the fields is what makes curl send a POST, so one without a body gets an empty
    // string and length 0.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  curl_slist* list = nullptr;
  // No "Expect: 100-continue" round trip before large uploads.
  list = curl_slist_append(list, "Expect:");
  for (const auto& [k, v] : req.headers) list = curl_slist_append(list, (k + ": " + v).c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(c);
  // A transfer that Write ended at the limit still counts as an answer, with its status and
  // shortened body.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.cut)) {
    return Status::Error(curl_easy_strerror(rc));
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  res.status = static_cast<int>(code);
  res.cut = sink.cut;
  return res;
}

std::optional<UrlParts> ParseUrl(std::string_view text) {
  GlobalInit();
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  std::string s(text);
  // The flags accept schemes curl cannot transfer, leaving that choice to the caller, and keep
  // "/../" in paths as written.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, s.c_str(),
                         CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts p;
  p.scheme = Lower(Part(u.get(), CURLUPART_SCHEME));
  p.host = Lower(Part(u.get(), CURLUPART_HOST));
  p.port = Part(u.get(), CURLUPART_PORT);
  p.path = Part(u.get(), CURLUPART_PATH);
  p.has_user = !Part(u.get(), CURLUPART_USER).empty() ||
               !Part(u.get(), CURLUPART_PASSWORD).empty();
  // An empty user ("https://@host") still marks user information.
  size_t start = s.find("://");
  if (start != std::string::npos) {
    std::string authority = s.substr(start + 3, s.find_first_of("/?#", start + 3) - start - 3);
    if (authority.find('@') != std::string::npos) p.has_user = true;
  }
  p.has_query = !Part(u.get(), CURLUPART_QUERY).empty() || s.find('?') != std::string::npos;
  p.has_fragment = !Part(u.get(), CURLUPART_FRAGMENT).empty() || s.find('#') != std::string::npos;
  if (p.host.empty()) return std::nullopt;
  return p;
}

bool LinkAllowed(std::string_view url) {
  auto p = ParseUrl(url);
  if (!p || p->has_user) return false;
  if (p->scheme == "https") return true;
  // Hosts must match in full, so "localhost.example" over http is refused.
  return p->scheme == "http" && (p->host == "localhost" || p->host == "127.0.0.1");
}

}  // namespace kestrova
