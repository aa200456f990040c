#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/bind.h"
#include "store/query.h"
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
  EXPECT_EQ(indexes, 27u);  // 21 of the table of fields, 6 for the counter
  for (const char* t : {"table kv ", "table sync_outbox ", "table sync_meta "}) {
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& s) { return s.rfind(t, 0) == 0; })) << t;
  }
}

// A store file written by the version before the counter's indexes
// (store/testdata, made by kestrova-call and compacted): units with and
// without a second IMEI (one stored as a number), accessories with text and
// number barcodes, invoices of one shift, a repair, open and closed shifts,
// a voided unit.
std::string OldStoreFile() {
  const char* src = std::getenv("KESTROVA_SOURCE_DIR");
  return std::string(src && *src ? src : ".") + "/store/testdata/store_before_counter_indexes.sqlite";
}

std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = Stmt::Prepare(db, sql);
  EXPECT_TRUE(st.ok()) << st.message() << " " << sql;
  while (st.ok()) {
    auto row = st->Step();
    if (!row.ok() || !*row) break;
    out.push_back(st->Text(0));
  }
  return out;
}

// Every stored record and key exactly as written, in a fixed order.
std::vector<std::string> Everything(sqlite3* db) {
  std::vector<std::string> out;
  for (const auto& c : Collections()) {
    for (auto& r : Rows(db, "SELECT id || ' ' || doc || ' ' || COALESCE(voided_at, '-') FROM \"" +
                                std::string(c.name) + "\" ORDER BY id")) {
      out.push_back(std::string(c.name) + " " + r);
    }
  }
  for (auto& r : Rows(db, "SELECT key || ' ' || value FROM kv ORDER BY key")) out.push_back("kv " + r);
  return out;
}

std::vector<std::string> Schema(sqlite3* db) {
  return Rows(db, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
}

// The counter's lookups, each with the ids it must answer: the same before
// the migration (read as the previous version reads) and after it.
struct Lookup {
  const char* coll;
  const char* query;
  std::vector<std::string> ids;
  const char* index;  // the one its plan must use
};
const std::vector<Lookup>& CounterLookups() {
  static const std::vector<Lookup> kLookups = {
      {"units", R"({"eq":{"imei2":"356938035643817"}})", {"u-loyw3v28-1"}, "ix_units_imei2"},
      {"units", R"({"eq":{"imei2":"490154203237526"},"includeVoided":true})", {"u-loyw3v29-2"}, "ix_units_imei2"},
      {"units", R"({"eq":{"imei2":"490154203237526"}})", {}, "ix_units_imei2"},  // voided
      {"units", R"({"in":{"status":["stock","sold"]},"eq":{"imei2":"356938035643817"}})", {"u-loyw3v28-1"}, "ix_units_"},
      // A number in the document never equals the text a lookup binds.
      {"units", R"({"eq":{"imei2":"111111111111112"}})", {}, "ix_units_imei2"},
      {"items", R"({"eq":{"sku":"6291041500213"}})", {"i-loyw3v2c-5"}, "ix_items_sku"},
      {"items", R"({"eq":{"sku":"6291041500220"}})", {}, "ix_items_sku"},
      {"invoices", R"({"eq":{"no":"INV-000002"},"includeVoided":true})", {"inv-loyw3v2g-9"}, "ix_invoices_no"},
      {"invoices", R"({"eq":{"shiftId":"s-1"},"sort":"no"})", {"inv-loyw3v2f-8", "inv-loyw3v2g-9"}, "ix_invoices_shiftId"},
      {"repairs", R"({"eq":{"imei":"356938035643809"}})", {"r-loyw3v2h-a"}, "ix_repairs_imei"},
      {"shifts", R"({"eq":{"state":"open"}})", {"s-loyw3v2i-b"}, "ix_shifts_state"},
  };
  return kLookups;
}

std::vector<std::string> Ids(const std::string& list) {
  std::vector<std::string> out;
  for (size_t at = list.find("{\"id\":\""); at != std::string::npos; at = list.find("{\"id\":\"", at + 1)) {
    const size_t from = at + 7;
    out.push_back(list.substr(from, list.find('"', from) - from));
  }
  return out;
}

// The migration on files of the previous version: it adds every counter
// index and changes no stored record or answer, however far an earlier open
// got, and opening again changes nothing.
TEST(StoreOpen, MigrationAddsTheCounterIndexesToAnOlderStore) {
  struct Before {
    const char* name;
    // Brings the copied file to the state the case starts from.
    std::function<void(sqlite3*)> prepare;
  };
  auto exec = [](sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << " " << sql;
  };
  const std::vector<Before> cases = {
      {"as the previous version left it", [](sqlite3*) {}},
      {"an earlier open stopped after one column",
       [&](sqlite3* db) {
         exec(db, "ALTER TABLE units ADD COLUMN f_imei2 TEXT GENERATED ALWAYS AS (json_extract(doc, '$.imei2')) VIRTUAL");
       }},
      {"an earlier open stopped after one index",
       [&](sqlite3* db) {
         exec(db, "ALTER TABLE items ADD COLUMN f_sku TEXT GENERATED ALWAYS AS (json_extract(doc, '$.sku')) VIRTUAL");
         exec(db, "CREATE INDEX ix_items_sku ON items (f_sku)");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "shop.sqlite";
    std::filesystem::copy_file(OldStoreFile(), path);

    // What the previous version stored and answered, read as it reads:
    // the exact conditions only, no generated column of the new fields.
    std::vector<std::string> before, before_schema;
    std::vector<std::vector<std::string>> before_answers;
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      before = Everything(db);
      before_schema = Schema(db);
      for (const auto& l : CounterLookups()) {
        auto ls = BuildList(*FindCollection(l.coll), l.query, false);
        ASSERT_TRUE(ls.ok());
        std::string list = "[";
        auto st = Stmt::Prepare(db, ls->sql);
        ASSERT_TRUE(st.ok()) << st.message();
        for (size_t i = 0; i < ls->params.size(); ++i) {
          BindString(st->get(), static_cast<int>(i + 1), ls->params[i] ? Raw(*ls->params[i]) : Raw());
        }
        while (true) {
          auto row = st->Step();
          if (!row.ok() || !*row) break;
          list += st->Text(0) + ",";
        }
        before_answers.push_back(Ids(list));
      }
      c.prepare(db);
      sqlite3_close(db);
    }
    ASSERT_GE(before.size(), 13u);
    const std::vector<std::string> counter = {"ix_units_imei2",     "ix_items_sku",    "ix_invoices_no",
                                              "ix_invoices_shiftId", "ix_repairs_imei", "ix_shifts_state"};
    auto has = [](const std::vector<std::string>& schema, const std::string& ix) {
      return std::any_of(schema.begin(), schema.end(),
                         [&](const std::string& s) { return s.rfind("index " + ix + " ", 0) == 0; });
    };
    for (const auto& ix : counter) EXPECT_FALSE(has(before_schema, ix)) << ix;

    std::vector<std::string> migrated;
    for (int open = 0; open < 2; ++open) {
      SCOPED_TRACE(open ? "opened again" : "first open");
      auto store = Store::Open(path);
      ASSERT_TRUE(store.ok()) << store.message();
      sqlite3* db = (*store)->db();
      EXPECT_EQ(Everything(db), before);
      const auto schema = Schema(db);
      if (open == 0) migrated = schema;
      EXPECT_EQ(schema, migrated);
      for (const auto& ix : counter) EXPECT_TRUE(has(schema, ix)) << ix;
      for (const auto& coll : Collections()) {
        for (auto f : coll.indexed) {
          const std::string ix = "index ix_" + std::string(coll.name) + "_" + std::string(f) + " ";
          EXPECT_TRUE(std::any_of(schema.begin(), schema.end(), [&](const std::string& s) {
            return s.rfind(ix, 0) == 0 && s.find("(f_" + std::string(f) + ")") != std::string::npos;
          })) << ix;
        }
      }
      for (size_t i = 0; i < CounterLookups().size(); ++i) {
        const auto& l = CounterLookups()[i];
        SCOPED_TRACE(std::string(l.coll) + " " + l.query);
        auto list = (*store)->List(J(l.coll), l.query);
        ASSERT_TRUE(list.ok()) << list.message();
        EXPECT_EQ(Ids(*list), l.ids);
        EXPECT_EQ(Ids(*list), before_answers[i]);
        auto ls = BuildList(*FindCollection(l.coll), l.query);
        ASSERT_TRUE(ls.ok());
        std::string plan;
        auto explain = Stmt::Prepare(db, "EXPLAIN QUERY PLAN " + ls->sql);
        ASSERT_TRUE(explain.ok()) << explain.message();
        while (true) {
          auto row = explain->Step();
          if (!row.ok() || !*row) break;
          plan += explain->Text(3) + "\n";  // the step's detail
        }
        EXPECT_NE(plan.find(std::string("USING INDEX ") + l.index), std::string::npos) << plan;
      }
    }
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
