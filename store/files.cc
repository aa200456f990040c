#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrova {

Status MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return Status::OK();
  // Walk the components from the root so each missing one is made with
  // `mode` itself rather than the umask-widened default.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    if (::mkdir(part.c_str(), mode) == 0) {
      ::chmod(part.c_str(), mode);  // the umask may have cut bits of `mode`
      continue;
    }
    const int err = errno;
    struct stat st{};
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Status::Error("mkdir " + part + ": " + std::strerror(err == EEXIST ? ENOTDIR : err));
  }
  return Status::OK();
}

Status CreateFileIfMissing(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return Status::OK();
    return Status::Error("open " + path + ": " + std::strerror(errno));
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return Status::OK();
}

}  // namespace kestrova
