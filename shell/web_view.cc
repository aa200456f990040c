#include "shell/web_view.h"

namespace kestrova {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `scheme` is given in lower case; the address's may be in any.
bool SchemeIs(std::string_view uri, std::string_view scheme) {
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (Lower(uri[i]) != scheme[i]) return false;
  }
  return true;
}

bool IsWebUri(std::string_view uri) { return SchemeIs(uri, "http") || SchemeIs(uri, "https"); }

}  // namespace

bool IsUnderOrigin(std::string_view origin, std::string_view uri) {
  return uri.size() > origin.size() && StartsWith(uri, origin) && uri[origin.size()] == '/';
}

bool MayOpenOutside(std::string_view uri) { return IsWebUri(uri) || SchemeIs(uri, "mailto"); }

NavigationVerdict DecideNavigation(std::string_view origin, std::string_view uri,
                                   NavigationKind kind, bool user_gesture) {
  if (kind == NavigationKind::kNavigate &&
      (IsUnderOrigin(origin, uri) || SchemeIs(uri, "about") ||
       (StartsWith(uri, "blob:") && IsUnderOrigin(origin, uri.substr(5))))) {
    return NavigationVerdict::kAllow;
  }
  // Web addresses leave for the system browser when the user followed a
  // link; nothing else ever replaces the till's page or opens a window.
  if (IsWebUri(uri) && user_gesture) return NavigationVerdict::kOpenOutside;
  return NavigationVerdict::kRefuse;
}

std::string SafeDownloadName(const std::string& suggested) {
  std::string base = suggested;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (char c : base) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    out.push_back(c);
  }
  size_t lead = out.find_first_not_of(". ");
  out = lead == std::string::npos ? "" : out.substr(lead);
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out.empty() ? "download" : out;
}

}  // namespace kestrova
