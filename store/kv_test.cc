// Key-value data, seeding, counts, has-data, record hashes and wipe over a
// real SQLite file, with the outbox on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

using testing::J;
constexpr const char* kUndef = "{\"__vornUndef__\":1}";
constexpr Raw kMissing = std::nullopt;

class KvTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    store->SetOutbox(true, [this] { ++notices; });
  }

  // The outbox as "coll|id|doc" lines, in order.
  std::vector<std::string> Ops() {
    std::vector<std::string> out;
    auto st = Stmt::Prepare(store->db(), "SELECT coll, id, doc FROM sync_outbox ORDER BY seq");
    EXPECT_TRUE(st.ok());
    while (st.ok() && *st->Step()) out.push_back(st->Text(0) + "|" + st->Text(1) + "|" + st->Text(2));
    return out;
  }

  // value and written_at of one kv row; "" when absent.
  std::string KvRow(const std::string& key) {
    auto st = Stmt::Prepare(store->db(), "SELECT value, quote(written_at) FROM kv WHERE key = ?");
    EXPECT_TRUE(st.ok());
    st->BindText(1, key);
    return *st->Step() ? st->Text(0) + "@" + st->Text(1) : "";
  }

  int notices = 0;
};

TEST_F(KvTest, WriteReadKeysDelete) {
  // Values are kept byte for byte, spaces included.
  ASSERT_EQ(*store->DataWrite(J("a"), R"({"x": [1, 2]})", "5"), "true");
  EXPECT_EQ(*store->DataRead(J("a")), R"({"x": [1, 2]})");
  // A stored null reads like a key never written.
  ASSERT_TRUE(store->DataWrite(J("n"), "null", "6").ok());
  EXPECT_EQ(*store->DataRead(J("n")), "null");
  EXPECT_EQ(*store->DataRead(J("never")), "null");
  EXPECT_EQ(KvRow("n"), "null@6");
  // A second write keeps one row with the second value and time.
  ASSERT_TRUE(store->DataWrite(J("a"), "2", "7").ok());
  EXPECT_EQ(KvRow("a"), "2@7");
  EXPECT_EQ(*store->DataKeys(), R"(["a","n"])");
  // A number key is the same row as its decimal text.
  ASSERT_TRUE(store->DataWrite("12", "true", "8").ok());
  EXPECT_EQ(*store->DataRead(J("12")), "true");

  EXPECT_EQ(*store->DataDel(J("a")), "true");
  EXPECT_EQ(*store->DataDel(J("never")), "true");
  EXPECT_EQ(KvRow("a"), "");
  EXPECT_EQ(Ops(), (std::vector<std::string>{"kv|a|{\"x\": [1, 2]}", "kv|n|null", "kv|a|2", "kv|12|true",
                                             "kv|a|null"}));
  EXPECT_EQ(notices, 5);  // the delete of an absent key queued nothing
}

TEST_F(KvTest, WrittenAtIsWholeMilliseconds) {
  struct Case {
    Raw at;
    const char* want;
  };
  const Case cases[] = {
      {kMissing, "0"},
      {"null", "0"},
      {"\"x\"", "0"},  // NaN
      {"1700000000000.9", "1700000000000"},
      {"-1.9", "-1"},
      {"\"42\"", "42"},
      {"1e300", "9223372036854775807"},
      {"-1e300", "-9223372036854775808"},
      {"9223372036854775808", "9223372036854775807"},
      {"true", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at ? std::string(*c.at) : "missing");
    ASSERT_TRUE(store->DataWrite(J("k"), "1", c.at).ok());
    EXPECT_EQ(KvRow("k"), std::string("1@") + c.want);
  }
}

TEST_F(KvTest, RefusedKeysAndValuesWriteNothing) {
  ASSERT_TRUE(store->DataWrite(J("keep"), "1", "1").ok());
  const auto before = Ops();
  notices = 0;
  struct Case {
    const char* name;
    Raw key, value;
    const char* error;
  };
  const Case cases[] = {
      {"missing key", kMissing, "1", "KEY_REQUIRED"},
      {"null key", "null", "1", "KEY_REQUIRED"},
      {"undefined key", kUndef, "1", "KEY_REQUIRED"},
      {"key that reads as NaN", "1e999", "1", "KEY_REQUIRED"},
      {"object key", "{}", "1", "Provided value cannot be bound to SQLite parameter"},
      {"array key", "[\"a\"]", "1", "Provided value cannot be bound to SQLite parameter"},
      {"missing value", "\"v\"", kMissing, "NOT NULL constraint failed: kv.value"},
      {"undefined value", "\"v\"", kUndef, "NOT NULL constraint failed: kv.value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = store->DataWrite(c.key, c.value, "2");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.message(), c.error);
    if (!IsUndef(c.value)) {  // the key cases apply to read and delete too
      auto r = store->DataRead(c.key);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.message(), c.error);
      auto d = store->DataDel(c.key);
      ASSERT_FALSE(d.ok());
      EXPECT_EQ(d.message(), c.error);
    }
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM kv"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM kv WHERE key IS NULL"), 0);
  EXPECT_EQ(Ops(), before);
  EXPECT_EQ(notices, 0);
}

TEST_F(KvTest, SeedFillsAnEmptyStoreOnce) {
  auto r = store->SeedFrom(R"({
      "units": [{"id":"u1","imei":"1"},{"imei":"2","id":"u2","createdAt":5},{"id":"u3","voidedAt":9}],
      "nope": [{"id":"n1"},{"id":"n2"}],
      "items": {"id":"i1"}})",
                           "100");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r, R"({"seeded":3})");
  // Seeded documents begin with the stamps; the element's own members follow.
  EXPECT_EQ(Ops(), (std::vector<std::string>{
                       R"(units|u1|{"createdAt":100,"voidedAt":null,"id":"u1","imei":"1"})",
                       R"(units|u2|{"createdAt":5,"voidedAt":null,"imei":"2","id":"u2"})",
                       R"(units|u3|{"createdAt":100,"voidedAt":9,"id":"u3"})",
                   }));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Scalar("SELECT voided_at FROM units WHERE id = 'u3'"), 9);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM items"), 0);

  // A store holding anything (here only voided records) is not seeded again.
  ASSERT_TRUE(store->Exec("UPDATE units SET voided_at = 1").ok());
  auto again = store->SeedFrom(R"({"units":[{"id":"u9"}]})", "1");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, R"({"seeded":0})");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM units"), 3);
}

TEST_F(KvTest, SeedFailureLeavesTheStoreEmpty) {
  struct Case {
    const char* name;
    const char* input;
    const char* error;  // a prefix of the error text
  };
  // Each input stores something valid before the bad element.
  const Case cases[] = {
      {"null element", R"({"models":[{"id":"m1"}],"units":[{"id":"u1"},null]})",
       "Cannot read properties of null (reading 'id')"},
      {"element without id", R"({"models":[{"id":"m1"}],"units":[{"id":"u1"},{"imei":"2"}]})",
       "SEED_ID_REQUIRED:units"},
      {"element with null id", R"({"models":[{"id":"m1"}],"units":[{"id":null}]})", "SEED_ID_REQUIRED:units"},
      {"element with undefined id", R"({"models":[{"id":"m1"}],"units":[{"id":{"__vornUndef__":1}}]})",
       "SEED_ID_REQUIRED:units"},
      {"object id", R"({"models":[{"id":"m1"}],"units":[{"id":{}}]})",
       "Provided value cannot be bound to SQLite parameter"},
      {"array voidedAt", R"({"models":[{"id":"m1"}],"units":[{"id":"u","voidedAt":[]}]})",
       "Provided value cannot be bound to SQLite parameter"},
      {"duplicate id", R"({"models":[{"id":"m1"},{"id":"m1"}]})", "UNIQUE constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = store->SeedFrom(c.input, "1");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message().rfind(c.error, 0), 0u) << r.message();
    EXPECT_EQ(*store->IsEmpty(), "true");
    EXPECT_TRUE(Ops().empty());
    EXPECT_EQ(notices, 0);
  }
  for (Raw empty : {kMissing, Raw("null"), Raw("\"abc\""), Raw("[1]"), Raw("{}")}) {
    auto r = store->SeedFrom(empty, "1");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, R"({"seeded":0})");
  }
}

TEST_F(KvTest, CountsAndHasData) {
  using Counts = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(store->Counts(), Counts{});
  EXPECT_FALSE(store->HasData());

  ASSERT_TRUE(store->DataWrite(J("k"), "1", "1").ok());
  EXPECT_TRUE(store->HasData());  // key-value entries alone count
  EXPECT_EQ(store->Counts(), Counts{});

  ASSERT_TRUE(store->DataDel(J("k")).ok());
  Put("invoices", "i1", R"({"id":"i1"})", 5);  // voided rows count
  Put("units", "u1", R"({"id":"u1"})");
  Put("units", "u2", R"({"id":"u2"})");
  EXPECT_TRUE(store->HasData());
  EXPECT_EQ(store->Counts(), (Counts{{"units", 2}, {"invoices", 1}}));  // collection order
}

TEST_F(KvTest, RecordHash) {
  ASSERT_TRUE(store->DataWrite(J("k"), R"({"a": 1})", "1").ok());
  Put("units", "x", R"({"id":"x","createdAt":1,"voidedAt":null})");
  struct Case {
    const char* coll;
    const char* id;
    const char* want;
  };
  const Case cases[] = {
      {"kv", "k", "f9d86028c6e0d64e225186f96acb69338b2c59764df79162107f5c4bb34d1310"},
      {"units", "x", "9af1d5e4b78efc5d129002bd2ec37659947365fe96aa498c0d3ed253ea710949"},
      {"units", "missing", ""},
      {"kv", "missing", ""},
      {"items", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coll) + "/" + c.id);
    auto h = store->RecordHash(c.coll, c.id);
    ASSERT_TRUE(h.ok()) << h.message();
    EXPECT_EQ(*h, c.want);
  }
  for (const char* bad : {"Units", "sync_outbox", ""}) {
    auto h = store->RecordHash(bad, "x");
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.message(), std::string("UNKNOWN_COLLECTION:") + bad);
  }
}

TEST_F(KvTest, WipeEmptiesEverythingAndKeepsTheSwitch) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "outbox on" : "outbox off");
    store->SetOutbox(true);
    ASSERT_TRUE(store->SeedFrom(R"({"units":[{"id":"u1"}],"shifts":[{"id":"s1"}]})", "1").ok());
    ASSERT_TRUE(store->DataWrite(J("k"), "1", "1").ok());
    ASSERT_TRUE(store->QueueFull().ok());
    ASSERT_NE(store->FullEnd(), 0);
    store->SetOutbox(on);
    notices = 0;

    ASSERT_TRUE(store->Wipe().ok());
    EXPECT_EQ(*store->IsEmpty(), "true");
    EXPECT_EQ(*store->DataKeys(), "[]");
    EXPECT_EQ(store->OutboxCount(), 0);
    EXPECT_EQ(store->FullEnd(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sync_meta"), 0);
    EXPECT_EQ(store->OutboxOn(), on);
    EXPECT_EQ(notices, 0);
    // The schema stays: the store takes writes at once.
    ASSERT_TRUE(store->DataWrite(J("after"), "1", "2").ok());
    ASSERT_TRUE(store->Wipe().ok());
  }
}

TEST_F(KvTest, FailedWipeRollsBackAndRestoresTheSwitch) {
  ASSERT_TRUE(store->SeedFrom(R"({"units":[{"id":"u1"}]})", "1").ok());
  ASSERT_TRUE(store->DataWrite(J("k"), "1", "1").ok());
  const auto ops = Ops();
  // The kv table comes after every collection, so the collections' deletes
  // have run when the wipe fails.
  ASSERT_TRUE(store->Exec("DROP TABLE kv").ok());
  Status st = store->Wipe();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("kv"), std::string::npos) << st.message();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM units"), 1);
  EXPECT_EQ(Ops(), ops);
  EXPECT_TRUE(store->OutboxOn());
}

// The supplier network's private keys live under a device-local key: a
// store test reads the outbox and a full copy and finds neither the value
// nor a trace of its key, whichever way it was written.
TEST_F(KvTest, DeviceLocalKeysNeverLeaveTheTill) {
  const std::string secret = R"({"signPrivate":"SECRET-SIGN","boxPrivate":"SECRET-BOX"})";
  ASSERT_TRUE(store->DataWrite(J("device:identity"), secret, "1").ok());
  ASSERT_TRUE(store->Batch(R"([{"op":"dataWrite","key":"device:other","value":{"k":"SECRET-BATCH"}},
                              {"op":"dataWrite","key":"shared","value":1}])", "2").ok());
  ASSERT_TRUE(store->DataWrite(J("device:gone"), R"("SECRET-GONE")", "3").ok());
  ASSERT_TRUE(store->DataDel(J("device:gone")).ok());
  // Only the prefix exactly: another case or a look-alike is an ordinary key.
  ASSERT_TRUE(store->DataWrite(J("Device:x"), "1", "4").ok());
  ASSERT_TRUE(store->DataWrite(J("device_x"), "2", "4").ok());
  EXPECT_EQ(*store->DataRead(J("device:identity")), secret);
  EXPECT_EQ(Ops(), (std::vector<std::string>{"kv|shared|1", "kv|Device:x|1", "kv|device_x|2"}));
  EXPECT_EQ(notices, 3);

  ASSERT_TRUE(store->OutboxClear().ok());
  auto copied = store->QueueFull();
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_EQ(*copied, 3);
  for (const std::string& op : Ops()) {
    EXPECT_EQ(op.find("device:"), std::string::npos) << op;
    EXPECT_EQ(op.find("SECRET"), std::string::npos) << op;
  }

  // The vendor can neither see a hash of it nor write over it.
  EXPECT_EQ(*store->RecordHash("kv", "device:identity"), "");
  ASSERT_TRUE(store->Atomic([&] {
    Status st = store->ApplyEdit("kv", "device:identity", R"({"signPrivate":"theirs"})", "", 9);
    EXPECT_EQ(st.message(), "DEVICE_LOCAL");
    return Status::OK();
  }).ok());
  EXPECT_EQ(*store->DataRead(J("device:identity")), secret);
}

}  // namespace
}  // namespace kestrova
