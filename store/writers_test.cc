// Several processes writing one store file at once, as the till and the
// command-line client do. Each writer is a forked child with its own
// connection; the children start together on a shared signal so their
// writes interleave. No write answered as done may be lost, and a record is
// voided by exactly one of the voids that race for it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "store/jsvalue.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

constexpr int kWriters = 4;

// Runs `body(k, out)` in kWriters children at once and returns what each
// wrote to `out` (its answers, one per line). A child that fails a call
// writes "ERR <message>" and carries on.
std::vector<std::string> RunWriters(const std::string& path,
                                    const std::function<void(int, Store&, std::string&)>& body) {
  int go[2];
  if (pipe(go) != 0) ADD_FAILURE() << "pipe";
  std::vector<std::pair<pid_t, int>> kids;
  for (int k = 0; k < kWriters; ++k) {
    int out[2];
    if (pipe(out) != 0) ADD_FAILURE() << "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      auto opened = Store::Open(path);
      if (!opened.ok()) {
        fprintf(stderr, "writer %d: open: %s\n", k, opened.message().c_str());
        _exit(2);
      }
      char c;
      if (read(go[0], &c, 1) < 0) _exit(3);  // released when the parent closes its end
      std::string answers;
      body(k, **opened, answers);
      (*opened)->Close();
      size_t done = 0;
      while (done < answers.size()) {
        const ssize_t n = write(out[1], answers.data() + done, answers.size() - done);
        if (n <= 0) _exit(4);
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(out[1]);
    kids.emplace_back(pid, out[0]);
  }
  close(go[0]);
  close(go[1]);  // every child's read returns now
  std::vector<std::string> results;
  for (auto [pid, fd] : kids) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " status " << status;
    results.push_back(std::move(text));
  }
  return results;
}

void Note(std::string& out, const Result<std::string>& r) {
  out += r.ok() ? *r : "ERR " + r.message();
  out += '\n';
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

class WritersTest : public ::testing::Test {
 protected:
  void Seed(std::string_view coll, std::string_view doc) {
    auto s = Store::Open(path_);
    ASSERT_TRUE(s.ok()) << s.message();
    auto r = (*s)->Create(std::string("\"") + std::string(coll) + "\"", doc, std::nullopt, "1");
    ASSERT_TRUE(r.ok()) << r.message();
  }
  std::string Stored(std::string_view coll, std::string_view id) {
    auto s = Store::Open(path_);
    EXPECT_TRUE(s.ok()) << s.message();
    if (!s.ok()) return "";
    auto r = (*s)->Get(std::string("\"") + std::string(coll) + "\"", std::string("\"") + std::string(id) + "\"");
    return r.ok() ? *r : "ERR " + r.message();
  }

  testing::TempDir dir_;
  std::string path_ = dir_ / "shop.sqlite";
};

TEST_F(WritersTest, ConcurrentIncrementsAllCount) {
  Seed("items", R"({"id":"c","n":0,"m":0})");
  constexpr int kEach = 60;
  // Two deltas per call, on different fields, so a lost write shows on either.
  auto results = RunWriters(path_, [](int, Store& s, std::string& out) {
    for (int i = 0; i < kEach; ++i) {
      Note(out, s.Increment("\"items\"", R"([{"id":"c","field":"n","by":1},{"id":"c","field":"m","by":2}])", "5"));
    }
  });
  std::set<double> from_n;
  for (const auto& text : results) {
    for (const auto& line : Lines(text)) {
      ASSERT_EQ(line.rfind("ERR", 0), std::string::npos) << line;
      auto arr = ReadArray(line);
      ASSERT_TRUE(arr.ok() && arr->size() == 2) << line;
      // Each answered step saw a different starting count.
      EXPECT_TRUE(from_n.insert(ToNumber(Field((*arr)[0], "from"))).second) << line;
    }
  }
  EXPECT_EQ(from_n.size(), size_t{kWriters * kEach});
  auto doc = ParseDoc(Stored("items", "c"));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(ToNumber(doc->Get("n")), kWriters * kEach);
  EXPECT_EQ(ToNumber(doc->Get("m")), 2 * kWriters * kEach);
}

TEST_F(WritersTest, ConcurrentUpdatesKeepEveryWritersMembers) {
  Seed("customers", R"({"id":"r","name":"x"})");
  constexpr int kEach = 40;
  auto results = RunWriters(path_, [](int k, Store& s, std::string& out) {
    const std::string member = "\"w" + std::to_string(k) + "\"";
    for (int i = 1; i <= kEach; ++i) {
      Note(out, s.Update("\"customers\"", "\"r\"", "{" + member + ":" + std::to_string(i) + "}", "9"));
    }
  });
  for (const auto& text : results) {
    for (const auto& line : Lines(text)) ASSERT_EQ(line.rfind("ERR", 0), std::string::npos) << line;
  }
  auto doc = ParseDoc(Stored("customers", "r"));
  ASSERT_TRUE(doc.ok());
  for (int k = 0; k < kWriters; ++k) {
    const std::string member = "w" + std::to_string(k);
    EXPECT_EQ(ToNumber(doc->Get(member)), kEach) << member;
  }
  EXPECT_EQ(JsString(doc->Get("name")), "x");
}

TEST_F(WritersTest, RacingVoidsVoidOnce) {
  constexpr int kRecords = 30;
  for (int i = 0; i < kRecords; ++i) Seed("invoices", R"({"id":"v)" + std::to_string(i) + R"("})");
  auto results = RunWriters(path_, [](int k, Store& s, std::string& out) {
    const std::string user = R"({"userId":"u)" + std::to_string(k) + R"(","userName":"n"})";
    for (int i = 0; i < kRecords; ++i) {
      Note(out, s.Void("\"invoices\"", "\"v" + std::to_string(i) + "\"", "\"r\"", user, std::to_string(100 + k)));
    }
  });
  // The void that won stamped its own user; every other one answers the
  // stored record, which names the winner.
  std::vector<int> winners(kRecords, 0);
  for (int k = 0; k < kWriters; ++k) {
    const auto lines = Lines(results[k]);
    ASSERT_EQ(lines.size(), size_t{kRecords});
    for (int i = 0; i < kRecords; ++i) {
      auto doc = ParseDoc(lines[i]);
      ASSERT_TRUE(doc.ok()) << lines[i];
      if (JsString(doc->Get("voidedBy")) == "u" + std::to_string(k)) ++winners[i];
    }
  }
  for (int i = 0; i < kRecords; ++i) {
    EXPECT_EQ(winners[i], 1) << "record v" << i;
    auto stored = ParseDoc(Stored("invoices", "v" + std::to_string(i)));
    ASSERT_TRUE(stored.ok());
    // The stored stamp is the winner's own time.
    EXPECT_EQ(ToNumber(stored->Get("voidedAt")), 100 + std::stoi(JsString(stored->Get("voidedBy")).substr(1)));
  }
}

}  // namespace
}  // namespace kestrova
