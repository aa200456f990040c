// A prepared statement that finalizes itself. Errors carry the connection's
// own text (sqlite3_errmsg), which is what the page sees.
//
// Use:
//     auto st = Stmt::Prepare(db, "SELECT doc FROM t WHERE id = ?");
//     if (!st.ok()) return st.status();
//     KV_RETURN_IF_ERROR(Bind(st->get(), 1, id));
//     auto row = st->Step();   // true: a row; false: done; error otherwise
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/status.h"

namespace kestrova {

class Stmt {
 public:
  Stmt() = default;
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(Stmt&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Stmt& operator=(Stmt&& other) noexcept {
    if (this != &other) {
      sqlite3_finalize(stmt_);
      stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Prepares exactly one statement; trailing text is ignored as SQLite does.
  static Result<Stmt> Prepare(sqlite3* db, std::string_view sql) {
    if (db == nullptr) return Status::Error("database is closed");
    Stmt st;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st.stmt_, nullptr) != SQLITE_OK) {
      return Status::Error(sqlite3_errmsg(db));
    }
    if (st.stmt_ == nullptr) return Status::Error("empty statement");
    return st;
  }

  sqlite3_stmt* get() const { return stmt_; }

  // One step: true when a row is ready, false when the statement is done.
  Result<bool> Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return Status::Error(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }
  // Steps to the end, ignoring rows.
  Status Run() {
    for (;;) {
      auto r = Step();
      if (!r.ok()) return r.status();
      if (!*r) return Status::OK();
    }
  }
  // Column readers for the current row.
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

  void BindText(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  void BindInt(int index, int64_t v) { sqlite3_bind_int64(stmt_, index, v); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kestrova
