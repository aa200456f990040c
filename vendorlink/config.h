// Which vendor server the link talks to and which key signs its answers.
// Both are build settings; only a build with the developer switch lets the
// environment point the till at a server on this computer instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace kestrova {

struct LinkConfig {
  std::string server;           // normalised; "" when off
  std::array<uint8_t, 32> key{};  // the answer key
  bool off = true;
  std::string error;  // "", "bad_server" or "bad_key"
};

// The address rules: https, or http to localhost/127.0.0.1; a host, no user
// information, query or fragment. Answers the lower-cased scheme and host,
// the port, and the path without trailing "/"; else "bad_server".
Result<std::string> NormalizeServer(std::string_view text);

// The settings rules over explicit inputs (tests drive every case here).
LinkConfig ResolveConfig(std::string_view built_server, std::string_view built_key,
                         std::string_view env_server, std::string_view env_key, bool developer);

// This build's settings: its built-in values, and the environment only when
// the build carries the developer switch.
LinkConfig BuildConfig();
bool DeveloperSwitch();
std::string BuiltInServer();

// Standard base64 with padding; nullopt-like failure is an error.
Result<std::string> DecodeStdBase64(std::string_view text);
std::string EncodeStdBase64(std::string_view bytes);

}  // namespace kestrova
