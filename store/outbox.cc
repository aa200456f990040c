// The sync outbox: the transaction wrapper, queue stamps, appends, batches,
// acknowledgements and the full copy. Every function runs under the store
// lock (the store has one connection and no lock of its own).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

Status Store::MigrateOutbox() {
  KV_RETURN_IF_ERROR(Exec(
      "CREATE TABLE IF NOT EXISTS sync_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, "
      "id TEXT NOT NULL, doc TEXT NOT NULL, at INTEGER NOT NULL)"));
  KV_RETURN_IF_ERROR(Exec("CREATE TABLE IF NOT EXISTS sync_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
  auto st = Stmt::Prepare(db_, "SELECT COALESCE(MAX(at), 0) FROM sync_outbox");
  if (!st.ok()) return st.status();
  auto row = st->Step();
  if (!row.ok()) return row.status();
  last_at_ = *row ? st->Int(0) : 0;
  return Status::OK();
}

void Store::SetOutbox(bool on, std::function<void()> notify) {
  outbox_on_ = on;
  if (notify) notify_ = std::move(notify);
}

Status Store::Atomic(const std::function<Status()>& fn) {
  // Runs fn and turns an escaping exception into an error value, so no exit
  // path can leave the transaction open.
  auto run = [&]() -> Status {
    try {
      return fn();
    } catch (const std::exception& e) {
      return Status::Error(e.what());
    } catch (...) {
      return Status::Error("unknown exception in transaction");
    }
  };
  if (in_tx_) return run();  // joins the open transaction: no nesting, no notice
  if (db_ == nullptr) return Status::Error("database is closed");

  KV_RETURN_IF_ERROR(Exec("BEGIN IMMEDIATE"));
  in_tx_ = true;
  dirty_ = false;
  Status result = run();
  in_tx_ = false;
  // Id counters taken inside are the file's only if the transaction commits.
  auto roll_back = [&] {
    (void)Exec("ROLLBACK");
    dirty_ = false;
    if (id_block_in_tx_) id_next_ = id_end_ = 0;
    id_block_in_tx_ = false;
  };
  if (!result.ok()) {
    roll_back();  // the first error is the one that counts
    return result;
  }
  Status commit = Exec("COMMIT");
  if (!commit.ok()) {
    roll_back();
    return commit;
  }
  id_block_in_tx_ = false;
  if (dirty_) {
    dirty_ = false;
    if (notify_) notify_();
  }
  return Status::OK();
}

int64_t Store::NextAt() {
  const int64_t now = NowMs();
  last_at_ = last_at_ < now ? now : last_at_ + 1;
  return last_at_;
}

Status Store::Enqueue(std::string_view coll, std::string_view id, std::string_view doc) {
#if !defined(NDEBUG) || defined(KESTROVA_DEVELOPER)
  // An op written outside a transaction could be committed without its
  // record, or its record without it; every caller must be inside Atomic.
  if (!in_tx_) {
    std::fprintf(stderr, "outbox written outside a transaction (%.*s)\n", static_cast<int>(coll.size()),
                 coll.data());
    std::abort();
  }
#endif
  if (!outbox_on_) return Status::OK();
  // Every write appends here, so the statement stays prepared (RunCached).
  KV_RETURN_IF_ERROR(RunCached("INSERT INTO sync_outbox (coll, id, doc, at) VALUES (?, ?, ?, ?)",
                               [&](sqlite3_stmt* st) -> Status {
                                 sqlite3_bind_text64(st, 1, coll.data(), coll.size(), SQLITE_STATIC, SQLITE_UTF8);
                                 sqlite3_bind_text64(st, 2, id.data(), id.size(), SQLITE_STATIC, SQLITE_UTF8);
                                 sqlite3_bind_text64(st, 3, doc.data(), doc.size(), SQLITE_STATIC, SQLITE_UTF8);
                                 sqlite3_bind_int64(st, 4, NextAt());
                                 return Status::OK();
                               }));
  dirty_ = true;
  return Status::OK();
}

std::optional<std::string> Store::MetaGet(std::string_view k) {
  auto st = Stmt::Prepare(db_, "SELECT v FROM sync_meta WHERE k = ?");
  if (!st.ok()) return std::nullopt;
  st->BindText(1, k);
  auto row = st->Step();
  if (!row.ok() || !*row) return std::nullopt;
  return st->Text(0);
}

Status Store::MetaSet(std::string_view k, std::string_view v) {
  auto st = Stmt::Prepare(db_,
                          "INSERT INTO sync_meta (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v");
  if (!st.ok()) return st.status();
  st->BindText(1, k);
  st->BindText(2, v);
  return st->Run();
}

int64_t Store::FullEnd() {
  auto v = MetaGet("fullEnd");
  if (!v || v->empty()) return 0;
  // Strict decimal reading: anything else counts as absent.
  int64_t n = 0;
  size_t i = (*v)[0] == '-' ? 1 : 0;
  if (i == v->size()) return 0;
  for (; i < v->size(); ++i) {
    const char c = (*v)[i];
    if (c < '0' || c > '9') return 0;
    if (n > (INT64_MAX - (c - '0')) / 10) return 0;
    n = n * 10 + (c - '0');
  }
  return (*v)[0] == '-' ? -n : n;
}

bool Store::CopyStartPending() {
  if (FullEnd() == 0) return false;
  auto v = MetaGet("copyStart");
  return v && *v == "1";
}

Status Store::ClearFullEnd() { return Exec("DELETE FROM sync_meta WHERE k IN ('fullEnd', 'copyStart')"); }

Status Store::ClearCopyStart() { return Exec("DELETE FROM sync_meta WHERE k = 'copyStart'"); }

int Store::OutboxCount() {
  auto st = Stmt::Prepare(db_, "SELECT COUNT(*) FROM sync_outbox");
  if (!st.ok()) return 0;
  auto row = st->Step();
  if (!row.ok() || !*row) return 0;
  return static_cast<int>(st->Int(0));
}

Status Store::OutboxClear() {
  return Atomic([&]() -> Status {
    KV_RETURN_IF_ERROR(Exec("DELETE FROM sync_outbox"));
    return ClearFullEnd();
  });
}

Result<std::vector<OutboxOp>> Store::OutboxBatch(int max_ops, int64_t max_bytes) {
  auto st = Stmt::Prepare(db_, "SELECT seq, coll, id, doc, at FROM sync_outbox ORDER BY seq LIMIT ?");
  if (!st.ok()) return st.status();
  st->BindInt(1, max_ops);
  std::vector<OutboxOp> ops;
  int64_t size = 0;
  for (;;) {
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    OutboxOp op;
    op.seq = st->Int(0);
    op.coll = st->Text(1);
    op.id = st->Text(2);
    op.doc = st->Text(3);
    op.at = st->Int(4);
    const int64_t add = static_cast<int64_t>(op.doc.size() + op.coll.size() + op.id.size()) + 64;
    // The first op always goes, however large, so one big record can never
    // block the queue.
    if (!ops.empty() && size + add > max_bytes) break;
    size += add;
    ops.push_back(std::move(op));
  }
  return ops;
}

Status Store::OutboxAck(int64_t seq) {
  auto st = Stmt::Prepare(db_, "DELETE FROM sync_outbox WHERE seq <= ?");
  if (!st.ok()) return st.status();
  st->BindInt(1, seq);
  return st->Run();
}

Result<int64_t> Store::QueueFull() {
  if (FullEnd() != 0) return int64_t{0};
  int64_t total = 0;
  Status st = Atomic([&]() -> Status {
    total = 0;
    const int64_t at = NextAt();
    auto copy = [&](const std::string& sql) -> Status {
      auto ins = Stmt::Prepare(db_, sql);
      if (!ins.ok()) return ins.status();
      ins->BindInt(1, at);
      KV_RETURN_IF_ERROR(ins->Run());
      total += sqlite3_changes64(db_);
      return Status::OK();
    };
    for (const auto& c : Collections()) {
      const std::string name(c.name);
      KV_RETURN_IF_ERROR(copy("INSERT INTO sync_outbox (coll, id, doc, at) SELECT '" + name + "', id, doc, ? FROM \"" +
                              name + "\""));
    }
    // substr, not LIKE: LIKE ignores case and reads "_" as a wildcard.
    KV_RETURN_IF_ERROR(copy("INSERT INTO sync_outbox (coll, id, doc, at) SELECT 'kv', key, value, ? FROM kv "
                            "WHERE substr(key, 1, " + std::to_string(kDeviceLocalPrefix.size()) + ") <> '" +
                            std::string(kDeviceLocalPrefix) + "'"));
    if (total == 0) return Status::OK();
    auto max = Stmt::Prepare(db_, "SELECT MAX(seq) FROM sync_outbox");
    if (!max.ok()) return max.status();
    auto row = max->Step();
    if (!row.ok()) return row.status();
    const int64_t end = *row ? max->Int(0) : 0;
    dirty_ = true;
    KV_RETURN_IF_ERROR(MetaSet("copyStart", "1"));
    return MetaSet("fullEnd", std::to_string(end));
  });
  if (!st.ok()) return st;
  return total;
}

}  // namespace kestrova
