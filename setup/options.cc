/*
 * Turns the argument list into an Options value in one left-to-right pass. Each argument is
 * stripped of its dashes, split at "=", and matched first against the flags and then against the
 * two options that take a value. The first bad argument ends the pass with an error, so the caller
 * gets no partly filled Options.
 */
#include "setup/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestrova::setup {

const char kUsage[] =
    "usage: kestrova-setup [--silent] [--uninstall] [--no-desktop-shortcut] [--dir FOLDER] "
    "[--wait-app SECONDS]";

namespace {

// A bare flag means true. Only the exact words "true" and "false" are accepted, so "--silent=1" is
// an error.
Result<bool> Flag(const std::string& name, bool has_value, const std::string& value) {
  if (!has_value || value == "true") return true;
  if (value == "false") return false;
  return Status::Error("bad value \"" + value + "\" for --" + name + " (true or false)");
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and a bare "--" also end the options.
    if (a.size() < 2 || a[0] != '-' || a == "--") break;  // not an option: stop here
    std::string body = a.substr(a[1] == '-' ? 2 : 1);
    std::string name = body, value;
    bool has_value = false;
    // Splits at the first "=", so "-dir=/x=y" gives the value "/x=y".
    if (size_t eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      has_value = true;
    }
    bool* flag = name == "silent"                ? &o.silent
                 : name == "uninstall"           ? &o.uninstall
                 : name == "relaunched"          ? &o.relaunched
                 : name == "no-desktop-shortcut" ? &o.no_desktop_shortcut
                                                 : nullptr;
    if (flag) {
      Result<bool> v = Flag(name, has_value, value);
      if (!v.ok()) return v.status();
      *flag = *v;
      continue;
    }
    if (name != "dir" && name != "wait-app") return Status::Error("unknown option " + a);
    if (!has_value) {
      if (i + 1 >= args.size()) return Status::Error("--" + name + " needs a value");
      // Advancing i consumes the next argument as the value, whatever it looks like, even with a
      // leading dash.
      value = args[++i];
    }
    if (name == "dir") {
      if (value.empty()) return Status::Error("--dir needs a folder");
      o.dir = value;
    } else {
      errno = 0;
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      // The empty check is separate because strtol on "" leaves end at the terminator, as a full
      // parse does. The int bounds matter where long is wider: 99999999999 fits 64 bits but not an
      // int.
      if (value.empty() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
        return Status::Error("bad value \"" + value + "\" for --wait-app (whole seconds)");
      }
      o.wait_app = static_cast<int>(n);
    }
  }
  return o;
}

}  // namespace kestrova::setup
