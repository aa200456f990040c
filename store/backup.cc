// Rolling copies of the whole database, made with "VACUUM INTO" while the
// store stays open: through the store's own connection under the store lock
// like every other store call, or through a read-only connection of their
// own that reads a snapshot beside it.
#include <dirent.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/store.h"

namespace kestrova {

namespace {

constexpr size_t kKeep = 14;

// "vorn-YYYY-MM-DD-HH-MM-SS.sqlite" of an instant, in UTC. Fails for an
// instant the calendar functions cannot hold.
Result<std::string> BackupName(int64_t ms) {
  int64_t secs = ms / 1000;
  if (ms % 1000 < 0) --secs;  // floor, so a moment before 1970 keeps its second
  const time_t t = static_cast<time_t>(secs);
  struct tm tm{};
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 > 9999 || tm.tm_year + 1900 < 0) {
    return Status::Error("backup time out of range");
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "vorn-%04d-%02d-%02d-%02d-%02d-%02d.sqlite", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf);
}

// A file of the backup set: "^vorn-.*\.sqlite$" (the dot matches no newline).
bool IsBackupName(std::string_view name) {
  constexpr std::string_view kHead = "vorn-", kTail = ".sqlite";
  if (name.size() < kHead.size() + kTail.size()) return false;
  if (name.substr(0, kHead.size()) != kHead || name.substr(name.size() - kTail.size()) != kTail) return false;
  return name.find('\n') == std::string_view::npos;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Deletes all but the newest backups, counting `keep` (the file just
// written) as one of them. Names that sort after `keep` were written while
// the clock was ahead: counted with today's copies they would push them out
// one by one (every new copy deleting the one before), so they are kept
// apart: the kKeep newest up to `keep`, and the kKeep nearest to now of the
// later ones. Once the clock passes them they join the first group.
void Prune(const std::string& folder, const std::string& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> past, future;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == keep || !IsBackupName(name)) continue;
    (name < keep ? past : future).push_back(name);
  }
  ::closedir(dir);
  std::sort(past.begin(), past.end());
  std::sort(future.begin(), future.end());
  auto remove = [&](const std::string& name) { ::unlink(Join(folder, name).c_str()); };  // failures are silent
  if (past.size() > kKeep - 1) {
    for (size_t i = 0; i < past.size() - (kKeep - 1); ++i) remove(past[i]);
  }
  for (size_t i = kKeep; i < future.size(); ++i) remove(future[i]);
}

// The backup steps over `vacuum_into`, which runs "VACUUM INTO" the quoted
// path on whichever connection the caller has.
// `name_ms` names the file; `ms` is the instant the answer reports (0 when
// the clock chose it).
template <typename VacuumInto>
Result<std::string> CopyInto(const std::string& folder, int64_t name_ms, int64_t ms,
                             VacuumInto vacuum_into) {
  // Copies of the shop's records are as private as the store itself.
  KV_RETURN_IF_ERROR(MakeDirs(folder, 0700));
  auto name = BackupName(name_ms);
  if (!name.ok()) return name.status();
  const std::string path = Join(folder, *name);

  // Made empty and 0600 first so the copy is never readable by others;
  // VACUUM INTO accepts an empty file and refuses a non-empty one, so an
  // earlier backup of the same second is never overwritten.
  bool made = false;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      made = true;
      ::fchmod(fd, 0600);
      ::close(fd);
    }
  }
  std::string quoted;
  for (char c : path) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  Status st = vacuum_into("VACUUM INTO '" + quoted + "'");
  if (!st.ok()) {
    if (made) ::unlink(path.c_str());
    return st;
  }
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return Status::Error("stat " + path + ": " + std::strerror(errno));

  Prune(folder, *name);
  return "{\"ok\":true,\"file\":" + StringJSON(path) + ",\"at\":" + std::to_string(ms) +
         ",\"bytes\":" + std::to_string(static_cast<int64_t>(info.st_size)) + "}";
}

}  // namespace

Result<std::string> Store::Backup(const std::string& folder, Raw at) {
  if (db_ == nullptr) return Status::Error("database is closed");
  const int64_t ms = TruncToInt64(ToNumber(at));
  return CopyInto(folder, ms != 0 ? ms : NowMs(), ms,
                  [this](const std::string& sql) { return Exec(sql); });
}

Result<std::string> Store::BackupSnapshot(const std::string& db_path, const std::string& folder,
                                          int64_t at_ms) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Status::Error("open " + db_path + ": " + text);
  }
  // The open store may be writing: wait a moment for its lock rather than fail.
  sqlite3_busy_timeout(db, 5000);
  Result<std::string> r = CopyInto(folder, at_ms, at_ms, [db](const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return Status::OK();
    Status st = Status::Error(err ? err : "VACUUM INTO failed");
    sqlite3_free(err);
    return st;
  });
  sqlite3_close(db);
  return r;
}

}  // namespace kestrova
