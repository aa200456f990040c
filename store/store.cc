// Opening, schema, collection check, ids and closing of the document store.
#include "store/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/sql.h"

namespace kestrova {

// Each collection's indexed fields: first the store's own table of fields,
// then the lookups the counter makes on every scan or sale, which would
// otherwise read a whole collection (the migration adds them to an existing
// file like the others; README "Indexes for the counter" says why each):
//   units.imei2      an unknown IMEI and every intake check the second IMEI
//   items.sku        an accessory's barcode at the sale screen's scan field
//   invoices.no      a return or reprint finds its invoice by number
//   invoices.shiftId the drawer count and shift close list the shift's sales
//   repairs.imei     a device's repairs, at intake and in its IMEI trace
//   shifts.state     the open shift, looked up before every sale
const std::vector<CollectionInfo>& Collections() {
  static const std::vector<CollectionInfo> kCollections = {
      {"models", {}},
      {"units", {"imei", "status", "modelId", "imei2"}},
      {"items", {"kind", "sku"}},
      {"services", {}},
      {"customers", {"phone"}},
      {"companies", {}},
      {"invoices", {"day", "customerId", "mode", "no", "shiftId"}},
      {"returns", {}},
      {"purchases", {}},
      {"tradeins", {}},
      {"repairs", {"state", "customerId", "imei"}},
      {"warranties", {"imei", "unitId"}},
      {"instalments", {"customerId", "unitId"}},
      {"instalmentPays", {"planId"}},
      {"costs", {"day"}},
      {"money", {"day"}},
      {"bank", {"day"}},
      {"drawerCloses", {"day"}},
      {"shifts", {"state"}},
      {"stockMoves", {"itemId", "day"}},
      {"sites", {}},
      {"transfers", {}},
      {"orders", {}},
      {"supplierLists", {}},
  };
  return kCollections;
}

const CollectionInfo* FindCollection(std::string_view name) {
  for (const auto& c : Collections()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

namespace {

std::string ParentDir(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Base-36 digits of a non-negative whole number held exactly in a double.
// Every finite double is m * 2^e with m < 2^53, so its whole part is an exact
// integer of at most 1024 bits; the digits are taken from that integer, never
// from a rounded conversion, so no value overflows or loses digits.
std::string Base36Whole(double x) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (x < 1) return "0";
  int exp = 0;
  const double frac = std::frexp(x, &exp);  // x = frac * 2^exp, frac in [0.5, 1)
  // Mantissa as a 53-bit integer and the remaining power of two.
  uint64_t mant = static_cast<uint64_t>(std::ldexp(frac, 53));
  int shift = exp - 53;
  if (shift < 0) {  // x < 2^53: already whole (truncated by the caller)
    uint64_t v = static_cast<uint64_t>(x);
    std::string out;
    while (v > 0) {
      out.push_back(kDigits[v % 36]);
      v /= 36;
    }
    return std::string(out.rbegin(), out.rend());
  }
  // Little-endian 32-bit limbs of mant << shift.
  std::vector<uint32_t> limbs(static_cast<size_t>(shift / 32 + 3), 0);
  const int word = shift / 32, bit = shift % 32;
  const unsigned __int128 wide = static_cast<unsigned __int128>(mant) << bit;
  for (int i = 0; i < 3; ++i) limbs[word + i] = static_cast<uint32_t>(wide >> (32 * i));
  std::string out;
  auto nonzero = [&] {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    return !limbs.empty();
  };
  while (nonzero()) {
    uint64_t rem = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(cur / 36);
      rem = cur % 36;
    }
    out.push_back(kDigits[rem]);
  }
  return std::string(out.rbegin(), out.rend());
}

// The time part of an id: "NaN", "Infinity", "-Infinity", or the value
// truncated toward zero in base 36 with a leading "-" when negative.
std::string TimeText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  const double whole = std::trunc(x);
  if (whole == 0) return "0";  // also -0 and -0.5: no sign on zero
  return (whole < 0 ? "-" : "") + Base36Whole(std::fabs(whole));
}

}  // namespace

int64_t Store::NowMs() const {
  if (options_.now_ms) return options_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<std::unique_ptr<Store>> Store::Open(const std::string& path, StoreOptions options) {
  std::unique_ptr<Store> store(new Store());
  store->file_ = path;
  store->options_ = std::move(options);

  // The data folder and file hold the shop's records: private to the user.
  KV_RETURN_IF_ERROR(MakeDirs(ParentDir(path), 0700));
  KV_RETURN_IF_ERROR(CreateFileIfMissing(path, 0600));

  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Status err = Status::Error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return err;
  }
  store->db_ = db;

  // The wait for a busy file comes first: another process (the till, the
  // command-line client) may be opening or writing the same file, and the
  // journal switch and the migration below need its locks.
  for (const char* pragma : {"PRAGMA busy_timeout = 5000", "PRAGMA journal_mode = WAL",
                             "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    Status st = store->Exec(pragma);
    if (!st.ok()) {
      store->Close();
      return st;
    }
  }
  Status st = store->Migrate();
  if (!st.ok()) {
    store->Close();
    return st;
  }
  return store;
}

Store::~Store() { Close(); }

void Store::Close() {
  if (db_ == nullptr) return;
  // Fold the write-ahead journal into the file so a copied or inspected file
  // is complete on its own; a failure here must not keep the file open.
  sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  write_stmts_.reset();  // cached write statements (write.cc), so the close is immediate
  sqlite3_close_v2(db_);
  db_ = nullptr;
  in_tx_ = false;
  dirty_ = false;
}

Status Store::Exec(std::string_view sql) {
  auto st = Stmt::Prepare(db_, sql);
  if (!st.ok()) return st.status();
  return st->Run();
}

Status Store::Migrate() {
  for (const auto& c : Collections()) {
    const std::string name(c.name);
    KV_RETURN_IF_ERROR(Exec("CREATE TABLE IF NOT EXISTS \"" + name +
                            "\" (\n"
                            "id TEXT PRIMARY KEY,\n"
                            "doc TEXT NOT NULL,\n"
                            "voided_at INTEGER\n"
                            ")"));
    for (std::string_view f : c.indexed) {
      const std::string field(f), col = "f_" + field;
      // Fails harmlessly on every open after the first: the column exists.
      (void)Exec("ALTER TABLE \"" + name + "\" ADD COLUMN " + col +
                 " TEXT GENERATED ALWAYS AS (json_extract(doc, '$." + field + "')) VIRTUAL");
      KV_RETURN_IF_ERROR(Exec("CREATE INDEX IF NOT EXISTS \"ix_" + name + "_" + field + "\" ON \"" + name +
                              "\" (" + col + ")"));
    }
  }
  KV_RETURN_IF_ERROR(Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, written_at INTEGER)"));
  KV_RETURN_IF_ERROR(MigrateIds());
  return MigrateOutbox();
}

Result<std::string> Store::Table(Raw raw) const {
  if (KindOf(raw) == Kind::kString) {
    std::string name = JsString(raw);
    if (FindCollection(name) != nullptr) return name;
  }
  return Status::Error("UNKNOWN_COLLECTION:" + JsString(raw));
}

Result<std::string> Store::NextID(std::string_view prefix, Raw at) {
  if (id_next_ >= id_end_) KV_RETURN_IF_ERROR(TakeIdBlock());
  const int64_t counter = id_next_++;
  const double t = Truthy(at) ? ToNumber(at) : 0;
  std::string id(prefix);
  id += "-";
  id += TimeText(t);
  id += "-";
  id += TimeText(static_cast<double>(counter));
  return id;
}

// The counter row starts above every counter already in the file's ids, so
// a store written while each process counted from 1 gets no repeats either.
// Only the first open after the row's table appears reads the ids.
Status Store::MigrateIds() {
  KV_RETURN_IF_ERROR(
      Exec("CREATE TABLE IF NOT EXISTS id_counter (k INTEGER PRIMARY KEY CHECK (k = 1), n INTEGER NOT NULL)"));
  {
    auto st = Stmt::Prepare(db_, "SELECT n FROM id_counter WHERE k = 1");
    if (!st.ok()) return st.status();
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (*row) return Status::OK();
  }
  int64_t largest = 0;
  for (const auto& c : Collections()) {
    auto st = Stmt::Prepare(db_, "SELECT id FROM \"" + std::string(c.name) + "\"");
    if (!st.ok()) return st.status();
    for (;;) {
      auto row = st->Step();
      if (!row.ok()) return row.status();
      if (!*row) break;
      const std::string id = st->Text(0);
      const size_t dash = id.rfind('-');
      if (dash == std::string::npos) continue;
      const std::string_view tail = std::string_view(id).substr(dash + 1);
      if (tail.empty() || tail.size() > 10) continue;  // 36^10 < 2^53
      int64_t n = 0;
      bool digits = true;
      for (char ch : tail) {
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10 : -1;
        if (d < 0) {
          digits = false;
          break;
        }
        n = n * 36 + d;
      }
      if (digits && n > largest) largest = n;
    }
  }
  auto ins = Stmt::Prepare(db_, "INSERT OR IGNORE INTO id_counter (k, n) VALUES (1, ?)");
  if (!ins.ok()) return ins.status();
  ins->BindInt(1, largest);
  return ins->Run();
}

// Blocks start small, so the many short runs of the command-line client use
// few counters, and grow for a till that creates all day.
Status Store::TakeIdBlock() {
  const int64_t size = id_block_ == 0 ? 64 : std::min<int64_t>(id_block_ * 2, 4096);
  const bool inside = in_tx_;
  int64_t end = 0;
  KV_RETURN_IF_ERROR(Atomic([&]() -> Status {
    auto st = Stmt::Prepare(db_, "UPDATE id_counter SET n = n + ? WHERE k = 1 RETURNING n");
    if (!st.ok()) return st.status();
    st->BindInt(1, size);
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) return Status::Error("id counter missing");
    end = st->Int(0);
    return Status::OK();
  }));
  id_block_ = size;
  id_next_ = end - size + 1;
  id_end_ = end + 1;
  if (inside) id_block_in_tx_ = true;
  return Status::OK();
}

}  // namespace kestrova
