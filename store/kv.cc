// Key-value data, seeding of an empty store, and the store-wide operations
// of the vendor link (counts, has-data, record hash, wipe).
//
// Key-value values are kept as the raw JSON text the page sent, byte for
// byte. All methods need the store lock (see store.h).
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

namespace {

// A key column accepts NULL, and a row stored under a NULL key can never be
// read or deleted again, so every key-value call refuses such a key.
constexpr std::string_view kKeyRequired = "KEY_REQUIRED";

std::string HexSha256(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // The high half of the byte goes first, so 0x4f becomes 4 and then f.
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

// SQL cannot bind a table name as a parameter, so it is pasted in as a quoted identifier; SeedFrom
// passes only names that FindCollection knows. The parameters are bound as 1 id, 2 doc, 3
// voided_at.
std::string InsertSQL(std::string_view collection) {
  return "INSERT INTO \"" + std::string(collection) + "\" (id, doc, voided_at) VALUES (?, ?, ?)";
}

}  // namespace

bool IsDeviceLocalKey(std::string_view key) {
  // substr shortens its count at the end of the text, so a key shorter than the prefix simply
  // compares unequal.
  return key.substr(0, kDeviceLocalPrefix.size()) == kDeviceLocalPrefix;
}

Result<std::string> Store::DataRead(Raw key) {
  if (BindsNull(key)) return Status::Error(std::string(kKeyRequired));
  auto st = Stmt::Prepare(db_, "SELECT value FROM kv WHERE key = ?");
  if (!st.ok()) return st.status();
  KV_RETURN_IF_ERROR(Bind(st->get(), 1, key));
  auto row = st->Step();
  if (!row.ok()) return row.status();
  // An absent key answers with the JSON text null, which a caller cannot tell from a stored null.
  if (!*row) return std::string("null");
  return st->Text(0);
}

Result<std::string> Store::DataWrite(Raw key, Raw value, Raw at) {
  // Undefined includes a missing value, so this has to come before value is dereferenced below.
  // The text is worded like SQLite's own constraint error.
  if (IsUndef(value)) return Status::Error("NOT NULL constraint failed: kv.value");
  if (BindsNull(key)) return Status::Error(std::string(kKeyRequired));
  auto st = Stmt::Prepare(db_,
                          "INSERT INTO kv (key, value, written_at) VALUES (?, ?, ?) ON CONFLICT(key) DO UPDATE "
                          "SET value = excluded.value, written_at = excluded.written_at");
  if (!st.ok()) return st.status();
  KV_RETURN_IF_ERROR(Bind(st->get(), 1, key));
  st->BindText(2, *value);
  st->BindInt(3, TruncToInt64(ToNumber(at)));  // NaN (no time) is 0
  // The write and its queue entry share one Atomic call, so an error from Enqueue fails the whole
  // step. A device-local key is stored but not queued.
  KV_RETURN_IF_ERROR(Atomic([&]() -> Status {
    KV_RETURN_IF_ERROR(st->Run());
    const std::string k = KeyText(key);
    if (IsDeviceLocalKey(k)) return Status::OK();
    return Enqueue("kv", k, *value);
  }));
  return std::string("true");
}

Result<std::string> Store::DataKeys() {
  // Without ORDER BY, SQL promises no order for the keys.
  auto st = Stmt::Prepare(db_, "SELECT key FROM kv");
  if (!st.ok()) return st.status();
  std::string out = "[";
  bool first = true;
  for (;;) {
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    if (!first) out += ',';
    first = false;
    // A NULL key is listed as a bare null, which differs from the quoted "null" of a key with that
    // name.
    out += st->IsNull(0) ? std::string("null") : StringJSON(st->Text(0));
  }
  out += ']';
  return out;
}

Result<std::string> Store::DataDel(Raw key) {
  if (BindsNull(key)) return Status::Error(std::string(kKeyRequired));
  auto st = Stmt::Prepare(db_, "DELETE FROM kv WHERE key = ?");
  if (!st.ok()) return st.status();
  KV_RETURN_IF_ERROR(Bind(st->get(), 1, key));
  KV_RETURN_IF_ERROR(Atomic([&]() -> Status {
    KV_RETURN_IF_ERROR(st->Run());
    // Only a real deletion is news for the vendor's copy.
    const std::string k = KeyText(key);
    // sqlite3_changes reports on the connection's latest change, so it is read before Enqueue can
    // run another statement.
    if (sqlite3_changes(db_) == 0 || IsDeviceLocalKey(k)) return Status::OK();
    // A deletion is queued as the value null, the same entry that writing null under this key
    // makes.
    return Enqueue("kv", k, "null");
  }));
  return std::string("true");
}

Result<std::string> Store::SeedFrom(Raw collections, Raw at) {
  auto empty = IsEmpty();
  if (!empty.ok()) return empty.status();
  // A store that already holds records is left alone, and the input is not even read, so malformed
  // collections raise no error here.
  if (*empty != "true") return std::string("{\"seeded\":0}");

  Doc input;
  if (!IsNullish(collections)) {
    auto d = AsDoc(collections, "id");
    if (!d.ok()) return d.status();
    input = std::move(*d);
  }

  int64_t count = 0;
  KV_RETURN_IF_ERROR(Atomic([&]() -> Status {
    for (const std::string& name : input.keys()) {
      Raw members = input.Get(name);
      // Unknown names and values that are not arrays are skipped. The check also vets the name
      // before InsertSQL pastes it into the statement. A broken array or an element without an id,
      // in contrast, ends the seeding with an error.
      if (FindCollection(name) == nullptr || KindOf(members) != Kind::kArray) continue;
      auto elements = ReadArray(*members);
      if (!elements.ok()) return elements.status();
      auto st = Stmt::Prepare(db_, InsertSQL(name));
      if (!st.ok()) return st.status();
      for (std::string_view raw : *elements) {
        auto element = AsDoc(raw, "id");
        if (!element.ok()) return element.status();
        Doc doc;
        // The defaults are set before Spread so that the element's own members win: with at 9, the
        // element {"id":"a","createdAt":5} is stored as {"createdAt":5,"voidedAt":null,"id":"a"}.
        doc.Set("createdAt", at);
        doc.Set("voidedAt", "null");
        doc.Spread(&*element);
        // Seeding makes no ids; an element without one would be stored
        // under NULL and be unreachable afterwards.
        Raw id = doc.Get("id");
        if (BindsNull(id)) return Status::Error("SEED_ID_REQUIRED:" + name);
        const std::string text = doc.MarshalJSON();
        // One statement serves the whole array, and SQLite refuses new bindings on a statement
        // that has been stepped until it is reset.
        sqlite3_reset(st->get());
        KV_RETURN_IF_ERROR(Bind(st->get(), 1, id));
        st->BindText(2, text);
        KV_RETURN_IF_ERROR(Bind(st->get(), 3, doc.Get("voidedAt")));
        KV_RETURN_IF_ERROR(st->Run());
        KV_RETURN_IF_ERROR(Enqueue(name, KeyText(id), text));
        ++count;
      }
    }
    return Status::OK();
  }));
  return "{\"seeded\":" + std::to_string(count) + "}";
}

std::vector<std::pair<std::string, int64_t>> Store::Counts() {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& c : Collections()) {
    auto st = Stmt::Prepare(db_, "SELECT COUNT(*) FROM \"" + std::string(c.name) + "\"");
    // A collection that cannot be counted is left out, just like an empty one.
    if (!st.ok()) continue;
    auto row = st->Step();
    if (!row.ok() || !*row) continue;
    const int64_t n = st->Int(0);
    if (n > 0) out.emplace_back(std::string(c.name), n);
  }
  return out;
}

bool Store::HasData() {
  auto empty = IsEmpty();
  // An empty answer does not settle it, since key-value rows count as data too and are looked up
  // next.
  if (empty.ok() && *empty == "false") return true;
  auto st = Stmt::Prepare(db_, "SELECT COUNT(*) FROM kv");
  if (!st.ok()) return false;
  auto row = st->Step();
  return row.ok() && *row && st->Int(0) > 0;
}

Result<std::string> Store::RecordHash(std::string_view collection, std::string_view id) {
  std::string sql;
  if (collection == "kv") {
    // The vendor never learns whether a device-local value exists or changed.
    if (IsDeviceLocalKey(id)) return std::string();
    // The hash covers the stored text, so values that differ only in white space hash differently.
    // No row gives an empty string, the same answer as for a device-local key.
    sql = "SELECT value FROM kv WHERE key = ?";
  } else if (FindCollection(collection) != nullptr) {
    sql = "SELECT doc FROM \"" + std::string(collection) + "\" WHERE id = ?";
  } else {
    return Status::Error("UNKNOWN_COLLECTION:" + std::string(collection));
  }
  auto st = Stmt::Prepare(db_, sql);
  if (!st.ok()) return st.status();
  st->BindText(1, id);
  auto row = st->Step();
  if (!row.ok()) return row.status();
  if (!*row) return std::string();
  return HexSha256(st->Text(0));
}

Status Store::Wipe() {
  // Held off so nothing of the wipe is queued for the vendor's copy.
  const bool was_on = outbox_on_;
  outbox_on_ = false;
  Status st = Atomic([&]() -> Status {
    for (const auto& c : Collections()) {
      KV_RETURN_IF_ERROR(Exec("DELETE FROM \"" + std::string(c.name) + "\""));
    }
    KV_RETURN_IF_ERROR(Exec("DELETE FROM kv"));
    // Changes queued before the wipe are dropped as well.
    KV_RETURN_IF_ERROR(Exec("DELETE FROM sync_outbox"));
    return Exec("DELETE FROM sync_meta");
  });
  // The status is kept in st rather than returned at once, so the previous setting comes back
  // after a failure too.
  outbox_on_ = was_on;
  return st;
}

}  // namespace kestrova
