// The shop archive's store side over real SQLite files: the body carries
// every row byte for byte, a restore replaces the whole shop or nothing, and
// a restore whose process dies part-way leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

using testing::J;

// Every row of every collection (id, doc, voided_at) and of kv (key, value).
std::map<std::string, std::vector<std::string>> Rows(Store& s) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& c : Collections()) {
    auto st = Stmt::Prepare(s.db(), "SELECT id, doc, quote(voided_at) FROM \"" + std::string(c.name) + "\" ORDER BY id");
    EXPECT_TRUE(st.ok());
    while (st.ok() && *st->Step()) {
      out[std::string(c.name)].push_back(st->Text(0) + "|" + st->Text(1) + "|" + st->Text(2));
    }
  }
  auto st = Stmt::Prepare(s.db(), "SELECT key, value FROM kv ORDER BY key");
  while (st.ok() && *st->Step()) out["kv"].push_back(st->Text(0) + "|" + st->Text(1));
  return out;
}

class ArchiveTest : public testing::StoreFixture {
 protected:
  // A small shop: records in three collections (one voided, one with
  // Kurdish text and spacing the store must keep), key-value entries and an
  // "archive" entry that a body never carries.
  void FillShop(Store& s) {
    ASSERT_TRUE(s.Create(J("units"), R"({"id":"u-1","imei":"356938035643809","price":"250000"})", std::nullopt, "10").ok());
    ASSERT_TRUE(s.Create(J("units"), R"({"id":"u-2","imei":"356938035643817"})", std::nullopt, "11").ok());
    ASSERT_TRUE(s.Void(J("units"), J("u-2"), J("sold twice"), R"({"userId":"a"})", "12").ok());
    ASSERT_TRUE(s.Create(J("customers"), R"({"id":"c-1","name":"دیار حەسەن"})", std::nullopt, "13").ok());
    ASSERT_TRUE(s.Create(J("invoices"), R"({"id":"s-1","no":"S1001","lines":[{"q":1}]})", std::nullopt, "14").ok());
    ASSERT_TRUE(s.DataWrite(J("journal.anchor"), R"({"schemaVersion":3,"data":{"length":2}, "writtenAt":null})", "15").ok());
    ASSERT_TRUE(s.DataWrite(J("journal:seg:0"), R"([{"n":1},{"n":2}])", "16").ok());
    ASSERT_TRUE(s.DataWrite(J("archive"), R"({"collections":{}})", "17").ok());
  }
};

TEST_F(ArchiveTest, BodyCarriesEveryRowAndKeyButArchive) {
  FillShop(*store);
  std::string outline;
  auto body = store->ArchiveBody(R"({"vorn-lang":"ar"})", "7", "archive", &outline);
  ASSERT_TRUE(body.ok()) << body.message();
  EXPECT_EQ(outline,
            R"({"collections":{"units":2,"customers":1,"invoices":1},"blobs":["journal.anchor","journal:seg:0"]})");
  // The device settings are carried as given; a shop-keys value that is not
  // an object is carried as an empty one.
  EXPECT_NE(body->find(R"("device":{"vorn-lang":"ar"},"shopKeys":{}})"), std::string::npos);
  EXPECT_EQ(body->find("\"archive\":"), std::string::npos);
  // The outline read back from the body agrees, device part included.
  auto read = Store::ArchiveOutline(*body, "archive");
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, R"({"collections":{"units":2,"customers":1,"invoices":1},"blobs":["journal.anchor","journal:seg:0"],)"
                   R"("device":{"vorn-lang":"ar"},"shopKeys":{}})");
}

TEST_F(ArchiveTest, RestoreReplacesTheWholeShopByteForByte) {
  FillShop(*store);
  auto body = store->ArchiveBody(std::nullopt, std::nullopt, "archive");
  ASSERT_TRUE(body.ok());
  auto source = Rows(*store);

  // The target holds a shop of its own: a record the file lacks, a record
  // the file has under the same id with other content, and its own keys.
  testing::TempDir other;
  auto target = Store::Open(other / "shop.sqlite");
  ASSERT_TRUE(target.ok());
  Store& t = **target;
  t.SetOutbox(true, [] {});
  ASSERT_TRUE(t.Create(J("units"), R"({"id":"u-1","imei":"111"})", std::nullopt, "1").ok());
  ASSERT_TRUE(t.Create(J("repairs"), R"({"id":"j-9"})", std::nullopt, "1").ok());
  ASSERT_TRUE(t.DataWrite(J("parkedTabs"), "[]", "1").ok());
  ASSERT_TRUE(t.OutboxClear().ok());

  auto r = t.ArchiveReplace(*body, "99", "archive");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r, R"({"records":4,"blobs":2})");
  source.erase("kv");
  auto got = Rows(t);
  EXPECT_EQ(got["kv"], (std::vector<std::string>{
                           R"(journal.anchor|{"schemaVersion":3,"data":{"length":2}, "writtenAt":null})",
                           R"(journal:seg:0|[{"n":1},{"n":2}])"}));
  got.erase("kv");
  EXPECT_EQ(got, source);
  // Voided rows stay voided for lists and counts.
  EXPECT_EQ(*t.Count(J("units")), "1");
  // Every row restored is queued for the cloud copy.
  EXPECT_EQ(t.OutboxCount(), 6);
}

TEST_F(ArchiveTest, RefusedBodiesChangeNothing) {
  FillShop(*store);
  const auto before = Rows(*store);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", R"({"collections":{)"},
      {"an array", R"([{"collections":{}}])"},
      {"collections missing", R"({"blobs":{}})"},
      {"collections an array", R"({"collections":[]})"},
      {"a record without id", R"({"collections":{"units":[{"id":"u-5"},{"imei":"1"}]}})"},
      {"a record with a null id", R"({"collections":{"units":[{"id":null}]}})"},
      {"a record that is no object", R"({"collections":{"units":["u-5"]}})"},
      {"an id twice", R"({"collections":{"units":[{"id":"u-5"},{"id":"u-5"}]}})"},
      {"an id that is an object", R"({"collections":{"units":[{"id":{"x":1}}]}})"},
  };
  for (const auto& [label, body] : cases) {
    auto r = store->ArchiveReplace(body, "5", "archive");
    EXPECT_FALSE(r.ok()) << label;
    EXPECT_EQ(Rows(*store), before) << label;
  }
  EXPECT_EQ(Store::ArchiveOutline(R"({"collections":7})", "archive").message(), "ARCHIVE_NOT_ARCHIVE");
}

TEST_F(ArchiveTest, UnknownMembersAreLeftOutAndTheArchiveKeyIsNeverWritten) {
  store->SetOutbox(true, [] {});
  auto r = store->ArchiveReplace(
      R"({"collections":{"units":[{"id":"u-1"}],"notes":[{"id":"x"}],"items":{"id":"i-1"}},)"
      R"("blobs":{"archive":{"collections":{}},"ledger":[],"device:identity":{"k":1}},"extra":1})",
      "5", "archive");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r, R"({"records":1,"blobs":2})");
  auto rows = Rows(*store);
  EXPECT_EQ(rows["kv"], (std::vector<std::string>{R"(device:identity|{"k":1})", "ledger|[]"}));
  EXPECT_EQ(rows.count("items"), 0u);
  // The till's own private keys come back but are never queued for the vendor's copy.
  EXPECT_EQ(store->OutboxCount(), 2);
}

TEST_F(ArchiveTest, AFailureReportedPartWayRollsEverythingBack) {
  FillShop(*store);
  const auto before = Rows(*store);
  auto body = store->ArchiveBody(std::nullopt, std::nullopt, "archive");
  ASSERT_TRUE(body.ok());
  std::string other = *body;
  other.replace(other.find("S1001"), 5, "S2002");
  auto r = store->ArchiveReplace(other, "5", "archive", [](int64_t n) {
    return n == 3 ? Status::Error("STOPPED") : Status::OK();
  });
  EXPECT_EQ(r.message(), "STOPPED");
  EXPECT_EQ(Rows(*store), before);
}

TEST(ArchiveCutsTest, ChunksAreBoundedAndNeverSplitACharacter) {
  // "ئ" is two bytes, "💡" four: a cut must move back to the lead byte.
  const std::string text = "ab" "\u0626" "c" "\U0001F4A1" "d";
  struct Case {
    size_t chunk;
    std::vector<size_t> cuts;
  };
  const Case cases[] = {
      {100, {0, 10}},
      {10, {0, 10}},
      {3, {0, 2, 5, 9, 10}},      // "ab" | "ئc" | "💡" | "d"
      {4, {0, 4, 5, 9, 10}},      // "abئ" | "c" | "💡" | "d"
      {2, {0, 2, 4, 5, 9, 10}},   // a character longer than a chunk goes whole
  };
  for (const Case& c : cases) EXPECT_EQ(ArchiveCuts(text, c.chunk), c.cuts) << c.chunk;
  EXPECT_EQ(ArchiveCuts("", 4), (std::vector<size_t>{0, 0}));
}

// The process is gone in the middle of the write (after half the rows), as
// when the till is killed or the machine loses power: the file reopened by
// another process holds the shop as it was, none of the new rows.
TEST_F(ArchiveTest, ARestoreKilledPartWayLeavesTheFileAsItWas) {
  FillShop(*store);
  const auto before = Rows(*store);
  std::string body = R"({"collections":{"units":[)";
  for (int i = 0; i < 2000; ++i) body += (i ? "," : "") + std::string(R"({"id":"n-)") + std::to_string(i) + "\"}";
  body += R"(]},"blobs":{"journal:seg:0":[]}})";
  const std::string path = store->file();
  store.reset();  // the child has the file to itself, as the till does

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto s = Store::Open(path);
    if (!s.ok()) _exit(2);
    (void)(*s)->ArchiveReplace(body, "5", "archive", [](int64_t n) {
      if (n == 1000) _exit(9);  // no rollback, no close: the process just ends
      return Status::OK();
    });
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  Reopen();
  EXPECT_EQ(Rows(*store), before);
}

}  // namespace
}  // namespace kestrova
