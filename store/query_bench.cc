// Store reads against bare SQLite on the same data and pragmas:
//   List with an `eq` on an indexed field vs an indexed plain column,
//   GetMany of 50 ids vs "WHERE id IN (...)".
// Both sides prepare their statement on every call, as the store does.
// After the runs it prints one ratio line per pair, from CPU time (target:
// at most 3).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/query.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {
namespace {

// 100,000 records spread over 1,000 models give 100 records per model. An `eq` on imei therefore
// reads one document and an `eq` on modelId reads 100, so the two List pairs weigh the cost per
// call and the cost per row separately.
constexpr int kRecords = 100'000;
constexpr int kModels = 1'000;

// The literal is wider than an int, so the sum is computed in 64 bits. The offset keeps the width
// fixed at 14 digits for every record number used here: 7 gives "35100000000007".
std::string Imei(int i) { return "35" + std::to_string(100000000000 + i); }

// One third of the records are "sold": record 3 is, 4 and 5 are "stock". The model number is the
// record number modulo kModels, so record 1004 shares "m-4" with record 4.
std::string Doc(int i) {
  return "{\"id\":\"u-" + std::to_string(i) + "\",\"imei\":\"" + Imei(i) + "\",\"status\":\"" +
         (i % 3 ? "stock" : "sold") + "\",\"modelId\":\"m-" + std::to_string(i % kModels) +
         "\",\"price\":" + std::to_string(100000 + i) + ",\"note\":\"a unit kept in the shop\"}";
}

// Setup problems end the process, since timings over a half-loaded table would mean nothing.
void Must(const Status& st) {
  if (!st.ok()) {
    std::fprintf(stderr, "setup failed: %s\n", st.message().c_str());
    std::exit(1);
  }
}

// Loads the same ids and documents into a Store and into a hand-made SQLite table, each in its own
// file under one temporary directory. The members are shared by the benchmarks, which only read
// once the constructor is done.
struct Data {
  std::string dir;
  std::unique_ptr<Store> store;
  sqlite3* bare = nullptr;

  Data() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is copied to `dir` only after the
    // call.
    if (::mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    dir = tmpl;
    auto opened = Store::Open(dir + "/shop.sqlite");
    Must(opened.status());
    store = std::move(*opened);

    if (sqlite3_open((dir + "/bare.sqlite").c_str(), &bare) != SQLITE_OK) std::exit(1);
    auto exec = [&](sqlite3* db, const std::string& sql) {
      char* err = nullptr;
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err);
        std::exit(1);
      }
    };
    // These have to stay in step with the store's own settings; otherwise the ratios would compare
    // configurations instead of code paths.
    exec(bare, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
               "PRAGMA busy_timeout = 5000");
    // `imei` and `model_id` are ordinary columns filled by hand below, where the store has
    // generated columns. The primary key on `id` supplies the index that the GetMany counterpart
    // reads through.
    exec(bare, "CREATE TABLE plain (id TEXT PRIMARY KEY, doc TEXT NOT NULL, imei TEXT, model_id TEXT)");
    exec(bare, "CREATE INDEX plain_imei ON plain (imei)");
    exec(bare, "CREATE INDEX plain_model ON plain (model_id)");

    // One transaction around the whole load on each side. Without it each of the 200,000 inserts
    // would commit on its own and dominate the startup time.
    Must(store->Exec("BEGIN"));
    exec(bare, "BEGIN");
    auto ins = Stmt::Prepare(store->db(), "INSERT INTO \"units\" (id, doc) VALUES (?, ?)");
    auto bins = Stmt::Prepare(bare, "INSERT INTO plain (id, doc, imei, model_id) VALUES (?, ?, ?, ?)");
    Must(ins.status());
    Must(bins.status());
    for (int i = 0; i < kRecords; ++i) {
      const std::string id = "u-" + std::to_string(i), doc = Doc(i), model = "m-" + std::to_string(i % kModels);
      ins->BindText(1, id);
      ins->BindText(2, doc);
      Must(ins->Run());
      // SQLite refuses new bindings on a statement that has been stepped and not reset. Old
      // bindings survive a reset, but every parameter is bound again in the next round.
      sqlite3_reset(ins->get());
      bins->BindText(1, id);
      bins->BindText(2, doc);
      bins->BindText(3, Imei(i));
      bins->BindText(4, model);
      Must(bins->Run());
      sqlite3_reset(bins->get());
    }
    Must(store->Exec("COMMIT"));
    exec(bare, "COMMIT");
  }
  // Both connections are closed before their files are deleted. The error_code overload keeps a
  // failed removal from throwing out of a destructor.
  ~Data() {
    store.reset();
    sqlite3_close(bare);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The function-local static is built on the first call and then reused, so the load is paid once
// per process. That first call has to happen outside a timed loop.
Data& D() {
  static Data data;
  return data;
}

// Bare SQLite: prepare, bind, collect the docs into a JSON array.
std::string BareQuery(const std::string& sql, const std::vector<std::string>& params) {
  // Prepares anew on every call and assembles the same "[a,b]" text as ReadList, so what is left
  // between the two sides is the store's own work.
  auto st = Stmt::Prepare(D().bare, sql);
  for (size_t i = 0; i < params.size(); ++i) st->BindText(static_cast<int>(i + 1), params[i]);
  std::string out = "[";
  bool first = true;
  while (*st->Step()) {
    if (!first) out += ",";
    first = false;
    out += st->Text(0);
  }
  return out + "]";
}

void BM_ListEqImei(benchmark::State& state) {
  Store& s = *D().store;
  int i = 0;
  for (auto _ : state) {
    // The stride of 7919 scatters the lookups instead of reading neighbouring rows: the first
    // calls ask for records 0, 7919 and 15838, and step 13 wraps from 102947 to 2947.
    const std::string q = "{\"eq\":{\"imei\":\"" + Imei((i++ * 7919) % kRecords) + "\"}}";
    // Store::List takes the collection as JSON text, hence the quotes inside the literal.
    auto r = s.List("\"units\"", q);
    benchmark::DoNotOptimize(r);
  }
}
void BM_BareEqImei(benchmark::State& state) {
  // Forces the data to load before the loop starts the timer; otherwise a filtered run starting
  // here would count the load in its first iteration.
  D();
  int i = 0;
  for (auto _ : state) {
    auto r = BareQuery("SELECT doc FROM plain WHERE imei = ?", {Imei((i++ * 7919) % kRecords)});
    benchmark::DoNotOptimize(r);
  }
}
void BM_ListEqModel(benchmark::State& state) {
  Store& s = *D().store;
  int i = 0;
  for (auto _ : state) {
    // Step 33 wraps from 1023 to model 23. Any model found this way has 100 matching records.
    const std::string q = "{\"eq\":{\"modelId\":\"m-" + std::to_string((i++ * 31) % kModels) + "\"}}";
    auto r = s.List("\"units\"", q);
    benchmark::DoNotOptimize(r);
  }
}
void BM_BareEqModel(benchmark::State& state) {
  D();
  int i = 0;
  for (auto _ : state) {
    auto r = BareQuery("SELECT doc FROM plain WHERE model_id = ?", {"m-" + std::to_string((i++ * 31) % kModels)});
    benchmark::DoNotOptimize(r);
  }
}
// The list statement without the index prefilter: what the plain
// json_extract condition costs (a full scan).
void BM_ListEqImeiNoPrefilter(benchmark::State& state) {
  Store& s = *D().store;
  int i = 0;
  for (auto _ : state) {
    const std::string q = "{\"eq\":{\"imei\":\"" + Imei((i++ * 7919) % kRecords) + "\"}}";
    // Store::List leaves `prefilter` at its default of true, so the variant without it has to be
    // built and run by hand.
    auto ls = BuildList(*FindCollection("units"), q, false);
    auto st = Stmt::Prepare(s.db(), ls->sql);
    // `i` has already moved on while the query was built, so i - 1 names the same record. The
    // voided_at condition takes no parameter, which leaves the imei as number 1.
    st->BindText(1, Imei(((i - 1) * 7919) % kRecords));
    std::string out;
    while (*st->Step()) out += st->Text(0);
    benchmark::DoNotOptimize(out);
  }
}

std::vector<std::string> Ids50(int round) {
  std::vector<std::string> ids;
  // The ids in a round are distinct and exist, so 50 rows come back. Round 0 runs from u-0 in
  // steps of 1999 up to u-97951, still below kRecords.
  for (int k = 0; k < 50; ++k) ids.push_back("u-" + std::to_string((round * 50 + k * 1999) % kRecords));
  return ids;
}
void BM_GetMany50(benchmark::State& state) {
  Store& s = *D().store;
  int round = 0;
  for (auto _ : state) {
    std::string arr = "[";
    // A size above 1 means something already follows the bracket, so a comma is due.
    for (const auto& id : Ids50(round++)) arr += (arr.size() > 1 ? ",\"" : "\"") + id + "\"";
    arr += "]";
    auto r = s.GetMany("\"units\"", arr);
    benchmark::DoNotOptimize(r);
  }
}
void BM_BareGetMany50(benchmark::State& state) {
  D();
  int round = 0;
  // The text is the same for every round and is built once; BareQuery still prepares it each time.
  std::string sql = "SELECT doc FROM plain WHERE id IN (";
  for (int k = 0; k < 50; ++k) sql += k ? ",?" : "?";
  sql += ")";
  for (auto _ : state) {
    auto r = BareQuery(sql, Ids50(round++));
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_ListEqImei);
BENCHMARK(BM_BareEqImei);
BENCHMARK(BM_ListEqModel);
BENCHMARK(BM_BareEqModel);
// The unit changes only the console column. The ratios are computed from seconds and iterations,
// so they stay comparable with the other runs.
BENCHMARK(BM_ListEqImeiNoPrefilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMany50);
BENCHMARK(BM_BareGetMany50);

// Console output plus the time per iteration of each run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Aggregate rows and failed runs are left out, and a later run of the same name replaces the
  // earlier one. For example, 0.5 s of CPU over 50,000 iterations is stored as 10,000 ns. The base
  // class still does the printing.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        // CPU time: the runs are single-threaded, and wall time on a shared
        // machine mostly measures the other processes.
        ns_[r.benchmark_name()] = r.cpu_accumulated_time / static_cast<double>(r.iterations) * 1e9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints nothing when either run is absent, as after a benchmark filter, or when the divisor is
  // not positive. The verdict uses the unrounded ratio: 3.004 against 3 prints "3.00" and OVER.
  void PrintRatio(const std::string& label, const std::string& a, const std::string& b, double target) const {
    auto ia = ns_.find(a), ib = ns_.find(b);
    if (ia == ns_.end() || ib == ns_.end() || ib->second <= 0) return;
    const double ratio = ia->second / ib->second;
    std::printf("ratio %s (cpu): %.2f (target <= %.0f) %s\n", label.c_str(), ratio, target, ratio <= target ? "OK" : "OVER");
  }
  // The same quotient without a target, for a pair where a large number is expected.
  void PrintInfo(const std::string& label, const std::string& a, const std::string& b) const {
    auto ia = ns_.find(a), ib = ns_.find(b);
    if (ia == ns_.end() || ib == ns_.end() || ib->second <= 0) return;
    std::printf("ratio %s (cpu): %.1f\n", label.c_str(), ia->second / ib->second);
  }

 private:
  // Nanoseconds of CPU per iteration, keyed by benchmark name.
  std::map<std::string, double> ns_;
};

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kestrova::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must equal those of the registered functions, because a misspelt one silently drops
  // its line. An OVER verdict does not change the exit code.
  reporter.PrintRatio("List eq imei / bare indexed", "BM_ListEqImei", "BM_BareEqImei", 3);
  reporter.PrintRatio("List eq modelId / bare indexed", "BM_ListEqModel", "BM_BareEqModel", 3);
  reporter.PrintRatio("GetMany 50 / bare", "BM_GetMany50", "BM_BareGetMany50", 3);
  reporter.PrintInfo("List eq imei without prefilter / with", "BM_ListEqImeiNoPrefilter", "BM_ListEqImei");
  benchmark::Shutdown();
  return 0;
}
