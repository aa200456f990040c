// The uploader against the stand-in service: bodies byte for byte, the
// acknowledgement rules, halving on 413, the pause on 401, the full copy's
// flags, back-off in virtual time, and a network drop while sales go on.
#include "sync/pusher.h"

#include <atomic>
#include <thread>

#include "vendorlink/link_test_util.h"

namespace kestrova {
namespace {

using nlohmann::json;
using standin::Answer;
using testing::LinkFixture;

class PusherTest : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    Build();
  }
  // Ops 1..n written straight into the outbox.
  void Queue(int n, const std::string& coll = "units") KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    ASSERT_TRUE(store->Atomic([&]() -> Status {
      for (int i = 0; i < n; ++i) {
        std::string id = "u" + std::to_string(next_++);
        KV_RETURN_IF_ERROR(store->Enqueue(coll, id, "{\"id\":\"" + id + "\"}"));
      }
      return Status::OK();
    }).ok());
  }
  std::vector<OutboxOp> Pending() KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    return *store->OutboxBatch(100000, int64_t{1} << 40);
  }
  int next_ = 1;
};

TEST_F(PusherTest, BodyIsTheOutboxByteForByte) {
  RankedLock lock(store_mu);
  ASSERT_TRUE(store->Atomic([&]() -> Status {
    KV_RETURN_IF_ERROR(store->Enqueue("units", "u\"1", R"({"a":"<b>&","n":1.50,"x":[ 1, 2 ]})"));
    return store->Enqueue("kv", "ls:vorn-lang", R"("ku")");
  }).ok());
  auto ops = *store->OutboxBatch(10, 1 << 20);
  std::string want = "{\"batch\":[{\"seq\":" + std::to_string(ops[0].seq) +
                     R"(,"coll":"units","id":"u\"1","doc":{"a":"<b>&","n":1.50,"x":[ 1, 2 ]},"at":)" +
                     std::to_string(ops[0].at) + "},{\"seq\":" + std::to_string(ops[1].seq) +
                     R"(,"coll":"kv","id":"ls:vorn-lang","doc":"ku","at":)" + std::to_string(ops[1].at) + "}]}";
  EXPECT_EQ(EncodeBatch(ops, false, false), want);
  EXPECT_EQ(EncodeBatch({}, true, true), R"({"batch":[],"copyStart":true,"fullDone":true})");
  lock.Unlock();
  auto n = pusher->PushOnce();
  lock.Lock();
  ASSERT_TRUE(n.ok()) << n.message();
  EXPECT_EQ(*n, 2);
  auto reqs = stand.Requests("/api/device/upload");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, want);
  EXPECT_EQ(reqs[0].authorization, "Bearer dev-1.s3cret-token-part");
  EXPECT_EQ(reqs[0].content_type, "application/json");
  EXPECT_EQ(reqs[0].content_encoding, "");
  EXPECT_EQ(store->OutboxCount(), 0);
}

TEST_F(PusherTest, AcknowledgementRules) {
  Queue(11);  // seq 1..11
  const int64_t first = Pending().front().seq;
  struct Case {
    std::string answer;
    bool ok;
    int disposed;
    int left;
    bool offline;
  };
  const Case cases[] = {
      // ackSeq inside the batch: only that far.
      {"{\"ackSeq\":" + std::to_string(first + 2) + "}", true, 3, 8, false},
      // below the first op sent: no progress.
      {"{\"ackSeq\":" + std::to_string(first) + "}", false, 0, 8, true},
      {"{\"ack\":1}", false, 0, 8, true},
      {"{\"ackSeq\":null}", false, 0, 8, true},
      {"not json", false, 0, 8, true},
      {"", false, 0, 8, true},
      // above the last op sent: only through the last one sent.
      {"{\"ackSeq\":99999}", true, 8, 0, false},
  };
  for (const Case& c : cases) {
    stand.Script("/api/device/upload", Answer{200, c.answer});
    auto r = pusher->PushOnce();
    EXPECT_EQ(r.ok(), c.ok) << c.answer;
    if (r.ok()) {
      EXPECT_EQ(*r, c.disposed) << c.answer;
    }
    EXPECT_EQ(Queued(), c.left) << c.answer;
    EXPECT_EQ(pusher->Status().offline, c.offline) << c.answer;
  }
  EXPECT_GT(pusher->Status().last_push_at, 0);
}

TEST_F(PusherTest, TooLargeHalvesThenGrowsBack) {
  Queue(10);
  stand.SetMaxBatch(5);
  auto r = pusher->PushOnce();
  EXPECT_EQ(r.message(), "too large, halving");
  EXPECT_EQ(pusher->cur_ops(), 5);
  EXPECT_FALSE(pusher->Status().offline);
  stand.SetMaxBatch(0);
  EXPECT_EQ(*pusher->PushOnce(), 5);
  EXPECT_EQ(pusher->cur_ops(), 10);
  EXPECT_EQ(*pusher->PushOnce(), 5);
  EXPECT_EQ(pusher->cur_ops(), 20);
  auto sizes = stand.Requests("/api/device/upload");
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(json::parse(sizes[0].body)["batch"].size(), 10u);
  EXPECT_EQ(json::parse(sizes[1].body)["batch"].size(), 5u);
  // One op the service refuses as too large is dropped and counted.
  Queue(1, "repairs");
  stand.Script("/api/device/upload", Answer{413, "{}"});
  EXPECT_EQ(*pusher->PushOnce(), 1);
  EXPECT_EQ(pusher->Status().dropped, 1);
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(Logged("[sync] dropped a document the server refuses as too large: repairs"));
}

TEST_F(PusherTest, UnsendableOpsAreSkippedNotSent) {
  {
    RankedLock lock(store_mu);
    ASSERT_TRUE(store->Atomic([&]() -> Status {
      KV_RETURN_IF_ERROR(store->Enqueue("units", "big", "\"" + std::string(8000000, 'x') + "\""));
      KV_RETURN_IF_ERROR(store->Enqueue("customers", "bad", "{not json"));
      return Status::OK();
    }).ok());
  }
  // The big one fills a batch on its own; each is skipped in its pass.
  EXPECT_EQ(*pusher->PushOnce(), 1);
  EXPECT_EQ(*pusher->PushOnce(), 1);
  EXPECT_TRUE(stand.Requests("/api/device/upload").empty());
  EXPECT_EQ(pusher->Status().dropped, 2);
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(Logged("[sync] dropped an op that cannot be sent: units"));
  EXPECT_TRUE(Logged("[sync] dropped an op that cannot be sent: customers"));
}

TEST_F(PusherTest, RefusedIdentityStopsUploadsUntilACheckIn) {
  Queue(3);
  stand.Script("/api/device/upload", Answer{401, "{}"});
  std::thread loop([this] { pusher->Run(); });
  pusher->Kick();
  for (int i = 0; i < 500 && !pusher->Status().stopped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pusher->Status().stopped);
  EXPECT_FALSE(pusher->Status().offline);
  EXPECT_TRUE(Logged("[sync] 401 - stopped until the next check-in"));
  // Changes go on being queued, none is sent.
  Sale("s1");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stand.Requests("/api/device/upload").size(), 1u);
  EXPECT_EQ(Queued(), 4);
  // A successful check-in resumes; the queue leaves at once.
  ASSERT_TRUE(control->CheckIn(std::chrono::seconds(5)));
  for (int i = 0; i < 500 && Queued() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Queued(), 0);
  EXPECT_FALSE(pusher->Status().stopped);
  pusher->Stop();
  loop.join();
}

TEST_F(PusherTest, FullCopyOf1200OpsCarriesItsFlags) {
  {
    RankedLock lock(store_mu);
    ASSERT_TRUE(store->Atomic([&]() -> Status {
      for (int i = 0; i < 1200; ++i) {
        std::string id = "c" + std::to_string(i);
        KV_RETURN_IF_ERROR(store->Exec("INSERT INTO customers (id, doc) VALUES ('" + id +
                                       "', '{\"id\":\"" + id + "\"}')"));
      }
      return Status::OK();
    }).ok());
    auto n = store->QueueFull();
    ASSERT_TRUE(n.ok());
    ASSERT_EQ(*n, 1200);
  }
  // The first upload fails: the start flag rides on until one is acknowledged.
  stand.Script("/api/device/upload", Answer{503, "{}"});
  EXPECT_FALSE(pusher->PushOnce().ok());
  int rounds = 0;
  while (Queued() > 0 && rounds++ < 10) ASSERT_TRUE(pusher->PushOnce().ok());
  auto reqs = stand.Requests("/api/device/upload");
  ASSERT_EQ(reqs.size(), 4u);
  std::vector<std::pair<size_t, bool>> seen;
  for (const auto& r : reqs) {
    json b = json::parse(r.body);
    seen.push_back({b["batch"].size(), b.value("copyStart", false)});
    EXPECT_EQ(b.value("fullDone", false), &r == &reqs.back()) << r.body.substr(0, 60);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, bool>>{{500, true}, {500, true}, {500, false}, {200, false}}));
  RankedLock lock(store_mu);
  EXPECT_EQ(store->FullEnd(), 0);
  EXPECT_FALSE(store->CopyStartPending());
}

TEST_F(PusherTest, BackOffDoublesToItsCeilingAndResetsOnSuccess) {
  Queue(1);
  for (int i = 0; i < 10; ++i) stand.Script("/api/device/upload", Answer{500, "{}"});
  std::thread loop([this] { pusher->Run(); });
  pusher->Kick();
  for (int i = 0; i < 1000 && Queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(Queued(), 0);
  Queue(1);
  stand.Script("/api/device/upload", Answer{500, "{}"});
  pusher->Kick();
  for (int i = 0; i < 1000 && Queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pusher->Stop();
  loop.join();
  std::vector<int64_t> backoffs;
  for (int64_t w : clock.Waits()) {
    if (w != 60000 && w != 500) backoffs.push_back(w);
  }
  EXPECT_EQ(backoffs, (std::vector<int64_t>{2000, 4000, 8000, 16000, 32000, 64000, 128000,
                                            256000, 300000, 300000, 2000}));
  EXPECT_EQ(stand.Uploads(), 2);
}

TEST_F(PusherTest, NetworkDropWhileSalesGoOnLosesNothing) {
  std::thread loop([this] { pusher->Run(); });
  std::atomic<bool> selling{true};
  for (int i = 0; i < 20; ++i) Sale("before" + std::to_string(i));
  stand.SetDown(true);  // the line drops
  std::thread till([&] {
    for (int i = 0; i < 200; ++i) {
      Sale("during" + std::to_string(i), 1000 + i);
      if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    selling = false;
  });
  till.join();
  for (int i = 0; i < 100 && !pusher->Status().offline; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(pusher->Status().offline);
  EXPECT_GT(Queued(), 0);
  stand.SetDown(false);  // back
  pusher->Kick();
  for (int i = 0; i < 2000 && Queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pusher->Stop();
  loop.join();
  EXPECT_EQ(Queued(), 0);
  EXPECT_FALSE(pusher->Status().offline);
  auto shop = ShopData();
  EXPECT_EQ(shop.size(), 220u);
  EXPECT_EQ(ServiceData(), shop);
  EXPECT_EQ(stand.AckedResends(), 0);
}

}  // namespace
}  // namespace kestrova
