// vendor-soak: the uploader under a busy shop's writes while the stand-in
// answers with random failures and delays. Not part of the test run
// (scripts/soak-vendor.sh runs it). Prints the upload lag, the memory and
// whether the service's copy equals the store at the end.
//
//   vendor-soak [seconds=600] [writes-per-second=8] [fail=0.15] [slow=0.2]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "store/sql.h"
#include "store/store.h"
#include "sync/pusher.h"
#include "tools/standin/standin.h"

using namespace kestrova;
using nlohmann::json;

namespace {

// Reads resident memory from the Linux proc file. atol skips the blanks after the six characters
// of "VmRSS:" and stops at the unit. Returns -1 when the file or the line is absent, which the
// ratio at the end allows for.
long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 8;
  const double fail = argc > 3 ? std::atof(argv[3]) : 0.15;
  const double slow = argc > 4 ? std::atof(argv[4]) : 0.2;

  std::string dir = (std::filesystem::temp_directory_path() / "kestrova-soak").string();
  // Starts from an empty directory, so records left by an earlier run cannot enter the final
  // comparison.
  std::filesystem::remove_all(dir);
  auto opened = Store::Open(dir + "/shop.sqlite");
  if (!opened.ok()) return 1;
  std::unique_ptr<Store> store = std::move(*opened);
  // Guards the store, which this thread and the uploader's thread share; every use while the
  // uploader runs has to hold it.
  RankedMutex mu{LockRank::kStore, "store lock"};

  standin::StandIn stand;
  stand.AddDevice("soak", "secret");
  if (!stand.Start()) return 1;
  stand.SetChaos({fail, slow, 3000, 7});

  PusherDeps d;
  d.with_store = [&](const std::function<Status(Store&)>& fn) {
    RankedLock lock(mu);
    return fn(*store);
  };
  d.creds = [&] { return Credentials{stand.url(), "soak.secret", true}; };
  // Log lines are counted instead of printed; the counter is atomic so that it can be raised from
  // the uploader's thread.
  std::atomic<int> dropped_logs{0};
  d.log = [&](std::string_view) { ++dropped_logs; };
  Pusher pusher(d);
  store->SetOutbox(true, [&] { pusher.Kick(); });
  std::thread loop([&] { pusher.Run(); });

  const long rss0 = RssKb();
  auto start = std::chrono::steady_clock::now();
  int64_t writes = 0, max_pending = 0;
  double lag_sum = 0;
  int lag_n = 0;
  auto next = start;
  std::map<int64_t, std::chrono::steady_clock::time_point> written;  // seq -> when
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    {
      // Held for the writes only and released before the sleep, or the uploader could not reach
      // the store between sales.
      RankedLock lock(mu);
      // A sale touches a few records: the invoice, a unit, a stock move.
      std::string n = std::to_string(writes);
      const std::string ops = "[{\"op\":\"create\",\"name\":\"invoices\",\"dto\":{\"total\":" + n +
                              "}},{\"op\":\"create\",\"name\":\"stockMoves\",\"dto\":{\"qty\":1}}]";
      auto r = store->Batch(Raw(ops), Raw("1700000000000"));
      if (!r.ok()) std::fprintf(stderr, "write failed: %s\n", r.message().c_str());
      store->DataWrite(Raw("\"ls:counter\""), Raw(n), Raw("1700000000000"));
      ++writes;
      int pending = store->OutboxCount();
      if (pending > max_pending) max_pending = pending;
    }
    // Steps along a fixed timetable, so one slow round does not push the later ones back. At 8
    // writes a second the step is 1000 / 8 = 125 ms; max keeps a rate of 0 from dividing by zero.
    next += std::chrono::milliseconds(1000 / std::max(rate, 1));
    std::this_thread::sleep_until(next);
    // Lag: how long the oldest queued op has been waiting, sampled.
    RankedLock lock(mu);
    auto oldest = store->OutboxBatch(1, 1);
    if (oldest.ok() && !oldest->empty()) {
      // Uses the wall clock because `at` is compared as milliseconds since the epoch; the run's
      // own timing uses the steady clock. Rounds with an empty queue add no sample, so the mean
      // covers only moments with a backlog.
      int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
      lag_sum += (now_ms - oldest->front().at) / 1000.0;
      ++lag_n;
    }
  }
  auto wrote_until = std::chrono::steady_clock::now();
  stand.SetChaos({});
  pusher.Kick();
  // Starts at 1 so that the queue is looked at least once. The wait ends after 400 seconds even if
  // operations remain, and then `left` makes the run fail.
  int left = 1;
  while (left > 0 && std::chrono::steady_clock::now() - wrote_until < std::chrono::seconds(400)) {
    // Sleeps before taking the lock, leaving the uploader free to work. The drain time is
    // therefore measured in steps of about 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RankedLock lock(mu);
    left = store->OutboxCount();
  }
  double drain = std::chrono::duration<double>(std::chrono::steady_clock::now() - wrote_until).count();
  pusher.Stop();
  // After the join no other thread of this program's uploader uses the store, so the final status
  // and counts are settled.
  loop.join();

  // The service's copy against the store.
  std::map<std::pair<std::string, std::string>, json> shop, service;
  {
    RankedLock lock(mu);
    for (const auto& c : Collections()) {
      auto st = Stmt::Prepare(store->db(), "SELECT id, doc FROM \"" + std::string(c.name) + "\"");
      while (st.ok() && *st->Step()) shop[{std::string(c.name), st->Text(0)}] = json::parse(st->Text(1));
    }
    // The key-value table is read apart from the collections and filed under the name "kv".
    auto st = Stmt::Prepare(store->db(), "SELECT key, value FROM kv");
    while (st.ok() && *st->Step()) shop[{"kv", st->Text(0)}] = json::parse(st->Text(1));
  }
  for (const auto& [k, v] : stand.Copy()) service[k] = json::parse(v);
  SyncStatus s = pusher.Status();
  std::printf("soak: %d s, %lld sales (%lld records + kv), %d writes/s, fail %.2f, slow %.2f\n",
              seconds, static_cast<long long>(writes), static_cast<long long>(shop.size()), rate, fail, slow);
  std::printf("requests %zu, accepted uploads %lld, max queued %lld ops\n", stand.Requests().size(),
              static_cast<long long>(stand.Uploads()), static_cast<long long>(max_pending));
  std::printf("upload lag: mean age of the oldest queued op %.2f s; drain after writes stopped %.2f s\n",
              lag_n ? lag_sum / lag_n : 0.0, drain);
  std::printf("memory: RSS %ld kB at start, %ld kB at end (ratio %.2f)\n", rss0, RssKb(),
              rss0 > 0 ? static_cast<double>(RssKb()) / rss0 : 0.0);
  std::printf("resent ops (upload not acknowledged, allowed): %lld; resent after acknowledgement: %lld\n",
              static_cast<long long>(stand.Duplicates()), static_cast<long long>(stand.AckedResends()));
  std::printf("dropped %lld, left %d, copy equals store: %s\n", static_cast<long long>(s.dropped), left,
              shop == service ? "yes" : "NO");
  stand.Stop();
  // Destroys the store before its directory is deleted, so the files are no longer in use by it.
  store.reset();
  std::filesystem::remove_all(dir);
  // Succeeds only if the copies match, the queue is empty and nothing was sent again after being
  // acknowledged. Repeats of unacknowledged uploads are printed but do not fail the run.
  return shop == service && left == 0 && stand.AckedResends() == 0 ? 0 : 1;
}
