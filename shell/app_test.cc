// The application object: paths, start and close sequences, backups and the
// lock order.
#include "shell/app.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "shell/testing.h"
#include "store/jsvalue.h"
#include "store/store.h"
#include "sync/pusher.h"

namespace kestrova {
namespace {

using testing::LogCapture;
using testing::TempDir;
namespace fs = std::filesystem;

// Sets or clears environment variables for one scope.
class EnvScope {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataDirTest, ResolvesFromTheEnvironment) {
  using V = std::optional<std::string>;
  struct Case {
    V xdg, home, over;
    std::string want;
  };
#ifdef KESTROVA_DEVELOPER
  const bool dev = true;
#else
  const bool dev = false;
#endif
  const Case cases[] = {
      {"/x/cfg", "/h", std::nullopt, "/x/cfg/kestrova-ui"},
      {std::nullopt, "/h", std::nullopt, "/h/.config/kestrova-ui"},
      {"", "/h", std::nullopt, "/h/.config/kestrova-ui"},
      {"relative/cfg", "/h", std::nullopt, "/h/.config/kestrova-ui"},
      {std::nullopt, std::nullopt, std::nullopt, "./kestrova-ui"},
      // The override counts only with the developer switch, trimmed, and
      // only when something is left.
      {"/x", "/h", "  /d/e \t", dev ? "/d/e" : "/x/kestrova-ui"},
      {"/x", "/h", "   ", "/x/kestrova-ui"},
      {"/x", "/h", "", "/x/kestrova-ui"},
  };
  for (const Case& c : cases) {
    EnvScope env;
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    env.Set("KESTROVA_DATA_DIR", c.over);
    EXPECT_EQ(DataDir(), c.want) << c.xdg.value_or("-") << " " << c.home.value_or("-") << " "
                                 << c.over.value_or("-");
  }
}

TEST(DataDirTest, FilesOfTheDataFolder) {
  EXPECT_EQ(DbFile("/d"), "/d/shop.sqlite");
  EXPECT_EQ(BackupDir("/d"), "/d/backups");
  EXPECT_EQ(WebviewProfile("/d"), "/d/webview2");
  EXPECT_EQ(ControlFile("/d"), "/d/pelvar.json");
}

TEST(DataDirTest, ANewDataFolderIsPrivate) {
  TempDir dir;
  AppOptions o;
  o.data_dir = dir / "a/b/kestrova-ui";
  o.services = false;
  App app(o);
  ASSERT_TRUE(app.Startup().ok());
  struct stat st {};
  ASSERT_EQ(::stat(o.data_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(o.data_dir + "/shop.sqlite"));
}

// A clock that moves one second per reading, so every backup gets a name
// of its own.
std::function<int64_t()> SteppingClock(int64_t start = 1709647629000) {
  auto t = std::make_shared<std::atomic<int64_t>>(start);
  return [t] { return t->fetch_add(1000); };
}

std::vector<std::string> Backups(const TempDir& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir / "backups", ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AppLifecycleTest, StartLogsTheBuildAndTakesTheBootBackup) {
  TempDir dir;
  LogCapture log;
  AppOptions o;
  o.data_dir = dir.path();
  o.now_ms = [] { return int64_t{1709647629000}; };  // 2024-03-05 14:07:09 UTC
  App app(o);
  ASSERT_TRUE(app.Startup().ok());
  std::vector<std::string> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "[build] FLAVOR:release");
  std::string file = dir / "backups/vorn-2024-03-05-14-07-09.sqlite";
  ASSERT_EQ(log.Starting("[backup:boot] ").size(), 1u);
  EXPECT_EQ(log.Starting("[backup:boot] ")[0],
            "[backup:boot] " + file + " " + std::to_string(fs::file_size(file)));
  // A page backup in the same second fails and leaves the set as it was.
  std::string again = app.Invoke("backup", "[1709647629000]");
  EXPECT_EQ(again.rfind("{\"error\":", 0), 0u) << again;
  EXPECT_EQ(Backups(dir), std::vector<std::string>{"vorn-2024-03-05-14-07-09.sqlite"});
  // ... and so does the quit backup, which is logged and does not stop the close.
  app.Shutdown();
  EXPECT_EQ(log.Starting("[backup:quit] FAILED ").size(), 1u);
  EXPECT_EQ(app.Invoke("isEmpty", "[]"), R"({"error":"STORE_CLOSED"})");
}

TEST(AppLifecycleTest, ScheduleTakesBackupsUntilStoppedAndCloseAddsQuit) {
  TempDir dir;
  LogCapture log;
  AppOptions o;
  o.data_dir = dir.path();
  o.now_ms = SteppingClock();
  o.backup_every = std::chrono::milliseconds(10);
  App app(o);
  ASSERT_TRUE(app.Startup().ok());
  ASSERT_TRUE(log.WaitFor("[backup:schedule] ", 3));
  app.Shutdown();
  EXPECT_TRUE(log.Starting("[backup:schedule] FAILED").empty());
  size_t scheduled = log.Starting("[backup:schedule] ").size();
  ASSERT_EQ(log.Starting("[backup:quit] ").size(), 1u);
  EXPECT_EQ(log.Starting("[backup:quit] FAILED").size(), 0u);
  // The schedule ended with the close sequence: no backup after the quit one.
  EXPECT_EQ(log.lines().back().rfind("[backup:quit] ", 0), 0u);
  EXPECT_EQ(log.Starting("[backup:schedule] ").size(), scheduled);
  // Only the newest 14 are kept.
  EXPECT_EQ(Backups(dir).size(), std::min<size_t>(14, scheduled + 2));
}

TEST(AppLifecycleTest, CloseWithASixHourScheduleDoesNotWaitForIt) {
  TempDir dir;
  AppOptions o;
  o.data_dir = dir.path();
  o.now_ms = SteppingClock();
  App app(o);  // the default period: the schedule must wake on the stop signal
  ASSERT_TRUE(app.Startup().ok());
  app.Shutdown();
  EXPECT_EQ(Backups(dir).size(), 2u);  // boot and quit
}

// A deferred boot backup is one per start whoever asks for it and however
// often, and it always comes before the quit backup: asked once the window
// shows, asked twice, never asked (the window never showed), asked only
// after the close. With services off there is none.
TEST(AppLifecycleTest, TheDeferredBootBackupIsTakenOncePerStartBeforeTheQuitOne) {
  struct Case {
    const char* name;
    bool services;
    int asks_before_close;
    bool ask_after_close;
    size_t want_files;
  };
  const Case cases[] = {
      {"asked once", true, 1, false, 2},
      {"asked twice", true, 2, false, 2},
      {"never asked", true, 0, false, 2},
      {"asked after the close", true, 0, true, 2},
      {"services off", false, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogCapture log;
    AppOptions o;
    o.data_dir = dir.path();
    o.now_ms = SteppingClock();
    o.services = c.services;
    o.defer_boot_backup = true;
    App app(o);
    app.StartBootBackup();  // before the start: nothing to copy yet
    ASSERT_TRUE(app.Startup().ok());
    // Opening the store took no copy of it.
    EXPECT_TRUE(log.Starting("[backup:").empty());
    for (int i = 0; i < c.asks_before_close; ++i) app.StartBootBackup();
    app.Shutdown();
    if (c.ask_after_close) app.StartBootBackup();
    std::vector<std::string> backups = log.Starting("[backup:");
    EXPECT_EQ(Backups(dir).size(), c.want_files);
    if (c.want_files == 0) {
      EXPECT_TRUE(backups.empty());
      continue;
    }
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].rfind("[backup:boot] ", 0), 0u) << backups[0];
    EXPECT_EQ(backups[1].rfind("[backup:quit] ", 0), 0u) << backups[1];
    EXPECT_EQ(log.Starting("[backup:boot] FAILED").size(), 0u);
  }
}

TEST(AppLifecycleTest, CloseFoldsTheJournalIntoTheStoreFile) {
  TempDir dir;
  std::string id;
  {
    AppOptions o;
    o.data_dir = dir.path();
    o.now_ms = SteppingClock();
    App app(o);
    ASSERT_TRUE(app.Startup().ok());
    std::string doc = app.Invoke("create", R"(["customers",{"name":"Ara"},"c",1709647629000])");
    id = JsString(Field(Raw(doc), "id"));
    ASSERT_FALSE(id.empty()) << doc;
    app.Shutdown();
    std::error_code ec;
    auto wal = fs::file_size(dir / "shop.sqlite-wal", ec);
    EXPECT_TRUE(ec || wal == 0) << wal;
  }
  // The record is in the main file itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "shop.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM customers WHERE id = ?", -1, &q, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(q, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 1);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

TEST(AppLifecycleTest, ClientModeTakesNoBackupsAndForcedOutboxKicksTheUploader) {
  TempDir dir;
  AppOptions o;
  o.data_dir = dir.path();
  o.services = false;
  o.force_outbox = true;
  App app(o);
  ASSERT_TRUE(app.Startup().ok());
  int64_t before = app.pusher()->kicks();
  std::string doc = app.Invoke("create", R"(["customers",{"name":"Ara"},"c",1709647629000])");
  ASSERT_EQ(doc.front(), '{') << doc;
  // The write queued its op and its change notice reached the uploader.
  EXPECT_GT(app.pusher()->kicks(), before);
  int queued = -1;
  ASSERT_TRUE(app.WithStore([&](Store& s) {
                   queued = s.OutboxCount();
                   return Status::OK();
                 }).ok());
  EXPECT_EQ(queued, 1);
  app.Shutdown();
  EXPECT_TRUE(Backups(dir).empty());
}

TEST(AppLifecycleTest, WithStoreAnswersTheMissingStore) {
  TempDir dir;
  AppOptions o;
  o.data_dir = dir.path();
  o.services = false;
  App app(o);
  EXPECT_EQ(app.WithStore([](Store&) { return Status::OK(); }).message(), "STORE_CLOSED");
  app.TakeBackup("boot");  // no store: nothing happens
  EXPECT_FALSE(fs::exists(dir / "backups"));
}

}  // namespace
}  // namespace kestrova
