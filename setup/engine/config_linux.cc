// The current user's folders on Linux, by the XDG rules: the program under
// the data home, the menu entry in its applications folder, the desktop
// entry in the desktop folder as xdg-user-dir finds it, and the till's data
// folder under the configuration home, the same rule the till uses.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "setup/engine/inst.h"

namespace kestrova::setup {
namespace fs = std::filesystem;

namespace {

std::string Join(const std::string& a, std::string_view b) { return (fs::path(a) / b).string(); }

// An XDG folder variable counts only when absolute, as the rules require.
std::string XdgHome(const EnvFn& env, const char* var, const char* fallback) {
  std::string v = env(var);
  if (!v.empty() && v.front() == '/') return v;
  std::string home = env("HOME");
  if (home.empty()) return {};
  return Join(home, fallback);
}

// The desktop folder as xdg-user-dir tells it: XDG_DESKTOP_DIR in the
// environment, else the line of user-dirs.dirs ("$HOME/..." or an absolute
// path), else ~/Desktop. Read directly, so no program is run for it.
std::string DesktopDir(const EnvFn& env, const std::string& config_home) {
  std::string home = env("HOME");
  std::string v = env("XDG_DESKTOP_DIR");
  if (v.empty() && !config_home.empty()) {
    std::ifstream in(Join(config_home, "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
      size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line.compare(b, 16, "XDG_DESKTOP_DIR=") != 0) continue;
      std::string val = line.substr(b + 16);
      while (!val.empty() && (val.back() == ' ' || val.back() == '\r' || val.back() == '\t')) val.pop_back();
      if (val.size() >= 2 && val.front() == '"' && val.back() == '"') val = val.substr(1, val.size() - 2);
      v = val;
    }
  }
  if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
  if (!v.empty() && v.front() == '/') {
    // A desktop folder equal to home means "no desktop": xdg-user-dir's rule.
    return v;
  }
  return home.empty() ? std::string() : Join(home, "Desktop");
}

std::string TempDir(const EnvFn& env) {
  std::string t = env("TMPDIR");
  return (!t.empty() && t.front() == '/') ? t : "/tmp";
}

}  // namespace

std::string RealEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string DataDir(const EnvFn& env) {
#if defined(KESTROVA_DEVELOPER) && KESTROVA_DEVELOPER == 1
  std::string over = env("KESTROVA_DATA_DIR");
  size_t b = over.find_first_not_of(" \t\r\n");
  if (b != std::string::npos) {
    size_t e = over.find_last_not_of(" \t\r\n");
    return over.substr(b, e - b + 1);
  }
#endif
  std::string base = XdgHome(env, "XDG_CONFIG_HOME", ".config");
  return Join(base.empty() ? "." : base, "kestrova-ui");
}

Result<Config> DefaultConfig(const std::string& dir, const EnvFn& env) {
  std::string data_home = XdgHome(env, "XDG_DATA_HOME", ".local/share");
  if (data_home.empty()) return Status::Error("HOME is not set");
  std::string config_home = XdgHome(env, "XDG_CONFIG_HOME", ".config");
  Config c;
  c.dir = Join(data_home, "kestrova");
  c.app_id = "kestrova";
  c.link_name = "kestrova";
  c.display_name = "Kestrova";
  c.start_menu_dir = Join(data_home, "applications");
  c.desktop_dir = DesktopDir(env, config_home);
  c.record_dir = Join(data_home, "kestrova-setup");
  c.data_dir = DataDir(env);
  std::string home = env("HOME");
  c.protected_dirs = {home, data_home, config_home, home.empty() ? "" : Join(home, ".local"),
                      TempDir(env)};
  if (!dir.empty()) {
    std::error_code ec;
    fs::path abs = fs::absolute(dir, ec);
    if (ec) return Status::Error(ec.message());
    c.dir = abs.lexically_normal().string();
    while (c.dir.size() > 1 && c.dir.back() == '/') c.dir.pop_back();
    c.sandbox = true;
    c.app_id = "kestrova.test";
    c.link_name = "kestrova-test";
    c.display_name = "Kestrova (test)";
  }
  return c;
}

}  // namespace kestrova::setup
