// The setup program's command line: "silent", "uninstall", "relaunched",
// "no-desktop-shortcut" (flags, bare or "=true"/"=false"), "dir" and
// "wait-app" (values, "=value" or the next argument), each with one or two
// leading dashes. Parsing stops at the first argument that is not an option.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace kestrova::setup {

struct Options {
  bool silent = false;
  bool uninstall = false;
  bool relaunched = false;
  bool no_desktop_shortcut = false;
  std::string dir;
  int wait_app = 30;  // seconds; 0 = do not wait; negative = without limit
};

// An unknown option or a bad value is an error naming it: the caller stops
// with the usage text rather than run with half a command line.
Result<Options> ParseOptions(const std::vector<std::string>& args);
extern const char kUsage[];

}  // namespace kestrova::setup
