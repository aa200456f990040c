// Write throughput of the store against bare SQLite doing the same SQL work
// on the same kind of file (WAL, synchronous NORMAL): one create per
// transaction with its outbox op, and a batch of 100 creates. Prints the
// throughput ratio store / bare for each pair; the goal is at least 0.7.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"

namespace kestrova {
namespace {

// A shop unit as the page writes it: about 250 bytes.
constexpr const char* kUnit =
    R"({"modelId":"m-loyw3v28-3","imei":"356938035643809","status":"in","cost":420000,"price":515000,)"
    R"("color":"Midnight","storage":"256GB","condition":"new","siteId":"s-main","note":"",)"
    R"("supplierId":"co-loyw3v28-9","purchaseId":"p-loyw3v28-12"})";
constexpr const char* kAt = "1700000000000";

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File() const { return path_ + "/shop.sqlite"; }

 private:
  std::string path_;
};

std::unique_ptr<Store> OpenStore(const TempFolder& dir) {
  auto s = Store::Open(dir.File());
  if (!s.ok()) {
    std::fprintf(stderr, "open: %s\n", s.message().c_str());
    std::abort();
  }
  (*s)->SetOutbox(true, [] {});
  return std::move(*s);
}

// The bare side: the same schema (opened once through the store, so the
// table and its generated columns and indexes are identical), then plain
// prepared statements on a connection of its own with the same pragmas.
class Bare {
 public:
  explicit Bare(const TempFolder& dir) {
    OpenStore(dir)->Close();
    if (sqlite3_open(dir.File().c_str(), &db_) != SQLITE_OK) std::abort();
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    Exec("PRAGMA foreign_keys = ON");
    Exec("PRAGMA busy_timeout = 5000");
    Prepare("BEGIN IMMEDIATE", &begin_);
    Prepare("COMMIT", &commit_);
    Prepare("INSERT INTO \"units\" (id, doc, voided_at) VALUES (?, ?, ?)", &doc_);
    Prepare("INSERT INTO sync_outbox (coll, id, doc, at) VALUES (?, ?, ?, ?)", &op_);
  }
  ~Bare() {
    for (sqlite3_stmt* s : {begin_, commit_, doc_, op_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void Begin() { Step(begin_); }
  void Commit() { Step(commit_); }
  // One record and its op, as a create does: the id and the document text
  // are made fresh for each row.
  void Insert() {
    const std::string id = "u-loyw3v28-" + std::to_string(++counter_);
    std::string doc = "{\"id\":\"" + id + "\",\"createdAt\":" + kAt + ",\"voidedAt\":null," + (kUnit + 1);
    sqlite3_bind_text(doc_, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(doc_, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
    sqlite3_bind_null(doc_, 3);
    Step(doc_);
    sqlite3_bind_text(op_, 1, "units", 5, SQLITE_STATIC);
    sqlite3_bind_text(op_, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(op_, 3, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
    sqlite3_bind_int64(op_, 4, 1700000000000 + counter_);
    Step(op_);
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  void Prepare(const char* sql, sqlite3_stmt** st) {
    if (sqlite3_prepare_v2(db_, sql, -1, st, nullptr) != SQLITE_OK) std::abort();
  }
  void Step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(db_));
      std::abort();
    }
    sqlite3_reset(st);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr, *doc_ = nullptr, *op_ = nullptr;
  int64_t counter_ = 0;
};

void Check(const Result<std::string>& r) {
  if (!r.ok()) {
    std::fprintf(stderr, "store: %s\n", r.message().c_str());
    std::abort();
  }
}

void BM_Create_store(benchmark::State& state) {
  TempFolder dir;
  auto store = OpenStore(dir);
  for (auto _ : state) Check(store->Create("\"units\"", kUnit, std::nullopt, kAt));
  state.SetItemsProcessed(state.iterations());
}

void BM_Create_bare(benchmark::State& state) {
  TempFolder dir;
  Bare bare(dir);
  for (auto _ : state) {
    bare.Begin();
    bare.Insert();
    bare.Commit();
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr int kBatch = 100;

void BM_Batch100_store(benchmark::State& state) {
  TempFolder dir;
  auto store = OpenStore(dir);
  std::string ops = "[";
  for (int i = 0; i < kBatch; ++i) {
    ops += i ? "," : "";
    ops += std::string(R"({"op":"create","name":"units","dto":)") + kUnit + "}";
  }
  ops += "]";
  for (auto _ : state) Check(store->Batch(ops, kAt));
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Batch100_bare(benchmark::State& state) {
  TempFolder dir;
  Bare bare(dir);
  for (auto _ : state) {
    bare.Begin();
    for (int i = 0; i < kBatch; ++i) bare.Insert();
    bare.Commit();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Other work on the machine inflates single runs, so each pair is measured
// several times and the best run of each side is compared.
BENCHMARK(BM_Create_store)->Repetitions(5)->MinTime(0.3);
BENCHMARK(BM_Create_bare)->Repetitions(5)->MinTime(0.3);
BENCHMARK(BM_Batch100_store)->Repetitions(5)->MinTime(0.3);
BENCHMARK(BM_Batch100_bare)->Repetitions(5)->MinTime(0.3);

// Keeps each benchmark's best CPU time per iteration (the file writes are
// system time, so they count) so the pairs can be compared after the table
// is printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so logs stay plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.run_name.function_name;
      auto it = times_.find(name);
      const double t = r.GetAdjustedCPUTime();
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // "ratio NAME store/bare X (target >= 0.7)" per pair: throughput of the
  // store divided by that of bare SQLite.
  int PrintRatios() const {
    int below = 0;
    for (const auto& [name, t] : times_) {
      const std::string suffix = "_store";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      const std::string base = name.substr(0, name.size() - suffix.size());
      auto bare = times_.find(base + "_bare");
      if (bare == times_.end() || t <= 0) continue;
      const double ratio = bare->second / t;
      std::printf("ratio %s store/bare %.2f (target >= 0.70)%s\n", base.c_str() + 3, ratio,
                  ratio < 0.7 ? " BELOW TARGET" : "");
      below += ratio < 0.7;
    }
    return below;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  // Repetitions of the store and bare runs are interleaved so a change of
  // load on the machine hits both sides alike; a flag given by the caller
  // still wins, as later flags override earlier ones.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kestrova::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  return reporter.PrintRatios() == 0 ? 0 : 3;
}
