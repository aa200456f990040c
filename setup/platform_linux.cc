// Linux: a running program's file can be deleted, so the late clean-up is
// done directly by the process itself rather than by a helper that waits
// for it to end.
#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "setup/platform.h"

extern char** environ;

namespace kestrova::setup {

// Gives an absolute path through the kernel's link for the running program, whatever argv[0] held.
Result<std::string> SelfPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Status::Error(std::string("/proc/self/exe: ") + std::strerror(errno));
  // readlink writes no terminating zero, so the text is built from the length it returned.
  return std::string(buf, static_cast<size_t>(n));
}

Result<std::string> CopyToPrivate(const std::string& self, const std::string& private_dir) {
  unsigned char r[8];
  randombytes_buf(r, sizeof r);
  // Eight random bytes make sixteen hex digits; the seventeenth place takes the terminating zero.
  char hex[17];
  sodium_bin2hex(hex, sizeof hex, r, sizeof r);
  std::string dest = private_dir + "/kestrova-uninstall-" + std::to_string(::getpid()) + "-" + hex;
  int in = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::Error(self + ": " + std::strerror(errno));
  // With O_EXCL the open fails if anything, even a link, already has this name. Mode 0700 lets the
  // owner, and nobody else, run the copy.
  int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) {
    // Kept before close, which may set errno anew.
    int e = errno;
    ::close(in);
    return Status::Error(dest + ": " + std::strerror(e));
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    // A signal that arrives before any data was read is no failure; the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (::write(out, buf, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // Closing may be the first moment a write error shows, so it counts towards success too.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(dest.c_str());
    return Status::Error(dest + ": " + std::strerror(errno));
  }
  return dest;
}

namespace {
// The pointers borrow the strings' own memory: `argv` must outlive the result and stay unchanged.
// The null at the end is what posix_spawn stops at.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  return a;
}
}  // namespace

Result<int> RunAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> a = Argv(argv);
  pid_t pid;
  int e = posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), environ);
  // posix_spawn returns its error number instead of setting errno.
  if (e != 0) return Status::Error(argv[0] + ": " + std::strerror(e));
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

Status StartDetached(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> a = Argv(argv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Changes the folder in the child alone; this process keeps its own.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  // A new session has no controlling terminal, so closing this one's terminal does not end the
  // child.
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  pid_t pid;
  int e = posix_spawn(&pid, a[0], &fa, &at, a.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (e != 0) return Status::Error(std::strerror(e));
  return Status::OK();
}

void LateCleanup(const std::string& self, const std::vector<std::string>& leftover, const std::string& dir) {
  ::unlink(self.c_str());
  for (const std::string& f : leftover) ::unlink(f.c_str());
  // rmdir refuses a folder that still holds something. Without leftovers the folder is not tried.
  if (!leftover.empty() && !dir.empty()) ::rmdir(dir.c_str());
}

}  // namespace kestrova::setup
