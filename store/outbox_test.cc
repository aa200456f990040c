#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

using testing::J;

class OutboxTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    store->SetOutbox(true, [this] { ++notices; });
  }

  // One record written the way the write operations do it: the row, then
  // its op, inside Atomic.
  Status Write(const std::string& coll, const std::string& id, const std::string& doc) {
    return store->Atomic([&]() -> Status {
      KV_RETURN_IF_ERROR(store->Exec("INSERT INTO \"" + coll + "\" (id, doc) VALUES ('" + id + "', '" + doc + "')"));
      return store->Enqueue(coll, id, doc);
    });
  }

  int64_t Rows(const std::string& table) { return Scalar("SELECT COUNT(*) FROM \"" + table + "\""); }

  int notices = 0;
};

TEST_F(OutboxTest, CommittedWriteAppendsOneOpAndOneNotice) {
  ASSERT_TRUE(Write("units", "u1", R"({"id":"u1"})").ok());
  EXPECT_EQ(notices, 1);
  auto ops = store->OutboxBatch(10, 1 << 20);
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 1u);
  EXPECT_EQ((*ops)[0].coll, "units");
  EXPECT_EQ((*ops)[0].id, "u1");
  EXPECT_EQ((*ops)[0].doc, R"({"id":"u1"})");
  EXPECT_EQ((*ops)[0].at, now.load());

  // A transaction that appended nothing raises no notice.
  ASSERT_TRUE(store->Atomic([&] { return store->Exec("INSERT INTO kv (key, value) VALUES ('a', '1')"); }).ok());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Rows("kv"), 1);
}

TEST_F(OutboxTest, SwitchedOffWritesCommitWithoutOpsOrNotice) {
  store->SetOutbox(false);  // keeps the callback
  EXPECT_FALSE(store->OutboxOn());
  ASSERT_TRUE(Write("units", "u1", "{}").ok());
  EXPECT_EQ(Rows("units"), 1);
  EXPECT_EQ(store->OutboxCount(), 0);
  EXPECT_EQ(notices, 0);
  store->SetOutbox(true);
  ASSERT_TRUE(Write("units", "u2", "{}").ok());
  EXPECT_EQ(notices, 1);
}

// Every way out of a failing transaction function leaves nothing behind, no
// notice, a clear transaction state, and the next write commits normally.
TEST_F(OutboxTest, AtomicRollsBackOnEveryFailure) {
  ASSERT_TRUE(Write("units", "dup", "{}").ok());
  notices = 0;
  struct Case {
    std::string name;
    std::function<Status()> fn;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"error value",
       [&]() -> Status {
         KV_RETURN_IF_ERROR(Write("units", "a", "{}"));
         return Status::Error("NOPE");
       },
       "NOPE"},
      {"failing statement",
       [&]() -> Status {
         KV_RETURN_IF_ERROR(Write("units", "a", "{}"));
         return Write("units", "dup", "{}");
       },
       "UNIQUE constraint failed: units.id"},
      {"exception",
       [&]() -> Status {
         KV_RETURN_IF_ERROR(Write("units", "a", "{}"));
         throw std::runtime_error("boom");
       },
       "boom"},
      {"exception in a joined call",
       [&]() -> Status {
         KV_RETURN_IF_ERROR(Write("units", "a", "{}"));
         return store->Atomic([]() -> Status { throw std::logic_error("inner"); });
       },
       "inner"},
      {"unknown exception",
       [&]() -> Status {
         KV_RETURN_IF_ERROR(Write("units", "a", "{}"));
         throw 42;
       },
       "unknown exception in transaction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = store->Atomic(c.fn);
    EXPECT_EQ(st.message(), c.error);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(Rows("units"), 1);
    EXPECT_EQ(store->OutboxCount(), 1);
    EXPECT_TRUE(sqlite3_get_autocommit(store->db())) << "transaction left open";
  }
  // The state is clean: a new write is its own transaction and notifies.
  ASSERT_TRUE(Write("units", "after", "{}").ok());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Rows("units"), 2);
  EXPECT_EQ(store->OutboxCount(), 2);
}

TEST_F(OutboxTest, NestedAtomicJoinsTheOuterTransaction) {
  // A batch: three writes in one transaction, one notice, ops in write order.
  Status st = store->Atomic([&]() -> Status {
    for (const char* id : {"b", "a", "c"}) KV_RETURN_IF_ERROR(Write("items", id, "{}"));
    EXPECT_EQ(notices, 0);  // nothing before the commit
    return Status::OK();
  });
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(notices, 1);
  auto ops = store->OutboxBatch(10, 1 << 20);
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 3u);
  EXPECT_EQ((*ops)[0].id, "b");
  EXPECT_EQ((*ops)[1].id, "a");
  EXPECT_EQ((*ops)[2].id, "c");

  // A batch that fails after two successful inner writes keeps none of them.
  st = store->Atomic([&]() -> Status {
    KV_RETURN_IF_ERROR(Write("items", "d", "{}"));
    KV_RETURN_IF_ERROR(Write("items", "e", "{}"));
    return Write("items", "a", "{}");
  });
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(Rows("items"), 3);
  EXPECT_EQ(store->OutboxCount(), 3);
  EXPECT_EQ(notices, 1);
}

TEST_F(OutboxTest, BeginFailureIsReturned) {
  ASSERT_TRUE(store->Exec("BEGIN").ok());  // somebody else's open transaction
  Status st = store->Atomic([] { return Status::OK(); });
  EXPECT_EQ(st.message(), "cannot start a transaction within a transaction");
  ASSERT_TRUE(store->Exec("ROLLBACK").ok());
  EXPECT_TRUE(Write("units", "u", "{}").ok());
}

TEST_F(OutboxTest, StampsRiseStrictly) {
  const int64_t t = now.load();
  EXPECT_EQ(store->NextAt(), t);
  EXPECT_EQ(store->NextAt(), t + 1);  // same millisecond
  now = t - 3'600'000;                // the clock steps back an hour
  EXPECT_EQ(store->NextAt(), t + 2);
  EXPECT_EQ(store->NextAt(), t + 3);
  now = t + 10;  // caught up
  EXPECT_EQ(store->NextAt(), t + 10);

  // After a restart the stamps continue above the highest queued one...
  ASSERT_TRUE(Write("units", "u", "{}").ok());  // stamp t + 11
  now = t;
  Reopen();
  store->SetOutbox(true);
  EXPECT_EQ(store->NextAt(), t + 12);
  // ...and from the clock once the queue is empty.
  ASSERT_TRUE(store->OutboxClear().ok());
  Reopen();
  EXPECT_EQ(store->NextAt(), t);
}

TEST_F(OutboxTest, BatchStopsAtTheByteBudget) {
  struct Case {
    std::vector<size_t> sizes;
    int max_ops;
    int64_t max_bytes;
    size_t want;
  };
  const std::vector<Case> cases = {
      {{3'000'000, 10}, 500, 1'800'000, 1},         // the first op always goes
      {std::vector<size_t>(10, 300'000), 500, 1'800'000, 5},  // a sixth passes 1 800 000
      {std::vector<size_t>(10, 10), 3, 1'800'000, 3},         // op limit
      {{}, 500, 1'800'000, 0},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(store->OutboxClear().ok());
    ASSERT_TRUE(store->Atomic([&]() -> Status {
      for (size_t i = 0; i < cases[k].sizes.size(); ++i) {
        // coll "units" (5) + id of 6 bytes + 64: 300000-byte docs weigh 300075.
        KV_RETURN_IF_ERROR(store->Enqueue("units", "id" + std::to_string(1000 + i), std::string(cases[k].sizes[i], 'x')));
      }
      return Status::OK();
    }).ok());
    auto ops = store->OutboxBatch(cases[k].max_ops, cases[k].max_bytes);
    ASSERT_TRUE(ops.ok());
    ASSERT_EQ(ops->size(), cases[k].want);
    for (size_t i = 1; i < ops->size(); ++i) EXPECT_LT((*ops)[i - 1].seq, (*ops)[i].seq);
  }
}

TEST_F(OutboxTest, AckRemovesUpToTheSequenceNumber) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Write("units", "u" + std::to_string(i), "{}").ok());
  auto ops = store->OutboxBatch(10, 1 << 20);
  ASSERT_TRUE(ops.ok() && ops->size() == 5);
  ASSERT_TRUE(store->OutboxAck((*ops)[2].seq).ok());
  auto rest = store->OutboxBatch(10, 1 << 20);
  ASSERT_TRUE(rest.ok() && rest->size() == 2);
  EXPECT_EQ((*rest)[0].seq, (*ops)[3].seq);
  // Sequence numbers are never reused, even after the queue empties.
  ASSERT_TRUE(store->OutboxAck((*ops)[4].seq).ok());
  ASSERT_TRUE(Write("units", "next", "{}").ok());
  auto next = store->OutboxBatch(10, 1 << 20);
  ASSERT_TRUE(next.ok() && next->size() == 1);
  EXPECT_GT((*next)[0].seq, (*ops)[4].seq);
}

TEST_F(OutboxTest, QueueFullCopiesEverythingOnceWithMarkers) {
  // An empty store: nothing queued, no markers, no notice.
  auto empty = store->QueueFull();
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, 0);
  EXPECT_EQ(store->FullEnd(), 0);
  EXPECT_EQ(notices, 0);

  store->SetOutbox(false);  // the copy does not depend on the switch
  for (int i = 0; i < 9; ++i) Put(i % 2 ? "units" : "customers", "r" + std::to_string(i), "{}");
  Put("supplierLists", "v", "{}", 123);  // voided records are copied too
  ASSERT_TRUE(store->Exec("INSERT INTO kv (key, value) VALUES ('a','1'),('b','2'),('c','3')").ok());
  ASSERT_TRUE(store->Exec("INSERT INTO sync_outbox (coll, id, doc, at) VALUES ('units','old','{}',1)").ok());

  auto total = store->QueueFull();
  ASSERT_TRUE(total.ok()) << total.message();
  EXPECT_EQ(*total, 13);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT at) FROM sync_outbox WHERE seq > 1"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sync_outbox WHERE coll = 'kv'"), 3);
  EXPECT_EQ(store->FullEnd(), Scalar("SELECT MAX(seq) FROM sync_outbox"));
  EXPECT_TRUE(store->CopyStartPending());

  // While the copy is on its way a second request queues nothing.
  auto again = store->QueueFull();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(store->OutboxCount(), 14);

  ASSERT_TRUE(store->ClearCopyStart().ok());
  EXPECT_FALSE(store->CopyStartPending());
  EXPECT_NE(store->FullEnd(), 0);
  ASSERT_TRUE(store->ClearFullEnd().ok());
  EXPECT_EQ(store->FullEnd(), 0);
}

TEST_F(OutboxTest, MarkersReadStrictly) {
  struct Case {
    std::string full_end, copy_start;
    int64_t want_end;
    bool want_pending;
  };
  const std::vector<Case> cases = {
      {"42", "1", 42, true},   {"42", "2", 42, false}, {"42", "", 42, false},
      {"x42", "1", 0, false},  {"", "1", 0, false},    {"99999999999999999999", "1", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full_end + "/" + c.copy_start);
    ASSERT_TRUE(store->Exec("DELETE FROM sync_meta").ok());
    if (!c.full_end.empty()) {
      ASSERT_TRUE(store->Exec("INSERT INTO sync_meta VALUES ('fullEnd', '" + c.full_end + "')").ok());
    }
    if (!c.copy_start.empty()) {
      ASSERT_TRUE(store->Exec("INSERT INTO sync_meta VALUES ('copyStart', '" + c.copy_start + "')").ok());
    }
    EXPECT_EQ(store->FullEnd(), c.want_end);
    EXPECT_EQ(store->CopyStartPending(), c.want_pending);
  }
}

TEST_F(OutboxTest, ClearEmptiesQueueAndMarkersInOneTransaction) {
  ASSERT_TRUE(Write("units", "u", "{}").ok());
  ASSERT_TRUE(store->QueueFull().ok());
  ASSERT_NE(store->FullEnd(), 0);
  ASSERT_TRUE(store->OutboxClear().ok());
  EXPECT_EQ(store->OutboxCount(), 0);
  EXPECT_EQ(store->FullEnd(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sync_meta"), 0);
  EXPECT_EQ(Rows("units"), 1);  // records stay
}

TEST_F(OutboxTest, QueuedOpsSurviveARestart) {
  ASSERT_TRUE(Write("units", "u", R"({"a":1})").ok());
  Reopen();
  EXPECT_FALSE(store->OutboxOn());  // off until the shell switches it on
  EXPECT_EQ(store->OutboxCount(), 1);
}

}  // namespace
}  // namespace kestrova

#if !defined(NDEBUG) || defined(KESTROVA_DEVELOPER)
namespace kestrova {
namespace {

using OutboxDeathTest = testing::StoreFixture;

// Test and debug builds stop at once when an op is written outside a
// transaction, whether or not the outbox is on.
TEST_F(OutboxDeathTest, OpOutsideATransactionAborts) {
  for (bool on : {true, false}) {
    store->SetOutbox(on);
    EXPECT_DEATH((void)store->Enqueue("units", "u1", "{}"), "outbox written outside a transaction");
  }
  store->SetOutbox(true);
  EXPECT_TRUE(store->Atomic([&] { return store->Enqueue("units", "u1", "{}"); }).ok());
}

}  // namespace
}  // namespace kestrova
#endif
