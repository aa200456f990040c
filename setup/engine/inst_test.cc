// The install engine against temporary folders: the real Linux record,
// entries and process finder, a payload made in memory, and a stand-in for
// a running till where the test must decide when it closes.
#include "setup/engine/inst.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "setup/engine/desktop_entry.h"

// Drives the install engine and its helpers for paths, configuration, desktop entries and
// processes, working on real files below the temporary folder. The fixture derives a Config from a
// made-up environment, then lends the platform's record and links, together with a scripted
// process finder, to one Installer. Tests feed it in-memory payloads and compare the files, the
// record and the gathered progress reports with what they expect. State carries over between calls
// within a test: the script's remaining polls, the setup file's path, and the cancel flag, which
// has no reset, so a cancelling step has to come last.
extern char** environ;

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with non-empty text also proves that
// the file exists.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The unnamed stream is flushed and closed at the end of its statement, so the caller can chmod or
// read the file straight away.
void WriteFile(const std::string& p, const std::string& text) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
// The mask drops the file-type bits and keeps the permission bits. A missing file answers 0, which
// cannot be mistaken for 0755.
mode_t Mode(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
std::string Sha(const std::string& bytes) {
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 32 digest bytes make 64 hex digits, plus one place for the terminating zero.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, 32);
  return hex;
}
// Runs a program with arguments (no shell) and answers its exit code.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  // The pointers borrow from the caller's strings, which outlive the spawn. The cast is needed
  // because the spawn call takes non-const pointers.
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  pid_t pid;
  // The "p" form searches PATH, so a bare tool name works. A program that cannot be started gives
  // -1, outside the 0 to 255 range of real exit codes.
  if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A payload served from memory; `fail_after` makes the stream fail once that
// many bytes were read, like a truncated gzip member.
Payload MemPayload(std::string version, std::string bytes, std::string sha = "", int64_t fail_after = -1) {
  struct S : Payload::Stream {
    std::string b;
    size_t pos = 0;
    int64_t fail_after;
    Result<size_t> Read(char* buf, size_t n) override {
      // Tested before any copying, so 0 fails on the first read, while a negative value switches
      // the failure off.
      if (fail_after >= 0 && static_cast<int64_t>(pos) >= fail_after) return Status::Error("unexpected end of file");
      size_t k = std::min(n, b.size() - pos);
      // Shortens the read so that pos lands exactly on the failure point. With fail_after 70000,
      // 100000 bytes and a 65536-byte buffer, the reads give 65536, then 4464, and the third one
      // fails.
      if (fail_after >= 0) k = std::min<size_t>(k, static_cast<size_t>(fail_after - static_cast<int64_t>(pos)));
      std::memcpy(buf, b.data() + pos, k);
      pos += k;
      return k;
    }
  };
  Payload p;
  p.version = std::move(version);
  p.size = static_cast<int64_t>(bytes.size());
  p.sha256 = std::move(sha);
  // The lambda owns a copy of the bytes and builds a new stream at position 0 on each call, so a
  // payload can be opened more than once and does not depend on the caller's string.
  p.open = [bytes, fail_after]() -> Result<std::unique_ptr<Payload::Stream>> {
    auto s = std::make_unique<S>();
    s->b = bytes;
    s->fail_after = fail_after;
    return std::unique_ptr<Payload::Stream>(std::move(s));
  };
  return p;
}

// A till that runs for the first `polls` checks, then closes.
struct FakeProcess : Process {
  int polls = 0;
  int closes = 0;
  int checks = 0;
  Result<bool> Running(const std::string&) override {
    ++checks;
    // The count drops on every check, also below zero: polls = 3 answers true three times, then
    // false from there on. The default of 0 means the till is not running.
    return polls-- > 0;
  }
  Status Close(const std::string&) override {
    // Leaves polls alone, so a close request does not end the fake till; it stops when its polls
    // are used up.
    ++closes;
    return Status::OK();
  }
};

// Gives each test its own folder tree and a wired Installer. The Installer holds plain pointers
// into record_, links_ and proc_, which belong to the fixture, so they must stay alive for as long
// as inst_ is used.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("kv_inst_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    // The XDG variables are left out on purpose: the lookup answers "" for them, so the folders
    // follow this HOME and not the settings of whoever runs the tests.
    env_ = {{"HOME", (root_ / "home").string()}, {"TMPDIR", (root_ / "tmp").string()}};
    auto c = DefaultConfig("", [this](const char* k) { return env_.count(k) ? env_[k] : std::string(); });
    // A fatal failure here makes the test framework skip the test body, so no test runs with an
    // unset cfg_.
    ASSERT_TRUE(c.ok()) << c.message();
    cfg_ = *c;
    record_ = NewPlatformRecord(cfg_.record_dir);
    links_ = NewPlatformLinks();
    self_ = (root_ / "dl" / "kestrova-setup").string();
    WriteFile(self_, "setup program bytes");
    ::chmod(self_.c_str(), 0755);
    inst_.cfg = cfg_;
    inst_.record = record_.get();
    inst_.links = links_.get();
    inst_.proc = &proc_;
    // Reads self_ at call time, so a test can change which file counts as the running setup
    // program after SetUp.
    inst_.self = [this]() -> Result<std::string> { return self_; };
    inst_.poll_every = std::chrono::milliseconds(1);
    inst_.icon_png = "PNG";
    // This clock stands still, so a test of a limited wait has to put in one that moves.
    inst_.now_ms = [] { return int64_t{1741176000000}; };  // 5 March 2025, noon UTC
  }
  void TearDown() override { fs::remove_all(root_); }

  // Clears the earlier reports first, so progress_ describes the latest call alone. The result
  // pointer may stay null when a test does not need it.
  Error Install(const Payload& p, InstallOptions o = {}, InstallResult* r = nullptr) {
    progress_.clear();
    return inst_.Install(cancel_, p, o, [this](const Progress& x) { progress_.push_back(x); }, r);
  }
  Error Uninstall(UninstallResult* r, UninstallOptions o = {}) {
    progress_.clear();
    return inst_.Uninstall(cancel_, o, [this](const Progress& x) { progress_.push_back(x); }, r);
  }
  // Parsing throws when the record is missing, because ReadFile then hands over an empty text.
  nlohmann::json RecordJson() { return nlohmann::json::parse(ReadFile(cfg_.record_dir + "/" + cfg_.app_id + ".json")); }

  fs::path root_;
  std::map<std::string, std::string> env_;
  Config cfg_;
  std::unique_ptr<Record> record_;
  std::unique_ptr<Links> links_;
  FakeProcess proc_;
  std::string self_;
  Installer inst_;
  Cancel cancel_;
  std::vector<Progress> progress_;
};

// The check works on cleaned paths: "/home/u1/.config/kestrova-ui/x/..//y" becomes
// "/home/u1/.config/kestrova-ui/y", which lies in the data folder. "/home/u1/.config" is protected
// and also holds the data folder; the overlap message is the one expected. Folders below a
// protected one are accepted, its parents are not.
TEST(Paths, FolderChecksRefuseRootsHomesTempAndTheDataFolder) {
  const std::vector<std::string> prot = {"/home/u1", "/home/u1/.local/share", "/home/u1/.config", "/tmp"};
  const std::string data = "/home/u1/.config/kestrova-ui";
  struct Case {
    std::string dir, want;  // want: "" accepted, else the message's end
  } cases[] = {
      {"", "unsafe install folder: empty"},
      {"/", "unsafe install folder: / is a drive root"},
      {"/home/u1", "unsafe install folder: /home/u1"},
      {"/home/u1/.local/share/", "unsafe install folder: /home/u1/.local/share"},
      {"/tmp", "unsafe install folder: /tmp"},
      {"/home", "unsafe install folder: /home"},  // a parent of a protected folder
      {"/home/u1/.config/kestrova-ui", "overlaps the shop's data folder"},
      {"/home/u1/.config/kestrova-ui/x/..//y", "overlaps the shop's data folder"},
      {"/home/u1/.config", "unsafe install folder: /home/u1/.config overlaps the shop's data folder"},
      {"/home/u1/.local/share/kestrova", ""},
      {"/home/u1/.config/kestrova-ui2", ""},  // a sibling with a longer name is not inside
      {"/opt/shop", ""},
  };
  for (const Case& c : cases) {
    Error e = CheckDir(c.dir, prot, data);
    if (c.want.empty()) {
      EXPECT_TRUE(e.ok()) << c.dir << ": " << e.message;
    } else {
      EXPECT_EQ(e.fault, Fault::kFolderRefused) << c.dir;
      EXPECT_NE(e.message.find(c.want), std::string::npos) << c.dir << ": " << e.message;
      // Searching backwards from position 0 can match at the very start alone, so this tests for a
      // prefix.
      EXPECT_EQ(e.message.rfind("unsafe install folder: ", 0), 0u) << e.message;
    }
  }
  // A plain prefix comparison would accept this pair; the match has to end at a folder boundary.
  EXPECT_FALSE(Within("/c/shop2", "/c/shop"));
  EXPECT_TRUE(Within("/c/shop/a", "/c/shop/"));
  // Two unset paths must not count as the same folder.
  EXPECT_FALSE(SamePath("", ""));
  EXPECT_TRUE(SamePath("/a/./b//c/", "/a/b/c"));
}

TEST(Paths, DefaultConfigFollowsTheXdgRules) {
  const std::string tmp = (fs::temp_directory_path() / ("kv_cfg_" + std::to_string(::getpid()))).string();
  fs::remove_all(tmp);
  // The desktop folder comes from this file in the configuration folder, with $HOME replaced by
  // the HOME of the fake environment, giving /home/u1/Skrivbord.
  WriteFile(tmp + "/cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Skrivbord\"\n");
  std::map<std::string, std::string> env = {
      {"HOME", "/home/u1"}, {"XDG_DATA_HOME", "relative/ignored"}, {"XDG_CONFIG_HOME", tmp + "/cfg"}};
  auto get = [&](const char* k) { return env.count(k) ? env[k] : std::string(); };
  // XDG_DATA_HOME is relative here, and the XDG rules accept absolute paths alone, so the program
  // folder falls back to HOME/.local/share.
  Result<Config> c = DefaultConfig("", get);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->dir, "/home/u1/.local/share/kestrova");
  EXPECT_EQ(c->Exe(), "/home/u1/.local/share/kestrova/kestrova");
  EXPECT_EQ(c->StartLink(), "/home/u1/.local/share/applications/kestrova.desktop");
  EXPECT_EQ(c->DesktopLink(), "/home/u1/Skrivbord/kestrova.desktop");
  EXPECT_EQ(c->data_dir, tmp + "/cfg/kestrova-ui");
  EXPECT_FALSE(c->sandbox);
  EXPECT_EQ(c->UninstallCommand(true),
            (std::vector<std::string>{"/home/u1/.local/share/kestrova/kestrova-uninstall", "--uninstall", "--silent"}));

  // A given folder loses its trailing slash and gets its own record and entry names, which keeps
  // it apart from the normal install. Its uninstall command carries --dir, so the uninstaller
  // finds the same folder again.
  Result<Config> s = DefaultConfig("/srv/till test/", get);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->sandbox);
  EXPECT_EQ(s->dir, "/srv/till test");
  EXPECT_EQ(s->app_id, "kestrova.test");
  EXPECT_EQ(s->DesktopLink(), "/home/u1/Skrivbord/kestrova-test.desktop");
  EXPECT_EQ(s->UninstallCommand(false),
            (std::vector<std::string>{"/srv/till test/kestrova-uninstall", "--uninstall", "--dir", "/srv/till test"}));
  EXPECT_FALSE(CheckDir(c->dir, c->protected_dirs, c->data_dir).fault != Fault::kNone);

  // With both variables gone and the data variable still relative, there is nothing left to build
  // the folders from, so an error is required.
  env.erase("HOME");
  env.erase("XDG_CONFIG_HOME");
  EXPECT_FALSE(DefaultConfig("", get).ok());
  fs::remove_all(tmp);
}

TEST(Desktop, ValuesAreQuotedByTheEntryRules) {
  struct Case {
    std::string arg, exec;
  } cases[] = {
      {"/home/u1/kestrova", "/home/u1/kestrova"},
      {"/home/my shop/kestrova", "\"/home/my shop/kestrova\""},
      {"/x/100%/k", "/x/100%%/k"},
      {"/x/$HOME`id`/\"q\"", "\"/x/\\$HOME\\`id\\`/\\\"q\\\"\""},
      {"/x/back\\slash", "\"/x/back\\\\slash\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecArg(c.arg), c.exec) << c.arg;
  EXPECT_EQ(DesktopString("a\\b\nc"), "a\\\\b\\nc");
  // A leading space is written as \s, since readers of the format ignore plain spaces after the
  // equals sign.
  EXPECT_EQ(DesktopString(" lead"), "\\slead");
}

TEST_F(Engine, FreshInstallPutsEverythingInPlace) {
  const std::string till(200000, 'k');
  InstallResult r;
  Error e = Install(MemPayload("1.0.3", till, Sha(till)), {}, &r);
  ASSERT_TRUE(e.ok()) << e.message;
  EXPECT_EQ(r.dir, cfg_.dir);
  EXPECT_EQ(r.version, "1.0.3");
  EXPECT_FALSE(r.upgraded);
  EXPECT_EQ(ReadFile(cfg_.Exe()), till);
  EXPECT_EQ(Mode(cfg_.Exe()), 0755u);
  EXPECT_EQ(ReadFile(cfg_.Uninstaller()), "setup program bytes");
  EXPECT_EQ(Mode(cfg_.Uninstaller()), 0755u);
  EXPECT_EQ(ReadFile(cfg_.Icon()), "PNG");
  // No side file may stay behind after a successful install.
  EXPECT_FALSE(fs::exists(cfg_.Exe() + ".new"));
  EXPECT_FALSE(fs::exists(cfg_.Exe() + ".old"));
  for (const std::string& l : {cfg_.StartLink(), cfg_.DesktopLink()}) {
    ASSERT_TRUE(fs::exists(l)) << l;
    // Needs desktop-file-validate on the PATH; without it RunProgram answers -1 and the check
    // fails.
    EXPECT_EQ(RunProgram({"desktop-file-validate", l}), 0) << ReadFile(l);
    // The line break in the search text proves that the path is unquoted and that no argument
    // follows it.
    EXPECT_NE(ReadFile(l).find("Exec=" + cfg_.Exe() + "\n"), std::string::npos);
  }
  nlohmann::json j = RecordJson();
  EXPECT_EQ(j["DisplayName"], "Kestrova");
  EXPECT_EQ(j["DisplayVersion"], "1.0.3");
  EXPECT_EQ(j["Publisher"], "PELVAR");
  EXPECT_EQ(j["InstallLocation"], cfg_.dir);
  // Compared through LocalDate instead of a fixed text, so the test holds in any time zone.
  EXPECT_EQ(j["InstallDate"], LocalDate(1741176000000));
  // 200000 program bytes plus the 19 bytes of the setup file copied as the uninstaller, in whole
  // KiB: 200019 / 1024 = 195.
  EXPECT_EQ(j["EstimatedSize"], (200000 + 19) / 1024);
  EXPECT_EQ(j["QuietUninstallCommand"], nlohmann::json({cfg_.Uninstaller(), "--uninstall", "--silent"}));

  // The steps in order, each report inside its step's range, never backwards.
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front().step, "copy");
  EXPECT_EQ(progress_.front().percent, 0);
  EXPECT_EQ(progress_.back().step, "register");
  EXPECT_EQ(progress_.back().percent, 100);
  double last = 0;
  for (const Progress& p : progress_) {
    EXPECT_FALSE(p.waiting);
    EXPECT_GE(p.percent, last);
    last = p.percent;
    for (const Step& s : kInstallSteps) {
      if (p.step == s.id) {
        EXPECT_TRUE(p.percent >= s.from && p.percent <= s.to) << p.step << p.percent;
      }
    }
  }
  Installed d = inst_.Detect();
  EXPECT_TRUE(d.present);
  EXPECT_EQ(d.version, "1.0.3");
}

TEST_F(Engine, AMisstatedSizeNeverPushesTheBarPastItsStep) {
  // The description says 10 bytes; 100 kB arrive. Each report stays in its
  // step's range instead of running far past 100%.
  Payload p = MemPayload("1", std::string(100000, 'x'));
  // Changed after the payload is built, so the stream still delivers all 100000 bytes, 10000 times
  // the stated size.
  p.size = 10;
  ASSERT_TRUE(Install(p).ok());
  double highest_copy = 0;
  for (const Progress& r : progress_) {
    if (r.step == "copy") highest_copy = std::max(highest_copy, r.percent);
    EXPECT_LE(r.percent, 100);
  }
  // The copy reports must still reach 85, so capping the value may not leave the bar short either.
  EXPECT_EQ(highest_copy, 85);
}

TEST(Dates, InstallDateIsTheLocalDateAsEightDigits) {
  setenv("TZ", "Asia/Baghdad", 1);
  tzset();
  EXPECT_EQ(LocalDate(1741176000000), "20250305");   // noon UTC
  EXPECT_EQ(LocalDate(1741215600000), "20250306");   // 23:00 UTC is 02:00 next day in Baghdad
  // TZ belongs to the whole process; left set, it would shift local dates in the tests that
  // follow.
  unsetenv("TZ");
  tzset();
}

TEST_F(Engine, UpgradeAndReinstallKeepWhatWasThereAndSayWhatItWas) {
  ASSERT_TRUE(Install(MemPayload("1.0.2", "old")).ok());
  InstallResult r;
  ASSERT_TRUE(Install(MemPayload("1.0.3", "new"), {}, &r).ok());
  EXPECT_TRUE(r.upgraded);
  EXPECT_EQ(r.previous_version, "1.0.2");
  EXPECT_EQ(ReadFile(cfg_.Exe()), "new");
  // Installing the same version again also counts as an upgrade, with the previous version equal
  // to the new one.
  ASSERT_TRUE(Install(MemPayload("1.0.3", "new"), {}, &r).ok());
  EXPECT_TRUE(r.upgraded);
  EXPECT_EQ(r.previous_version, "1.0.3");

  // A program file without a record: present, version unknown.
  fs::remove(cfg_.record_dir + "/kestrova.json");
  // The program file alone is enough for present; the version is known from the record and stays
  // empty without it.
  Installed d = inst_.Detect();
  EXPECT_TRUE(d.present);
  EXPECT_EQ(d.version, "");
}

TEST_F(Engine, InstallWithoutTheDesktopOptionRemovesAnEarlierDesktopEntry) {
  ASSERT_TRUE(Install(MemPayload("1", "x")).ok());
  ASSERT_TRUE(fs::exists(cfg_.DesktopLink()));
  InstallOptions no;
  no.desktop_shortcut = false;
  // The option describes the wanted end state, so switching it off deletes an entry that an
  // earlier install made.
  ASSERT_TRUE(Install(MemPayload("1", "x"), no).ok());
  EXPECT_FALSE(fs::exists(cfg_.DesktopLink()));
  EXPECT_TRUE(fs::exists(cfg_.StartLink()));
  ASSERT_TRUE(Install(MemPayload("1", "x"), no).ok());  // already missing: no error
}

TEST_F(Engine, ABadPayloadLeavesTheOldProgramAndNoSideFile) {
  ASSERT_TRUE(Install(MemPayload("1.0.2", "old")).ok());
  struct Case {
    const char* name;
    Payload p;
    std::string want;
  } cases[] = {
      {"digest differs", MemPayload("1.0.3", "new", std::string(Sha("other"))), "the setup file is damaged: checksum mismatch"},
      {"stream breaks", MemPayload("1.0.3", std::string(100000, 'n'), "", 70000), "the setup file is damaged: unexpected end of file"},
  };
  Payload unopenable = MemPayload("1.0.3", "");
  unopenable.open = []() -> Result<std::unique_ptr<Payload::Stream>> { return Status::Error("not in gzip format"); };
  // In the second case 70000 of 100000 bytes arrive before the failure, so part of the new program
  // may already be written. The old program has to survive that, and the partial side file has to
  // go.
  for (Case& c : cases) {
    Error e = Install(c.p);
    EXPECT_EQ(e.fault, Fault::kDamaged) << c.name;
    EXPECT_EQ(e.message, c.want) << c.name;
    EXPECT_EQ(ReadFile(cfg_.Exe()), "old") << c.name;
    EXPECT_FALSE(fs::exists(cfg_.Exe() + ".new")) << c.name;
  }
  Error e = Install(unopenable);
  EXPECT_EQ(e.fault, Fault::kDamaged);
  EXPECT_EQ(e.message, "the setup file is damaged: not in gzip format");
  // Upper-case digests are accepted.
  std::string up = Sha("new");
  // Changes just the letters a to f; the digest is plain ASCII, so each char is a valid argument
  // for toupper.
  for (char& ch : up) ch = static_cast<char>(std::toupper(ch));
  EXPECT_TRUE(Install(MemPayload("1.0.3", "new", up)).ok());
}

TEST_F(Engine, ARunningTillStopsOrDelaysTheInstall) {
  // No wait: one waiting report, then the failure, before anything is written.
  proc_.polls = 100;
  Error e = Install(MemPayload("1", "x"));
  EXPECT_EQ(e.fault, Fault::kAppRunning);
  EXPECT_EQ(e.message, "Kestrova is running");
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_TRUE(progress_[0].waiting);
  EXPECT_EQ(progress_[0].step, "copy");
  // The check for a running till has to come before the program folder is created.
  EXPECT_FALSE(fs::exists(cfg_.dir));

  // Without limit: waits while it runs, then goes on.
  proc_.polls = 3;
  InstallOptions forever;
  forever.wait_app = std::chrono::milliseconds(-1);
  ASSERT_TRUE(Install(MemPayload("1", "x"), forever).ok());
  int waiting = 0;
  for (const Progress& p : progress_) waiting += p.waiting;
  // Three polls answer "running", and each one gives one waiting report.
  EXPECT_EQ(waiting, 3);
  EXPECT_TRUE(progress_.back().step == "register" && progress_.back().percent == 100);

  // A positive wait runs out on the injected clock.
  int64_t t = 0;
  // Each reading moves the clock on by 400 ms, so five readings after the first use up the 2000
  // ms, in line with the five reports expected below. The test does not depend on real time.
  inst_.now_ms = [&t] { return t += 400; };
  proc_.polls = 100;
  InstallOptions twoSeconds;
  twoSeconds.wait_app = std::chrono::milliseconds(2000);
  e = Install(MemPayload("1", "x"), twoSeconds);
  EXPECT_EQ(e.fault, Fault::kAppRunning);
  EXPECT_EQ(progress_.size(), 5u);

  // Cancelling ends the wait.
  proc_.polls = 1000000;
  // A million polls at 1 ms each would take over 16 minutes, so it is the trigger after 20 ms that
  // ends the wait, not the till closing.
  std::thread quit([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel_.Trigger();
  });
  e = Install(MemPayload("1", "x"), forever);
  // Joined before the checks, because destroying a thread that is still joinable ends the whole
  // test program.
  quit.join();
  EXPECT_EQ(e.fault, Fault::kCancelled);
}

TEST_F(Engine, UninstallRemovesTheProgramButNeverTheShopsData) {
  // The data is put in place before the install, so both installing and uninstalling have a chance
  // to disturb it.
  WriteFile(cfg_.data_dir + "/shop.sqlite", "records");
  WriteFile(cfg_.data_dir + "/backups/vorn-1.sqlite", "backup");
  ASSERT_TRUE(Install(MemPayload("1", "x")).ok());
  UninstallResult r;
  Error e = Uninstall(&r);
  ASSERT_TRUE(e.ok()) << e.message;
  EXPECT_FALSE(fs::exists(cfg_.dir));
  EXPECT_FALSE(fs::exists(cfg_.StartLink()));
  EXPECT_FALSE(fs::exists(cfg_.DesktopLink()));
  EXPECT_FALSE(fs::exists(cfg_.record_dir + "/kestrova.json"));
  EXPECT_TRUE(r.leftover.empty());
  EXPECT_EQ(r.data_dir, cfg_.data_dir);
  EXPECT_TRUE(r.data_exists);
  EXPECT_EQ(ReadFile(cfg_.data_dir + "/shop.sqlite"), "records");
  EXPECT_EQ(ReadFile(cfg_.data_dir + "/backups/vorn-1.sqlite"), "backup");
  std::vector<double> files;
  for (const Progress& p : progress_) {
    if (p.step == "files") files.push_back(p.percent);
  }
  EXPECT_EQ(files.front(), 0);
  EXPECT_EQ(files.back(), 70);
  EXPECT_EQ(progress_.back().step, "register");
  EXPECT_EQ(progress_.back().percent, 100);

  // Nothing installed: still a success.
  fs::remove_all(cfg_.data_dir);
  // A missing program, entry or record is no error. The result object is used again, so
  // data_exists has to be set back to false by this call.
  ASSERT_TRUE(Uninstall(&r).ok());
  EXPECT_FALSE(r.data_exists);
}

TEST_F(Engine, UninstallFromTheInstalledUninstallerLeavesItForTheCleanUp) {
  ASSERT_TRUE(Install(MemPayload("1", "x")).ok());
  // From here the engine sees itself running from the program folder. It leaves that one file,
  // reports it as leftover for someone else to remove, and so the folder stays too.
  self_ = cfg_.Uninstaller();
  UninstallResult r;
  ASSERT_TRUE(Uninstall(&r).ok());
  EXPECT_EQ(r.leftover, std::vector<std::string>{cfg_.Uninstaller()});
  EXPECT_TRUE(fs::exists(cfg_.Uninstaller()));
  EXPECT_FALSE(fs::exists(cfg_.Exe()));
  EXPECT_TRUE(fs::exists(cfg_.dir));  // not empty yet

  // Installing from the installed uninstaller does not copy it onto itself.
  ASSERT_TRUE(Install(MemPayload("1", "x")).ok());
  // Source and destination are the same file here; the content must come through unharmed.
  EXPECT_EQ(ReadFile(cfg_.Uninstaller()), "setup program bytes");
}

TEST_F(Engine, UnsafeFoldersAreRefusedBeforeAnythingIsWritten) {
  // Changes the Installer's own copy of the configuration, while cfg_ keeps the original data
  // folder to build the path from.
  inst_.cfg.dir = cfg_.data_dir + "/app";
  Error e = Install(MemPayload("1", "x"));
  EXPECT_EQ(e.fault, Fault::kFolderRefused);
  EXPECT_FALSE(fs::exists(inst_.cfg.dir));
  UninstallResult r;
  // Uninstall applies the same folder check, because deleting inside the data folder would be as
  // harmful as writing there.
  EXPECT_EQ(Uninstall(&r).fault, Fault::kFolderRefused);
}

TEST(Processes, ARunningProgramIsFoundByItsFileAndClosedWithSigterm) {
  fs::path dir = fs::temp_directory_path() / ("kv_proc_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path prog = dir / "kestrova";
  // A private copy gives the program a path of its own, so other sleep processes on the machine
  // cannot match.
  fs::copy_file("/bin/sleep", prog);
  auto proc = NewPlatformProcess();
  EXPECT_FALSE(*proc->Running(prog.string()));
  std::string p = prog.string();
  // The 30 seconds keep the child alive through the checks, yet let it end by itself if closing it
  // fails.
  char* argv[] = {const_cast<char*>(p.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
  bool seen = false;
  // Looks up to 200 times with 5 ms pauses, about one second, so a child that is slow to appear
  // does not fail the test.
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = *proc->Running(p);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(seen);
  // Another name in the same folder must not match: the file decides, not its folder.
  EXPECT_FALSE(*proc->Running((dir / "other").string()));
  ASSERT_TRUE(proc->Close(p).ok());
  // Close does not wait, so the waitpid below does. It also reaps the child, which would otherwise
  // stay in /proc as a zombie during the last check.
  int st = 0;
  ::waitpid(pid, &st, 0);
  // sleep has no handler for SIGTERM, so the signal itself ends it; a normal exit after 30 seconds
  // would fail here.
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
  EXPECT_FALSE(*proc->Running(p));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrova::setup
