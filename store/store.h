// The document store: the shop's records as JSON documents in one SQLite
// file, one table per collection, a key-value table and the sync outbox.
//
// Thread safety: none inside. Every method must be called with the store lock
// held (the dispatcher's store mutex, see shell/dispatcher.h). The store has
// exactly one SQLite connection, so statements never overlap.
//
// The page-facing operations take raw argument values (store/jsvalue.h) and
// answer JSON text, or an error whose text the dispatcher puts in the error
// envelope.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

// The 24 collections in their fixed order; every walk over all collections
// (emptiness, counts, wipe, full copy) uses this order.
struct CollectionInfo {
  std::string_view name;
  std::vector<std::string_view> indexed;  // fields with an "f_" column and "ix_" index
};
const std::vector<CollectionInfo>& Collections();
// The CollectionInfo for a name; nullptr when not one of the 24.
const CollectionInfo* FindCollection(std::string_view name);

// One op of the sync outbox, as the uploader reads it.
struct OutboxOp {
  int64_t seq = 0;
  std::string coll;
  std::string id;
  std::string doc;  // raw JSON
  int64_t at = 0;
};

// Key-value keys that stay on this till: never queued for the vendor's copy
// (neither a write nor a full copy carries them) and never written by a
// vendor edit. The page keeps the supplier network's private keys there.
constexpr std::string_view kDeviceLocalPrefix = "device:";
bool IsDeviceLocalKey(std::string_view key);

// Chunk boundaries of an archive body, from 0 to its size: no chunk is longer
// than `chunk` bytes and every cut falls before a UTF-8 lead byte, so each
// chunk is whole text on its own.
std::vector<size_t> ArchiveCuts(std::string_view body, size_t chunk);

struct StoreOptions {
  // Wall clock in ms since the Unix epoch; injectable so tests can step it.
  std::function<int64_t()> now_ms;
};

class Store {
 public:
  // Opens (creating the folder 0700 and the file 0600), configures and
  // migrates. Never returns a half-open store.
  static Result<std::unique_ptr<Store>> Open(const std::string& path, StoreOptions options = {});
  ~Store();  // Close()s
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Folds the write-ahead journal into the file, then closes. Idempotent.
  void Close();
  bool closed() const { return db_ == nullptr; }
  const std::string& file() const { return file_; }
  sqlite3* db() { return db_; }  // tests and benchmarks only

  // ---- schema helpers ----
  // Runs one statement with no result rows.
  Status Exec(std::string_view sql);
  // The collection check: `raw` must be a JSON string naming a collection.
  Result<std::string> Table(Raw raw) const;
  // A new record id: prefix + "-" + base36(time) + "-" + base36(counter).
  // The counter never repeats within the store file, across restarts and
  // processes (the time part may: a clock set back gives old times again).
  Result<std::string> NextID(std::string_view prefix, Raw at);

  // ---- queries (answers are JSON text) ----
  Result<std::string> List(Raw collection, Raw query);
  Result<std::string> Get(Raw collection, Raw id);
  Result<std::string> GetMany(Raw collection, Raw ids);
  Result<std::string> Count(Raw collection);
  Result<std::string> IsEmpty();
  // The stored document, parsed; a missing record is an empty optional.
  Result<std::optional<Doc>> GetDoc(std::string_view collection, Raw id);

  // ---- writes ----
  Result<std::string> Create(Raw collection, Raw document, Raw prefix, Raw at);
  Result<std::string> Update(Raw collection, Raw id, Raw patch, Raw at);
  Result<std::string> Void(Raw collection, Raw id, Raw reason, Raw user, Raw at);
  Result<std::string> Increment(Raw collection, Raw deltas, Raw at);
  // One transaction for all its operations: "create", "update" (with an
  // optional "expect" object: every member must still hold the value given,
  // or the batch fails with "CHANGED:" collection ":" id ":" member),
  // "increment", and the key-value "dataWrite" (key, value) and "dataDel"
  // (key), so key-value data commits together with the records.
  Result<std::string> Batch(Raw operations, Raw at);
  Result<std::string> NextSeq(Raw collection, Raw field, Raw prefix);

  // ---- key-value data, seeding, counts ----
  Result<std::string> DataRead(Raw key);
  Result<std::string> DataWrite(Raw key, Raw value, Raw at);
  Result<std::string> DataKeys();
  Result<std::string> DataDel(Raw key);
  Result<std::string> SeedFrom(Raw collections, Raw at);

  // -- store-wide operations for the vendor link (kv.cc) --
  // Rows per collection, voided ones included, in collection order; only
  // collections with at least one row. A failed read leaves a collection out.
  std::vector<std::pair<std::string, int64_t>> Counts();
  // True when any collection or the key-value table holds a row; a failed
  // read counts as empty.
  bool HasData();
  // SHA-256 (64 lower-case hex) of the stored text of one record ("kv": one
  // value); "" when there is no such record or key.
  Result<std::string> RecordHash(std::string_view collection, std::string_view id);
  // Empties every collection, kv and both outbox tables in one transaction,
  // with the outbox switch held off (restored afterwards, also on failure).
  Status Wipe();
  // A record edit sent by the vendor service, applied only when the stored
  // text still hashes to `base_hash` ("" = absent); fails with "changed"
  // otherwise. `doc` "" or "null" removes (a record is voided, a key is
  // deleted). The collection name is checked against the 24 before any
  // statement is built. Run inside Atomic.
  Status ApplyEdit(std::string_view coll, std::string_view id, std::string_view doc,
                   std::string_view base_hash, int64_t at);
  // -- end of store-wide operations --

  // ---- shop archive (archive.cc) ----
  // The plain body of a shop archive: {"collections": {name: [every record,
  // voided ones included, as stored]}, "blobs": {key: value as stored, for
  // every key but `skip_key`}, "device": device, "shopKeys": shop_keys} (the
  // last two as given when they are objects, else {}). `outline` (optional)
  // receives {"collections": {name: count}, "blobs": [keys]}.
  Result<std::string> ArchiveBody(Raw device, Raw shop_keys, std::string_view skip_key,
                                  std::string* outline = nullptr);
  // Reads a body without writing: {"collections": {name: count}, "blobs":
  // [keys], "device": {...}, "shopKeys": {...}}. A body that is not an object
  // with a "collections" object fails with "ARCHIVE_NOT_ARCHIVE".
  static Result<std::string> ArchiveOutline(std::string_view body, std::string_view skip_key);
  // Replaces every record and key-value entry by the body's, in one
  // transaction with their outbox ops: all of it or, on any failure, nothing.
  // Members that name no collection, or are not arrays, are left out, as is
  // `skip_key`. `each` (optional) is told the rows written so far; an error
  // from it rolls everything back. Answers {"records": n, "blobs": n}.
  Result<std::string> ArchiveReplace(std::string_view body, Raw at, std::string_view skip_key,
                                     const std::function<Status(int64_t)>& each = nullptr);

  // The page moves a body across several calls in chunks of at most this
  // many bytes (cut between UTF-8 characters), so no single call carries
  // tens of megabytes and the page can show progress and stop.
  static constexpr size_t kArchiveChunk = 4 << 20;
  // Builds the body of this store (skipping "archive") for reading in
  // chunks: {"bytes": n, "chunks": k, "collections": {...}, "blobs": [...]}.
  Result<std::string> ArchiveExport(Raw device, Raw shop_keys);
  // Chunk `index` of the body built last, as a JSON string; reading the last
  // one lets the body go.
  Result<std::string> ArchiveRead(Raw index);
  // Appends one chunk (a JSON string) to the body being staged; chunk 0
  // starts a new body, any other must come next in order. {"bytes": n}.
  Result<std::string> ArchivePut(Raw index, Raw text);
  // The outline of the staged body (ArchiveOutline), writing nothing.
  Result<std::string> ArchiveStage();
  // A snapshot backup into `backup_dir`, then ArchiveReplace with the staged
  // body; the staged body goes either way. {"backup": {...}, "records": n,
  // "blobs": n}. A failed backup writes nothing ("ARCHIVE_BACKUP:" + error).
  Result<std::string> ArchiveApply(const std::string& backup_dir, Raw at);
  // Drops both bodies (export and staged). true.
  Result<std::string> ArchiveCancel();

  // ---- backups ----
  // One "VACUUM INTO" copy into `folder`; answers the backup result record.
  Result<std::string> Backup(const std::string& folder, Raw at);
  // The same copy of the store file at `db_path`, made through a read-only
  // connection of its own: in WAL mode it reads one consistent snapshot and
  // neither waits for the open store's writes nor holds them up, so it runs
  // without the store lock (the till's boot backup, while the page starts).
  // `at_ms` names the file as Backup's `at` does; it must not be 0.
  static Result<std::string> BackupSnapshot(const std::string& db_path, const std::string& folder,
                                            int64_t at_ms);

  // ---- sync outbox and transactions ----
  void SetOutbox(bool on, std::function<void()> notify = nullptr);
  bool OutboxOn() const { return outbox_on_; }
  // Runs fn in one transaction (joins an open one). Safe on every exit path:
  // an error, a failing statement or a C++ exception inside fn rolls back and
  // clears the transaction state; an exception is turned into an error.
  Status Atomic(const std::function<Status()>& fn);
  int64_t NextAt();
  // Appends one op when the outbox is on; call only inside Atomic.
  Status Enqueue(std::string_view coll, std::string_view id, std::string_view doc);
  int64_t FullEnd();
  bool CopyStartPending();
  Status ClearFullEnd();
  Status ClearCopyStart();
  int OutboxCount();
  Status OutboxClear();
  Result<std::vector<OutboxOp>> OutboxBatch(int max_ops, int64_t max_bytes);
  Status OutboxAck(int64_t seq);
  Result<int64_t> QueueFull();

 private:
  Store() = default;
  // Implementation state; method files (store.cc, query.cc, write.cc, kv.cc,
  // backup.cc, outbox.cc) may add private helpers here.

  // -- helpers of store.cc, query.cc, backup.cc and outbox.cc --
  // The injected clock, or the system clock when none was given.
  int64_t NowMs() const;
  Status Migrate();
  // Creates the outbox tables and loads last_at_ from the queue.
  Status MigrateOutbox();
  // sync_meta access; any read error counts as absent.
  std::optional<std::string> MetaGet(std::string_view k);
  Status MetaSet(std::string_view k, std::string_view v);
  // -- end of those helpers --

  // -- helpers of write.cc and kv.cc --
  // Stores one document text under `id` (insert or update) and appends its
  // outbox op, in one Atomic (joins an open one). Binding errors of the id or
  // voidedAt come back before any transaction starts.
  Status WriteDoc(std::string_view collection, bool insert, const std::string& text, Raw voided_at, Raw id);
  // Sets updatedAt on an already-read record and stores it in update mode.
  Result<std::string> StoreUpdated(std::string_view collection, Raw id, Doc& record, Raw at);
  // The id or key as SQLite keeps it in a TEXT key column (and as the outbox
  // names it): a text as it is, a whole number in decimal.
  static std::string KeyText(Raw raw);
  // True for the values the binding rule turns into NULL (nullish, and a
  // number that reads as NaN): never acceptable as a record id or key.
  static bool BindsNull(Raw raw);
  // Prepares `sql` once per connection and runs it to the end with the
  // parameters `bind` sets. The statement is reset and its bindings cleared
  // afterwards, so `bind` may bind texts without a copy (SQLITE_STATIC).
  // Meant for hot statements with a fixed text, such as the outbox append.
  Status RunCached(std::string_view sql, const std::function<Status(sqlite3_stmt*)>& bind);
  // Statements kept prepared for the connection's life: the insert and
  // update of every collection and those of RunCached (defined in write.cc;
  // a shared_ptr so other files need no definition). Close() drops them
  // before closing the connection.
  struct WriteStmts;
  std::shared_ptr<WriteStmts> write_stmts_;
  // -- end of write.cc and kv.cc helpers --

  std::string file_;
  sqlite3* db_ = nullptr;
  StoreOptions options_;
  // The block of id counters this connection holds, taken from the file's
  // id_counter row: the next to use and one past the last. A block taken
  // inside a transaction that rolls back is given up, since the file no
  // longer records it as taken.
  int64_t id_next_ = 0;
  int64_t id_end_ = 0;
  int64_t id_block_ = 0;
  bool id_block_in_tx_ = false;
  Status MigrateIds();
  Status TakeIdBlock();
  // The archive bodies moving across page calls (archive.cc).
  std::string archive_out_;
  std::vector<size_t> archive_out_cuts_;
  std::string archive_in_;
  int64_t archive_in_chunks_ = 0;
  bool outbox_on_ = false;
  bool in_tx_ = false;
  bool dirty_ = false;
  int64_t last_at_ = 0;
  std::function<void()> notify_;
};

}  // namespace kestrova
