// The store side of the vendor service's record edits.
#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

// Applies one edit to a kv entry or a collection record, but only if the record's current hash
// still equals the caller's base_hash. Name and device-local checks come first, then the hash
// comparison, then the write. A kv edit runs its own SQL and then calls Enqueue, while a
// collection edit goes through Void or WriteDoc.
Status Store::ApplyEdit(std::string_view coll, std::string_view id, std::string_view doc,
                        std::string_view base_hash, int64_t at) {
  // The name reaches SQL as a table name, so only the known ones pass.
  if (coll != "kv" && FindCollection(coll) == nullptr) {
    return Status::Error("UNKNOWN_COLLECTION:" + std::string(coll));
  }
  // Values only this till may hold (its private keys) are not the vendor's to write.
  if (coll == "kv" && IsDeviceLocalKey(id)) return Status::Error("DEVICE_LOCAL");
  auto current = RecordHash(coll, id);
  if (!current.ok()) return current.status();
  // An absent record has an empty hash, so creating one needs an empty base_hash.
  if (*current != base_hash) return Status::Error("changed");
  std::string text(TrimJSON(doc));
  // Blank text or a bare null means removal, so this is decided before the JSON checks, which
  // would refuse empty text.
  const bool remove = text.empty() || text == "null";
  const bool exists = !current->empty();
  const std::string at_text = std::to_string(at);
  const std::string id_json = StringJSON(id);

  if (coll == "kv") {
    if (remove) {
      if (!exists) return Status::OK();
      auto st = Stmt::Prepare(db_, "DELETE FROM kv WHERE key = ?");
      if (!st.ok()) return st.status();
      st->BindText(1, id);
      KV_RETURN_IF_ERROR(st->Run());
      // Queued as null, the same form this method reads as a removal.
      return Enqueue("kv", id, "null");
    }
    if (!CheckJSON(text).ok()) return Status::Error("BAD_DOC");
    auto st = Stmt::Prepare(db_,
                            "INSERT INTO kv (key, value, written_at) VALUES (?, ?, ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                            "written_at = excluded.written_at");
    if (!st.ok()) return st.status();
    st->BindText(1, id);
    st->BindText(2, text);
    st->BindInt(3, at);
    KV_RETURN_IF_ERROR(st->Run());
    return Enqueue("kv", id, text);
  }

  const std::string coll_json = StringJSON(coll);
  if (remove) {
    // Reached when base_hash was empty too; unlike kv, removing an absent record is an error here.
    if (!exists) return Status::Error("changed");
    auto voided = Void(Raw(coll_json), Raw(id_json), Raw("\"PELVAR\""),
                       Raw("{\"userId\":\"pelvar\",\"userName\":\"PELVAR\"}"), Raw(at_text));
    return voided.status();
  }
  if (KindOf(Raw(text)) != Kind::kObject || !CheckJSON(text).ok()) return Status::Error("BAD_DOC");
  auto parsed = ParseDoc(text);
  if (!parsed.ok()) return Status::Error("BAD_DOC");
  // A document without voidedAt is written with an explicit null.
  Raw voided_at = parsed->Get("voidedAt");
  return WriteDoc(coll, !exists, text, voided_at ? voided_at : Raw("null"), Raw(id_json));
}

}  // namespace kestrova
