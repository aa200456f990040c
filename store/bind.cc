/*
 * Each binder turns one raw value into a single sqlite3_bind_* call on the caller's statement.
 * Bind picks the call from the value's kind and BindError turns the result code into a Status,
 * while BindString asks only whether the value is nullish and drops the code. Text from both goes
 * through BindText.
 */
#include "store/bind.h"

#include <cmath>
#include <string>

namespace kestrova {

namespace {

Status BindError(sqlite3_stmt* stmt, int rc) {
  if (rc == SQLITE_OK) return Status::OK();
  return Status::Error(sqlite3_errmsg(sqlite3_db_handle(stmt)));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call; callers pass a JsString temporary
// that is gone once the statement ends.
int BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

Status Bind(sqlite3_stmt* stmt, int index, Raw raw) {
  if (IsNullish(raw)) return BindError(stmt, sqlite3_bind_null(stmt, index));
  switch (KindOf(raw)) {
    case Kind::kNone:
    case Kind::kNull:
      return BindError(stmt, sqlite3_bind_null(stmt, index));
    case Kind::kBoolean:
      return BindError(stmt, sqlite3_bind_int64(stmt, index, Truthy(raw) ? 1 : 0));
    case Kind::kNumber: {
      const double x = ToNumber(raw);
      // 2^53: below it every whole double is an exact int64.
      if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9007199254740992.0) {
        // 5.0 binds as the integer 5; 1.5 and 2^53 itself fall through to the double below.
        return BindError(stmt, sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(x)));
      }
      return BindError(stmt, sqlite3_bind_double(stmt, index, x));
    }
    case Kind::kString:
      return BindError(stmt, BindText(stmt, index, JsString(raw)));
    case Kind::kArray:
    case Kind::kObject:
      return Status::Error(std::string(kCannotBind));
  }
  return Status::Error(std::string(kCannotBind));
}

void BindString(sqlite3_stmt* stmt, int index, Raw raw) {
  if (IsNullish(raw)) {
    sqlite3_bind_null(stmt, index);
    return;
  }
  BindText(stmt, index, JsString(raw));
}

}  // namespace kestrova
