// One till per data folder. The first till holds an exclusive lock on
// "kestrova.lock" in the data folder and listens on the unix socket
// "kestrova.sock" beside it; a later launch finds the lock taken, asks the
// first till through the socket to raise its window, and ends.
//
// This guard works without a session bus. The application id
// "com.kestrovadesk.shop" (GApplication) is used as well where a bus exists,
// but on its own it silently lets two tills run on one store when there is
// no bus.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/status.h"

namespace kestrova {

inline constexpr char kAppId[] = "com.kestrovadesk.shop";

// Where the lock lives when the data folder cannot be made or used: a
// private folder for this data folder under the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp/kestrova-<uid>), made 0700 when missing and
// refused when another user owns it or others may write it. The till then
// runs degraded (every store call answers the open error), and two launches
// on the same broken folder still meet at one lock.
Result<std::string> FallbackLockDir(const std::string& data_dir);

class InstanceLock {
 public:
  // Takes the lock in `data_dir` (which must exist). The lock file is opened
  // close-on-exec, so the view's helper processes never inherit the lock.
  // Errors only when the lock file or the socket cannot be made at all.
  static Result<std::unique_ptr<InstanceLock>> Acquire(const std::string& data_dir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process is the till of this data folder.
  bool primary() const { return lock_fd_ >= 0; }

  // Secondary only: asks the first till to raise its window. OK once it has
  // acknowledged; retries a refused connection (a first till still starting)
  // until `timeout`.
  Status RaiseFirst(std::chrono::milliseconds timeout) const;

  // Primary only: the listening socket, to watch for readability.
  int listen_fd() const { return listen_fd_; }
  // Primary only: accepts one waiting connection and answers it. True when it
  // was a raise request. Never blocks for long: a silent peer is dropped.
  bool AcceptOne() const;

 private:
  InstanceLock(std::string data_dir, int lock_fd, int listen_fd)
      : data_dir_(std::move(data_dir)), lock_fd_(lock_fd), listen_fd_(listen_fd) {}

  std::string data_dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

}  // namespace kestrova
