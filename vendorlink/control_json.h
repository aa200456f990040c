// The JSON member readers the vendor link's files share (control.cc,
// control_commands.cc): a missing member or one of another type reads as
// empty, so an answer the service shapes differently never throws.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::link_json {

using json = nlohmann::ordered_json;

// A text member, "" when missing or of another type.
inline std::string Str(const json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline int64_t Int(const json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<int64_t>() : 0;
}

// An object member, or null.
inline json Obj(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? *it : json(nullptr);
}

}  // namespace kestrova::link_json
