// The install-log report against the stand-in vendor service.
#include "setup/report.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "tools/standin/standin.h"

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

// Works the digest out apart from MachineId, so the test does not check that function against
// itself.
std::string Sha(const std::string& s) {
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, 32);
  return hex;
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folders.
    dir_ = fs::temp_directory_path() / ("kv_report_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(standin_.Start());
    // Blanks in front, a newline behind and mixed case: MachineId must make 0123abcdef of it
    // before hashing.
    std::ofstream(dir_ / "machine-id") << "  0123ABCDef\n";
  }
  void TearDown() override {
    standin_.Stop();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  standin::StandIn standin_;
};

TEST_F(ReportTest, TheReportCarriesTheDigestOutcomeAndTheLogTail) {
  std::string logp = (dir_ / "kestrova-setup.log").string();
  SetupLog log(logp, nullptr);
  log.Line("install: start (desktop shortcut true)");
  {
    // Lives in a scope of its own, so its destructor has also waited for the sender before the
    // requests are read.
    Reports r(log, standin_.url(), (dir_ / "machine-id").string());
    r.Send("1.0.3", "installed");
    r.Wait(std::chrono::seconds(10));
  }
  auto reqs = standin_.Requests("/api/install/log");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].content_type, "application/json");
  nlohmann::json b = nlohmann::json::parse(reqs[0].body);
  EXPECT_EQ(b["machineId"], Sha("kestrova:0123abcdef"));
  EXPECT_EQ(b["version"], "1.0.3");
  EXPECT_EQ(b["outcome"], "installed");
  EXPECT_EQ(b["source"], "setup");
  // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
  EXPECT_EQ(b["os"].get<std::string>().rfind("Linux ", 0), 0u);
  EXPECT_TRUE(b.contains("deviceName"));
  EXPECT_NE(b["log"].get<std::string>().find("install: start (desktop shortcut true)\n"), std::string::npos);
}

TEST_F(ReportTest, AServerErrorIsOnlyLogged) {
  // The sender takes every status but 200 as a failure, so this answer must lead to a log line and
  // nothing more.
  standin_.Script("/api/install/log", standin::Answer{500, "{}", 0, false});
  std::string logp = (dir_ / "kestrova-setup.log").string();
  SetupLog log(logp, nullptr);
  log.Line("failed: the setup file is damaged");
  {
    Reports r(log, standin_.url(), (dir_ / "machine-id").string());
    // An empty version is what the setup sends when its payload could not be read.
    r.Send("", "failed");
    r.Wait(std::chrono::seconds(10));
  }
  EXPECT_EQ(standin_.Requests("/api/install/log").size(), 1u);
  // The sender writes its line before it lowers the count, so after Wait the line is already in
  // the file.
  EXPECT_NE(LogTail(logp).find("install log not sent: server answered 500"), std::string::npos);
}

TEST_F(ReportTest, NothingIsSentWithoutALogOrAServer) {
  std::string logp = (dir_ / "empty.log").string();
  SetupLog log(logp, nullptr);
  {
    Reports r(log, standin_.url());
    // Must come before the next log line: here a server is set, and the empty log alone stops the
    // report.
    r.Send("1", "installed");  // empty log
    Reports none(log, "");
    // Gives the second case a log worth sending, so that the missing server is the one reason
    // left.
    log.Line("something");
    none.Send("1", "installed");  // no server
    // Gives a report sent by mistake the time to arrive and be seen below.
    r.Wait(std::chrono::seconds(1));
  }
  EXPECT_TRUE(standin_.Requests("/api/install/log").empty());
}

TEST(Report, TheServerAddressRules) {
  std::map<std::string, std::string> env;
  // Holds the map by reference, so each change to it below counts for the next call.
  auto get = [&](const char* k) { return env.count(k) ? env[k] : std::string(); };
  EXPECT_EQ(InstallServer("", false, get), "");
  EXPECT_EQ(InstallServer("https://vendor.example/", false, get), "https://vendor.example");
  EXPECT_EQ(InstallServer("http://vendor.example", false, get), "");  // plain http only to this computer
  env["KESTROVA_SERVER"] = "  http://127.0.0.1:8080//  ";
  EXPECT_EQ(InstallServer("https://vendor.example", false, get), "https://vendor.example");  // ignored
  // The blanks around the address and both slashes at its end are gone, and plain http passes
  // because the host is this computer.
  EXPECT_EQ(InstallServer("https://vendor.example", true, get), "http://127.0.0.1:8080");
  env["KESTROVA_SERVER"] = "https://user@evil.example";
  // The user part makes the override unusable, and the valid built-in address is not taken in its
  // place.
  EXPECT_EQ(InstallServer("https://vendor.example", true, get), "");
}

TEST(Report, TheLogTailStartsAtALineAndKeepsTheLimit) {
  fs::path p = fs::temp_directory_path() / ("kv_tail_" + std::to_string(::getpid()));
  {
    std::ofstream out(p);
    // Lines with a four-digit number are 47 bytes long, so 697 whole ones, 32759 bytes, fit into
    // 32768. The lower bound below thus leaves room for a cut at a line start but not for a tail
    // much too short.
    for (int i = 0; i < 3000; ++i) out << "2025-03-05 12:00:00 line " << i << " of the setup log\n";
  }
  std::string t = LogTail(p.string());
  EXPECT_LE(t.size(), 32768u);
  EXPECT_GT(t.size(), 32000u);
  EXPECT_EQ(t.rfind("2025-03-05 12:00:00 line ", 0), 0u);
  // The last line without its date and time is 27 bytes, newline included.
  EXPECT_EQ(t.substr(t.size() - 27), "line 2999 of the setup log\n");
  fs::remove(p);
  EXPECT_EQ(LogTail(p.string()), "");
}

TEST(Report, ThePrivateFolderRefusesWhatOthersCouldPlant) {
  fs::path base = fs::temp_directory_path() / ("kv_priv_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "tmp");
  std::map<std::string, std::string> env = {{"TMPDIR", (base / "tmp").string()}};
  auto get = [&](const char* k) { return env.count(k) ? env[k] : std::string(); };
  const fs::path mine = base / "tmp" / ("kestrova-setup-" + std::to_string(::getuid()));

  Result<std::string> ok = PrivateDir(get);
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(*ok, mine.string());
  // The folder must be open to its owner and have no bit set for group or others.
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);

  fs::permissions(mine, fs::perms::all);
  EXPECT_FALSE(PrivateDir(get).ok());  // open to others
  // Each case clears away the one before, so a refusal can come only from what was just put there.
  fs::remove_all(mine);
  fs::create_directories(base / "elsewhere");
  fs::create_directory_symlink(base / "elsewhere", mine);
  EXPECT_FALSE(PrivateDir(get).ok());  // a link planted at the name
  // Removes the link itself, not the folder it points to.
  fs::remove(mine);
  std::ofstream(mine) << "x";
  EXPECT_FALSE(PrivateDir(get).ok());  // a file planted at the name
  fs::remove_all(base);
}

}  // namespace
}  // namespace kestrova::setup
