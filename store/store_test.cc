#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/bind.h"
#include "store/sql.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

using testing::J;
using testing::StoreFixture;
using testing::TempDir;

mode_t Mode(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(StoreOpen, CreatesPrivateFolderAndFileWithMissingParents) {
  TempDir dir;
  const std::string path = dir / "a/b/shop.sqlite";
  auto store = Store::Open(path);
  ASSERT_TRUE(store.ok()) << store.message();
  EXPECT_EQ(Mode(dir / "a"), 0700u);
  EXPECT_EQ(Mode(dir / "a/b"), 0700u);
  EXPECT_EQ(Mode(path), 0600u);
  // The journal files follow the store file's mode.
  ASSERT_TRUE((*store)->Exec("INSERT INTO kv (key, value) VALUES ('k', '1')").ok());
  EXPECT_EQ(Mode(path + "-wal"), 0600u);
  EXPECT_EQ((*store)->file(), path);
}

TEST(StoreOpen, SchemaIsCompleteAndReopeningChangesNothing) {
  TempDir dir;
  const std::string path = dir / "shop.sqlite";
  auto schema = [&](Store& s) {
    std::vector<std::string> out;
    auto st = Stmt::Prepare(s.db(), "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
    EXPECT_TRUE(st.ok());
    while (true) {
      auto row = st->Step();
      if (!row.ok() || !*row) break;
      out.push_back(st->Text(0));
    }
    return out;
  };
  std::vector<std::string> first;
  {
    auto store = Store::Open(path);
    ASSERT_TRUE(store.ok()) << store.message();
    first = schema(**store);
    auto st = Stmt::Prepare((*store)->db(), "PRAGMA journal_mode");
    ASSERT_TRUE(st.ok() && *st->Step());
    EXPECT_EQ(st->Text(0), "wal");
  }
  auto again = Store::Open(path);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(schema(**again), first);

  // Every collection has its table, every indexed field its column and index.
  size_t indexes = 0;
  for (const auto& c : Collections()) {
    const std::string table = "table " + std::string(c.name) + " ";
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& s) { return s.rfind(table, 0) == 0; }))
        << c.name;
    for (auto f : c.indexed) {
      const std::string ix = "index ix_" + std::string(c.name) + "_" + std::string(f) + " ";
      EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& s) {
        return s.rfind(ix, 0) == 0 && s.find("(f_" + std::string(f) + ")") != std::string::npos;
      })) << ix;
      ++indexes;
    }
  }
  EXPECT_EQ(Collections().size(), 24u);
  EXPECT_EQ(indexes, 21u);
  for (const char* t : {"table kv ", "table sync_outbox ", "table sync_meta "}) {
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& s) { return s.rfind(t, 0) == 0; })) << t;
  }
}

TEST(StoreOpen, FailuresReturnTheErrorAndNoStore) {
  TempDir dir;
  {
    std::ofstream(dir / "file") << "x";
  }
  // The parent "folder" is a file.
  auto under_file = Store::Open(dir / "file/shop.sqlite");
  EXPECT_FALSE(under_file.ok());
  EXPECT_NE(under_file.message().find("mkdir"), std::string::npos) << under_file.message();

  // A file that is not a database fails at the first statement.
  {
    std::ofstream(dir / "junk.sqlite") << std::string(4096, 'j');
  }
  auto junk = Store::Open(dir / "junk.sqlite");
  EXPECT_FALSE(junk.ok());
  EXPECT_EQ(junk.message(), "file is not a database");
}

TEST(StoreOpen, CloseFoldsTheJournalIntoTheFile) {
  TempDir dir;
  const std::string path = dir / "shop.sqlite";
  auto store = Store::Open(path);
  ASSERT_TRUE(store.ok());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE((*store)->Exec("INSERT INTO \"units\" (id, doc) VALUES ('u" + std::to_string(i) + "', '{}')").ok());
  }
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
  (*store)->Close();
  (*store)->Close();  // idempotent
  EXPECT_TRUE((*store)->closed());
  std::error_code ec;
  const auto wal = std::filesystem::file_size(path + "-wal", ec);
  EXPECT_TRUE(ec || wal == 0) << wal;
  EXPECT_FALSE((*store)->Exec("SELECT 1").ok());

  // The main file alone holds every row: read it with the journal gone.
  std::filesystem::remove(path + "-wal", ec);
  std::filesystem::remove(path + "-shm", ec);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto st = Stmt::Prepare(db, "SELECT COUNT(*) FROM \"units\"");
  ASSERT_TRUE(st.ok() && *st->Step());
  EXPECT_EQ(st->Int(0), 50);
  st = Stmt();
  sqlite3_close(db);
}

using StoreTest = StoreFixture;

TEST_F(StoreTest, ExecAnswersTheDatabaseErrorText) {
  Status st = store->Exec("SELECT * FROM nowhere");
  EXPECT_EQ(st.message(), "no such table: nowhere");
}

TEST_F(StoreTest, TableChecksTheCollectionName) {
  struct Case {
    Raw raw;
    std::string want;  // the name, or the error text
    bool ok;
  };
  const std::vector<Case> cases = {
      {"\"units\"", "units", true},
      {" \"supplierLists\" ", "supplierLists", true},
      {"\"Units\"", "UNKNOWN_COLLECTION:Units", false},
      {"\"kv\"", "UNKNOWN_COLLECTION:kv", false},
      {"\"sync_outbox\"", "UNKNOWN_COLLECTION:sync_outbox", false},
      {"\"units\\\"\"", "UNKNOWN_COLLECTION:units\"", false},
      {"5", "UNKNOWN_COLLECTION:5", false},
      {"null", "UNKNOWN_COLLECTION:null", false},
      {std::nullopt, "UNKNOWN_COLLECTION:undefined", false},
      {"{\"a\":1}", "UNKNOWN_COLLECTION:[object Object]", false},
      {"[\"units\"]", "UNKNOWN_COLLECTION:units", false},  // an array is not a string
  };
  for (const auto& c : cases) {
    auto got = store->Table(c.raw);
    SCOPED_TRACE(c.raw.value_or("<missing>"));
    ASSERT_EQ(got.ok(), c.ok) << got.message();
    EXPECT_EQ(c.ok ? *got : got.message(), c.want);
  }
}

TEST_F(StoreTest, NextIdCountsInBase36) {
  EXPECT_EQ(*store->NextID("u", "1700000000000"), "u-loyw3v28-1");
  for (int i = 2; i < 36; ++i) (void)store->NextID("x", "0");
  EXPECT_EQ(*store->NextID("inv", "0"), "inv-0-10");  // the 36th
  // The counter is shared by every prefix and goes on after a restart,
  // above the block the last run had taken (64 counters).
  Reopen();
  EXPECT_EQ(*store->NextID("c", std::nullopt), "c-0-1t");
}

// Generated ids stay unique when the clock gives every write the same time:
// after a restart, across two connections at once (two processes), and
// after a batch that took counters and rolled back.
TEST_F(StoreTest, GeneratedIdsNeverRepeat) {
  const std::string at = "1700000000000";
  std::set<std::string> ids;
  auto create = [&](Store& s) {
    auto r = s.Create("\"units\"", "{}", std::nullopt, at);
    ASSERT_TRUE(r.ok()) << r.message();
    auto doc = ParseDoc(*r);
    ASSERT_TRUE(doc.ok());
    EXPECT_TRUE(ids.insert(JsString(doc->Get("id"))).second) << *r;
  };
  create(*store);
  Reopen();  // a one-shot client run after another
  create(*store);

  auto other = Store::Open(dir / "data/shop.sqlite");
  ASSERT_TRUE(other.ok()) << other.message();
  for (int i = 0; i < 200; ++i) create(i % 3 ? *store : **other);

  // A batch takes counters, then fails and rolls back; the other connection
  // then takes counters too. The first must not reuse what it had taken.
  Reopen();
  auto failed = store->Batch(R"([{"op":"create","name":"units","dto":{}},{"op":"nope"}])", at);
  ASSERT_FALSE(failed.ok());
  for (int i = 0; i < 100; ++i) create(**other);
  for (int i = 0; i < 100; ++i) create(*store);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM units"), 402);
}

// A store written before the counter was kept in the file continues above
// the largest counter its ids carry.
TEST_F(StoreTest, GeneratedIdsContinueAboveExistingOnes) {
  Put("units", "u-loyw3v28-zz", "{}");
  Put("customers", "c-loyw3v28-9", "{}");
  Put("items", "given-id", "{}");
  ASSERT_TRUE(store->Exec("DROP TABLE IF EXISTS id_counter").ok());
  Reopen();
  auto r = store->Create("\"units\"", "{}", std::nullopt, "1700000000000");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(JsString(ParseDoc(*r)->Get("id")), "u-loyw3v28-100");
}

TEST_F(StoreTest, NextIdTimeText) {
  const double max = std::numeric_limits<double>::max();
  struct Case {
    Raw at;
    std::string time;
  };
  const std::string max_text = NumberJSON(max);
  const std::vector<Case> cases = {
      {"0", "0"},
      {"false", "0"},
      {"null", "0"},
      {"\"\"", "0"},
      {std::nullopt, "0"},
      {"{\"__vornUndef__\":1}", "0"},
      {"\"abc\"", "NaN"},
      {"{}", "NaN"},
      {"\"Infinity\"", "Infinity"},
      {"\"-Infinity\"", "-Infinity"},
      {"1e400", "0"},  // does not read as a number: NaN, and NaN is not truthy
      {"35.9", "z"},
      {"-35.9", "-z"},
      {"-0.5", "0"},
      {"true", "1"},
      {"\"1700000000000\"", "loyw3v28"},
      {"1e21", "5v1j4f4ds79m9s"},
      {"-1e21", "-5v1j4f4ds79m9s"},
      {"9223372036854775808", "1y2p0ij32e8e8"},  // 2^63: beyond int64, still exact
      {"9007199254740993", "2gosa7pa2gw"},       // reads as 2^53 + 0 (nearest double)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.value_or("<missing>"));
    const std::string id = *store->NextID("p", c.at);
    const std::string time = id.substr(2, id.rfind('-') - 2);
    EXPECT_EQ(time, c.time);
  }
  // The largest double: 309 decimal digits, 199 in base 36, exact.
  const std::string id = *store->NextID("p", max_text);
  EXPECT_EQ(id.substr(2, id.rfind('-') - 2),
            "1a1e4vngaiku6scyil2a1vcbg6qvbzjfseu5nty6qyr6ft0fmxyr3nmwlm21axdq6ed914edar7zmc0m6nphl75ran22ulsb7gk2x0w8eh76j4"
            "mr2dvcv9tlpr9qo3ap6my00o4k4hhs2393945uo1rspbz2qhhhvhwp0k4z956e50710y4rp9wvby29lpsvd8xlurk");
}

TEST_F(StoreTest, BindRules) {
  struct Case {
    Raw raw;
    std::string type;  // typeof() of the bound parameter
    std::string text;  // its text form in SQL, or the error
  };
  const std::vector<Case> cases = {
      {std::nullopt, "null", ""},
      {"null", "null", ""},
      {"{\"__vornUndef__\":1}", "null", ""},
      {"true", "integer", "1"},
      {"false", "integer", "0"},
      {"5", "integer", "5"},
      {"-5.0", "integer", "-5"},
      {"1.5", "real", "1.5"},
      {"9007199254740991", "integer", "9007199254740991"},
      {"9007199254740992", "real", "9.00719925474099e+15"},
      {"1e400", "null", ""},  // NaN binds NULL
      {"\"a\\u00e9\"", "text", "a\xc3\xa9"},
      {"[1]", "error", std::string(kCannotBind)},
      {"{\"a\":1}", "error", std::string(kCannotBind)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.value_or("<missing>"));
    auto st = Stmt::Prepare(store->db(), "SELECT typeof(?1), ?1");
    ASSERT_TRUE(st.ok());
    Status b = Bind(st->get(), 1, c.raw);
    if (c.type == "error") {
      EXPECT_EQ(b.message(), c.text);
      continue;
    }
    ASSERT_TRUE(b.ok()) << b.message();
    ASSERT_TRUE(*st->Step());
    EXPECT_EQ(st->Text(0), c.type);
    EXPECT_EQ(st->Text(1), c.text);
  }
  // BindString: the text form, nullish as NULL.
  for (auto [raw, type, text] : std::vector<std::tuple<Raw, std::string, std::string>>{
           {"5", "text", "5"}, {"1.0", "text", "1.0"}, {"true", "text", "true"}, {"null", "null", ""},
           {std::nullopt, "null", ""}, {"[1,null,2]", "text", "1,,2"}, {"{}", "text", "[object Object]"}}) {
    auto st = Stmt::Prepare(store->db(), "SELECT typeof(?1), ?1");
    BindString(st->get(), 1, raw);
    ASSERT_TRUE(*st->Step());
    EXPECT_EQ(st->Text(0), type) << raw.value_or("<missing>");
    EXPECT_EQ(st->Text(1), text);
  }
}

}  // namespace
}  // namespace kestrova
