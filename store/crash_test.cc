// A writer process is killed (SIGKILL) at random moments while it writes
// batches, key-value entries, creates and voids through the store with the
// outbox on. After every kill the store is reopened and must hold each write
// wholly, together with exactly its outbox ops, or not at all, and every
// write the writer reported as returned must be there.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

constexpr int kRounds = 40;
constexpr int kBatchSize = 3;

std::string Tag(int gen, int i) { return std::to_string(gen) + "-" + std::to_string(i); }

void Report(int fd, char kind, const std::string& tag) {
  const std::string line = std::string(1, kind) + " " + tag + "\n";
  // One short write per line: the pipe keeps it whole even if the writer
  // dies right after.
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// The child: writes until it is killed. Each write is reported only after
// the store call has returned successfully.
[[noreturn]] void Writer(const std::string& path, int gen, int fd) {
  auto opened = Store::Open(path);
  if (!opened.ok()) _exit(2);
  Store& store = **opened;
  store.SetOutbox(true, [] {});
  Report(fd, 'R', "");  // open: the parent starts the kill clock now
  for (int i = 0; i < 1'000'000; ++i) {
    std::string tag = Tag(gen, i);
    const std::string at = std::to_string(1'700'000'000'000 + i);
    Result<std::string> r = Status::Error("");
    char kind = 0;
    switch (i % 4) {
      case 0: {  // a batch: several records, tagged, plus the shared counter
        std::string ops = "[";
        for (int k = 0; k < kBatchSize; ++k) {
          ops += R"({"op":"create","name":"units","dto":{"id":"b-)" + tag + "-" + std::to_string(k) +
                 R"(","batch":")" + tag + R"("}},)";
        }
        ops += R"({"op":"increment","name":"items","deltas":[{"id":"ctr","field":"n","by":1}]}])";
        r = store.Batch(ops, at);
        kind = 'B';
        break;
      }
      case 1:
        r = store.DataWrite("\"k-" + tag + "\"", R"({"tag":")" + tag + "\"}", at);
        kind = 'K';
        break;
      case 2:
        r = store.Create("\"customers\"", R"({"id":"v-)" + tag + "\"}", std::nullopt, at);
        kind = 'C';
        break;
      case 3:  // voids the record the previous step created
        tag = Tag(gen, i - 1);
        r = store.Void("\"customers\"", "\"v-" + tag + "\"", "\"crash\"", R"({"userId":"u1"})", at);
        kind = 'V';
        break;
    }
    if (!r.ok()) _exit(4);
    Report(fd, kind, tag);
  }
  store.Close();
  _exit(0);
}

struct Checker {
  explicit Checker(Store& s) : store(s) {}

  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    auto st = Stmt::Prepare(store.db(), sql);
    EXPECT_TRUE(st.ok()) << st.message();
    if (!st.ok()) return out;
    const int n = sqlite3_column_count(st->get());
    for (;;) {
      auto row = st->Step();
      EXPECT_TRUE(row.ok()) << row.message();
      if (!row.ok() || !*row) break;
      std::vector<std::string> cols;
      for (int c = 0; c < n; ++c) cols.push_back(st->IsNull(c) ? "<NULL>" : st->Text(c));
      out.push_back(std::move(cols));
    }
    return out;
  }

  Store& store;
};

// Checks the reopened store; `reported` holds "K tag" style lines of every
// write that returned before some kill.
void Verify(Store& store, const std::set<std::string>& reported) {
  Checker c(store);
  auto integrity = c.Rows("PRAGMA integrity_check");
  ASSERT_EQ(integrity.size(), 1u);
  ASSERT_EQ(integrity[0][0], "ok");

  // The outbox, by (coll, id): the docs in queue order.
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> ops;
  for (auto& r : c.Rows("SELECT coll, id, doc FROM sync_outbox ORDER BY seq")) ops[{r[0], r[1]}].push_back(r[2]);
  size_t ops_seen = 0;

  // Batches: all records of a batch or none, each with exactly one op.
  std::map<std::string, int> batch_rows;
  for (auto& r : c.Rows("SELECT id, doc, json_extract(doc, '$.batch') FROM units")) {
    ++batch_rows[r[2]];
    auto& docs = ops[{"units", r[0]}];
    ASSERT_EQ(docs.size(), 1u) << r[0];
    EXPECT_EQ(docs[0], r[1]);
    ++ops_seen;
  }
  for (auto& [tag, n] : batch_rows) EXPECT_EQ(n, kBatchSize) << "batch " << tag << " is partial";

  // The counter moved once per stored batch, with one op per move.
  auto ctr = c.Rows("SELECT doc, json_extract(doc, '$.n') FROM items WHERE id = 'ctr'");
  ASSERT_EQ(ctr.size(), 1u);
  EXPECT_EQ(ctr[0][1], std::to_string(batch_rows.size()));
  auto& ctr_ops = ops[{"items", "ctr"}];
  ASSERT_EQ(ctr_ops.size(), batch_rows.size() + 1);  // + the create
  EXPECT_EQ(ctr_ops.back(), ctr[0][0]);
  ops_seen += ctr_ops.size();

  // Key-value entries: one op each, carrying the stored value.
  std::set<std::string> keys;
  for (auto& r : c.Rows("SELECT key, value FROM kv")) {
    keys.insert(r[0]);
    auto& docs = ops[{"kv", r[0]}];
    ASSERT_EQ(docs.size(), 1u) << r[0];
    EXPECT_EQ(docs[0], r[1]);
    ++ops_seen;
  }

  // Creates and voids: a live record has its create op; a voided one has
  // both, the void's op carrying the stored document.
  std::set<std::string> live, voided;
  for (auto& r : c.Rows("SELECT id, doc, quote(voided_at), json_extract(doc, '$.voidedAt') FROM customers")) {
    auto& docs = ops[{"customers", r[0]}];
    if (r[2] == "NULL") {
      live.insert(r[0]);
      EXPECT_EQ(r[3], "<NULL>");
      ASSERT_EQ(docs.size(), 1u) << r[0];
    } else {
      voided.insert(r[0]);
      EXPECT_EQ(r[2], r[3]) << r[0];
      ASSERT_EQ(docs.size(), 2u) << r[0];
      EXPECT_NE(docs[0].find("\"voidedAt\":null"), std::string::npos);
    }
    EXPECT_EQ(docs.back(), r[1]);
    ops_seen += docs.size();
  }

  // No op belongs to a write that is not stored.
  size_t ops_total = 0;
  for (auto& [key, docs] : ops) ops_total += docs.size();
  EXPECT_EQ(ops_total, ops_seen) << "the outbox holds ops of writes that are not stored";

  // Every write that returned is there.
  for (const std::string& line : reported) {
    const char kind = line[0];
    const std::string tag = line.substr(2);
    switch (kind) {
      case 'B':
        EXPECT_EQ(batch_rows.count(tag), 1u) << line;
        break;
      case 'K':
        EXPECT_EQ(keys.count("k-" + tag), 1u) << line;
        break;
      case 'C':
        EXPECT_EQ(live.count("v-" + tag) + voided.count("v-" + tag), 1u) << line;
        break;
      case 'V':
        EXPECT_EQ(voided.count("v-" + tag), 1u) << line;
        break;
      default:
        ADD_FAILURE() << "bad report " << line;
    }
  }
}

TEST(StoreCrash, KilledWriterLeavesWholeWritesWithTheirOps) {
  testing::TempDir dir;
  const std::string path = dir / "shop.sqlite";
  {
    auto s = Store::Open(path);
    ASSERT_TRUE(s.ok()) << s.message();
    (*s)->SetOutbox(true);
    ASSERT_TRUE((*s)->Create("\"items\"", R"({"id":"ctr","n":0})", std::nullopt, "1").ok());
  }

  std::mt19937 rng(20250611);  // fixed, so a failing run can be repeated
  // Most kills land among the writes; every fifth lands while the writer
  // opens the store (migration and recovery of the previous kill's WAL).
  std::uniform_int_distribution<int> delay_us(0, 40'000);
  std::set<std::string> reported;
  std::map<char, int> kinds;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Writer(path, round, fds[1]);
    }
    close(fds[1]);

    std::string buffer;
    auto drain = [&](int timeout_ms) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      return true;
    };
    if (round % 5 != 4) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (buffer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) drain(100);
      ASSERT_EQ(buffer.substr(0, 3), "R \n") << "the writer did not open the store";
    }
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(rng));
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      drain(static_cast<int>(left));
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A writer that stopped by itself failed a write or could not open.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited with " << WEXITSTATUS(status);
    while (drain(1000)) {
    }
    close(fds[0]);

    size_t start = 0;
    for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = buffer.substr(start, nl - start);
      if (line[0] == 'R') continue;
      reported.insert(line);
      ++kinds[line[0]];
    }
    EXPECT_EQ(start, buffer.size()) << "a report line was cut";

    auto s = Store::Open(path);
    ASSERT_TRUE(s.ok()) << s.message();
    Verify(**s, reported);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  // The kills must have landed among real writes of every kind.
  for (char kind : {'B', 'K', 'C', 'V'}) EXPECT_GT(kinds[kind], 0) << kind;
}

}  // namespace
}  // namespace kestrova
