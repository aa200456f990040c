// Writes over a real SQLite file: stamps and member order, the outbox op of
// every committed write, all-or-nothing batches, voids, increments and the
// next number of a series.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

// JSON has no way to write undefined, so this marker object stands for it inside a document. A
// member holding it is taken out: as a patch, `a` set to the marker removes `a` from the record.
constexpr const char* kUndef = "{\"__vornUndef__\":1}";
// An argument that was not passed, which differs from the text "null". Error texts show the
// difference: a missing document reports "undefined" and a null one reports "null".
constexpr Raw kMissing = std::nullopt;

// One outbox row without its order number and time. The defaulted equality lets a test compare a
// whole vector of ops, which checks count, order and content at once.
struct Op {
  std::string coll, id, doc;
  bool operator==(const Op&) const = default;
};
// GoogleTest finds this operator by argument lookup and prints ops as text when a comparison
// fails; without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Op& op) {
  return os << "{" << op.coll << ", " << op.id << ", " << op.doc << "}";
}

// A store in a fresh temporary folder with the outbox on and the change
// notices counted.
class WriteTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  // Replaces the store with a new one in a new folder (the id counter
  // restarts at 1).
  void Fresh(bool outbox = true) {
    // The old store goes before the next one opens. Its folder stays in dirs_ until the fixture is
    // destroyed.
    store_.reset();
    dirs_.push_back(std::make_unique<testing::TempDir>());
    StoreOptions opt;
    // The clock is fixed at a value other than the 1700000000000 that tests pass as `at`. The
    // middle part of a generated id is `at` in base 36 (1700000000000 gives loyw3v28, 0 gives 0, 2
    // gives 2), so an id taken from this clock would not match the expected texts.
    opt.now_ms = [] { return int64_t{1'800'000'000'000}; };
    auto s = Store::Open(*dirs_.back() / "shop.sqlite", opt);
    ASSERT_TRUE(s.ok()) << s.message();
    store_ = std::move(*s);
    notices_ = 0;
    // The callback holds `this`, so the store must not outlive the fixture. The count is cleared
    // just before, so it covers only this store.
    store_->SetOutbox(outbox, [this] { ++notices_; });
  }

  // Reads the whole outbox in seq order, since SQLite promises no row order without ORDER BY. The
  // op's time is left out, so the expected values need not name it.
  std::vector<Op> Ops() {
    std::vector<Op> out;
    auto st = Stmt::Prepare(store_->db(), "SELECT coll, id, doc FROM sync_outbox ORDER BY seq");
    // The helpers that return a value use EXPECT, because the ASSERT macros return without a value
    // and compile only in void functions.
    EXPECT_TRUE(st.ok());
    while (st.ok() && *st->Step()) out.push_back({st->Text(0), st->Text(1), st->Text(2)});
    return out;
  }

  // The stored doc and voided_at column of one row ("" / "NULL" when absent).
  std::pair<std::string, std::string> Row(const std::string& coll, const std::string& id) {
    // A table name cannot be a bound parameter, so it is joined into the text as a quoted
    // identifier, while the id is bound. quote() gives the SQL literal, so a stored number prints
    // as 123, a text would print with quotes and an empty column prints as NULL.
    auto st = Stmt::Prepare(store_->db(), "SELECT doc, quote(voided_at) FROM \"" + coll + "\" WHERE id = ?");
    EXPECT_TRUE(st.ok());
    st->BindText(1, id);
    // An absent row and a live one both answer "NULL" here; only the empty doc tells them apart.
    if (!*st->Step()) return {"", "NULL"};
    return {st->Text(0), st->Text(1)};
  }

  // Counts voided rows too, unlike Store::Count, which answers 0 once the only record is voided.
  int64_t Rows(const std::string& coll) {
    auto st = Stmt::Prepare(store_->db(), "SELECT COUNT(*) FROM \"" + coll + "\"");
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(*st->Step());
    return st->Int(0);
  }

  // Stores a record through Create with `at` 1, so {"id":"r"} is kept as
  // {"id":"r","createdAt":1,"voidedAt":null}. It also queues an op and raises a notice, which is
  // why tests take their outbox snapshot and set notices_ to 0 after their Put calls. Tests that
  // need exact stored bytes or an empty outbox insert with Exec instead.
  void Put(const std::string& coll, const std::string& doc) {
    auto r = store_->Create("\"" + coll + "\"", doc, kMissing, "1");
    ASSERT_TRUE(r.ok()) << r.message();
  }

  // Members are destroyed in reverse order of declaration, so keeping this above store_ closes the
  // database before its folder is removed.
  std::vector<std::unique_ptr<testing::TempDir>> dirs_;  // outlive the store
  std::unique_ptr<Store> store_;
  // Goes up once per committed transaction that queued ops, not once per op: a batch that writes
  // four records adds 1, while an increment outside a batch adds 1 for each record it finds.
  int notices_ = 0;
};

// The cases cover both ways Create builds its text. Documents such as {} or {"imei":"1","n":2}
// take the direct path that joins the stamps and the scanned members; one that names a stamp,
// holds an undefined member or repeats a name is rebuilt through Doc. Both must give the same
// member order and keep the raw bytes of values, such as 1.50.
TEST_F(WriteTest, CreateStampsIdAndMemberOrder) {
  struct Case {
    const char* name;
    Raw doc, prefix, at;
    const char* want;
    const char* voided;  // the voided_at column, as quote() prints it
  };
  // Raw is a view and owns no text, so these joined strings are named locals that live as long as
  // `cases`. A temporary in the table would leave the case pointing at freed memory.
  const std::string undef_id = std::string("{\"id\":") + kUndef + ",\"a\":1}";
  const std::string undef_voided = std::string("{\"id\":\"x\",\"voidedAt\":") + kUndef + "}";
  // For the undefined id, the three stamps are set first, then spreading the document removes
  // `id`, and setting the generated id again appends it after `a`. For {"a":1,"b":2,"a":3} the
  // sorted names hold `a` twice, so the direct path is given up and Doc keeps the place of the
  // first `a` with the value 3. An `at` of 1.7e12 is stored as spelled, yet its value gives the
  // same id as 1700000000000.
  const Case cases[] = {
      {"generated id first", R"({"imei":"1","n":2})", kMissing, "1.7e12",
       R"({"id":"u-loyw3v28-1","createdAt":1.7e12,"voidedAt":null,"imei":"1","n":2})", "NULL"},
      {"null id keeps first place", R"({"id":null,"a":1})", kMissing, "1700000000000",
       R"({"id":"u-loyw3v28-1","createdAt":1700000000000,"voidedAt":null,"a":1})", "NULL"},
      {"undefined id goes last", undef_id, kMissing, "1700000000000",
       R"({"createdAt":1700000000000,"voidedAt":null,"a":1,"id":"u-loyw3v28-1"})", "NULL"},
      {"given id and createdAt win", R"({"createdAt":5,"id":"x"})", kMissing, "9",
       R"({"id":"x","createdAt":5,"voidedAt":null})", "NULL"},
      {"given voidedAt voids the row", R"({"id":"x","voidedAt":123})", kMissing, "9",
       R"({"id":"x","createdAt":9,"voidedAt":123})", "123"},
      {"undefined voidedAt removes the stamp", undef_voided, kMissing, "9", R"({"id":"x","createdAt":9})", "NULL"},
      {"truthy prefix", "{}", "\"U\"", "1700000000000",
       R"({"id":"U-loyw3v28-1","createdAt":1700000000000,"voidedAt":null})", "NULL"},
      {"number prefix", "{}", "7", "1700000000000",
       R"({"id":"7-loyw3v28-1","createdAt":1700000000000,"voidedAt":null})", "NULL"},
      {"empty prefix falls back", "{}", "\"\"", "1700000000000",
       R"({"id":"u-loyw3v28-1","createdAt":1700000000000,"voidedAt":null})", "NULL"},
      {"missing at drops createdAt", "{}", kMissing, kMissing, R"({"id":"u-0-1","voidedAt":null})", "NULL"},
      {"non-object document is empty", "\"abc\"", kMissing, "0", R"({"id":"u-0-1","createdAt":0,"voidedAt":null})",
       "NULL"},
      {"raw member bytes kept", R"({"id":"x","p":1.50,"s":"<&>"})", kMissing, "2",
       R"({"id":"x","createdAt":2,"voidedAt":null,"p":1.50,"s":"<&>"})", "NULL"},
      {"raw member bytes kept without an id", R"({ "p" : 1.50 , "s":"<&>","n":[1, 2]})", kMissing, "2",
       R"({"id":"u-2-1","createdAt":2,"voidedAt":null,"p":1.50,"s":"<&>","n":[1, 2]})", "NULL"},
      {"repeated name keeps first place, later value", R"({"a":1,"b":2,"a":3})", kMissing, "2",
       R"({"id":"u-2-1","createdAt":2,"voidedAt":null,"a":3,"b":2})", "NULL"},
      {"names are written as JSON strings", R"({"a\u0022b":1,"\u00e9":2})", kMissing, "2",
       R"({"id":"u-2-1","createdAt":2,"voidedAt":null,"a\"b":1,"é":2})", "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store per case restarts the id counter, so each generated id ends in -1 whatever the
    // order of the cases.
    Fresh();
    auto r = store_->Create("\"units\"", c.doc, c.prefix, c.at);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, c.want);
    auto pd = ParseDoc(*r);
    ASSERT_TRUE(pd.ok());
    // The id is read back from the answer because many cases generate it. JsString turns the JSON
    // string into the plain text that the id column and the op hold.
    const std::string id = JsString(pd->Get("id"));
    EXPECT_EQ(Row("units", id), std::make_pair(std::string(c.want), std::string(c.voided)));
    // The answer, the stored row and the op are each compared with the same text, so the three
    // must agree byte for byte.
    EXPECT_EQ(Ops(), (std::vector<Op>{{"units", id, c.want}}));
    EXPECT_EQ(notices_, 1);
  }
}

// The refusals come from different stages: the collection check, reading the document, binding,
// which happens before the write's transaction begins, and the INSERT itself. The duplicate id is
// the one that fails inside the transaction, before its op is queued.
TEST_F(WriteTest, CreateRefusalsWriteNothing) {
  Put("units", R"({"id":"x","v":1})");
  const auto before_ops = Ops();
  const auto before_row = Row("units", "x");
  notices_ = 0;
  struct Case {
    const char* name;
    Raw coll, doc;
    const char* error;  // a prefix of the error text
  };
  // Collection names match by exact case. In the voidedAt case the id "y" is fine, but an object
  // cannot be bound to the voided_at column, so the whole create is refused.
  const Case cases[] = {
      {"capitalised collection", "\"Units\"", "{}", "UNKNOWN_COLLECTION:Units"},
      {"missing collection", kMissing, "{}", "UNKNOWN_COLLECTION:undefined"},
      {"missing document", "\"units\"", kMissing, "Cannot read properties of undefined (reading 'id')"},
      {"null document", "\"units\"", "null", "Cannot read properties of null (reading 'id')"},
      {"array id", "\"units\"", R"({"id":[1]})", "Provided value cannot be bound to SQLite parameter"},
      {"object voidedAt", "\"units\"", R"({"id":"y","voidedAt":{}})",
       "Provided value cannot be bound to SQLite parameter"},
      // 1e999 reads as NaN, which would bind NULL and leave an unreachable row.
      {"id that binds NULL", "\"units\"", R"({"id":1e999})", "Provided value cannot be bound to SQLite parameter"},
      {"duplicate id", "\"units\"", R"({"id":"x","v":2})", "UNIQUE constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = store_->Create(c.coll, c.doc, kMissing, "5");
    ASSERT_FALSE(r.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test. SQLite ends its
    // constraint message with the table and column, which the table above leaves out.
    EXPECT_EQ(r.message().rfind(c.error, 0), 0u) << r.message();
    EXPECT_EQ(Rows("units"), 1);
    EXPECT_EQ(Row("units", "x"), before_row);
    EXPECT_EQ(Ops(), before_ops);
    EXPECT_EQ(notices_, 0);
  }
  // The failed attempts leave no transaction open: the next write commits.
  Put("units", R"({"id":"z"})");
  EXPECT_EQ(Rows("units"), 2);
}

// Checks KeyText against SQLite's own conversion. If the two differed, an op would name a row that
// does not exist under that id.
TEST_F(WriteTest, OutboxNamesNonTextIdsAsTheStoredRow) {
  // The op's id must address the row SQLite stored, whatever the id's kind.
  struct Case {
    const char* id;
    const char* want;
  };
  // Whole numbers below 2^53 are written as integers, so 4.0 gives 4 and -0 gives 0.
  // 9007199254740993 reads as the double 9007199254740992, which is not below the limit, so it is
  // formatted as a real with 15 digits. 1e300 takes the same way and gets the ".0" that SQLite
  // writes.
  const Case cases[] = {
      {"42", "42"}, {"-0", "0"}, {"4.0", "4"}, {"true", "1"}, {"1.5", "1.5"},
      {"9007199254740993", "9.00719925474099e+15"}, {"1e300", "1.0e+300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Fresh();
    auto r = store_->Create("\"items\"", std::string("{\"id\":") + c.id + "}", kMissing, "1");
    ASSERT_TRUE(r.ok()) << r.message();
    // Reads the id column itself rather than the doc, since the doc keeps the id as it was given.
    auto st = Stmt::Prepare(store_->db(), "SELECT id FROM items");
    ASSERT_TRUE(st.ok() && *st->Step());
    EXPECT_EQ(st->Text(0), c.want);
    ASSERT_EQ(Ops().size(), 1u);
    EXPECT_EQ(Ops()[0].id, c.want);
  }
  // And the number finds the row again for an update.
  Fresh();
  Put("items", R"({"id":42})");
  ASSERT_TRUE(store_->Update("\"items\"", "42", R"({"q":1})", "2").ok());
  // The op's id is the text 42 while the document still holds the number 42. The lookup works
  // because SQLite converts a number to text when comparing it with a TEXT column.
  EXPECT_EQ(Ops().back(), (Op{"items", "42", R"({"id":42,"createdAt":1,"voidedAt":null,"q":1,"updatedAt":2})"}));
}

TEST_F(WriteTest, UpdatePatches) {
  // The record already has updatedAt, so the new stamp replaces it in place. A member added by the
  // patch therefore lands after updatedAt, as `c` does in the first case.
  const char* base = R"({"id":"r","createdAt":1,"voidedAt":null,"a":1,"b":2,"updatedAt":5})";
  struct Case {
    const char* name;
    Raw patch, at;
    const char* want;
    const char* voided;
  };
  const std::string undef_a = std::string("{\"a\":") + kUndef + "}";
  // The patch is spread over the record first and updatedAt is set afterwards. Setting a missing
  // `at` removes the member, so no old time remains. The voided_at column is filled from the
  // patched document, which is how {"voidedAt":300} voids the row. That case must stay last,
  // because the check after the loop restores the row it leaves voided.
  const Case cases[] = {
      {"existing members keep place, new ones append", R"({"b":3,"c":4})", "9",
       R"({"id":"r","createdAt":1,"voidedAt":null,"a":1,"b":3,"updatedAt":9,"c":4})", "NULL"},
      {"undefined removes", undef_a, "9", R"({"id":"r","createdAt":1,"voidedAt":null,"b":2,"updatedAt":9})",
       "NULL"},
      {"null patch only stamps", "null", "9", R"({"id":"r","createdAt":1,"voidedAt":null,"a":1,"b":2,"updatedAt":9})",
       "NULL"},
      {"non-object patch is empty", "[1,2]", "9",
       R"({"id":"r","createdAt":1,"voidedAt":null,"a":1,"b":2,"updatedAt":9})", "NULL"},
      {"missing at removes updatedAt", R"({"a":7})", kMissing, R"({"id":"r","createdAt":1,"voidedAt":null,"a":7,"b":2})",
       "NULL"},
      {"patching voidedAt voids the row", R"({"voidedAt":300})", "9",
       R"({"id":"r","createdAt":1,"voidedAt":300,"a":1,"b":2,"updatedAt":9})", "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Inserting with SQL skips the outbox, so the single op and single notice expected below
    // belong to the update alone.
    ASSERT_TRUE(store_->Exec(std::string("INSERT INTO units (id, doc) VALUES ('r', '") + base + "')").ok());
    auto r = store_->Update("\"units\"", "\"r\"", c.patch, c.at);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, c.want);
    EXPECT_EQ(Row("units", "r"), std::make_pair(std::string(c.want), std::string(c.voided)));
    EXPECT_EQ(Ops(), (std::vector<Op>{{"units", "r", c.want}}));
    EXPECT_EQ(notices_, 1);
  }
  // A voided row leaves the live count, and a patch back to null restores it.
  ASSERT_TRUE(store_->Update("\"units\"", "\"r\"", R"({"voidedAt":null})", "10").ok());
  EXPECT_EQ(Row("units", "r").second, "NULL");
  EXPECT_EQ(*store_->Count("\"units\""), "1");
}

// Update and Void read the record through the same helper, so one table of errors serves both
// calls.
TEST_F(WriteTest, UpdateAndVoidOfMissingRecords) {
  Put("units", R"({"id":"r"})");
  const auto before = Ops();
  struct Case {
    const char* name;
    Raw coll, id;
    const char* error;
  };
  // The id in the error is its plain text form, so a missing id reads "undefined" and the number
  // 12 reads "12". An object id fails when the lookup binds it, before the store can say that the
  // record was not found.
  const Case cases[] = {
      {"unknown id", "\"units\"", "\"zz\"", "NOT_FOUND:units:zz"},
      {"missing id", "\"units\"", kMissing, "NOT_FOUND:units:undefined"},
      {"number id", "\"units\"", "12", "NOT_FOUND:units:12"},
      {"unknown collection", "5", "\"r\"", "UNKNOWN_COLLECTION:5"},
      {"object id", "\"units\"", "{}", "Provided value cannot be bound to SQLite parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = store_->Update(c.coll, c.id, R"({"a":1})", "3");
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.message(), c.error);
    auto v = store_->Void(c.coll, c.id, "\"why\"", kMissing, "3");
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.message(), c.error);
  }
  EXPECT_EQ(Ops(), before);
  EXPECT_EQ(Row("units", "r").first, R"({"id":"r","createdAt":1,"voidedAt":null})");
}

TEST_F(WriteTest, VoidStampsOnceAndKeepsUpdatedAt) {
  struct Case {
    const char* name;
    Raw reason, user;
    const char* tail;  // the members the void appends
  };
  const std::string undef_user = std::string("{\"userId\":") + kUndef + ",\"userName\":null}";
  // A falsy reason, empty or null, is stored as "", while 42 is truthy and keeps its own bytes. A
  // user that is missing, is no object or has an undefined userId gives null, so voidedBy and
  // voidedByName are present on each voided record.
  const Case cases[] = {
      {"reason and user", "\"broken\"", R"({"userId":"u1","userName":"Ali","x":1})",
       R"("voidReason":"broken","voidedBy":"u1","voidedByName":"Ali"})"},
      {"no user, empty reason", "\"\"", kMissing, R"("voidReason":"","voidedBy":null,"voidedByName":null})"},
      {"null reason, undefined user id", "null", undef_user, R"("voidReason":"","voidedBy":null,"voidedByName":null})"},
      {"raw reason bytes kept", "42", "\"not an object\"", R"("voidReason":42,"voidedBy":null,"voidedByName":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // updatedAt is 4 here and must still be 4 afterwards: Void writes the document directly and
    // does not go through the step that stamps an update.
    ASSERT_TRUE(store_
                    ->Exec(R"(INSERT INTO units (id, doc) VALUES ('r', '{"id":"r","createdAt":1,"voidedAt":null,)"
                           R"("updatedAt":4}'))")
                    .ok());
    auto r = store_->Void("\"units\"", "\"r\"", c.reason, c.user, "77");
    ASSERT_TRUE(r.ok()) << r.message();
    // voidedAt was already a member, so 77 replaces its null in place, and the other three members
    // are appended after updatedAt.
    const std::string want = std::string(R"({"id":"r","createdAt":1,"voidedAt":77,"updatedAt":4,)") + c.tail;
    EXPECT_EQ(*r, want);
    EXPECT_EQ(Row("units", "r"), std::make_pair(want, std::string("77")));
    EXPECT_EQ(Ops(), (std::vector<Op>{{"units", "r", want}}));

    // A second void answers the record as stored and queues nothing.
    auto again = store_->Void("\"units\"", "\"r\"", "\"other\"", R"({"userId":"u2"})", "99");
    // The reason, user and time of the second call all differ from the first, so any of them
    // leaking into the record would show in the next comparison.
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, want);
    EXPECT_EQ(Ops().size(), 1u);
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(*store_->Count("\"units\""), "0");
  }
}

TEST_F(WriteTest, IncrementFromAndTo) {
  struct Case {
    const char* name;
    const char* delta;
    const char* result;  // the one increment result, or "" for none
    // Null marks a delta that is skipped: the record must keep `base` unchanged and the outbox
    // must stay empty.
    const char* stored;  // the record after the increment
  };
  const std::string base = R"({"id":"i","qty":"5","n":3,"big":1e308,"s":"abc"})";
  // qty is the text "5": it counts as 5, and adding "2" stores the number 7. A step of "x" is NaN,
  // and 1e308 + 1e308 overflows to infinity; both are written as null, while `from` still tells
  // the old count. `from` is written anew as 1e+308, while an untouched `big` keeps its bytes
  // 1e308. A delta without a field adds to a member called "undefined", and its result has no
  // `field`.
  const Case cases[] = {
      {"text member and text step", R"({"id":"i","field":"qty","by":"2"})", R"({"id":"i","field":"qty","from":5,"to":7})",
       R"({"id":"i","qty":7,"n":3,"big":1e308,"s":"abc","updatedAt":50})"},
      {"step that is no number", R"({"id":"i","field":"qty","by":"x"})",
       R"({"id":"i","field":"qty","from":5,"to":null})",
       R"({"id":"i","qty":null,"n":3,"big":1e308,"s":"abc","updatedAt":50})"},
      {"falsy step adds 0", R"({"id":"i","field":"n","by":0})", R"({"id":"i","field":"n","from":3,"to":3})",
       R"({"id":"i","qty":"5","n":3,"big":1e308,"s":"abc","updatedAt":50})"},
      {"non-numeric member counts as 0", R"({"id":"i","field":"s","by":1.5})",
       R"({"id":"i","field":"s","from":0,"to":1.5})",
       R"({"id":"i","qty":"5","n":3,"big":1e308,"s":1.5,"updatedAt":50})"},
      {"absent member is created", R"({"id":"i","field":"new","by":-2})",
       R"({"id":"i","field":"new","from":0,"to":-2})",
       R"({"id":"i","qty":"5","n":3,"big":1e308,"s":"abc","new":-2,"updatedAt":50})"},
      {"overflow stores null", R"({"id":"i","field":"big","by":1e308})",
       R"({"id":"i","field":"big","from":1e+308,"to":null})",
       R"({"id":"i","qty":"5","n":3,"big":null,"s":"abc","updatedAt":50})"},
      {"no field names the member undefined", R"({"id":"i","by":1})", R"({"id":"i","from":0,"to":1})",
       R"({"id":"i","qty":"5","n":3,"big":1e308,"s":"abc","undefined":1,"updatedAt":50})"},
      {"missing record is skipped", R"({"id":"nope","field":"n","by":1})", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(store_->Exec("INSERT INTO items (id, doc) VALUES ('i', '" + base + "')").ok());
    auto r = store_->Increment("\"items\"", std::string("[") + c.delta + "]", "50");
    ASSERT_TRUE(r.ok()) << r.message();
    // An empty expected result gives "[]", since a skipped delta adds nothing to the answer, not
    // even a null in its place.
    EXPECT_EQ(*r, std::string("[") + c.result + "]");
    if (c.stored == nullptr) {
      EXPECT_EQ(Row("items", "i").first, base);
      EXPECT_TRUE(Ops().empty());
      continue;
    }
    const std::string want = c.stored;
    EXPECT_EQ(Row("items", "i").first, want);
    EXPECT_EQ(Ops(), (std::vector<Op>{{"items", "i", want}}));
  }
}

// Outside a batch each delta has a transaction of its own, so later deltas see what earlier ones
// committed. The list names `b` twice to show this: the first takes it from 10 to 11 and the last
// from 11 to 12.
TEST_F(WriteTest, IncrementOutsideABatchCommitsDeltaByDelta) {
  Put("items", R"({"id":"a","n":1})");
  Put("items", R"({"id":"b","n":10})");
  notices_ = 0;
  // Results follow delta order; the missing record has none.
  auto r = store_->Increment("\"items\"",
                             R"([{"id":"b","field":"n","by":1},{"id":"zz","field":"n","by":1},)"
                             R"({"id":"a","field":"n","by":2},{"id":"b","field":"n","by":1}])",
                             "7");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r,
            R"([{"id":"b","field":"n","from":10,"to":11},{"id":"a","field":"n","from":1,"to":3},)"
            R"({"id":"b","field":"n","from":11,"to":12}])");
  // Four deltas give three notices, because the one for the missing record writes nothing.
  EXPECT_EQ(notices_, 3);  // one transaction per delta

  // A failing delta leaves the earlier ones committed.
  auto bad = store_->Increment("\"items\"", R"([{"id":"a","field":"n","by":1},null])", "8");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "Cannot read properties of null (reading 'id')");
  // `a` stood at 3 after the first call, and the delta before the null one made it 4 with the new
  // time. The error therefore does not mean that nothing was written; a caller needing that puts
  // the increment in a batch.
  EXPECT_EQ(Row("items", "a").first, R"({"id":"a","createdAt":1,"voidedAt":null,"n":4,"updatedAt":8})");

  // A list that is missing, null or of another kind counts as empty and is no error.
  for (Raw empty : {kMissing, Raw("null"), Raw("\"x\""), Raw("{}"), Raw("[]")}) {
    auto e = store_->Increment("\"items\"", empty, "9");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(*e, "[]");
  }
}

TEST_F(WriteTest, BatchCommitsOnceInOrder) {
  Put("items", R"({"id":"stock","n":5})");
  Put("units", R"({"id":"u1","status":"in"})");
  // The two Put calls queued ops of their own, so the batch's ops are found by counting on from
  // here.
  const size_t before = Ops().size();
  notices_ = 0;
  auto r = store_->Batch(R"([
      {"op":"create","name":"customers","dto":{"name":"Ali"}},
      {"op":"update","name":"units","id":"u1","patch":{"status":"sold"}},
      {"op":"increment","name":"items","deltas":[{"id":"stock","field":"n","by":-1}]},
      {"op":"create","name":"invoices","dto":{"id":"inv-1"},"prefix":"Q"}])",
                         "1700000000000");
  ASSERT_TRUE(r.ok()) << r.message();
  // There is one result per operation, in order, and the increment's is itself an array. With no
  // prefix given, the customer id takes the first letter of its collection; it ends in -1 because
  // the setup records brought their own ids and used no number. The prefix "Q" has no effect, as
  // that invoice brings its id too.
  EXPECT_EQ(*r,
            R"([{"id":"c-loyw3v28-1","createdAt":1700000000000,"voidedAt":null,"name":"Ali"},)"
            R"({"id":"u1","createdAt":1,"voidedAt":null,"status":"sold","updatedAt":1700000000000},)"
            R"([{"id":"stock","field":"n","from":5,"to":4}],)"
            R"({"id":"inv-1","createdAt":1700000000000,"voidedAt":null}])");
  // The nested writes join the batch's transaction, so four ops are announced by one notice after
  // the commit.
  EXPECT_EQ(notices_, 1);
  auto ops = Ops();
  ASSERT_EQ(ops.size(), before + 4);
  EXPECT_EQ(ops[before + 0].id, "c-loyw3v28-1");
  EXPECT_EQ(ops[before + 1].id, "u1");
  EXPECT_EQ(ops[before + 2].id, "stock");
  EXPECT_EQ(ops[before + 3].id, "inv-1");

  for (Raw empty : {kMissing, Raw("null"), Raw("{}"), Raw("[]")}) {
    auto e = store_->Batch(empty, "1");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(*e, "[]");
  }
}

TEST_F(WriteTest, BatchIsAllOrNothing) {
  // The store is shared by all the cases below, with no Fresh between them. A `c9` left behind by
  // one case would make the next fail on its first create with the wrong error.
  Put("items", R"({"id":"stock","n":5})");
  Put("units", R"({"id":"u1"})");
  const auto ops_before = Ops();
  const auto stock_before = Row("items", "stock");
  const auto unit_before = Row("units", "u1");
  notices_ = 0;
  // Each batch does real work first (a create, an update and an increment),
  // then fails; none of it may stay.
  const std::string good =
      R"({"op":"create","name":"customers","dto":{"id":"c9"}},)"
      R"({"op":"update","name":"units","id":"u1","patch":{"s":1}},)"
      R"({"op":"increment","name":"items","deltas":[{"id":"stock","field":"n","by":1}]},)";
  struct Case {
    const char* name;
    const char* last;
    const char* error;
  };
  // The duplicate case shows that an operation sees the earlier writes of its own batch: the
  // second `c9` collides with the first although neither is committed.
  const Case cases[] = {
      {"update of an unknown id", R"({"op":"update","name":"units","id":"nope","patch":{}})", "NOT_FOUND:units:nope"},
      {"unknown op", R"({"op":"delete","name":"units","id":"u1"})", "BATCH_OP:delete"},
      {"missing op", R"({"name":"units"})", "BATCH_OP:undefined"},
      {"null operation", "null", "Cannot read properties of null (reading 'op')"},
      {"unknown collection", R"({"op":"create","name":"Units","dto":{}})", "UNKNOWN_COLLECTION:Units"},
      {"duplicate of the batch's own create", R"({"op":"create","name":"customers","dto":{"id":"c9"}})",
       "UNIQUE constraint failed"},
      {"unbindable id", R"({"op":"create","name":"units","dto":{"id":{}}})",
       "Provided value cannot be bound to SQLite parameter"},
      {"bad delta", R"({"op":"increment","name":"items","deltas":[null]})",
       "Cannot read properties of null (reading 'id')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `good` ends with a comma, so the failing operation can follow it directly; the run after the
    // loop cuts that comma off to keep the JSON valid.
    auto r = store_->Batch("[" + good + c.last + "]", "1");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(std::string(r.message()).rfind(c.error, 0), 0u) << r.message();
    EXPECT_EQ(Rows("customers"), 0);
    EXPECT_EQ(Row("items", "stock"), stock_before);
    EXPECT_EQ(Row("units", "u1"), unit_before);
    EXPECT_EQ(Ops(), ops_before);
    EXPECT_EQ(notices_, 0);
  }
  // The store is usable afterwards.
  auto ok = store_->Batch("[" + good.substr(0, good.size() - 1) + "]", "2");
  ASSERT_TRUE(ok.ok()) << ok.message();
  // The same create of `c9` succeeds now, which also proves that the failed batches left no such
  // row.
  EXPECT_EQ(Ops().size(), ops_before.size() + 3);
  EXPECT_EQ(notices_, 1);
}

// A batch carries key-value writes and conditional updates: a kv value
// commits with the records, and an update whose read member changed since
// it was read fails the whole batch, kv writes included.
TEST_F(WriteTest, BatchWithKeyValueAndConditionalUpdates) {
  Put("units", R"({"id":"u1","status":"stock","price":"5"})");
  // Gives the batch a key that exists, so that its deletion queues an op. This write queues one as
  // well, hence `before` is taken after it.
  ASSERT_TRUE(store_->DataWrite("\"gone\"", "1", "1").ok());
  notices_ = 0;
  const size_t before = Ops().size();
  auto r = store_->Batch(R"([
      {"op":"update","name":"units","id":"u1","patch":{"status":"sold"},"expect":{"status":"stock","price":"5","lost":null}},
      {"op":"dataWrite","key":"ledger.anchor","value":{"length":1}},
      {"op":"dataDel","key":"gone"},
      {"op":"dataDel","key":"never"}])",
                         "7");
  ASSERT_TRUE(r.ok()) << r.message();
  // Key-value operations answer true, even the deletion of a key that was never there. The update
  // passes because `lost` is absent from the record and was expected to be null, which count as
  // the same.
  EXPECT_EQ(*r, R"([{"id":"u1","createdAt":1,"voidedAt":null,"status":"sold","price":"5","updatedAt":7},true,true,true])");
  EXPECT_EQ(*store_->DataRead("\"ledger.anchor\""), R"({"length":1})");
  EXPECT_EQ(*store_->DataRead("\"gone\""), "null");
  auto ops = Ops();
  ASSERT_EQ(ops.size(), before + 3);  // the unit, the value, the deletion; none for a key never there
  EXPECT_EQ(ops[before + 1], (Op{"kv", "ledger.anchor", R"({"length":1})"}));
  // A deletion travels as an op of the collection "kv" whose document is the text null.
  EXPECT_EQ(ops[before + 2], (Op{"kv", "gone", "null"}));
  EXPECT_EQ(notices_, 1);

  const auto unit_before = Row("units", "u1");
  const auto ops_before = Ops();
  struct Case {
    const char* name;
    const char* expect;
    const char* error;
  };
  // The unit is now sold, with the price held as the text "5". Values compare by kind first, so
  // the number 5 does not match it, and null matches only a member that is absent or null.
  const Case cases[] = {
      {"a text member changed", R"({"status":"stock"})", "CHANGED:units:u1:status"},
      {"absent where a value was read", R"({"lost":true})", "CHANGED:units:u1:lost"},
      {"a number does not match its text", R"({"price":5})", "CHANGED:units:u1:price"},
      {"present where absent was read", R"({"status":null})", "CHANGED:units:u1:status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key-value write comes first on purpose: it has already run when the check fails, so
    // reading `k` as null afterwards proves the rollback.
    auto e = store_->Batch(std::string(R"([{"op":"dataWrite","key":"k","value":1},)") +
                               R"({"op":"update","name":"units","id":"u1","patch":{"status":"lost"},"expect":)" +
                               c.expect + "}]",
                           "8");
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(std::string(e.message()), c.error);
    EXPECT_EQ(Row("units", "u1"), unit_before);
    EXPECT_EQ(*store_->DataRead("\"k\""), "null");
    EXPECT_EQ(Ops(), ops_before);
  }
  auto missing = store_->Batch(R"([{"op":"update","name":"units","id":"nope","patch":{},"expect":{"status":"stock"}}])", "9");
  // The check reads the record before it compares members, so a missing record is reported as such
  // and not as changed.
  EXPECT_EQ(std::string(missing.message()), "NOT_FOUND:units:nope");
  auto undef = store_->Batch(R"([{"op":"dataWrite","key":"k"}])", "9");
  // With no value in the operation, the kv table's own NOT NULL rule refuses the row, and SQLite's
  // message comes back as the batch's error.
  EXPECT_EQ(std::string(undef.message()), "NOT NULL constraint failed: kv.value");
}

TEST_F(WriteTest, OutboxOffWritesWithoutOps) {
  // SetUp has already opened a store with the outbox on; this replaces it.
  Fresh(/*outbox=*/false);
  Put("units", R"({"id":"a"})");
  ASSERT_TRUE(store_->Update("\"units\"", "\"a\"", R"({"x":1})", "2").ok());
  ASSERT_TRUE(store_->Void("\"units\"", "\"a\"", kMissing, kMissing, "3").ok());
  ASSERT_TRUE(store_->Batch(R"([{"op":"create","name":"units","dto":{"id":"b"}}])", "4").ok());
  EXPECT_EQ(Rows("units"), 2);
  EXPECT_TRUE(Ops().empty());
  // Notices belong to queued ops, so committed writes alone raise none.
  EXPECT_EQ(notices_, 0);
}

TEST_F(WriteTest, NextSeq) {
  struct Case {
    const char* name;
    std::vector<const char*> docs;  // members after the id
    Raw field, prefix;
    const char* want;
  };
  // In the first case X-99 lacks the prefix and INV-3a has a letter after it, so 12 is the largest
  // and INV-13 follows. A missing field means "no", and a missing or empty prefix lets whole
  // values count if they are digits only. The field "s'e-q" is cut to seq before it enters the SQL
  // path. 007 counts as 7, so the next is 8 without the zeros.
  const Case cases[] = {
      {"prefixed series", {R"("no":"INV-7")", R"("no":"INV-12")", R"("no":"X-99")", R"("no":"INV-3a")"}, "\"no\"",
       "\"INV-\"", "\"INV-13\""},
      {"no records", {}, "\"no\"", "\"INV-\"", "\"INV-1\""},
      {"numbers and texts without a prefix", {R"("no":9)", R"("no":"10")"}, kMissing, kMissing, "\"11\""},
      {"reals, nulls, objects and empty rest skipped", {R"("no":12.5)", R"("no":null)", R"("no":{"a":1})",
                                                         R"("no":"P-")", R"("no":"P-4")"},
       "\"no\"", "\"P-\"", "\"P-5\""},
      {"field stripped to name characters", {R"("seq":"3")"}, "\"s'e-q\"", kMissing, "\"4\""},
      {"signs and spaces are not digits", {R"("no":"-5")", R"("no":" 6")", R"("no":"+7")", R"("no":"2")"}, kMissing,
       kMissing, "\"3\""},
      {"leading zeros read as numbers", {R"("no":"007")"}, kMissing, kMissing, "\"8\""},
      {"large series in plain notation", {R"("no":"123456789012")"}, kMissing, "\"\"", "\"123456789013\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    int i = 0;
    for (const char* d : c.docs) {
      Put("invoices", "{\"id\":\"d" + std::to_string(i++) + "\"," + d + "}");
    }
    // A voided record still holds its number.
    if (!c.docs.empty()) {
      // Where d0 is the only record, as with the lone "007", the result would fall back to 1 if
      // voided records were left out, and a number could be given twice.
      ASSERT_TRUE(store_->Void("\"invoices\"", "\"d0\"", kMissing, kMissing, "5").ok());
    }
    const size_t ops = Ops().size();
    auto r = store_->NextSeq("\"invoices\"", c.field, c.prefix);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, c.want);
    auto again = store_->NextSeq("\"invoices\"", c.field, c.prefix);
    // The call only reads and reserves nothing, so the number moves on only when a record carrying
    // it is stored.
    EXPECT_EQ(*again, c.want);  // nothing was written in between
    EXPECT_EQ(Ops().size(), ops);
  }
  auto bad = store_->NextSeq("\"nope\"", kMissing, kMissing);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "UNKNOWN_COLLECTION:nope");
}

}  // namespace
}  // namespace kestrova
