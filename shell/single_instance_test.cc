/*
 * Plays two tills in one process to test the lock, the raise request and the fallback lock folder.
 * The InstanceLock cases run on a short and a long folder path, so both ways of addressing the
 * socket are covered. Where an answer is needed, a helper thread plays the first till's window
 * loop; elsewhere the socket's queue lets one thread act both sides. The last test points
 * XDG_RUNTIME_DIR at a folder of its own and puts it back at the end.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kestrova {
namespace {

using std::chrono::milliseconds;

// Each test gets its own data folder; flock conflicts between two opens in
// one process, so "two tills" can be played in-process.
class InstanceLockTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      // Left in, the slash would split the name into nested folders.
      if (c == '/') c = '_';  // parameterised names carry "/0"
    }
    base_ = ::testing::TempDir() + "kv-instance-" + std::to_string(getpid()) + "-" + name;
    dir_ = base_;
    // The long variant exceeds a unix socket path's 108 bytes.
    if (GetParam()) dir_ += "/" + std::string(120, 'd');
    // Clears base_ and not just dir_, since the long variant puts dir_ one level below it.
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  // Serves raise requests on `first` until stopped; counts the raises.
  void Serve(const InstanceLock& first, std::atomic<bool>& stop, std::atomic<int>& raises) {
    while (!stop) {
      pollfd p{first.listen_fd(), POLLIN, 0};
      // The 20 ms limit lets the loop notice `stop` soon even when nobody connects.
      if (poll(&p, 1, 20) == 1 && first.AcceptOne()) ++raises;
    }
  }

  std::string base_;
  std::string dir_;
};

TEST_P(InstanceLockTest, SecondLaunchRaisesTheFirst) {
  auto first = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(first.ok()) << first.message();
  ASSERT_TRUE((*first)->primary());
  auto second = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(second.ok()) << second.message();
  // A taken lock is no error: Acquire succeeds and hands back a secondary.
  EXPECT_FALSE((*second)->primary());

  std::atomic<bool> stop{false};
  std::atomic<int> raises{0};
  // RaiseFirst blocks until it is acknowledged, so the first till has to answer from another
  // thread.
  std::thread server([&] { Serve(**first, stop, raises); });
  Status s = (*second)->RaiseFirst(milliseconds(3000));
  stop = true;
  server.join();
  EXPECT_TRUE(s.ok()) << s.message();
  // A raise is counted after its acknowledgement is sent, so the total is final only once the
  // thread has joined.
  EXPECT_EQ(raises.load(), 1);
}

TEST_P(InstanceLockTest, LockEndsWithTheFirstTillAndStaleSocketsAreReplaced) {
  {
    auto first = InstanceLock::Acquire(dir_);
    ASSERT_TRUE(first.ok() && (*first)->primary());
  }
  // A till that crashed leaves its socket file behind.
  std::ofstream(dir_ + "/kestrova.sock") << "stale";
  // Binding to a path that already exists fails, so this succeeds only because Acquire removes the
  // leftover file once it holds the lock.
  auto next = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_TRUE((*next)->primary());
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/kestrova.lock").c_str(), &st), 0);
  // The lock file outlives its till: the destructor removes the socket file but only closes this
  // one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(InstanceLockTest, AFirstTillThatNeverAnswersIsReportedNotWaitedForever) {
  auto first = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(first.ok() && (*first)->primary());
  auto second = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(second.ok());
  // The connection itself succeeds, since the kernel queues it on the listening socket. It is the
  // wait for an acknowledgement that runs out.
  Status s = (*second)->RaiseFirst(milliseconds(100));
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("cannot reach the running till"), std::string::npos) << s.message();
}

TEST_P(InstanceLockTest, OnlyARaiseRequestCounts) {
  auto first = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(first.ok() && (*first)->primary());
  // Nothing waiting: returns at once.
  EXPECT_FALSE((*first)->AcceptOne());
  // A request must be exactly the 6 bytes "raise\n": "raise" is one short, and the doubled one
  // arrives as 12 bytes and fails the length check.
  for (std::string junk : {"hello\n", "raise", "raise\nraise\n", ""}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir_ + "/kestrova.sock";
    int dir_fd = -1;
    if (path.size() >= sizeof(addr.sun_path)) {
      dir_fd = open(dir_.c_str(), O_PATH | O_DIRECTORY);
      // The path goes through the open folder handle, so dir_fd has to stay open until connect is
      // done.
      path = "/proc/self/fd/" + std::to_string(dir_fd) + "/kestrova.sock";
    }
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path;
    if (junk.empty()) {
      // Closing the sending side makes the socket readable with 0 bytes, so AcceptOne answers at
      // once and does not sit out its 500 ms poll.
      shutdown(fd, SHUT_WR);
    } else {
      ASSERT_EQ(send(fd, junk.data(), junk.size(), 0), ssize_t(junk.size()));
    }
    EXPECT_FALSE((*first)->AcceptOne()) << junk;
    close(fd);
    if (dir_fd >= 0) close(dir_fd);
  }
}

INSTANTIATE_TEST_SUITE_P(PathLength, InstanceLockTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongPath" : "ShortPath"; });

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// The degraded run's lock folder: private, one per data folder, and shared
// by two launches on the same unusable folder.
TEST(FallbackLockDir, PrivatePerDataFolderAndMeetsASecondLaunch) {
  const std::string runtime = ::testing::TempDir() + "kv-runtime-" + std::to_string(getpid());
  std::filesystem::remove_all(runtime);
  std::filesystem::create_directories(runtime);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards `old` only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  // A plain file where the data folder should be.
  const std::string data = runtime + "/not-a-folder";
  std::ofstream(data) << "x";
  auto a = FallbackLockDir(data);
  ASSERT_TRUE(a.ok()) << a.message();
  EXPECT_EQ(a->rfind(runtime + "/kestrova/", 0), 0u) << *a;
  struct stat st{};
  ASSERT_EQ(stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The same path hashes to the same folder, and the second call accepts the folder that the first
  // one made.
  EXPECT_EQ(*FallbackLockDir(data), *a);
  EXPECT_NE(*FallbackLockDir(data + "2"), *a);

  auto first = InstanceLock::Acquire(*a);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_TRUE((*first)->primary());
  auto second = InstanceLock::Acquire(*FallbackLockDir(data));
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_FALSE((*second)->primary());

  // A folder open to others is not used for the lock.
  const std::string data3 = data + "3";
  auto c = FallbackLockDir(data3);
  ASSERT_TRUE(c.ok());
  // Any permission bit for group or others makes an existing folder unacceptable, so the next call
  // fails and does not tighten the mode itself.
  chmod(c->c_str(), 0777);
  EXPECT_FALSE(FallbackLockDir(data3).ok());

  // An unset variable is removed again, not left as an empty string.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace kestrova
