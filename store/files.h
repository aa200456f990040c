// Small file-system helpers of the store: private folders and files.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/status.h"

namespace kestrova {

// Creates `dir` and its missing parents; each folder made here gets `mode`
// (folders that already exist keep theirs). Error text: "mkdir <path>: <cause>".
Status MakeDirs(const std::string& dir, mode_t mode);

// Creates `path` as an empty file with `mode` when it does not exist yet; an
// existing file is left as it is.
Status CreateFileIfMissing(const std::string& path, mode_t mode);

}  // namespace kestrova
