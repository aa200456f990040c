/*
 * Picks and checks the setup's per-user folder, appends log lines to a file and a console, and
 * reads back the end of a log. The parts share no state. A failed folder check returns an error
 * status, whereas an unopenable log only loses file output and an unreadable one yields an empty
 * string.
 */
#include "setup/setup_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace kestrova::setup {

Result<std::string> PrivateDir(const EnvFn& env) {
  std::string runtime = env("XDG_RUNTIME_DIR");
  std::string dir;
  if (!runtime.empty() && runtime.front() == '/') {
    dir = runtime + "/kestrova-setup";
  } else {
    std::string tmp = env("TMPDIR");
    if (tmp.empty() || tmp.front() != '/') tmp = "/tmp";
    dir = tmp + "/kestrova-setup-" + std::to_string(::getuid());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status::Error("private folder " + dir + ": " + std::strerror(errno));
  }
  struct stat st;
  // lstat examines a link itself rather than its target, so a link fails the folder test below.
  if (::lstat(dir.c_str(), &st) != 0) return Status::Error("private folder " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Status::Error("private folder " + dir + " is not a folder");
  if (st.st_uid != ::getuid()) return Status::Error("private folder " + dir + " belongs to another account");
  if ((st.st_mode & 077) != 0) return Status::Error("private folder " + dir + " is open to other accounts");
  return dir;
}

SetupLog::SetupLog(const std::string& path, std::FILE* console) : path_(path), console_(console) {
  if (path.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) file_ = ::fdopen(fd, "a");
  if (!file_) path_.clear();
}

SetupLog::~SetupLog() {
  if (file_) std::fclose(file_);
}

void SetupLog::Line(const std::string& message) {
  // One lock spans both outputs, so lines from several threads stay whole and in the same order in
  // each.
  std::lock_guard<std::mutex> g(mu_);
  if (file_) {
    time_t now = ::time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(file_, "%s %s\n", stamp, message.c_str());
    std::fflush(file_);
  }
  if (console_) {
    std::fprintf(console_, "%s\n", message.c_str());
    std::fflush(console_);
  }
}

std::string LogTail(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  size_t size = static_cast<size_t>(st.st_size);
  size_t n = std::min(size, limit);
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    // With size 40000 and limit 32768 the first read starts at offset 7232. pread may return less
    // than asked, hence the loop; a file that shrank meanwhile ends it with an empty result.
    ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(size - n + got));
    if (r <= 0) {
      ::close(fd);
      return {};
    }
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (size > limit) {
    // The cut can fall inside a line, so everything through the first newline is dropped.
    size_t nl = out.find('\n');
    out = nl == std::string::npos ? std::string() : out.substr(nl + 1);
  }
  return out;
}

}  // namespace kestrova::setup
