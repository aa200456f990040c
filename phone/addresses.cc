#include "phone/addresses.h"

#include <cctype>
#include <string_view>

namespace kestrova {
namespace {

// The four parts of a strict dotted quad (1 to 3 digits each, at most 255,
// no sign or space), or false.
bool ParseDottedQuad(std::string_view s, int parts[4]) {
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != '.') return false;
      ++pos;
    }
    size_t start = pos;
    int v = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 3) {
      v = v * 10 + (s[pos] - '0');
      ++pos;
    }
    if (pos == start || v > 255) return false;
    parts[i] = v;
  }
  return pos == s.size();
}

// "::ffff:a.b.c.d" (any case) gives "a.b.c.d"; other text is kept.
std::string_view Unmapped(std::string_view s) {
  constexpr std::string_view kPrefix = "::ffff:";
  if (s.size() <= kPrefix.size()) return s;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != kPrefix[i]) return s;
  }
  return s.substr(kPrefix.size());
}

bool IsPrivate(const int p[4]) {
  return p[0] == 10 || (p[0] == 192 && p[1] == 168) || (p[0] == 172 && p[1] >= 16 && p[1] <= 31);
}

}  // namespace

std::vector<std::string> FilterAddresses(const std::vector<InterfaceAddress>& all) {
  std::vector<std::string> out;
  for (const InterfaceAddress& a : all) {
    if (!a.up || a.loopback) continue;
    std::string_view ip = Unmapped(a.address);
    int parts[4];
    if (!ParseDottedQuad(ip, parts) || !IsPrivate(parts)) continue;
    out.emplace_back(ip);
  }
  return out;
}

std::vector<std::string> LocalAddresses() { return FilterAddresses(SystemInterfaces()); }

}  // namespace kestrova
