// The built kestrova-setup (the till inside) run silently against a scratch
// home: install, reinstall, upgrade, uninstall through the installed
// uninstaller, and the ways a run must stop. Reports go to the stand-in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/standin/standin.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void WriteFile(const fs::path& p, const std::string& t) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << t;
}
// The newline at the end of the text adds no empty entry, so back() is the last line printed.
std::vector<std::string> Lines(const std::string& t) {
  std::vector<std::string> out;
  std::stringstream ss(t);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}
// Every file below `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by relative path and sorted, so two snapshots compare with ==. Folders are left out, an
  // empty one goes unnoticed.
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  }
  return m;
}

class SetupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest hands the build folder in KESTROVA_BINARY_DIR when it can; run by
    // hand or registered without it, the folder is the one above this binary's.
    const char* env = std::getenv("KESTROVA_BINARY_DIR");
    std::error_code ec;
    // Going up twice leads from the binary over its folder to the build folder: /b/setup/test
    // gives /b. If the link cannot be read the path is empty, and the next line stops the test.
    const fs::path bin = env ? fs::path(env) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    ASSERT_FALSE(bin.empty()) << "cannot tell where the build folder is";
    setup_ = bin / "kestrova-setup";
    if (!fs::exists(setup_)) GTEST_SKIP() << "kestrova-setup was not built (no window build)";
    stripped_till_ = bin / "setup" / "kestrova.stripped";
    // Process id and test name together keep tests that run at the same time apart.
    root_ = fs::temp_directory_path() /
            ("kv_setup_e2e_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    home_ = root_ / "home";
    fs::create_directories(home_);
    fs::create_directories(root_ / "tmp");
    ASSERT_TRUE(standin_.Start());
    dir_ = home_ / ".local/share/kestrova";
    data_ = home_ / ".config/kestrova-ui";
    // Has to match the name the setup gives its private folder below TMPDIR.
    priv_ = root_ / "tmp" / ("kestrova-setup-" + std::to_string(::getuid()));
  }
  void TearDown() override {
    standin_.Stop();
    fs::remove_all(root_);
  }

  // Runs `prog` with `args` in the scratch home; output in out_.
  int Run(const fs::path& prog, std::vector<std::string> args) {
    std::vector<std::string> env = {"HOME=" + home_.string(), "TMPDIR=" + (root_ / "tmp").string(),
                                    "PATH=/usr/bin:/bin", "KESTROVA_SERVER=" + standin_.url()};
    std::vector<char*> envp, argv;
    // Points into the strings of `env`, which must not change until the spawn is done.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string p = prog.string();
    argv.push_back(p.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outp = (root_ / "out.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard output goes to the file first and standard error is then made a duplicate of it. In
    // the other order errors would still go to the test's own output.
    posix_spawn_file_actions_addopen(&fa, 1, outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid;
    int e = posix_spawn(&pid, p.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // Differs from any exit code and from the -1 for a program ended by a signal.
    if (e != 0) return -100;
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Read after the child has ended, so the text is complete. A silent uninstaller waits for its
    // copy, whose output lands here too.
    out_ = ReadFile(outp);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // A silent run waits for its report before it ends, so its outcome is normally here once Run has
  // returned.
  std::vector<std::string> Outcomes() {
    std::vector<std::string> v;
    for (const auto& r : standin_.Requests("/api/install/log")) {
      v.push_back(nlohmann::json::parse(r.body)["outcome"]);
    }
    return v;
  }
  // Read from the record the install wrote, so the tests need not know which version was built.
  std::string Version() {
    return nlohmann::json::parse(ReadFile(home_ / ".local/share/kestrova-setup/kestrova.json"))["DisplayVersion"];
  }

  fs::path setup_, stripped_till_, root_, home_, dir_, data_, priv_;
  std::string out_;
  kestrova::standin::StandIn standin_;
};

TEST_F(SetupRun, InstallReinstallUpgradeAndUninstall) {
  WriteFile(data_ / "shop.sqlite", "the shop's records");
  WriteFile(data_ / "backups/vorn-1.sqlite", "a backup");
  // Taken before the first run, to prove at the end that no step touched the shop's files.
  const auto before = Snapshot(data_);

  ASSERT_EQ(Run(setup_, {"--silent"}), 0) << out_;
  auto lines = Lines(out_);
  ASSERT_GE(lines.size(), 3u) << out_;
  EXPECT_EQ(lines[0].rfind("Kestrova Setup start: [--silent]", 0), 0u) << out_;
  // The first progress line appears even at 0 percent because the silent reporter starts its count
  // below zero.
  EXPECT_EQ(lines[1], "[  0%] copy");
  // Nothing but the summary may follow the line for 100 percent.
  EXPECT_EQ(lines[lines.size() - 2], "[100%] register");
  const std::string version = Version();
  EXPECT_EQ(lines.back(), "installed Kestrova " + version + " in " + dir_.string() + " (upgrade: false, previous: \"\")");

  // The till is the build's own program, runnable; the uninstaller is this setup.
  EXPECT_EQ(ReadFile(dir_ / "kestrova"), ReadFile(stripped_till_));
  EXPECT_EQ(fs::status(dir_ / "kestrova").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  EXPECT_EQ(ReadFile(dir_ / "kestrova-uninstall"), ReadFile(setup_));
  for (const fs::path& l : {home_ / ".local/share/applications/kestrova.desktop", home_ / "Desktop/kestrova.desktop"}) {
    ASSERT_TRUE(fs::exists(l)) << l;
    // Replaces out_, which is why the install's lines were copied and checked before.
    EXPECT_EQ(Run("/usr/bin/desktop-file-validate", {l.string()}), 0) << out_;
  }
  nlohmann::json rec = nlohmann::json::parse(ReadFile(home_ / ".local/share/kestrova-setup/kestrova.json"));
  // The record must name the real folder, and below it the quiet command as a list of separate
  // arguments, not one command line.
  EXPECT_EQ(rec["InstallLocation"], dir_.string());
  EXPECT_EQ(rec["QuietUninstallCommand"],
            nlohmann::json({(dir_ / "kestrova-uninstall").string(), "--uninstall", "--silent"}));

  // Again with the same version: a reinstall; then an "older" one recorded: an upgrade.
  ASSERT_EQ(Run(setup_, {"--silent", "--no-desktop-shortcut"}), 0) << out_;
  // The summary's upgrade flag is true for an equal version too; the previous version is what
  // tells the two cases apart.
  EXPECT_NE(out_.find("(upgrade: true, previous: \"" + version + "\")"), std::string::npos) << out_;
  // The first run made this shortcut, so the option has to remove an existing one and not merely
  // skip making it.
  EXPECT_FALSE(fs::exists(home_ / "Desktop/kestrova.desktop"));
  // Only the version is changed, so the next run still finds a complete record of an installed
  // program.
  rec["DisplayVersion"] = "0.0.1-old";
  WriteFile(home_ / ".local/share/kestrova-setup/kestrova.json", rec.dump());
  // One dash in front of the option must do as well as two.
  ASSERT_EQ(Run(setup_, {"-silent"}), 0) << out_;
  EXPECT_NE(out_.find("(upgrade: true, previous: \"0.0.1-old\")"), std::string::npos) << out_;

  // The installed uninstaller runs a private copy of itself, which removes
  // the program and then its own file; the shop's data stays as it was.
  ASSERT_EQ(Run(dir_ / "kestrova-uninstall", {"--silent"}), 0) << out_;
  EXPECT_NE(out_.find("removed Kestrova from " + dir_.string()), std::string::npos) << out_;
  EXPECT_NE(out_.find("shop data kept: " + data_.string() + " (present: true)"), std::string::npos) << out_;
  // The whole folder must be gone, the uninstaller that was started from it included.
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_FALSE(fs::exists(home_ / ".local/share/applications/kestrova.desktop"));
  EXPECT_FALSE(fs::exists(home_ / ".local/share/kestrova-setup/kestrova.json"));
  EXPECT_EQ(Snapshot(data_), before);
  for (const auto& e : fs::directory_iterator(priv_)) {
    // The private folder itself may stay, with the log in it, but no copy of the uninstaller may
    // be left behind.
    EXPECT_EQ(e.path().filename().string().rfind("kestrova-uninstall-", 0), std::string::npos) << e.path();
  }
  EXPECT_EQ(fs::status(priv_).permissions() & fs::perms::all, fs::perms::owner_all);
  // Three installs and one uninstall: the process that merely starts the copy sends no report of
  // its own.
  EXPECT_EQ(Outcomes(), (std::vector<std::string>{"installed", "installed", "installed", "uninstalled"}));
}

TEST_F(SetupRun, RunsThatMustStopBeforeInstalling) {
  std::string whole = ReadFile(setup_);
  // A byte of the compressed till flipped (the till sits after the program).
  std::string damaged = whole;
  // Counted from the end of the file, where the payload lies. An xor with a value other than zero
  // is sure to change the byte.
  damaged[whole.size() - 200000] ^= 0x5a;
  WriteFile(root_ / "damaged-setup", damaged);
  // The file was written as plain data and needs the right to be executed before it can be
  // spawned.
  fs::permissions(root_ / "damaged-setup", fs::perms::owner_all);
  // Each case gives the program, its arguments, the exit code and a piece of text the output must
  // contain; the name only marks a failed check.
  struct Case {
    const char* name;
    fs::path prog;
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {"bad value", setup_, {"--silent", "--wait-app=x", "--uninstall"}, 1, "bad value \"x\" for --wait-app"},
      {"unknown option", setup_, {"--silent", "--frobnicate"}, 1, "usage: kestrova-setup"},
      {"home as folder", setup_, {"--silent", "--dir", home_.string()}, 1,
       "failed: unsafe install folder: " + home_.string()},
      {"data folder inside", setup_, {"--silent", "--dir=" + (data_ / "app").string()}, 1,
       "overlaps the shop's data folder"},
      {"damaged payload", root_ / "damaged-setup", {"--silent"}, 1, "failed: the setup file is damaged"},
      {"no payload", fs::path(setup_).parent_path() / "setup" / "kestrova-setup-bare", {"--silent"}, 1,
       "built without Kestrova inside"},
  };
  // All cases share one scratch home. That works because none of them may install anything, which
  // is checked after each run.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.prog, c.args), c.code) << c.name << "\n" << out_;
    EXPECT_NE(out_.find(c.says), std::string::npos) << c.name << "\n" << out_;
    EXPECT_FALSE(fs::exists(dir_ / "kestrova")) << c.name;
  }
  // The case with the home folder as target would have put the program here, where the check
  // inside the loop does not look.
  EXPECT_FALSE(fs::exists(home_ / "kestrova"));
}

TEST_F(SetupRun, ARunningTillIsWaitedForOrReported) {
  ASSERT_EQ(Run(setup_, {"--silent"}), 0) << out_;
  // A stand-in till: a long sleep running from the installed program file.
  fs::remove(dir_ / "kestrova");
  // Copies the permissions along with the bytes, so the file can be started at once.
  fs::copy_file("/bin/sleep", dir_ / "kestrova");
  std::string p = (dir_ / "kestrova").string();
  // Sixty seconds outlast the setup run below, and the test kills the process itself at the end.
  char* argv[] = {p.data(), const_cast<char*>("60"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
  // A limit of 0 seconds makes the setup give up instead of waiting, with the exit code kept for a
  // running program.
  EXPECT_EQ(Run(setup_, {"--silent", "--wait-app=0"}), 3) << out_;
  auto lines = Lines(out_);
  // The waiting line appears once even without any time to wait, before the run gives up.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "waiting for Kestrova to close..."), 1);
  EXPECT_EQ(lines.back(), "Kestrova is running. Close it and run again.");
  // The last report belongs to this run; the one before it came from the install at the start.
  EXPECT_EQ(Outcomes().back(), "app_running");
  EXPECT_EQ(ReadFile(dir_ / "kestrova"), ReadFile("/bin/sleep"));  // nothing replaced
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace
