// The two ways a raw argument value (store/jsvalue.h) becomes an SQL
// parameter. Every statement that takes page values binds them through here,
// so ids, keys and query values compare the same way in every operation.
#pragma once

#include <sqlite3.h>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

// The error text for an array or object given where a plain value is needed.
inline constexpr std::string_view kCannotBind = "Provided value cannot be bound to SQLite parameter";

// Ids, keys, voided_at and seeded records: missing/null -> NULL; boolean ->
// 1/0; number -> int64 when whole and below 2^53 in magnitude, else double
// (NaN binds NULL); string -> the decoded text; array/object -> kCannotBind.
// A failing sqlite3_bind_* answers the connection's error text.
Status Bind(sqlite3_stmt* stmt, int index, Raw raw);

// Values of `in` and `eq`: nullish -> NULL; anything else -> its text form
// (JsString), so numbers and booleans compare as text.
void BindString(sqlite3_stmt* stmt, int index, Raw raw);

}  // namespace kestrova
