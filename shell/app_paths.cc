// The data folder and the files in it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace kestrova {
namespace {

constexpr std::string_view kFolderName = "kestrova-ui";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

#ifdef KESTROVA_DEVELOPER
std::string_view TrimSpace(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}
#endif

std::string Join(const std::string& dir, std::string_view name) {
  return (std::filesystem::path(dir) / name).string();
}

// The user's configuration folder, or empty when it cannot be told. A
// relative XDG_CONFIG_HOME is ignored, as the XDG rules require.
std::string ConfigHome() {
  std::string xdg = Env("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = Env("HOME");
  if (!home.empty()) return Join(home, ".config");
  return {};
}

}  // namespace

std::string DataDir() {
#ifdef KESTROVA_DEVELOPER
  std::string over(TrimSpace(Env("KESTROVA_DATA_DIR")));
  if (!over.empty()) return over;
#endif
  std::string base = ConfigHome();
  return Join(base.empty() ? "." : base, kFolderName);
}

std::string DbFile(const std::string& data_dir) { return Join(data_dir, "shop.sqlite"); }
std::string BackupDir(const std::string& data_dir) { return Join(data_dir, "backups"); }
std::string WebviewProfile(const std::string& data_dir) { return Join(data_dir, "webview2"); }
std::string ControlFile(const std::string& data_dir) { return Join(data_dir, "pelvar.json"); }

}  // namespace kestrova
