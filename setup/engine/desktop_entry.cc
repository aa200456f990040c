/*
 * Builds the text of a launcher file from a Link. DesktopEntryText writes the keys in turn and
 * escapes each value taken from the link with DesktopString, while the program path first goes
 * through DesktopExecArg.
 */
#include "setup/engine/desktop_entry.h"

namespace kestrova::setup {

std::string DesktopString(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string DesktopExecArg(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument needs quotes too, or it would vanish from the line.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string DesktopEntryText(const Link& link) {
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Version=1.0\n";
  t += "Name=" + DesktopString(link.name) + "\n";
  t += "Comment=" + DesktopString(link.description) + "\n";
  // Two layers, the inner one first: /a$b becomes "/a\$b" as an argument and "/a\\$b" in the file.
  t += "Exec=" + DesktopString(DesktopExecArg(link.target)) + "\n";
  t += "Path=" + DesktopString(link.working_dir) + "\n";
  t += "Icon=" + DesktopString(link.icon) + "\n";
  t += "Terminal=false\n";
  t += "Categories=Office;\n";
  return t;
}

}  // namespace kestrova::setup
