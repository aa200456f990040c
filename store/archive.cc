// The shop archive's store side: the whole shop as one body text, and the
// replacement of the whole shop by a body in one transaction.
//
// The page seals and opens archives (its Web Crypto does the cipher); the
// store only reads and writes the plain body, so an archive carries every
// record exactly as stored and a restore puts back the same bytes. All
// methods need the store lock (see store.h).
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/bind.h"
#include "store/json_reader.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

namespace {

constexpr std::string_view kNotArchive = "ARCHIVE_NOT_ARCHIVE";

// The members of an object as views into it, in order (a repeated name is
// seen twice, and the later insert then fails as a duplicate); an empty list
// for any other kind. The caller has checked the whole text already.
std::vector<std::pair<std::string, std::string_view>> Members(Raw raw) {
  std::vector<std::pair<std::string, std::string_view>> out;
  if (KindOf(raw) != Kind::kObject) return out;
  (void)json::ScanMembers(*raw, [&](std::string_view name, std::string_view value) {
    out.emplace_back(std::string(name), value);
  });
  return out;
}

// The body's top-level members, checked: a JSON object whose "collections"
// is an object.
struct BodyParts {
  Raw collections;
  Raw blobs;
  Raw device;
  Raw shop_keys;
};

Result<BodyParts> ReadBody(std::string_view body) {
  if (!CheckJSON(body).ok() || KindOf(body) != Kind::kObject) return Status::Error(std::string(kNotArchive));
  BodyParts p;
  p.collections = Field(body, "collections");
  if (KindOf(p.collections) != Kind::kObject) return Status::Error(std::string(kNotArchive));
  p.blobs = Field(body, "blobs");
  p.device = Field(body, "device");
  p.shop_keys = Field(body, "shopKeys");
  return p;
}

std::string ObjectOrEmpty(Raw raw) {
  return KindOf(raw) == Kind::kObject ? std::string(*raw) : std::string("{}");
}

}  // namespace

Result<std::string> Store::ArchiveBody(Raw device, Raw shop_keys, std::string_view skip_key,
                                       std::string* outline) {
  std::string body = "{\"collections\":{";
  std::string counts = "{";
  bool first_coll = true;
  for (const auto& c : Collections()) {
    auto st = Stmt::Prepare(db_, "SELECT doc FROM \"" + std::string(c.name) + "\" ORDER BY rowid");
    if (!st.ok()) return st.status();
    if (!first_coll) body += ',';
    first_coll = false;
    body += StringJSON(c.name) + ":[";
    int64_t n = 0;
    for (;;) {
      auto row = st->Step();
      if (!row.ok()) return row.status();
      if (!*row) break;
      if (n > 0) body += ',';
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st->get(), 0));
      body.append(p ? p : "null", p ? static_cast<size_t>(sqlite3_column_bytes(st->get(), 0)) : 4);
      ++n;
    }
    body += ']';
    if (n > 0) {
      if (counts.size() > 1) counts += ',';
      counts += StringJSON(c.name) + ":" + std::to_string(n);
    }
  }
  counts += '}';
  body += "},\"blobs\":{";
  std::string keys = "[";
  auto st = Stmt::Prepare(db_, "SELECT key, value FROM kv ORDER BY key");
  if (!st.ok()) return st.status();
  for (;;) {
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    const std::string key = st->Text(0);
    if (key == skip_key) continue;
    if (keys.size() > 1) {
      body += ',';
      keys += ',';
    }
    body += StringJSON(key) + ":";
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st->get(), 1));
    body.append(p ? p : "null", p ? static_cast<size_t>(sqlite3_column_bytes(st->get(), 1)) : 4);
    keys += StringJSON(key);
  }
  keys += ']';
  body += "},\"device\":" + ObjectOrEmpty(device) + ",\"shopKeys\":" + ObjectOrEmpty(shop_keys) + "}";
  if (outline) *outline = "{\"collections\":" + counts + ",\"blobs\":" + keys + "}";
  return body;
}

Result<std::string> Store::ArchiveOutline(std::string_view body, std::string_view skip_key) {
  auto parts = ReadBody(body);
  if (!parts.ok()) return parts.status();
  std::string counts = "{";
  for (const auto& [name, value] : Members(parts->collections)) {
    if (FindCollection(name) == nullptr || KindOf(value) != Kind::kArray) continue;
    auto elems = ReadArray(value);
    if (!elems.ok()) return elems.status();
    if (elems->empty()) continue;
    if (counts.size() > 1) counts += ',';
    counts += StringJSON(name) + ":" + std::to_string(elems->size());
  }
  counts += '}';
  std::string keys = "[";
  for (const auto& [key, value] : Members(parts->blobs)) {
    if (key == skip_key) continue;
    if (keys.size() > 1) keys += ',';
    keys += StringJSON(key);
  }
  keys += ']';
  return "{\"collections\":" + counts + ",\"blobs\":" + keys + ",\"device\":" + ObjectOrEmpty(parts->device) +
         ",\"shopKeys\":" + ObjectOrEmpty(parts->shop_keys) + "}";
}

Result<std::string> Store::ArchiveReplace(std::string_view body, Raw at, std::string_view skip_key,
                                          const std::function<Status(int64_t)>& each) {
  auto parts = ReadBody(body);
  if (!parts.ok()) return parts.status();
  const auto colls = Members(parts->collections);
  const auto blobs = Members(parts->blobs);
  const int64_t written_at = TruncToInt64(ToNumber(at));

  int64_t records = 0, keys = 0;
  KV_RETURN_IF_ERROR(Atomic([&]() -> Status {
    // Everything there now goes: a restore replaces the shop, it does not
    // merge into it (a record the file lacks would otherwise linger).
    for (const auto& c : Collections()) {
      KV_RETURN_IF_ERROR(Exec("DELETE FROM \"" + std::string(c.name) + "\""));
    }
    KV_RETURN_IF_ERROR(Exec("DELETE FROM kv"));
    for (const auto& [name, value] : colls) {
      if (FindCollection(name) == nullptr || KindOf(value) != Kind::kArray) continue;
      auto elems = ReadArray(value);
      if (!elems.ok()) return elems.status();
      auto st = Stmt::Prepare(db_, "INSERT INTO \"" + name + "\" (id, doc, voided_at) VALUES (?, ?, ?)");
      if (!st.ok()) return st.status();
      for (std::string_view doc : *elems) {
        if (KindOf(doc) != Kind::kObject) return Status::Error("ARCHIVE_BAD_RECORD:" + name);
        Raw id = Field(doc, "id");
        // A record stored under NULL could never be read again.
        if (BindsNull(id)) return Status::Error("ARCHIVE_BAD_RECORD:" + name);
        sqlite3_reset(st->get());
        KV_RETURN_IF_ERROR(Bind(st->get(), 1, id));
        sqlite3_bind_text64(st->get(), 2, doc.data(), doc.size(), SQLITE_STATIC, SQLITE_UTF8);
        KV_RETURN_IF_ERROR(Bind(st->get(), 3, Field(doc, "voidedAt")));
        KV_RETURN_IF_ERROR(st->Run());
        KV_RETURN_IF_ERROR(Enqueue(name, KeyText(id), doc));
        ++records;
        if (each) KV_RETURN_IF_ERROR(each(records + keys));
      }
    }
    auto st = Stmt::Prepare(db_, "INSERT INTO kv (key, value, written_at) VALUES (?, ?, ?)");
    if (!st.ok()) return st.status();
    for (const auto& [key, value] : blobs) {
      if (key == skip_key) continue;
      sqlite3_reset(st->get());
      st->BindText(1, key);
      sqlite3_bind_text64(st->get(), 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
      st->BindInt(3, written_at);
      KV_RETURN_IF_ERROR(st->Run());
      // A device-local key (the till's own private keys) comes back with the
      // shop but, as on every write, is never queued for the vendor's copy.
      if (!IsDeviceLocalKey(key)) KV_RETURN_IF_ERROR(Enqueue("kv", key, value));
      ++keys;
      if (each) KV_RETURN_IF_ERROR(each(records + keys));
    }
    return Status::OK();
  }));
  return "{\"records\":" + std::to_string(records) + ",\"blobs\":" + std::to_string(keys) + "}";
}

std::vector<size_t> ArchiveCuts(std::string_view body, size_t chunk) {
  std::vector<size_t> cuts{0};
  size_t at = 0;
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(body[i]) & 0xC0) == 0x80; };
  while (body.size() - at > chunk) {
    size_t next = at + chunk;
    while (next > at && continuation(next)) --next;
    if (next == at) {  // one character longer than a chunk: it goes whole
      next = at + 1;
      while (next < body.size() && continuation(next)) ++next;
    }
    cuts.push_back(next);
    at = next;
  }
  cuts.push_back(body.size());
  return cuts;
}

namespace {

Result<int64_t> Index(Raw raw) {
  const double n = ToNumber(raw);
  if (!(n >= 0) || n != static_cast<double>(static_cast<int64_t>(n))) return Status::Error("ARCHIVE_CHUNK:" + JsString(raw));
  return static_cast<int64_t>(n);
}

}  // namespace

Result<std::string> Store::ArchiveExport(Raw device, Raw shop_keys) {
  ArchiveCancel();
  std::string outline;
  auto body = ArchiveBody(device, shop_keys, "archive", &outline);
  if (!body.ok()) return body.status();
  archive_out_ = std::move(*body);
  archive_out_cuts_ = ArchiveCuts(archive_out_, kArchiveChunk);
  // outline is {"collections":...,"blobs":...}: the sizes go in front.
  return "{\"bytes\":" + std::to_string(archive_out_.size()) +
         ",\"chunks\":" + std::to_string(archive_out_cuts_.size() - 1) + "," + outline.substr(1);
}

Result<std::string> Store::ArchiveRead(Raw index) {
  auto i = Index(index);
  if (!i.ok()) return i.status();
  if (archive_out_cuts_.size() < 2 || *i + 1 >= static_cast<int64_t>(archive_out_cuts_.size())) {
    return Status::Error("ARCHIVE_CHUNK:" + JsString(index));
  }
  const size_t from = archive_out_cuts_[*i], to = archive_out_cuts_[*i + 1];
  std::string out = StringJSON(std::string_view(archive_out_).substr(from, to - from));
  if (*i + 2 == static_cast<int64_t>(archive_out_cuts_.size())) {
    std::string().swap(archive_out_);
    archive_out_cuts_.clear();
  }
  return out;
}

Result<std::string> Store::ArchivePut(Raw index, Raw text) {
  auto i = Index(index);
  if (!i.ok()) return i.status();
  if (*i == 0) {
    std::string().swap(archive_in_);
    archive_in_chunks_ = 0;
  } else if (*i != archive_in_chunks_) {
    return Status::Error("ARCHIVE_CHUNK:" + JsString(index));
  }
  if (KindOf(text) != Kind::kString) return Status::Error("ARCHIVE_CHUNK:" + JsString(index));
  auto decoded = DecodeJSONString(*text);
  if (!decoded) return Status::Error("ARCHIVE_CHUNK:" + JsString(index));
  archive_in_ += *decoded;
  ++archive_in_chunks_;
  return "{\"bytes\":" + std::to_string(archive_in_.size()) + "}";
}

Result<std::string> Store::ArchiveStage() {
  return ArchiveOutline(archive_in_, "archive");
}

Result<std::string> Store::ArchiveApply(const std::string& backup_dir, Raw at) {
  std::string body;
  body.swap(archive_in_);
  archive_in_chunks_ = 0;
  // Checked before the backup, so a bad body costs no copy of the store.
  auto outline = ArchiveOutline(body, "archive");
  if (!outline.ok()) return outline.status();
  // What is there now is kept first: a restore regretted, or one whose file
  // turns out wrong, can be undone from the backups.
  auto backup = Backup(backup_dir, at);
  if (!backup.ok()) return Status::Error("ARCHIVE_BACKUP:" + backup.message());
  auto done = ArchiveReplace(body, at, "archive");
  if (!done.ok()) return done.status();
  return "{\"backup\":" + *backup + "," + done->substr(1);
}

Result<std::string> Store::ArchiveCancel() {
  std::string().swap(archive_out_);
  archive_out_cuts_.clear();
  std::string().swap(archive_in_);
  archive_in_chunks_ = 0;
  return std::string("true");
}

}  // namespace kestrova
