// What the setup program asks of the system besides the engine's three
// interfaces: its own file, starting programs (always an argument list,
// never a shell command line) and the late clean-up. Realised per platform
// in platform_<name>.cc.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace kestrova::setup {

Result<std::string> SelfPath();
// Copies `self` into `private_dir` under a fresh name, created exclusively
// (never an existing file truncated and run). Answers the copy's path.
Result<std::string> CopyToPrivate(const std::string& self, const std::string& private_dir);
// Runs argv[0] with its arguments, output shared with this process, and
// answers its exit code (-1 when it ended without one).
Result<int> RunAndWait(const std::vector<std::string>& argv);
// Starts argv[0] in its own session with `dir` as working folder, and lets go.
Status StartDetached(const std::vector<std::string>& argv, const std::string& dir);
// The relaunched uninstaller's last act: deletes its own file and what the
// uninstall left over, then the program folder when it is empty.
void LateCleanup(const std::string& self, const std::vector<std::string>& leftover, const std::string& dir);

}  // namespace kestrova::setup
