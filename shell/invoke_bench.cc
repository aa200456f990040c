// Invoke of "get" and "create" against the same statements run by bare
// SQLite on the same kind of file, and the ratio of the two.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/app.h"
#include "store/jsvalue.h"

namespace {

// Times two pairs of benchmarks, one side going through App::Invoke and the other stepping
// prepared SQLite statements directly. Each benchmark function builds its own fixture on a fresh
// temporary folder before its timed loop, and the fixture's destructor removes that folder. The
// reporter gathers times by benchmark name as runs finish and divides them pairwise at the end, so
// the function names and the reporter's lookups must agree.
std::string TempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in this buffer, so tmpl holds the real folder name once it
  // succeeds.
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

const char* kDoc = R"({"name":"Ara Kamal","phone":"07501234567","debt":250000,"notes":"x"})";

struct AppFixture {
  std::string dir = TempFolder();
  kestrova::App* app;
  std::string id;
  AppFixture() {
    kestrova::AppOptions o;
    o.data_dir = dir;
    o.services = false;
    app = new kestrova::App(o);
    if (!app->Startup().ok()) std::abort();
    std::string doc = app->Invoke("create", std::string("[\"customers\",") + kDoc + ",\"c\"]");
    // BM_InvokeGet asks for this id, so it has to come from the answer to a real create.
    id = kestrova::JsString(kestrova::Field(kestrova::Raw(doc), "id"));
  }
  ~AppFixture() {
    // The app goes first, so that its data folder is not removed while it still runs on it.
    delete app;
    std::filesystem::remove_all(dir);
  }
};

// The same file settings as the store, and one table like a collection's.
struct BareFixture {
  std::string dir = TempFolder();
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  int64_t next = 0;
  BareFixture() {
    sqlite3_open((dir + "/bare.sqlite").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE customers (id TEXT PRIMARY KEY, doc TEXT NOT NULL, voided_at INTEGER);"
                 "INSERT INTO customers VALUES ('c-1', '{}', NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT doc FROM customers WHERE id = ?", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO customers (id, doc, voided_at) VALUES (?, ?, NULL)", -1,
                       &put, nullptr);
  }
  ~BareFixture() {
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements remain, so both are
    // finalized before it.
    sqlite3_finalize(get);
    sqlite3_finalize(put);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
};

void BM_InvokeGet(benchmark::State& state) {
  AppFixture f;
  std::string body = "[\"customers\"," + kestrova::StringJSON(f.id) + "]";
  for (auto _ : state) benchmark::DoNotOptimize(f.app->Invoke("get", body));
}

void BM_BareGet(benchmark::State& state) {
  BareFixture f;
  for (auto _ : state) {
    sqlite3_bind_text(f.get, 1, "c-1", -1, SQLITE_STATIC);
    sqlite3_step(f.get);
    // The column text belongs to the statement and is valid only until the next step or reset, so
    // it is copied first.
    std::string doc(reinterpret_cast<const char*>(sqlite3_column_text(f.get, 0)));
    benchmark::DoNotOptimize(doc);
    sqlite3_reset(f.get);
  }
}

void BM_InvokeCreate(benchmark::State& state) {
  AppFixture f;
  std::string body = std::string("[\"customers\",") + kDoc + ",\"c\"]";
  for (auto _ : state) benchmark::DoNotOptimize(f.app->Invoke("create", body));
}

void BM_BareCreate(benchmark::State& state) {
  BareFixture f;
  for (auto _ : state) {
    std::string id = "c-" + std::to_string(++f.next);
    // Each insert gets its own transaction, so every pass also pays for a commit.
    sqlite3_exec(f.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy id, which dies with this pass; kDoc outlives the
    // statement and is bound without a copy.
    sqlite3_bind_text(f.put, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f.put, 2, kDoc, -1, SQLITE_STATIC);
    sqlite3_step(f.put);
    sqlite3_reset(f.put);
    sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
  }
}

BENCHMARK(BM_InvokeGet);
BENCHMARK(BM_BareGet);
BENCHMARK(BM_InvokeCreate);
BENCHMARK(BM_BareCreate);

// Prints "ratio NAME invoke/bare" lines after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* op : {"Get", "Create"}) {
      double invoke = times_[std::string("BM_Invoke") + op];
      double bare = times_[std::string("BM_Bare") + op];
      // A name that did not run, for example because of a filter, reads as 0 from the map, and
      // this test then avoids dividing by it. With 3000 ns against 1500 ns the line ends in 2.00.
      if (bare > 0) std::printf("ratio %s invoke/bare %.2f\n", op, invoke / bare);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
