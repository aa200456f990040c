#include "shell/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kestrova {
namespace {

constexpr char kLockName[] = "kestrova.lock";
constexpr char kSocketName[] = "kestrova.sock";
constexpr char kRaise[] = "raise\n";
constexpr char kAck[] = "ok\n";

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A socket address for `dir`/kestrova.sock. A folder path too long for
// sun_path is reached through an open folder handle instead. `dir_fd` must
// stay open while the address is used.
bool SocketAddress(const std::string& dir, int* dir_fd, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::string path = dir + "/" + kSocketName;
  *dir_fd = -1;
  if (path.size() >= sizeof(addr->sun_path)) {
    *dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(*dir_fd) + "/" + kSocketName;
    if (path.size() >= sizeof(addr->sun_path)) return false;
  }
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

// A folder of ours: made 0700 when missing; an existing one must be a real
// folder (no link), owned by this user and closed to others.
Status PrivateDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Status::Error(ErrnoText("cannot make " + dir));
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return Status::Error(ErrnoText("cannot read " + dir));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
    return Status::Error(dir + " is not a private folder of this user");
  }
  return Status::OK();
}

}  // namespace

Result<std::string> FallbackLockDir(const std::string& data_dir) {
  std::string base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st{};
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    base = std::string(runtime) + "/kestrova";
  } else {
    base = "/tmp/kestrova-" + std::to_string(getuid());
  }
  KV_RETURN_IF_ERROR(PrivateDir(base));
  // One folder per data folder (FNV-1a of its path), so tills on different
  // data folders do not shut each other out.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data_dir) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "lock-%016llx", static_cast<unsigned long long>(h));
  const std::string dir = base + "/" + name;
  KV_RETURN_IF_ERROR(PrivateDir(dir));
  return dir;
}

Result<std::unique_ptr<InstanceLock>> InstanceLock::Acquire(const std::string& data_dir) {
  std::string lock_path = data_dir + "/" + kLockName;
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error(ErrnoText("cannot open " + lock_path));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) {
      return std::unique_ptr<InstanceLock>(new InstanceLock(data_dir, -1, -1));
    }
    errno = err;
    return Status::Error(ErrnoText("cannot lock " + lock_path));
  }

  // We hold the lock, so a socket file left behind is stale.
  int dir_fd = -1;
  sockaddr_un addr;
  if (!SocketAddress(data_dir, &dir_fd, &addr)) {
    CloseFd(dir_fd);
    close(fd);
    return Status::Error("cannot name the till's socket in " + data_dir);
  }
  unlink(addr.sun_path);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(s, 4) != 0) {
    std::string text = ErrnoText("cannot listen on " + data_dir + "/" + kSocketName);
    CloseFd(s);
    CloseFd(dir_fd);
    close(fd);
    return Status::Error(text);
  }
  CloseFd(dir_fd);
  return std::unique_ptr<InstanceLock>(new InstanceLock(data_dir, fd, s));
}

InstanceLock::~InstanceLock() {
  if (listen_fd_ >= 0) {
    int dir_fd = -1;
    sockaddr_un addr;
    if (SocketAddress(data_dir_, &dir_fd, &addr)) unlink(addr.sun_path);
    CloseFd(dir_fd);
    close(listen_fd_);
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
}

Status InstanceLock::RaiseFirst(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last = "no answer";
  while (true) {
    int dir_fd = -1;
    sockaddr_un addr;
    if (!SocketAddress(data_dir_, &dir_fd, &addr)) {
      CloseFd(dir_fd);
      return Status::Error("cannot name the till's socket in " + data_dir_);
    }
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
      CloseFd(dir_fd);
      return Status::Error(ErrnoText("socket"));
    }
    bool connected = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (!connected) last = ErrnoText("connect");
    CloseFd(dir_fd);
    if (connected) {
      // Wait for the answer no longer than the caller allows (at least a
      // moment: the first till answers from its window's thread).
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left < std::chrono::milliseconds(50)) left = std::chrono::milliseconds(50);
      timeval tv{static_cast<time_t>(left.count() / 1000000),
                 static_cast<suseconds_t>(left.count() % 1000000)};
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      char buf[8] = {};
      bool ok = send(s, kRaise, sizeof(kRaise) - 1, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof(kRaise) - 1) &&
                recv(s, buf, sizeof(buf) - 1, 0) > 0 && std::strcmp(buf, kAck) == 0;
      close(s);
      if (ok) return Status::OK();
      last = "the first till did not acknowledge";
    } else {
      close(s);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Error("cannot reach the running till: " + last);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool InstanceLock::AcceptOne() const {
  if (listen_fd_ < 0) return false;
  int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  // Only this user can reach the socket (the data folder is private); still,
  // a peer that never speaks must not hold up the window's thread.
  pollfd p{c, POLLIN, 0};
  char buf[16] = {};
  bool raise = false;
  if (poll(&p, 1, 500) == 1) {
    ssize_t n = recv(c, buf, sizeof(buf) - 1, MSG_DONTWAIT);
    raise = n == static_cast<ssize_t>(sizeof(kRaise) - 1) && std::strcmp(buf, kRaise) == 0;
  }
  if (raise) send(c, kAck, sizeof(kAck) - 1, MSG_NOSIGNAL);
  close(c);
  return raise;
}

}  // namespace kestrova
