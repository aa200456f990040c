// The link's settings, control file, identity and status.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vendorlink/link_test_util.h"

namespace kestrova {
namespace {

using nlohmann::json;
using testing::LinkFixture;

const std::string kKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

TEST(AddressRulesTest, NormaliseOrRefuse) {
  struct Case {
    std::string in, want;  // want "" = bad_server
  };
  const Case cases[] = {
      {"HTTP://LOCALHOST:8080/base//", "http://localhost:8080/base"},
      {"https://Vendor.Example/", "https://vendor.example"},
      {"https://vendor.example:8443/api/v1", "https://vendor.example:8443/api/v1"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://vendor.example", ""},
      {"http://192.168.1.5", ""},
      {"https://user:pw@vendor.example", ""},
      {"https://@vendor.example", ""},
      {"https://vendor.example/?q=1", ""},
      {"https://vendor.example/#top", ""},
      {"ftp://vendor.example", ""},
      {"vendor.example", ""},
      {"https://", ""},
  };
  for (const Case& c : cases) {
    auto got = NormalizeServer(c.in);
    if (c.want.empty()) {
      EXPECT_FALSE(got.ok()) << c.in << " -> " << (got.ok() ? *got : "");
    } else {
      // ASSERT leaves the test here, so the next line never reads the value of a refused address.
      ASSERT_TRUE(got.ok()) << c.in;
      EXPECT_EQ(*got, c.want);
    }
  }
}

// Two kinds of "off" are told apart. A missing address or key turns the link off with no error,
// while a malformed one turns it off and names the reason. The server reads as empty in both, so a
// refused address never shows up as the one in use.
TEST(SettingsTest, EnvironmentCountsOnlyWithTheSwitchAndOnlyForThisComputer) {
  const std::string other = "Xf8eGi8hAOBLsaEAfdoaJhGaoOuAfKGvDqr8r3tP1Lw=";
  struct Case {
    std::string built, key, env, env_key;
    bool dev;
    std::string server, error;
    bool off;
  };
  const Case cases[] = {
      {"https://v.example", kKey, "", "", true, "https://v.example", "", false},
      {"https://v.example", kKey, "http://127.0.0.1:5000", other, true, "http://127.0.0.1:5000", "", false},
      {"https://v.example", kKey, "http://127.0.0.1:5000", other, false, "https://v.example", "", false},
      // Only a loopback http address may stand in; anything else is ignored.
      {"https://v.example", kKey, "https://evil.example", other, true, "https://v.example", "", false},
      {"https://v.example", kKey, "http://evil.example", other, true, "https://v.example", "", false},
      {"", kKey, "", "", true, "", "", true},
      {"https://v.example", "", "", "", true, "", "", true},
      {"http://v.example", kKey, "", "", true, "", "bad_server", true},
      {"https://v.example", "AAAA", "", "", true, "", "bad_key", true},
      {"https://v.example", kKey.substr(0, 40) + "====", "", "", true, "", "bad_key", true},
      {"https://v.example", "not base64!", "", "", true, "", "bad_key", true},
  };
  for (const Case& c : cases) {
    LinkConfig got = ResolveConfig(c.built, c.key, c.env, c.env_key, c.dev);
    EXPECT_EQ(got.server, c.server) << c.built << " " << c.env << " " << c.dev;
    EXPECT_EQ(got.error, c.error) << c.built << " " << c.key;
    EXPECT_EQ(got.off, c.off) << c.built;
  }
  // 31 and 33 bytes.
  EXPECT_EQ(ResolveConfig("https://v.example", EncodeStdBase64(std::string(31, 'k')), "", "", false).error, "bad_key");
  // 31, 32 and 33 bytes all encode to 44 characters, so these two cases fail only if the decoded
  // length is what gets checked, not the length of the text.
  EXPECT_EQ(ResolveConfig("https://v.example", EncodeStdBase64(std::string(33, 'k')), "", "", false).error, "bad_key");
}

class ControlFileTest : public LinkFixture {};

// Enrol writes the file with a plain ofstream and sorted member names, so the mode, the member
// order and the clean folder checked here have to come from the link's own save during the
// check-in.
TEST_F(ControlFileTest, SavedPrivatelyAtomicallyAndTheSecretNeverLogged) {
  stand.AddOwnerCode("AB12-CD34");
  Build();
  ASSERT_TRUE(control->CheckIn(std::chrono::seconds(5)));
  struct stat st {};
  ASSERT_EQ(::stat(ControlPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : std::filesystem::directory_iterator(dir / "data")) {
    EXPECT_EQ(e.path().filename().string().find(".pelvar-"), std::string::npos);
  }
  std::ifstream in(ControlPath());
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // One space per level, members in their fixed order.
  EXPECT_NE(text.find("\n \"server\""), std::string::npos);
  // The opening brace takes offset 0, so even the first name must be found past this start value.
  // Each later name must then lie beyond the one before it.
  size_t last = 0;
  for (const char* k : {"server", "deviceId", "deviceSecret", "store", "payload", "sig", "done", "acks", "wipedAt"}) {
    size_t at = text.find("\"" + std::string(k) + "\"");
    ASSERT_NE(at, std::string::npos) << k;
    EXPECT_GT(at, last) << k;
    last = at;
  }
  // The same code is tried with the service up and then down, so that log lines from both outcomes
  // are searched for the secret.
  control->PinSetup("ab12-cd34", std::chrono::seconds(5));
  stand.SetDown(true);
  control->CheckIn(std::chrono::seconds(5));
  control->PinSetup("ab12-cd34", std::chrono::seconds(5));
  // With no log lines the loop below would pass without checking anything.
  ASSERT_FALSE(Logs().empty());
  for (const std::string& l : Logs()) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(ControlFileTest, MissingDataFolderIsMadePrivate) {
  Build();
  // The folder goes after Build, when the link already holds its identity in memory. The check-in
  // can therefore still succeed and has to create the folder again for its save.
  std::filesystem::remove_all(dir / "data");
  stand.AddCommand({{"id", "c1"}, {"kind", "copyNow"}});
  ASSERT_TRUE(control->CheckIn(std::chrono::seconds(5)));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(ControlPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Mode 0500 takes away the right to create entries in the folder, so the save fails at its first
// step, the temporary file. The mode is put back before the file is read again and the folder is
// listed.
TEST_F(ControlFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
  Build();
  std::string before;
  {
    std::ifstream in(ControlPath());
    std::stringstream ss;
    ss << in.rdbuf();
    before = ss.str();
  }
  ::chmod((dir / "data").c_str(), 0500);
  stand.AddCommand({{"id", "c1"}, {"kind", "copyNow"}});
  control->CheckIn(std::chrono::seconds(5));
  ::chmod((dir / "data").c_str(), 0700);
  // Root ignores the folder's mode, so the save would succeed there and neither the log line nor
  // the unchanged file could be expected. The search for leftover temporaries holds for both.
  if (::geteuid() != 0) {
    EXPECT_TRUE(Logged("[control] could not save pelvar.json: create temporary file: Permission denied"));
    std::ifstream in(ControlPath());
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), before);
  }
  for (const auto& e : std::filesystem::directory_iterator(dir / "data")) {
    EXPECT_EQ(e.path().filename().string().find(".pelvar-"), std::string::npos);
  }
}

TEST_F(ControlFileTest, IdentityTestAndStatus) {
  // Identity for another server: kept, unused.
  Enrol("https://elsewhere.example");
  Build(false);
  EXPECT_FALSE(control->GetCredentials().present);
  json s = json::parse(control->StatusJSON());
  EXPECT_FALSE(s["enrolled"]);
  EXPECT_TRUE(s["store"].is_null());
  EXPECT_FALSE(control->CheckIn(std::chrono::seconds(5)));
  EXPECT_TRUE(stand.Requests().empty());

  // Identity without an answer: enrolled, empty texts.
  Build(true);
  Credentials cr = control->GetCredentials();
  EXPECT_TRUE(cr.present);
  EXPECT_EQ(cr.server, stand.url());
  EXPECT_EQ(cr.token, "dev-1.s3cret-token-part");
  std::string text = control->StatusJSON();
  const std::string want_prefix =
      "{\"bridge\":true,\"off\":false,\"enrolled\":true,\"configError\":\"\",\"server\":\"" +
      stand.url() +
      "\",\"appVersion\":\"" + testing::VersionFile() + "\",\"deviceName\":\"till-1\",\"store\":{\"id\":\"st-1\",\"name\":"
      "\"Baxan\"},\"title\":\"\",\"message\":\"\",\"notice\":null,\"update\":null,\"contact\":null,"
      "\"serverTime\":0,\"checking\":false,\"commands\":[],\"wipedAt\":0,\"sync\":{\"pending\":0";
  EXPECT_EQ(text.substr(0, want_prefix.size()), want_prefix);
}

// Each further Build makes a new Control over the same file, which acts as a restart. The stored
// answer has to pass the signature check again before its title is shown.
TEST_F(ControlFileTest, StoredAnswerIsCheckedAtLoad) {
  stand.SetAnswerFields({{"title", "Welcome"}, {"message", "Hello"}, {"checkEvery", 60}});
  Build();
  ASSERT_TRUE(control->CheckIn(std::chrono::seconds(5)));
  // The held answer survives a restart when it still verifies...
  Build(false);
  json s = json::parse(control->StatusJSON());
  EXPECT_EQ(s["title"], "Welcome");
  // The log lines pile up over all Builds of a test, so the absence of this one must be checked
  // before the key changes.
  EXPECT_FALSE(Logged("[control] the stored answer no longer verifies"));
  // ...and is dropped when the key has changed.
  Build(false, kKey);
  s = json::parse(control->StatusJSON());
  EXPECT_EQ(s["title"], "");
  EXPECT_TRUE(Logged("[control] the stored answer no longer verifies"));
}

TEST_F(ControlFileTest, OffAndMisconfiguredLinksSendNothing) {
  Enrol(stand.url());
  ControlOptions o;
  o.config = ResolveConfig(stand.url(), "AAAA", "", "", false);
  Control bad(ControlPath(), nullptr, o);
  json s = json::parse(bad.StatusJSON());
  EXPECT_TRUE(s["off"]);
  EXPECT_EQ(s["configError"], "bad_key");
  EXPECT_EQ(s["server"], "");
  EXPECT_FALSE(bad.GetCredentials().present);
  EXPECT_EQ(bad.PinSetup("AB12-CD34", std::chrono::seconds(1)), "{\"ok\":false,\"error\":\"not_enrolled\"}");
  o.config = ResolveConfig("", "", "", "", false);
  Control off(ControlPath(), nullptr, o);
  EXPECT_EQ(off.PinSetup("AB12-CD34", std::chrono::seconds(1)), "{\"ok\":true,\"off\":true}");
  EXPECT_FALSE(off.CheckIn(std::chrono::seconds(1)));
  EXPECT_TRUE(stand.Requests().empty());
}

}  // namespace
}  // namespace kestrova
