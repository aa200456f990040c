// Runs the real kestrova-call binary in both of its modes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/testing.h"

namespace {

using kestrova::testing::TempDir;
namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The client from KESTROVA_BINARY_DIR, else the one built beside this test.
std::string ClientPath() {
  if (const char* dir = std::getenv("KESTROVA_BINARY_DIR")) {
    std::string p = std::string(dir) + "/tools/kestrova-call";
    if (fs::exists(p)) return p;
  }
  return (fs::read_symlink("/proc/self/exe").parent_path() / "kestrova-call").string();
}

struct Outcome {
  int code = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;
};

// Runs kestrova-call with `args` (each quoted) and `input` on standard input.
Outcome Call(const TempDir& scratch, const std::vector<std::string>& args, const std::string& input = "",
         const std::string& env = "") {
  std::string bin = ClientPath();
  std::string in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
  std::ofstream(in) << input;
  std::string cmd = "env -u VORN_LOG " + env + " " + Quote(bin);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);
  int status = std::system(cmd.c_str());
  Outcome r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(ReadFile(out));
  for (std::string l; std::getline(lines, l);) r.lines.push_back(l);
  r.err = ReadFile(err);
  return r;
}

class KestrovaCallTest : public ::testing::Test {
 protected:
  std::vector<std::string> With(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", data_.path()});
    return args;
  }
  TempDir scratch_, data_;
};

TEST_F(KestrovaCallTest, OneCallPrintsOneAnswerLine) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{"isEmpty"}, "true"},
      {{"get"}, R"({"error":"UNKNOWN_COLLECTION:undefined"})"},  // BODY defaults to []
      {{"get", R"(["units","nope"])"}, "null"},
      {{"get", "{}"}, ""},  // checked below: an error envelope, still exit 0
      {{"nope", "[]"}, R"({"error":"No handler registered for 'nope'"})"},
      {{"print"}, R"({"ok":false,"reason":"notSupported"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Outcome r = Call(scratch_, With(c.args));
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    if (c.want.empty()) {
      EXPECT_EQ(r.lines[0].rfind("{\"error\":", 0), 0u) << r.lines[0];
    } else {
      EXPECT_EQ(r.lines[0], c.want);
    }
  }
  // The client is not the till: it takes no backups.
  EXPECT_FALSE(fs::exists(data_ / "backups"));
}

TEST_F(KestrovaCallTest, LineModeAnswersEachLineInOrderOverOneStoreAndClosesIt) {
  std::string input =
      "create\t[\"customers\",{\"name\":\"Ara\"},\"c\",1709647629000]\n"
      "count\t[\"customers\"]\n"
      "dataWrite\t[\"k\",{\"a\":1},1709647629000]\r\n"
      "dataRead\t[\"k\"]\n"
      "isEmpty\n"
      "get\t{}\n";
  Outcome r = Call(scratch_, With({}), input);
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 6u);
  EXPECT_EQ(r.lines[0].rfind("{\"id\":\"c-", 0), 0u) << r.lines[0];
  EXPECT_EQ(r.lines[1], "1");
  EXPECT_EQ(r.lines[2], "true");
  EXPECT_EQ(r.lines[3], R"({"a":1})");
  EXPECT_EQ(r.lines[4], "false");
  EXPECT_EQ(r.lines[5].rfind("{\"error\":", 0), 0u);
  // Closed with the store's close sequence: the journal is folded in.
  std::error_code ec;
  auto wal = fs::file_size(data_ / "shop.sqlite-wal", ec);
  EXPECT_TRUE(ec || wal == 0);
  // A second run sees what the first one wrote.
  Outcome again = Call(scratch_, With({"count", R"(["customers"])"}));
  EXPECT_EQ(again.lines, std::vector<std::string>{"1"});
}

// Stored members keep the bytes they came with, line breaks included; every
// answer is still one line, the stored JSON without insignificant white space.
TEST_F(KestrovaCallTest, AnswersOfStoredJsonAreOneCompactLine) {
  const std::string doc = R"({"id":"c1","createdAt":5,"voidedAt":null,"lines":[1,2],"note":"a  b\n"})";
  Outcome made = Call(scratch_, With({"create", "[\"customers\", {\"id\": \"c1\",\n \"lines\": [\n  1,\r\n  2\n ],"
                                                " \"note\":\t\"a  b\\n\"\n}, \"c\", 5]"}));
  EXPECT_EQ(made.lines, std::vector<std::string>{doc});
  Outcome kv = Call(scratch_, With({"dataWrite", "[\"k\", {\n \"a\" : [ 1, \"x y\" ]\n}, 5]"}));
  ASSERT_EQ(kv.lines.size(), 1u);

  const std::string upd = R"({"id":"c1","createdAt":5,"voidedAt":null,"lines":[1,2],"note":"a  b\n","k":{"z":1},"updatedAt":6})";
  struct Case {
    std::string call, want;
  };
  const std::vector<Case> cases = {
      {"get\t[\"customers\",\"c1\"]", doc},
      {"list\t[\"customers\"]", "[" + doc + "]"},
      {"getMany\t[\"customers\",[\"c1\"]]", "[" + doc + "]"},
      {"dataRead\t[\"k\"]", R"({"a":[1,"x y"]})"},
      {"update\t[\"customers\",\"c1\",{\"k\": { \"z\" : 1 }},6]", upd},
      {"batch\t[[{\"op\":\"update\",\"name\":\"customers\",\"id\":\"c1\",\"patch\":{}}],6]", "[" + upd + "]"},
  };
  std::string input;
  for (const Case& c : cases) input += c.call + "\n";
  Outcome r = Call(scratch_, With({}), input);
  ASSERT_EQ(r.lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(r.lines[i], cases[i].want) << cases[i].call;
}

TEST_F(KestrovaCallTest, OutboxSwitchQueuesTheOpsOfWrites) {
  Outcome off = Call(scratch_, With({}), "create\t[\"units\",{},\"u\",1709647629000]\n");
  ASSERT_EQ(off.code, 0);
  ASSERT_EQ(off.lines.size(), 1u);
  EXPECT_EQ(off.lines[0].front(), '{');
  Outcome on =
      Call(scratch_, With({"--outbox"}), "create\t[\"customers\",{},\"c\",1709647630000]\n");
  ASSERT_EQ(on.code, 0);
  ASSERT_EQ(on.lines.size(), 1u);
  EXPECT_EQ(on.lines[0].rfind("{\"id\":\"c-", 0), 0u) << on.lines[0];
  // Only the run with the switch queued its op.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((data_ / "shop.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT coll FROM sync_outbox", -1, &q, nullptr), SQLITE_OK);
  std::vector<std::string> colls;
  while (sqlite3_step(q) == SQLITE_ROW) {
    colls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  EXPECT_EQ(colls, std::vector<std::string>{"customers"});
}

TEST_F(KestrovaCallTest, LogLinesGoToStandardOutputWhenSwitchedOn) {
  const std::vector<std::string> logged = {"[build] FLAVOR:release",
                                           "[ipc] isEmpty(\u2026) -> boolean", "true"};
  struct Case {
    std::string env;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"VORN_LOG=1", logged},
      {"VORN_LOG=0", logged},  // any non-empty value
      {"VORN_LOG=", {"true"}},
      {"", {"true"}},
  };
  for (const Case& c : cases) {
    Outcome r = Call(scratch_, With({"isEmpty"}), "", c.env);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, c.want) << c.env;
  }
}

TEST_F(KestrovaCallTest, UsageErrorsExitTwoAndHelpExitsZero) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--data-dir"}, {"--bogus", "isEmpty"}, {"--data-dir", data_.path(), "a", "[]", "extra"},
           {"--data-dir="}}) {
    Outcome r = Call(scratch_, args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.err.find("usage: kestrova-call"), std::string::npos) << r.err;
  }
  Outcome help = Call(scratch_, {"--help"});
  EXPECT_EQ(help.code, 0);
  ASSERT_FALSE(help.lines.empty());
  EXPECT_EQ(help.lines[0].rfind("usage: kestrova-call", 0), 0u);
  EXPECT_FALSE(fs::exists(data_ / "shop.sqlite"));
}

TEST_F(KestrovaCallTest, StoreThatCannotOpenStillAnswers) {
  fs::create_directories(data_ / "shop.sqlite");
  Outcome r = Call(scratch_, With({"isEmpty"}));
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].rfind("{\"error\":", 0), 0u);
  Outcome info = Call(scratch_, With({"appInfo"}));
  EXPECT_EQ(info.lines[0].rfind("{\"durable\":true,", 0), 0u);
}

}  // namespace
