// The write side of the store: create, update, void, increment, batch and
// the next number of a series. Every write rebuilds the record as an ordered
// document, stores the whole text and, in the same transaction, appends one
// outbox op carrying that text. Records are never deleted, only voided.
//
// All methods need the store lock (see store.h).
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/bind.h"
#include "store/json_reader.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

namespace {

// A whole double below 2^53 in magnitude is exactly an int64; the same test
// the binding rule uses to bind an integer rather than a real.
bool IsSafeWhole(double x) {
  return std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9007199254740992.0;
}

// "[" a "," b ... "]" of JSON texts.
std::string JoinArray(const std::vector<std::string>& parts) {
  size_t n = 2;
  for (const auto& p : parts) n += p.size() + 1;
  std::string out;
  out.reserve(n);
  out += '[';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  out += ']';
  return out;
}

// An argument that should hold a JSON array: nullish or another kind reads as
// empty; a malformed array is the reader's error.
Result<std::vector<std::string_view>> ArrayArg(Raw raw) {
  if (IsNullish(raw) || KindOf(raw) != Kind::kArray) return std::vector<std::string_view>{};
  return ReadArray(*raw);
}

// The members of one batch operation, as views into its text. Reading it
// like a document (asDoc) but without copying the members, which for a
// create hold the whole record.
class BatchOp {
 public:
  static constexpr std::string_view kNames[] = {"op", "name", "dto", "prefix", "id", "patch", "deltas", "expect", "key", "value"};
  Raw Get(std::string_view name) const {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (kNames[i] == name) return vals_[i];
    }
    return std::nullopt;
  }
  void Take(std::string_view name, std::string_view raw) {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (kNames[i] == name) vals_[i] = raw;  // a repeated name takes the later value
    }
  }

 private:
  Raw vals_[std::size(kNames)];
};

Result<BatchOp> ReadBatchOp(std::string_view raw) {
  if (IsNullish(raw)) return AsDoc(raw, "op").status();  // the page's own error text
  BatchOp op;
  if (KindOf(raw) == Kind::kObject) {
    KV_RETURN_IF_ERROR(json::ScanMembers(raw, [&](std::string_view n, std::string_view v) { op.Take(n, v); }));
  }
  return op;
}

// A record that an update or void works on, with its checked collection.
struct Record {
  std::string collection;
  Doc doc;
};

// Checks the collection and reads the record; a missing one is
// "NOT_FOUND:" + collection + ":" + the id's text form.
Result<Record> ReadRecord(Store& store, Raw collection, Raw id) {
  auto name = store.Table(collection);
  if (!name.ok()) return name.status();
  auto doc = store.GetDoc(*name, id);
  if (!doc.ok()) return doc.status();
  if (!doc->has_value()) return Status::Error("NOT_FOUND:" + *name + ":" + JsString(id));
  return Record{std::move(*name), std::move(**doc)};
}

// Whether a stored member still holds the value a conditional update read:
// absent and null are alike (a member never set reads as either); texts,
// numbers and booleans compare by kind and value, so a number that travels
// as text ("5") matches only text; arrays and objects by their JSON text.
bool SameMember(Raw stored, Raw want) {
  if (IsNullish(stored) || IsNullish(want)) return IsNullish(stored) && IsNullish(want);
  const Kind ks = KindOf(stored), kw = KindOf(want);
  if (ks != kw) return false;
  switch (ks) {
    case Kind::kNumber:
      return ToNumber(stored) == ToNumber(want);
    case Kind::kString:
    case Kind::kBoolean:
      return JsString(stored) == JsString(want);
    default:
      return *stored == *want;
  }
}

// The check of a conditional update: every member of `expect` must still
// hold its value in the stored record, or the batch fails with
// "CHANGED:" + collection + ":" + id + ":" + member and writes nothing.
Status CheckExpected(Store& store, Raw collection, Raw id, Raw expect) {
  if (IsNullish(expect)) return Status::OK();
  auto want = AsDoc(expect, "id");
  if (!want.ok()) return want.status();
  auto record = ReadRecord(store, collection, id);
  if (!record.ok()) return record.status();
  for (const std::string& member : want->keys()) {
    if (!SameMember(record->doc.Get(member), want->Get(member))) {
      return Status::Error("CHANGED:" + record->collection + ":" + JsString(id) + ":" + member);
    }
  }
  return Status::OK();
}

// Runs fn in one transaction (joining an open one) and answers its text.
Result<std::string> AtomicText(Store& store, const std::function<Result<std::string>()>& fn) {
  std::string text;
  Status st = store.Atomic([&]() -> Status {
    auto r = fn();
    if (!r.ok()) return r.status();
    text = std::move(*r);
    return Status::OK();
  });
  if (!st.ok()) return st;
  return text;
}

}  // namespace

std::string Store::KeyText(Raw raw) {
  switch (KindOf(raw)) {
    case Kind::kString:
      return JsString(raw);
    case Kind::kBoolean:
      return Truthy(raw) ? "1" : "0";
    case Kind::kNumber: {
      const double x = ToNumber(raw);
      if (IsSafeWhole(x)) return std::to_string(static_cast<int64_t>(x));
      // A real in a TEXT column is kept in SQLite's own text form; name it
      // the same way so the outbox op addresses the stored row.
      char buf[64];
      sqlite3_snprintf(sizeof buf, buf, "%!.15g", x);
      return buf;
    }
    default:
      return JsString(raw);
  }
}

// A key column accepts NULL, and a row stored under NULL can never be read,
// updated or deleted again.
bool Store::BindsNull(Raw raw) {
  if (IsNullish(raw)) return true;
  return KindOf(raw) == Kind::kNumber && std::isnan(ToNumber(raw));
}

namespace write_internal {
struct Slot {
  Stmt stmt;
  bool lent = false;
};

// Hashes std::string keys and looks them up by string_view without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
}  // namespace write_internal

// Two statements per collection, indexed by the collection's place in the
// fixed list, and RunCached's by their text. A statement is lent to one user
// at a time and handed back reset, with its bindings cleared (texts are bound
// without a copy).
struct Store::WriteStmts {
  std::vector<write_internal::Slot> slots;  // 2 per collection: insert, update
  std::unordered_map<std::string, write_internal::Slot, write_internal::TextHash, std::equal_to<>> by_sql;
};

namespace {

// Gives a cached statement back in a clean state on every exit path.
class Lease {
 public:
  Lease() = default;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (slot_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    slot_->lent = false;
  }
  // Borrows the slot's statement, preparing it on first use. When it is
  // already lent out (a write nested inside a write), a private statement is
  // prepared instead.
  template <typename MakeSQL>
  Status Take(sqlite3* db, write_internal::Slot* slot, MakeSQL sql) {
    if (slot->lent) {
      auto st = Stmt::Prepare(db, sql());
      if (!st.ok()) return st.status();
      own_ = std::move(*st);
      stmt_ = own_.get();
      return Status::OK();
    }
    if (slot->stmt.get() == nullptr) {
      auto st = Stmt::Prepare(db, sql());
      if (!st.ok()) return st.status();
      slot->stmt = std::move(*st);
    }
    slot->lent = true;
    slot_ = slot;
    stmt_ = slot->stmt.get();
    return Status::OK();
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  write_internal::Slot* slot_ = nullptr;
  Stmt own_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Status Store::RunCached(std::string_view sql, const std::function<Status(sqlite3_stmt*)>& bind) {
  if (db_ == nullptr) return Status::Error("database is closed");
  if (!write_stmts_) {
    write_stmts_ = std::make_shared<WriteStmts>();
    write_stmts_->slots.resize(Collections().size() * 2);
  }
  auto it = write_stmts_->by_sql.find(sql);
  if (it == write_stmts_->by_sql.end()) it = write_stmts_->by_sql.emplace(std::string(sql), write_internal::Slot{}).first;
  Lease st;
  KV_RETURN_IF_ERROR(st.Take(db_, &it->second, [&] { return std::string(sql); }));
  KV_RETURN_IF_ERROR(bind(st.get()));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return Status::Error(sqlite3_errmsg(db_));
  return Status::OK();
}

Status Store::WriteDoc(std::string_view collection, bool insert, const std::string& text, Raw voided_at,
                       Raw id) {
  if (db_ == nullptr) return Status::Error("database is closed");
  const CollectionInfo* info = FindCollection(collection);
  if (info == nullptr) return Status::Error("UNKNOWN_COLLECTION:" + std::string(collection));
  if (!write_stmts_) {
    write_stmts_ = std::make_shared<WriteStmts>();
    write_stmts_->slots.resize(Collections().size() * 2);
  }
  const size_t index = static_cast<size_t>(info - Collections().data()) * 2 + (insert ? 0 : 1);
  auto sql = [&] {
    const std::string table = "\"" + std::string(collection) + "\"";
    return insert ? "INSERT INTO " + table + " (id, doc, voided_at) VALUES (?, ?, ?)"
                  : "UPDATE " + table + " SET doc = ?, voided_at = ? WHERE id = ?";
  };
  Lease st;
  KV_RETURN_IF_ERROR(st.Take(db_, &write_stmts_->slots[index], sql));
  const int id_at = insert ? 1 : 3, doc_at = insert ? 2 : 1, voided_at_i = insert ? 3 : 2;
  // Binding happens before the transaction so an unbindable value leaves no
  // trace, not even an empty BEGIN/ROLLBACK.
  KV_RETURN_IF_ERROR(Bind(st.get(), voided_at_i, voided_at));
  KV_RETURN_IF_ERROR(Bind(st.get(), id_at, id));
  // `text` outlives the step; the lease clears the binding afterwards.
  sqlite3_bind_text64(st.get(), doc_at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return Atomic([&]() -> Status {
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return Status::Error(sqlite3_errmsg(db_));
    return Enqueue(collection, KeyText(id), text);
  });
}

Result<std::string> Store::StoreUpdated(std::string_view collection, Raw id, Doc& record, Raw at) {
  record.Set("updatedAt", at);
  std::string text = record.MarshalJSON();
  KV_RETURN_IF_ERROR(WriteDoc(collection, false, text, record.Get("voidedAt"), id));
  return text;
}

Result<std::string> Store::Create(Raw collection, Raw document, Raw prefix, Raw at) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  auto make_id = [&]() -> Result<std::string> {
    const std::string pre = Truthy(prefix) ? JsString(prefix) : name->substr(0, 1);
    auto id = NextID(pre, at);
    if (!id.ok()) return id.status();
    return StringJSON(*id);
  };

  // The usual document names none of the stamps, holds no undefined member
  // and no repeated name. Its stored text is then the three stamps followed
  // by its members as given, written straight from the scan without
  // building documents; anything else takes the general path below.
  if (!IsNullish(document)) {
    std::string members;  // ,"name":raw for each member
    std::vector<std::string> names;
    bool plain = true;
    if (KindOf(document) == Kind::kObject) {
      members.reserve(document->size() + 16);
      KV_RETURN_IF_ERROR(json::ScanMembers(*document, [&](std::string_view n, std::string_view v) {
        if (!plain) return;
        if (n == "id" || n == "createdAt" || n == "voidedAt" || IsUndef(v)) {
          plain = false;
          return;
        }
        names.emplace_back(n);
        members.append(",").append(StringJSON(n)).append(":").append(v);
      }));
      if (plain && names.size() > 1) {
        std::sort(names.begin(), names.end());
        plain = std::adjacent_find(names.begin(), names.end()) == names.end();
      }
    }
    if (plain) {
      auto made = make_id();
      if (!made.ok()) return made.status();
      const std::string& id = *made;
      std::string text;
      text.reserve(members.size() + id.size() + (at ? at->size() : 0) + 40);
      text.append("{\"id\":").append(id);
      if (!IsUndef(at)) text.append(",\"createdAt\":").append(*at);
      text.append(",\"voidedAt\":null").append(members).append("}");
      KV_RETURN_IF_ERROR(WriteDoc(*name, true, text, std::nullopt, id));
      return text;
    }
  }

  auto given = AsDoc(document, "id");
  if (!given.ok()) return given.status();
  // The generated id is made only when the document brings none of its own.
  std::string generated;
  Raw id = given->Get("id");
  if (IsNullish(id)) {
    auto made = make_id();
    if (!made.ok()) return made.status();
    generated = std::move(*made);
    id = generated;
  }

  Doc doc;
  doc.Set("id", id);
  doc.Set("createdAt", at);
  doc.Set("voidedAt", "null");
  doc.Spread(&*given);
  // A given null keeps id in first place; a given undefined removed it, so
  // the generated id goes to the end.
  if (IsNullish(doc.Get("id"))) doc.Set("id", generated);

  Raw stored_id = doc.Get("id");
  if (BindsNull(stored_id)) return Status::Error(std::string(kCannotBind));
  std::string text = doc.MarshalJSON();
  KV_RETURN_IF_ERROR(WriteDoc(*name, true, text, doc.Get("voidedAt"), stored_id));
  return text;
}

Result<std::string> Store::Update(Raw collection, Raw id, Raw patch, Raw at) {
  // The read belongs to the write's transaction: another process may write
  // the record between a read outside it and the write.
  return AtomicText(*this, [&]() -> Result<std::string> {
    auto record = ReadRecord(*this, collection, id);
    if (!record.ok()) return record.status();
    Doc& doc = record->doc;
    if (!IsNullish(patch)) {
      auto p = AsDoc(patch, "id");
      if (!p.ok()) return p.status();
      doc.Spread(&*p);
    }
    return StoreUpdated(record->collection, id, doc, at);
  });
}

Result<std::string> Store::Void(Raw collection, Raw id, Raw reason, Raw user, Raw at) {
  // Read and stamp in one transaction, so of two voids racing for one record
  // (in two processes) only one stamps it and the other sees its stamp.
  return AtomicText(*this, [&]() -> Result<std::string> {
    auto record = ReadRecord(*this, collection, id);
    if (!record.ok()) return record.status();
    Doc& doc = record->doc;
    // Voiding twice keeps the first void's time, reason and user; the answer
    // is the stored text byte for byte.
    if (Truthy(doc.Get("voidedAt"))) return Get(collection, id);

    doc.Set("voidedAt", at);
    doc.Set("voidReason", Truthy(reason) ? reason : Raw("\"\""));
    Raw user_id = Field(user, "userId");
    Raw user_name = Field(user, "userName");
    doc.Set("voidedBy", IsNullish(user_id) ? Raw("null") : user_id);
    doc.Set("voidedByName", IsNullish(user_name) ? Raw("null") : user_name);
    std::string text = doc.MarshalJSON();
    KV_RETURN_IF_ERROR(WriteDoc(record->collection, false, text, at, id));
    return text;
  });
}

Result<std::string> Store::Increment(Raw collection, Raw deltas, Raw at) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  auto list = ArrayArg(deltas);
  if (!list.ok()) return list.status();

  std::vector<std::string> results;
  for (std::string_view raw_delta : *list) {
    auto delta = AsDoc(raw_delta, "id");
    if (!delta.ok()) return delta.status();
    Raw id = delta->Get("id");
    // Each delta reads and writes in its own transaction (the batch's, when
    // inside one): a count read before it begins may be stale by the time
    // it is written, when another process adds to the same record.
    bool missing = false;
    auto one = AtomicText(*this, [&]() -> Result<std::string> {
      auto record = GetDoc(*name, id);
      if (!record.ok()) return record.status();
      if (!record->has_value()) {  // a delta for a missing record is skipped
        missing = true;
        return std::string();
      }
      Doc& doc = **record;

      Raw field_raw = delta->Get("field");
      const std::string field = JsString(field_raw);
      double current = ToNumber(doc.Get(field));
      if (std::isnan(current)) current = 0;
      Raw by = delta->Get("by");
      const double step = Truthy(by) ? ToNumber(by) : 0;
      // NumberJSON writes NaN and the infinities as null.
      doc.Set(field, NumberJSON(current + step));
      auto stored = StoreUpdated(*name, id, doc, at);
      if (!stored.ok()) return stored.status();

      Doc result;
      result.Set("id", id);
      result.Set("field", field_raw);
      result.Set("from", NumberJSON(current));
      Raw to = doc.Get(field);  // gone when field is "updatedAt" and at is missing
      result.Set("to", to ? to : Raw("null"));
      return result.MarshalJSON();
    });
    if (!one.ok()) return one.status();
    if (!missing) results.push_back(std::move(*one));
  }
  return JoinArray(results);
}

Result<std::string> Store::Batch(Raw operations, Raw at) {
  auto list = ArrayArg(operations);
  if (!list.ok()) return list.status();

  std::vector<std::string> results;
  results.reserve(list->size());
  Status st = Atomic([&]() -> Status {
    for (std::string_view raw_op : *list) {
      auto op = ReadBatchOp(raw_op);
      if (!op.ok()) return op.status();
      const std::string kind = JsString(op->Get("op"));
      Raw name = op->Get("name");
      Result<std::string> r = Status::Error("");
      if (kind == "create") {
        Raw prefix = op->Get("prefix");
        std::string first;
        if (IsNullish(prefix)) {
          const std::string text = JsString(name);
          if (!text.empty()) {
            first = StringJSON(JsSlice(text, 1));
            prefix = first;
          }
        }
        r = Create(name, op->Get("dto"), prefix, at);
      } else if (kind == "update") {
        // A conditional update reads inside the batch's transaction, so no
        // other writer can change the member between the check and the write.
        KV_RETURN_IF_ERROR(CheckExpected(*this, name, op->Get("id"), op->Get("expect")));
        r = Update(name, op->Get("id"), op->Get("patch"), at);
      } else if (kind == "increment") {
        r = Increment(name, op->Get("deltas"), at);
      } else if (kind == "dataWrite") {
        // Key-value data written with the records: a sale's journal entry
        // and drawer movement commit with its invoice or not at all.
        r = DataWrite(op->Get("key"), op->Get("value"), at);
      } else if (kind == "dataDel") {
        r = DataDel(op->Get("key"));
      } else {
        return Status::Error("BATCH_OP:" + kind);
      }
      if (!r.ok()) return r.status();
      results.push_back(std::move(*r));
    }
    return Status::OK();
  });
  if (!st.ok()) return st;
  return JoinArray(results);
}

Result<std::string> Store::NextSeq(Raw collection, Raw field, Raw prefix) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();

  // The field lands inside the statement, so only name characters stay.
  std::string path = "no";
  if (field.has_value()) {
    path.clear();
    for (char c : JsString(field)) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') path += c;
    }
  }
  const std::string pre = prefix.has_value() ? JsString(prefix) : std::string();

  auto st = Stmt::Prepare(db_, "SELECT json_extract(doc, '$." + path + "') AS v FROM \"" + *name + "\"");
  if (!st.ok()) return st.status();
  double largest = 0;
  for (;;) {
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    std::string text;
    switch (sqlite3_column_type(st->get(), 0)) {
      case SQLITE_NULL:
        break;
      case SQLITE_INTEGER:
        text = std::to_string(st->Int(0));
        break;
      case SQLITE_FLOAT:
        text = NumberString(sqlite3_column_double(st->get(), 0));
        break;
      default:
        text = st->Text(0);
    }
    std::string_view rest = text;
    if (!pre.empty()) {
      if (!rest.starts_with(pre)) continue;
      rest.remove_prefix(pre.size());
    }
    if (rest.empty()) continue;
    bool digits = true;
    for (char c : rest) digits = digits && c >= '0' && c <= '9';
    if (!digits) continue;
    const double n = StringToNumber(rest);
    if (n > largest) largest = n;
  }
  return StringJSON(pre + NumberString(largest + 1));
}

}  // namespace kestrova
