// A private CUPS scheduler for tests and benchmarks: its own folders, a
// local socket, file devices allowed, started and stopped by the test itself,
// so nothing of the machine's printing is touched.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kestrova::testing {

inline int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrivateCups {
 public:
  // Empty dir() when the scheduler could not be started.
  PrivateCups() {
    char tmpl[] = "/tmp/kv-cups-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // The scheduler runs filters and backends as another user, which must
    // reach the spool and the output files.
    ::chmod(dir_.c_str(), 0755);
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "ppd", "out"}) {
      std::filesystem::create_directories(dir_ + "/" + d);
      ::chmod((dir_ + "/" + d).c_str(), 0777);
    }
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << dir_ << "/cups.sock\n"
                                        << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(dir_ + "/cups-files.conf") << "ServerRoot " << dir_ << "\nRequestRoot " << dir_
                                             << "/spool\nTempDir " << dir_ << "/tmp\nCacheDir " << dir_
                                             << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_
                                             << "/log/error_log\nAccessLog " << dir_
                                             << "/log/access_log\nPageLog " << dir_
                                             << "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n";
    std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
    std::vector<std::string> args = {"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
      return;
    }
    old_server_ = getenv("CUPS_SERVER") ? getenv("CUPS_SERVER") : "";
    setenv("CUPS_SERVER", socket().c_str(), 1);
    cupsSetServer(socket().c_str());
    // Ready once the socket answers; it takes some tens of milliseconds.
    for (int i = 0; i < 2000 && !Ready(); ++i) usleep(5000);
  }

  ~PrivateCups() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (old_server_.empty()) {
      unsetenv("CUPS_SERVER");
    } else {
      setenv("CUPS_SERVER", old_server_.c_str(), 1);
    }
    cupsSetServer(nullptr);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  bool Ready() {
    http_t* h = httpConnect2(socket().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                             1000, nullptr);
    if (!h) return false;
    httpClose(h);
    return true;
  }

  const std::string& dir() const { return dir_; }
  std::string socket() const { return dir_ + "/cups.sock"; }
  std::string OutFile(const std::string& queue) const { return dir_ + "/out/" + queue + ".pdf"; }

  // A queue writing PDF into OutFile(name) through the roll PPD.
  bool AddRollQueue(const std::string& name, const std::string& ppd) {
    return Run({"lpadmin", "-p", name, "-E", "-v", "file://" + OutFile(name), "-P", ppd}) == 0;
  }
  bool SetDefault(const std::string& name) { return Run({"lpadmin", "-d", name}) == 0; }

  // Waits until every job of the scheduler has ended; false if one did not
  // end well or the scheduler stopped answering.
  bool WaitForJobs() {
    for (int i = 0; i < 6000; ++i) {
      cups_job_t* jobs = nullptr;
      int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
      bool open = false, bad = false;
      for (int j = 0; j < n; ++j) {
        if (jobs[j].state < IPP_JSTATE_STOPPED) open = true;
        if (jobs[j].state == IPP_JSTATE_ABORTED || jobs[j].state == IPP_JSTATE_STOPPED) bad = true;
      }
      cupsFreeJobs(n, jobs);
      if (bad) return false;
      if (!open) return true;
      usleep(5000);
    }
    return false;
  }

 private:
  std::string dir_;
  std::string old_server_;
  pid_t pid_ = 0;
};

}  // namespace kestrova::testing
