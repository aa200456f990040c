#include "vendorlink/config.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "base/http.h"

#ifndef KESTROVA_VENDOR_SERVER
#define KESTROVA_VENDOR_SERVER ""
#endif
#ifndef KESTROVA_VENDOR_KEY
#define KESTROVA_VENDOR_KEY ""
#endif

namespace kestrova {
namespace {

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool Loopback(const std::string& host) { return host == "localhost" || host == "127.0.0.1"; }

}  // namespace

Result<std::string> DecodeStdBase64(std::string_view text) {
  if (sodium_init() < 0) return Status::Error("sodium");
  std::string out(text.size() * 3 / 4 + 3, '\0');
  size_t n = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &n, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Status::Error("illegal base64 data");
  }
  out.resize(n);
  return out;
}

std::string EncodeStdBase64(std::string_view bytes) {
  if (sodium_init() < 0) return {};
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<std::string> NormalizeServer(std::string_view text) {
  auto p = ParseUrl(text);
  if (!p || p->has_user || p->has_query || p->has_fragment) return Status::Error("bad_server");
  if (!(p->scheme == "https" || (p->scheme == "http" && Loopback(p->host)))) {
    return Status::Error("bad_server");
  }
  std::string path = p->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string out = p->scheme + "://" + p->host;
  if (!p->port.empty()) out += ":" + p->port;
  return out + path;
}

LinkConfig ResolveConfig(std::string_view built_server, std::string_view built_key,
                         std::string_view env_server, std::string_view env_key, bool developer) {
  std::string server(Trim(built_server)), key(Trim(built_key));
  env_server = Trim(env_server);
  env_key = Trim(env_key);
  if (developer && !env_server.empty()) {
    auto p = ParseUrl(env_server);
    if (p && p->scheme == "http" && Loopback(p->host)) {
      server = env_server;
      if (!env_key.empty()) key = env_key;
    }
  }
  LinkConfig c;
  if (server.empty() || key.empty()) return c;
  auto norm = NormalizeServer(server);
  if (!norm.ok()) {
    c.error = "bad_server";
    return c;
  }
  auto raw = DecodeStdBase64(key);
  if (!raw.ok() || raw->size() != 32) {
    c.error = "bad_key";
    return c;
  }
  c.server = *norm;
  std::memcpy(c.key.data(), raw->data(), 32);
  c.off = false;
  return c;
}

bool DeveloperSwitch() {
#ifdef KESTROVA_DEVELOPER
  return true;
#else
  return false;
#endif
}

std::string BuiltInServer() { return KESTROVA_VENDOR_SERVER; }

LinkConfig BuildConfig() {
  std::string env_server, env_key;
#ifdef KESTROVA_DEVELOPER
  // Without the switch the environment is not even read.
  if (const char* v = std::getenv("KESTROVA_SERVER")) env_server = v;
  if (const char* v = std::getenv("KESTROVA_SERVER_PUBKEY")) env_key = v;
#endif
  return ResolveConfig(KESTROVA_VENDOR_SERVER, KESTROVA_VENDOR_KEY, env_server, env_key,
                       DeveloperSwitch());
}

}  // namespace kestrova
