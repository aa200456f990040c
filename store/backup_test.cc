#include <gtest/gtest.h>

#include <cstdio>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::J;

// 2024-03-05 14:07:09 UTC.
constexpr int64_t kInstant = 1709647629000;

class BackupTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    Put("units", "u1", R"({"id":"u1"})");
    folder = dir / "backups";
  }

  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Fills the folder with backup-set files named after the given instants.
  void Seed(int64_t first_ms, int count, int64_t step_ms) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      auto r = store->Backup(folder, std::to_string(first_ms + i * step_ms));
      ASSERT_TRUE(r.ok()) << r.message();
    }
  }

  std::string folder;
};

TEST_F(BackupTest, CopyIsNamedInUtcAndHoldsTheData) {
  // The till's own time zone must not move the name.
  const char* old_tz = getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Asia/Baghdad", 1);
  tzset();
  auto r = store->Backup(folder, std::to_string(kInstant + 999));
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  ASSERT_TRUE(r.ok()) << r.message();

  const std::string file = folder + "/vorn-2024-03-05-14-07-09.sqlite";
  EXPECT_EQ(*r, "{\"ok\":true,\"file\":" + StringJSON(file) + ",\"at\":" + std::to_string(kInstant + 999) +
                    ",\"bytes\":" + std::to_string(fs::file_size(file)) + "}");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  {
    auto q = Stmt::Prepare(db, "SELECT doc FROM \"units\" WHERE id = 'u1'");
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(*q->Step());
    EXPECT_EQ(q->Text(0), R"({"id":"u1"})");
  }
  sqlite3_close(db);
}

// A snapshot copy beside the open store: it does not wait for a write in
// progress and holds only what was committed, named and made private like
// the store's own copies; a file that is no store is an error, not a copy.
TEST_F(BackupTest, SnapshotCopiesWhatIsCommittedWhileTheStoreWrites) {
  const std::string db_path = dir / "data/shop.sqlite";
  Result<std::string> r = Status::Error("not run");
  Status st = store->Atomic([&] {
    Put("units", "u2", R"({"id":"u2"})");  // not committed while the copy runs
    r = Store::BackupSnapshot(db_path, folder, kInstant);
    return Status::OK();
  });
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE(r.ok()) << r.message();
  const std::string file = folder + "/vorn-2024-03-05-14-07-09.sqlite";
  EXPECT_EQ(JsString(Field(Raw(*r), "file")), file);
  struct stat info{};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  {
    auto q = Stmt::Prepare(db, "SELECT group_concat(id) FROM \"units\"");
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(*q->Step());
    EXPECT_EQ(q->Text(0), "u1");
  }
  sqlite3_close(db);
  // The same second again fails and keeps the first copy, as Backup does.
  EXPECT_FALSE(Store::BackupSnapshot(db_path, folder, kInstant).ok());
  EXPECT_EQ(Names(), std::vector<std::string>{"vorn-2024-03-05-14-07-09.sqlite"});

  const std::string junk = dir / "not-a-store";
  std::ofstream(junk) << "this is not a database";
  EXPECT_FALSE(Store::BackupSnapshot(junk, folder, kInstant + 1000).ok());
  EXPECT_FALSE(Store::BackupSnapshot(dir / "missing.sqlite", folder, kInstant + 2000).ok());
  EXPECT_EQ(Names().size(), 1u);
}

TEST_F(BackupTest, TimeComesFromAtOrTheClock) {
  struct Case {
    Raw at;
    int64_t clock;
    std::string name;
    int64_t result_at;
  };
  const std::vector<Case> cases = {
      {std::nullopt, kInstant, "vorn-2024-03-05-14-07-09.sqlite", 0},
      {"\"abc\"", kInstant + 1000, "vorn-2024-03-05-14-07-10.sqlite", 0},  // NaN is 0: the clock
      {"\"1709647631000\"", 0, "vorn-2024-03-05-14-07-11.sqlite", 1709647631000},
      {"1709647632999.9", 0, "vorn-2024-03-05-14-07-12.sqlite", 1709647632999},
      {"-1", 0, "vorn-1969-12-31-23-59-59.sqlite", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.value_or("<missing>"));
    now = c.clock;
    auto r = store->Backup(folder, c.at);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(JsString(Field(*r, "file")), folder + "/" + c.name);
    EXPECT_EQ(std::string(*Field(*r, "at")), std::to_string(c.result_at));
  }
  // An instant no calendar can name fails cleanly.
  for (Raw at : {Raw("1e300"), Raw("\"-Infinity\""), Raw("\"Infinity\"")}) {
    auto r = store->Backup(folder, at);
    EXPECT_EQ(r.message(), "backup time out of range") << *at;
  }
}

TEST_F(BackupTest, SameSecondFailsAndKeepsTheSet) {
  ASSERT_TRUE(store->Backup(folder, std::to_string(kInstant)).ok());
  const auto before = Names();
  const auto size = fs::file_size(folder + "/" + before[0]);
  auto second = store->Backup(folder, std::to_string(kInstant + 500));
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.message().find("output file already exists"), std::string::npos) << second.message();
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(fs::file_size(folder + "/" + before[0]), size);
}

TEST_F(BackupTest, PruneKeepsTheNewest14AndOtherFiles) {
  Seed(kInstant, 14, 1000);
  {
    std::ofstream(folder + "/notes.txt") << "keep";
    std::ofstream(folder + "/vorn-x.sqlite-wal") << "keep";
  }
  fs::create_directory(folder + "/vorn-dir.sqlite");  // matches the pattern but is no file
  auto r = store->Backup(folder, std::to_string(kInstant + 60'000));
  ASSERT_TRUE(r.ok()) << r.message();
  auto names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "vorn-x.sqlite-wal"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "vorn-dir.sqlite"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "vorn-2024-03-05-14-07-09.sqlite"), 0);  // oldest gone
  EXPECT_EQ(std::count(names.begin(), names.end(), "vorn-2024-03-05-14-08-09.sqlite"), 1);
}

TEST_F(BackupTest, PruneNeverDeletesTheCopyJustMade) {
  // A clock once a day ahead left 14 copies whose names sort after today's.
  Seed(kInstant + 86'400'000, 14, 1000);
  auto r = store->Backup(folder, std::to_string(kInstant));
  ASSERT_TRUE(r.ok()) << r.message();
  auto names = Names();
  EXPECT_EQ(names.size(), 15u);
  EXPECT_TRUE(fs::exists(JsString(Field(*r, "file"))));
  EXPECT_EQ(names.front(), "vorn-2024-03-05-14-07-09.sqlite");
}

// Copies named in the future (a clock once ahead) are kept apart: the shop
// keeps its 14 newest copies of today's clock, and at most 14 of the future
// ones, those nearest to now.
TEST_F(BackupTest, FutureNamesNeverCrowdOutRealBackups) {
  struct Case {
    int future, real;
    size_t want_real, want_future;
    const char* newest_real;
  };
  const Case cases[] = {{14, 20, 14, 14, "vorn-2024-03-05-14-07-28.sqlite"},
                        {20, 3, 3, 14, "vorn-2024-03-05-14-07-11.sqlite"},
                        {1, 16, 14, 1, "vorn-2024-03-05-14-07-24.sqlite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.future) + " future, " + std::to_string(c.real) + " real");
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < c.future; ++i) {  // a day ahead, one a second from 14:07:09
      char name[64];
      std::snprintf(name, sizeof name, "vorn-2024-03-06-14-07-%02d.sqlite", 9 + i);
      std::ofstream(folder + "/" + name) << "copy";
    }
    Seed(kInstant, c.real, 1000);
    std::vector<std::string> real, future;
    for (const auto& n : Names()) (n < "vorn-2024-03-06" ? real : future).push_back(n);
    ASSERT_EQ(real.size(), c.want_real);
    EXPECT_EQ(real.back(), c.newest_real);  // the newest are the ones kept
    ASSERT_EQ(future.size(), c.want_future);
    EXPECT_EQ(future.front(), "vorn-2024-03-06-14-07-09.sqlite");  // the nearest to now stay
  }
}

TEST_F(BackupTest, FolderWithQuoteAndMissingParents) {
  folder = dir / "it's/deep/backups";
  auto r = store->Backup(folder, std::to_string(kInstant));
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(fs::exists(folder + "/vorn-2024-03-05-14-07-09.sqlite"));
}

TEST_F(BackupTest, FailedFolderIsTheError) {
  { std::ofstream(dir / "plain") << "x"; }
  auto r = store->Backup(dir / "plain/backups", std::to_string(kInstant));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.message().find("mkdir"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace kestrova
