// The setup log and the setup's private scratch folder.
//
// The log, the browser data of the setup window and the uninstaller's
// temporary copy live in a folder of this user's own (0700, owned by the
// user, not a link), never loose in a shared temporary folder where another
// account could plant a file or a link under a guessed name.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "base/status.h"
#include "setup/engine/inst.h"

namespace kestrova::setup {

// $XDG_RUNTIME_DIR/kestrova-setup when that is set and absolute, else
// $TMPDIR (or /tmp)/kestrova-setup-<uid>; made 0700 when missing, refused
// when it is a link, not a folder, someone else's, or open to others.
Result<std::string> PrivateDir(const EnvFn& env = RealEnv);

class SetupLog {
 public:
  // `path` empty: lines go to the console only. `console` may be null.
  SetupLog(const std::string& path, std::FILE* console);
  ~SetupLog();
  // "YYYY-MM-DD hh:mm:ss message" to the file, the message alone to the console.
  void Line(const std::string& message);
  const std::string& path() const { return path_; }

 private:
  std::mutex mu_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::FILE* console_ = nullptr;
};

// The last 32768 bytes of the log, starting at a whole line when the file
// is longer. Empty on any read error.
std::string LogTail(const std::string& path, size_t limit = 32768);

}  // namespace kestrova::setup
