// Shared fixture of the vendor link's tests: a store with its lock, the
// stand-in service on a free loopback port, a control file enrolled with
// the stand-in, the link and the uploader wired as the till wires them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/fake_clock.h"
#include "store/test_util.h"
#include "sync/pusher.h"
#include "tools/standin/standin.h"
#include "vendorlink/config.h"
#include "vendorlink/control.h"

namespace kestrova::testing {

// The repository's VERSION file, which the link must report as its version.
inline std::string VersionFile() {
  const char* dir = std::getenv("KESTROVA_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/VERSION");
  std::string line;
  std::getline(in, line);
  return line;
}

class LinkFixture : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    stand.AddDevice("dev-1", "s3cret-token-part", {{"id", "st-1"}, {"name", "Baxan Phones"}});
    ASSERT_TRUE(stand.Start());
    store->SetOutbox(true, [this] {
      if (pusher) pusher->Kick();
    });
  }
  void TearDown() override {
    if (pusher) pusher->Stop();
    if (control) control->Stop();
    stand.Stop();
  }

  LinkConfig Config(const std::string& key_b64) {
    LinkConfig c = ResolveConfig(stand.url(), key_b64, "", "", false);
    EXPECT_FALSE(c.off) << c.error;
    return c;
  }

  // Writes the control file the way enrolment leaves it.
  void Enrol(const std::string& server, const std::string& device = "dev-1",
             const std::string& secret = "s3cret-token-part") {
    std::ofstream(ControlPath()) << nlohmann::json{{"server", server},
                                                   {"deviceId", device},
                                                   {"deviceSecret", secret},
                                                   {"store", {{"id", "st-1"}, {"name", "Baxan"}}},
                                                   {"payload", ""},
                                                   {"sig", ""},
                                                   {"done", nlohmann::json::array()},
                                                   {"acks", nlohmann::json::array()},
                                                   {"wipedAt", 0}}
                                        .dump(1);
  }
  std::string ControlPath() { return dir / "data/pelvar.json"; }

  Status WithStore(const std::function<Status(Store&)>& fn) KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    if (!store) return Status::Error("STORE_CLOSED");
    return fn(*store);
  }

  // Builds the link (enrolled with the stand-in unless told otherwise) and
  // the uploader, wired as the application wires them.
  void Build(bool enrol = true, std::optional<std::string> key = std::nullopt) {
    if (enrol) Enrol(stand.url());
    ControlOptions o;
    o.config = Config(key.value_or(stand.public_key()));
    o.clock = &clock;
    o.device_name = "till-1";
    auto log = [this](std::string_view l) {
      std::lock_guard<std::mutex> g(log_mu);
      logs.emplace_back(l);
    };
    control = std::make_unique<Control>(ControlPath(), log, o);
    PusherDeps d;
    d.with_store = [this](const std::function<Status(Store&)>& fn) { return WithStore(fn); };
    d.creds = [this] { return control->GetCredentials(); };
    d.log = log;
    d.clock = &clock;
    pusher = std::make_unique<Pusher>(d);
    ControlHooks h;
    h.sync_status = [this] { return pusher->Status(); };
    h.with_store = [this](const std::function<Status(Store&)>& fn) {
      if (before_store) before_store();
      return WithStore(fn);
    };
    h.emit = [this](std::string_view s) {
      std::lock_guard<std::mutex> g(log_mu);
      emitted.emplace_back(s);
    };
    h.on_token = [this](bool on) {
      tokens.push_back(on);
      {
        RankedLock lock(store_mu);
        store->SetOutbox(on, [this] { pusher->Kick(); });
        if (!on) (void)store->OutboxClear();
      }
      if (on) {
        pusher->Resume();
        pusher->Kick();
      }
    };
    h.on_full = [this] {
      {
        RankedLock lock(store_mu);
        (void)store->QueueFull();
      }
      pusher->Kick();
    };
    h.on_copy_now = [this](bool full) {
      copies.push_back(full);
      if (full) {
        RankedLock lock(store_mu);
        (void)store->QueueFull();
      }
    };
    control->SetHooks(h);
  }

  // One record written through the store's own write path.
  void Sale(const std::string& id, int total = 1000) KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    std::string doc = "{\"ref\":\"" + id + "\",\"total\":" + std::to_string(total) + "}";
    auto r = store->Create(Raw("\"invoices\""), Raw(doc), Raw("\"inv\""), Raw("1700000000000"));
    ASSERT_TRUE(r.ok()) << r.message();
  }

  // Every record and key-value entry of the store, as the service's copy
  // names them.
  std::map<std::pair<std::string, std::string>, nlohmann::json> ShopData() KV_EXCLUDES(store_mu) {
    std::map<std::pair<std::string, std::string>, nlohmann::json> out;
    RankedLock lock(store_mu);
    for (const auto& c : Collections()) {
      auto st = Stmt::Prepare(store->db(), "SELECT id, doc FROM \"" + std::string(c.name) + "\"");
      while (st.ok() && *st->Step()) out[{std::string(c.name), st->Text(0)}] = nlohmann::json::parse(st->Text(1));
    }
    auto st = Stmt::Prepare(store->db(), "SELECT key, value FROM kv");
    while (st.ok() && *st->Step()) out[{"kv", st->Text(0)}] = nlohmann::json::parse(st->Text(1));
    return out;
  }
  std::map<std::pair<std::string, std::string>, nlohmann::json> ServiceData() {
    std::map<std::pair<std::string, std::string>, nlohmann::json> out;
    for (const auto& [k, v] : stand.Copy()) out[k] = nlohmann::json::parse(v);
    return out;
  }
  int Queued() KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    return store->OutboxCount();
  }
  std::vector<std::string> Logs() {
    std::lock_guard<std::mutex> g(log_mu);
    return logs;
  }
  bool Logged(const std::string& line) {
    for (const auto& l : Logs()) {
      if (l == line) return true;
    }
    return false;
  }

  // Stands in for the application's store lock; the helpers above take it,
  // so a test holding it calls none of them.
  RankedMutex store_mu{LockRank::kStore, "store lock"};
  standin::StandIn stand;
  FakeClock clock;
  std::unique_ptr<Control> control;
  std::unique_ptr<Pusher> pusher;
  std::function<void()> before_store;
  std::mutex log_mu;
  std::vector<std::string> logs, emitted;
  std::vector<bool> tokens, copies;
};

}  // namespace kestrova::testing
