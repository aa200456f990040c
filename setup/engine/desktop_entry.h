// Desktop Entry files (the freedesktop.org menu and desktop launchers):
// values quoted by the format's rules, so a path with spaces, quotes, "$" or
// "%" in it stays one argument and never becomes a field code or a command.
#pragma once

#include <string>
#include <string_view>

#include "setup/engine/inst.h"

namespace kestrova::setup {

// A value of type string: "\" "\n" "\t" "\r" escaped, a leading space as "\s".
std::string DesktopString(std::string_view v);
// One argument of the Exec key, before string escaping: quoted when it holds
// a reserved character (inside quotes '"', '`', '$' and '\' take a
// backslash), and every "%" doubled.
std::string DesktopExecArg(std::string_view arg);
// The whole file for `link`.
std::string DesktopEntryText(const Link& link);

}  // namespace kestrova::setup
