// Running programs on Linux: a till counts as running when one of this
// user's processes runs its program file (/proc/<pid>/exe); it is asked to
// close with SIGTERM, which the till handles as a window close.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/engine/inst.h"

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

// The pids of this user's processes (other than this one) whose program file
// is `program`. A program file replaced or deleted under a running process
// reads as "<path> (deleted)"; that still counts as the program.
std::vector<pid_t> Find(const std::string& program) {
  std::vector<pid_t> out;
  std::error_code ec;
  fs::path want = fs::weakly_canonical(program, ec);
  if (ec) want = fs::path(program).lexically_normal();
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (!std::isdigit(static_cast<unsigned char>(n[0]))) continue;
    pid_t pid = static_cast<pid_t>(std::atol(n));
    if (pid == self) continue;
    std::string base = std::string("/proc/") + n;
    struct stat st;
    if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
    char buf[4096];
    ssize_t len = ::readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
    if (len <= 0) continue;
    std::string exe(buf, static_cast<size_t>(len));
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
      exe.resize(exe.size() - deleted.size());
    }
    if (fs::path(exe) == want) out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

class ProcProcess : public Process {
 public:
  Result<bool> Running(const std::string& program) override {
    if (::access("/proc/self/exe", F_OK) != 0) return Status::Error("/proc is not mounted");
    return !Find(program).empty();
  }
  Status Close(const std::string& program) override {
    for (pid_t p : Find(program)) ::kill(p, SIGTERM);
    return Status::OK();
  }
};

}  // namespace

std::unique_ptr<Process> NewPlatformProcess() { return std::make_unique<ProcProcess>(); }

}  // namespace kestrova::setup
