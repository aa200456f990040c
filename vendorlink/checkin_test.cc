// Check-ins and remote commands against the stand-in service.
#include <filesystem>
#include <fstream>
#include <thread>

#include "vendorlink/link_test_util.h"

namespace kestrova {
namespace {

using nlohmann::json;
using standin::Answer;
using standin::Tamper;
using testing::LinkFixture;

constexpr std::chrono::seconds kDeadline{5};

class CheckInTest : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    Build();
  }
  json Status() { return json::parse(control->StatusJSON()); }
  json LastCheckInBody() {
    auto reqs = stand.Requests("/api/device/checkin");
    return reqs.empty() ? json() : json::parse(reqs.back().body);
  }
  std::string Hash(const std::string& coll, const std::string& id) KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    return *store->RecordHash(coll, id);
  }
  void Put(const std::string& coll, const std::string& id, const std::string& doc) KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    StoreFixture::Put(coll, id, doc);
  }
  std::string Doc(const std::string& coll, const std::string& id) KV_EXCLUDES(store_mu) {
    RankedLock lock(store_mu);
    auto st = Stmt::Prepare(store->db(), coll == "kv" ? "SELECT value FROM kv WHERE key = ?"
                                                      : "SELECT doc FROM \"" + coll + "\" WHERE id = ?");
    st->BindText(1, id);
    return *st->Step() ? st->Text(0) : "";
  }
};

TEST_F(CheckInTest, RequestBodyAndAcceptedAnswer) {
  stand.SetAnswerFields({{"title", "PELVAR"},
                         {"message", "Welcome"},
                         {"notice", {{"kind", "info"}, {"text", "Maintenance at 2"}}},
                         {"update", {{"latest", "1.0.4"}, {"available", true}}},
                         {"checkEvery", 45}});
  control->SetJournal(true, 12, "abc");
  Sale("a1");
  ASSERT_TRUE(control->CheckIn(kDeadline));
  std::string raw = stand.Requests("/api/device/checkin").back().body;
  json b = json::parse(raw);
  std::vector<std::string> keys;
  for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
  ASSERT_FALSE(testing::VersionFile().empty());
  EXPECT_EQ(raw.find("{\"acks\":[],\"appVersion\":\"" + testing::VersionFile() + "\",\"clock\":"), 0u) << raw;
  EXPECT_EQ(b["os"], "linux/amd64");
  EXPECT_EQ(b["deviceName"], "till-1");
  EXPECT_EQ(b["counts"], json({{"invoices", 1}}));
  EXPECT_EQ(b["outboxLeft"], 1);
  EXPECT_EQ(b["journal"], json({{"head", "abc"}, {"length", 12}, {"ok", true}}));
  EXPECT_EQ(std::string(b["nonce"]).size(), 24u);
  json s = Status();
  EXPECT_EQ(s["title"], "PELVAR");
  EXPECT_EQ(s["notice"]["text"], "Maintenance at 2");
  EXPECT_EQ(s["update"]["latest"], "1.0.4");
  EXPECT_EQ(s["store"]["name"], "Baxan Phones");  // the answer's store wins
  EXPECT_GT(s["serverTime"].get<int64_t>(), 0);
  EXPECT_EQ(tokens, std::vector<bool>{true});
  // Published when the check-in started (checking) and when it ended.
  ASSERT_GE(emitted.size(), 2u);
  EXPECT_TRUE(json::parse(emitted[emitted.size() - 2])["checking"]);
  EXPECT_FALSE(json::parse(emitted.back())["checking"]);
  // A fresh nonce every time.
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_NE(LastCheckInBody()["nonce"], b["nonce"]);
}

TEST_F(CheckInTest, RejectedAnswersChangeNothing) {
  stand.SetAnswerFields({{"title", "first"}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  stand.SetAnswerFields({{"title", "second"}});
  struct Case {
    Tamper how;
    std::string log;
  };
  const std::string rejected = "[control] check-in: answer rejected (not signed for this device and nonce)";
  const Case cases[] = {
      {Tamper::kOtherKey, rejected},
      {Tamper::kOtherDevice, rejected},
      {Tamper::kOtherNonce, rejected},
      {Tamper::kReplay, rejected},
      {Tamper::kBadEnvelope, "[control] check-in: unreadable answer"},
  };
  for (const Case& c : cases) {
    logs.clear();
    stand.TamperNext(c.how);
    EXPECT_FALSE(control->CheckIn(kDeadline)) << static_cast<int>(c.how);
    EXPECT_TRUE(Logged(c.log)) << static_cast<int>(c.how);
    EXPECT_EQ(Status()["title"], "first");
  }
  stand.Script("/api/device/checkin", Answer{502, "{}"});
  EXPECT_FALSE(control->CheckIn(kDeadline));
  EXPECT_TRUE(Logged("[control] check-in: HTTP 502 Bad Gateway"));
  stand.SetDown(true);
  EXPECT_FALSE(control->CheckIn(kDeadline));
  EXPECT_TRUE(Logged("[control] check-in: network error"));
  EXPECT_EQ(Status()["title"], "first");
  EXPECT_TRUE(Status()["enrolled"]);
}

TEST_F(CheckInTest, RefusedIdentityIsForgotten) {
  stand.RemoveDevice("dev-1");
  EXPECT_FALSE(control->CheckIn(kDeadline));
  EXPECT_FALSE(Status()["enrolled"]);
  EXPECT_EQ(tokens, std::vector<bool>{false});
  json f = json::parse(std::ifstream(ControlPath()));
  EXPECT_EQ(f["deviceId"], "");
  EXPECT_EQ(f["deviceSecret"], "");
  EXPECT_EQ(f["server"], stand.url());
  // Nothing more goes out without an identity.
  stand.ClearRequests();
  EXPECT_FALSE(control->CheckIn(kDeadline));
  EXPECT_TRUE(stand.Requests().empty());
}

TEST_F(CheckInTest, CadenceFollowsCheckEvery) {
  struct Case {
    json every;
    int64_t want;
  };
  const Case cases[] = {{5, 10000}, {0, 30000}, {nullptr, 30000}, {120, 120000}};
  for (const Case& c : cases) {
    stand.SetAnswerFields(c.every.is_null() ? json::object() : json{{"checkEvery", c.every}});
    ASSERT_TRUE(control->CheckIn(kDeadline));  // the answer the loop reads first
    clock.ClearWaits();
    std::thread loop([this] { control->Run(); });
    while (clock.Waits().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    control->Stop();
    loop.join();
    EXPECT_EQ(clock.Waits().front(), c.want) << c.every;
    Build(false);
  }
}

TEST_F(CheckInTest, CommandsAreRunOnceAndAcknowledged) {
  stand.AddCommand({{"id", "m1"}, {"kind", "message"}, {"text", "Pay your bill"}});
  stand.AddCommand({{"id", "k1"}, {"kind", "copyNow"}, {"full", true}});
  stand.AddCommand({{"id", "x1"}, {"kind", "reboot"}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  json s = Status();
  ASSERT_EQ(s["commands"].size(), 1u);
  EXPECT_EQ(s["commands"][0], json({{"id", "m1"}, {"kind", "message"}, {"text", "Pay your bill"}}));
  EXPECT_EQ(copies, std::vector<bool>{true});
  auto acks = stand.AcksReceived();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0], json({{"id", "k1"}, {"ok", true}}));
  EXPECT_EQ(acks[1], json({{"error", "unknown"}, {"id", "x1"}, {"ok", false}}));
  // The message waits for the page; a second check-in does not queue it twice.
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_EQ(Status()["commands"].size(), 1u);
  control->AckUI("nope", true, "");  // not waiting: nothing
  control->AckUI("m1", true, "");
  EXPECT_TRUE(Status()["commands"].empty());
  EXPECT_EQ(stand.AcksReceived().back(), json({{"id", "m1"}, {"ok", true}}));
  EXPECT_TRUE(stand.Commands().empty());
  // Sent again after delivery: not run again, its outcome goes out again.
  stand.AddCommand({{"id", "k1"}, {"kind", "copyNow"}, {"full", true}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_EQ(copies.size(), 1u);
  EXPECT_EQ(stand.AcksReceived().back(), json({{"id", "k1"}, {"ok", true}}));
}

TEST_F(CheckInTest, UndeliveredOutcomesRideWithTheNextCheckIn) {
  stand.AddCommand({{"id", "k2"}, {"kind", "copyNow"}});
  stand.Script("/api/device/ack", Answer{500, "{}"});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  json f = json::parse(std::ifstream(ControlPath()));
  ASSERT_EQ(f["acks"].size(), 1u);
  ASSERT_TRUE(control->CheckIn(kDeadline));
  auto reqs = stand.Requests("/api/device/checkin");
  EXPECT_EQ(json::parse(reqs.back().body)["acks"], json::parse(R"([{"id":"k2","ok":true}])"));
  f = json::parse(std::ifstream(ControlPath()));
  EXPECT_TRUE(f["acks"].empty());
  EXPECT_EQ(f["done"].size(), 1u);
}

TEST_F(CheckInTest, EditsCheckTheHashTheVendorSaw) {
  Put("customers", "c1", R"({"id":"c1","name":"Aso"})");
  Put("units", "u1", R"({"id":"u1"})");
  const std::string fresh = Hash("customers", "c1");
  stand.AddCommand({{"id", "e1"}, {"kind", "edit"}, {"coll", "customers"}, {"recordId", "c1"},
                    {"doc", {{"id", "c1"}, {"name", "Aso K."}}}, {"baseHash", fresh}});
  stand.AddCommand({{"id", "e2"}, {"kind", "edit"}, {"coll", "customers"}, {"recordId", "c1"},
                    {"doc", {{"id", "c1"}, {"name", "stale"}}}, {"baseHash", "00ff"}});
  stand.AddCommand({{"id", "e3"}, {"kind", "edit"}, {"coll", "kv"}, {"recordId", "ls:vorn-lang"},
                    {"doc", "ar"}, {"baseHash", ""}});
  stand.AddCommand({{"id", "e4"}, {"kind", "edit"}, {"coll", "units"}, {"recordId", "u1"},
                    {"doc", nullptr}, {"baseHash", Hash("units", "u1")}});
  stand.AddCommand({{"id", "e5"}, {"kind", "edit"}, {"coll", "units\" ; DROP TABLE units; --"},
                    {"recordId", "u1"}, {"doc", {{"id", "u1"}}}, {"baseHash", ""}});
  stand.AddCommand({{"id", "e6"}, {"kind", "edit"}, {"coll", "kv"}, {"recordId", "missing"},
                    {"doc", nullptr}, {"baseHash", ""}});
  stand.AddCommand({{"id", "e7"}, {"kind", "edit"}, {"coll", "customers"}, {"recordId", "c2"},
                    {"doc", "[1]"}, {"baseHash", ""}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  json cmds = Status()["commands"];
  ASSERT_EQ(cmds.size(), 7u);
  // Only a browser-storage mirror carries its document to the page.
  EXPECT_FALSE(cmds[0].contains("doc"));
  EXPECT_EQ(cmds[2]["doc"], "ar");

  EXPECT_EQ(control->Edit("e2"), R"({"ok":false,"error":"changed"})");
  EXPECT_EQ(control->Edit("e1"), R"({"ok":true})");
  EXPECT_EQ(Doc("customers", "c1"), R"({"id":"c1","name":"Aso K."})");
  EXPECT_EQ(control->Edit("e2"), R"({"ok":false,"error":"changed"})");  // still stale
  EXPECT_EQ(control->Edit("e3"), R"({"ok":true})");
  EXPECT_EQ(Doc("kv", "ls:vorn-lang"), R"("ar")");
  EXPECT_EQ(control->Edit("e4"), R"({"ok":true})");
  json voided = json::parse(Doc("units", "u1"));
  EXPECT_EQ(voided["voidReason"], "PELVAR");
  EXPECT_EQ(voided["voidedBy"], "pelvar");
  EXPECT_EQ(voided["voidedByName"], "PELVAR");
  // A collection name outside the known ones never reaches SQL.
  EXPECT_EQ(control->Edit("e5"), R"({"ok":false,"error":"failed"})");
  EXPECT_TRUE(Logged("[control] edit failed: UNKNOWN_COLLECTION:units\" ; DROP TABLE units; --"));
  EXPECT_NE(Doc("units", "u1"), "");
  EXPECT_EQ(control->Edit("e6"), R"({"ok":true})");
  EXPECT_EQ(control->Edit("e7"), R"({"ok":false,"error":"failed"})");
  EXPECT_TRUE(Logged("[control] edit failed: BAD_DOC"));
  EXPECT_EQ(control->Edit("m9"), R"({"ok":false,"error":"unknown"})");
  // Every edit queued its op for the service.
  RankedLock lock(store_mu);
  auto ops = *store->OutboxBatch(100, 1 << 20);
  std::vector<std::string> names;
  for (const auto& op : ops) names.push_back(op.coll + ":" + op.id);
  EXPECT_EQ(names, (std::vector<std::string>{"customers:c1", "kv:ls:vorn-lang", "units:u1"}));
}

TEST_F(CheckInTest, WipeWaitsForTheQueue) {
  Sale("a1");
  Sale("a2");
  Sale("a3");
  std::ofstream(dir / "data/backups-marker");
  stand.AddCommand({{"id", "w1"}, {"kind", "wipe"}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_EQ(stand.AcksReceived().back(), json({{"error", "not_sent"}, {"id", "w1"}, {"ok", false}}));
  EXPECT_EQ(ShopData().size(), 3u);
  EXPECT_TRUE(Status()["enrolled"]);
}

TEST_F(CheckInTest, WipeRefusesChangesThatArriveWhileItAcknowledges) {
  // The queue is empty when the wipe looks; a sale commits while the
  // acknowledgement is on its way.
  stand.AddCommand({{"id", "w2"}, {"kind", "wipe"}});
  int calls = 0;
  before_store = [&] {
    if (++calls == 3) Sale("late");  // after counts and the wipe's own check
  };
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_EQ(ShopData().size(), 1u);
  EXPECT_EQ(Queued(), 1);
  EXPECT_TRUE(Status()["enrolled"]);
  EXPECT_EQ(Status()["wipedAt"], 0);
  EXPECT_TRUE(Logged("[control] wipe not carried out: changes were queued after the check; the identity is kept"));
}

TEST_F(CheckInTest, WipeEmptiesTheStoreAndForgetsTheIdentity) {
  Put("customers", "c1", R"({"id":"c1"})");
  std::filesystem::create_directories(dir / "data/backups");
  std::ofstream(dir / "data/backups/vorn-1700000000000.sqlite") << "x";
  std::ofstream(dir / "data/backups/keep.txt") << "x";
  stand.AddCommand({{"id", "w3"}, {"kind", "wipe"}});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_TRUE(ShopData().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "data/backups/vorn-1700000000000.sqlite"));
  EXPECT_TRUE(std::filesystem::exists(dir / "data/backups/keep.txt"));
  json s = Status();
  EXPECT_FALSE(s["enrolled"]);
  EXPECT_EQ(s["wipedAt"], clock.NowMs());
  EXPECT_TRUE(Logged("[control] wiped on PELVAR's command"));
  EXPECT_EQ(stand.AcksReceived().back(), json({{"id", "w3"}, {"ok", true}}));
  EXPECT_EQ(tokens.back(), false);
  json f = json::parse(std::ifstream(ControlPath()));
  EXPECT_TRUE(f["done"].empty());
  EXPECT_TRUE(f["acks"].empty());
}

TEST_F(CheckInTest, WipeWhoseAcknowledgementFailsIsNotCarriedOut) {
  Put("customers", "c1", R"({"id":"c1"})");
  stand.AddCommand({{"id", "w4"}, {"kind", "wipe"}});
  stand.Script("/api/device/ack", Answer{503, "{}"});
  ASSERT_TRUE(control->CheckIn(kDeadline));
  EXPECT_EQ(ShopData().size(), 1u);
  EXPECT_TRUE(Status()["enrolled"]);
}

TEST_F(CheckInTest, OwnerCodes) {
  stand.AddOwnerCode("AB12-CD34");
  struct Case {
    std::string code;
    std::function<void()> prepare;
    std::string want;
    bool sent;
  };
  const Case cases[] = {
      {"  ab12-cd34 ", nullptr, R"({"ok":true})", true},
      {"AB12-CD34", nullptr, R"({"ok":false,"error":"bad_code"})", true},  // used up
      {"AB12CD34", nullptr, R"({"ok":false,"error":"bad_code"})", false},
      {"AB1-CD345", nullptr, R"({"ok":false,"error":"bad_code"})", false},
      {"ZZ99-ZZ99", [this] { stand.SetPinSetupRetry(0); }, R"({"ok":false,"error":"slow_down","retryAfterSeconds":60})", true},
      {"ZZ99-ZZ99", [this] { stand.SetPinSetupRetry(17); }, R"({"ok":false,"error":"slow_down","retryAfterSeconds":17})", true},
      {"ZZ99-ZZ99", [this] { stand.Script("/api/device/pinsetup", Answer{500, "{}"}); }, R"({"ok":false,"error":"server"})", true},
      {"ZZ99-ZZ99", [this] {
         // Signed by someone else.
         stand.Script("/api/device/pinsetup", Answer{200, R"({"payload":"e30=","sig":"AAAA"})"});
       }, R"({"ok":false,"error":"server"})", true},
      {"ZZ99-ZZ99", [this] { stand.SetDown(true); }, R"({"ok":false,"error":"network"})", true},
  };
  for (const Case& c : cases) {
    stand.ClearRequests();
    if (c.prepare) c.prepare();
    EXPECT_EQ(control->PinSetup(c.code, kDeadline), c.want) << c.code;
    auto reqs = stand.Requests("/api/device/pinsetup");
    EXPECT_EQ(!reqs.empty(), c.sent) << c.code;
    if (!reqs.empty() && c.code == "  ab12-cd34 ") {
      EXPECT_EQ(json::parse(reqs[0].body)["code"], "AB12-CD34");
    }
  }
  EXPECT_TRUE(Logged("[control] pinsetup: answer rejected (bad signature)"));
  EXPECT_TRUE(Logged("[control] pinsetup: network error"));
}

TEST_F(CheckInTest, MarketProxy) {
  struct Check {
    std::string method, path;
    size_t body;
    std::string want;
  };
  const Check checks[] = {
      {"GET", "/api/market/store/items", 0, ""},
      {"DELETE", "/api/market/store/items/7?x=1&y=a.b-c%20", 0, ""},
      {"get", "/api/market/store/items", 0, "bad_request"},
      {"PATCH", "/api/market/store/items", 0, "bad_request"},
      {"GET", "/api/market/stor", 0, "bad_request"},
      {"GET", "/api/market/store/a/../../device/upload", 0, "bad_request"},
      {"GET", "/api/device/upload/xxxxxxxxxxxx", 0, "bad_request"},
      {"GET", "/api/market/store/items?q=a b", 0, "bad_request"},
      {"GET", "/api/market/store/items#frag", 0, "bad_request"},
      {"GET", "/api/market/store/it%2e%2e", 0, "bad_request"},
      {"POST", "/api/market/store/items", 8388609, "bad_request"},
  };
  for (const Check& c : checks) {
    EXPECT_EQ(CheckMarketRequest(c.method, c.path, c.body), c.want) << c.method << " " << c.path;
  }
  EXPECT_EQ(control->MarketCall("get", "/api/market/store/items", std::nullopt, kDeadline),
            R"({"status":0,"data":null,"error":"bad_request"})");
  EXPECT_TRUE(stand.Requests().empty());

  std::string ok = control->MarketCall("PUT", "/api/market/store/items/7", Raw(R"({"a":1})"), kDeadline);
  EXPECT_EQ(json::parse(ok)["status"], 200);
  auto req = stand.Requests().back();
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.body, R"({"a":1})");
  EXPECT_EQ(req.authorization, "Bearer dev-1.s3cret-token-part");
  stand.Script("/api/market/store/*", Answer{404, R"({"error":"no such item"})"});
  EXPECT_EQ(control->MarketCall("GET", "/api/market/store/x", std::nullopt, kDeadline),
            R"({"status":404,"data":{"error":"no such item"}})");
  stand.Script("/api/market/store/*", Answer{500, "<html>oops</html>"});
  EXPECT_EQ(control->MarketCall("GET", "/api/market/store/x", std::nullopt, kDeadline),
            R"({"status":500,"data":null})");
  stand.Script("/api/market/store/*", Answer{302, ""});
  EXPECT_EQ(control->MarketCall("GET", "/api/market/store/x", std::nullopt, kDeadline),
            R"({"status":302,"data":null})");
  stand.SetDown(true);
  EXPECT_EQ(control->MarketCall("GET", "/api/market/store/x", std::nullopt, kDeadline),
            R"({"status":0,"data":null,"error":"offline"})");
  stand.SetDown(false);
  stand.RemoveDevice("dev-1");
  ASSERT_FALSE(control->CheckIn(kDeadline));  // refused: identity gone
  EXPECT_EQ(control->MarketCall("GET", "/api/market/store/x", std::nullopt, kDeadline),
            R"({"status":0,"data":null,"error":"not_registered"})");
}

#ifdef KESTROVA_LOCK_ORDER_CHECKS
// The application asks for credentials and status under the store lock, and
// the link reads the uploader's status with its own lock held: that order
// passes, and a hook that turns it round is stopped at once.
TEST_F(CheckInTest, TheLinkKeepsTheLockOrder) {
  {
    RankedLock store(store_mu);
    EXPECT_TRUE(control->GetCredentials().present);
    EXPECT_TRUE(json::parse(control->StatusJSON())["sync"].is_object());
  }
  ControlHooks h;
  h.sync_status = [this] {
    RankedLock store(store_mu);
    return SyncStatus{};
  };
  control->SetHooks(h);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(control->StatusJSON(), "lock order fault: taking store lock");
}
#endif

}  // namespace
}  // namespace kestrova
