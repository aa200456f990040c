// The phone view server over loopback: a real HTTP client against the real
// server on a free port of 127.0.0.1, with the clock injected so expiry and
// lock-out are reached without waiting.
#include "phone/remote.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using nlohmann::json;

// The policy expected on each answer, compared as exact text, so a change of spacing or order in
// the server's header has to be made here too.
constexpr char kCSP[] =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Each test gets its own Remote, still off, on a free loopback port. Tests call StartOk first and
// then talk to it through client_ as a phone would, or call remote_ directly as the till would.
// Time stands still unless a test adds to now_.
class RemoteTest : public ::testing::Test {
 protected:
  RemoteTest() {
    RemoteOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.now_ms = [this] { return now_.load(); };
    o.addresses = [] { return std::vector<std::string>{"192.168.1.20", "10.0.0.7"}; };
    // Lines can arrive from the server's threads while a test reads them, so both sides take
    // log_mu_.
    o.log = [this](std::string_view line) {
      std::lock_guard<std::mutex> lock(log_mu_);
      log_.emplace_back(line);
    };
    remote_ = std::make_unique<Remote>(std::move(o));
  }

  // Port 0 lets the system choose, so the real port is known only from the status record. The
  // client is rebuilt on each call because a restart may land on another port.
  json StartOk() {
    Result<std::string> s = remote_->Start();
    EXPECT_TRUE(s.ok()) << s.message();
    json j = json::parse(*s);
    port_ = j["port"].get<int>();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_connection_timeout(5);
    client_->set_read_timeout(5);
    return j;
  }
  json Status() { return json::parse(remote_->Status()); }

  // The result is false when no HTTP answer came at all; a refusal such as 401 is still a true
  // result with its status.
  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_->Post(path.c_str(), body, "application/json");
  }
  // Drawing a nonce also makes the server sweep old ones, which the sweep test relies on.
  std::string Nonce() {
    auto r = Post("/api/nonce", "{}");
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body).value("nonce", "") : "";
  }
  // One pairing from this client; `proof` empty means the right one.
  httplib::Result Pair(const std::string& code, const std::string& nonce, std::string proof = "",
                       const std::string& name = "test phone") {
    // The password is read from the live status, so the default proof stays right after Rotate or
    // a restart. A test that wants a wrong proof must pass a non-empty one.
    if (proof.empty()) proof = HmacSha256Hex(Status()["password"].get<std::string>(), nonce);
    json body = {{"code", code}, {"proof", proof}, {"nonce", nonce}, {"name", name}};
    return Post("/api/pair", body.dump());
  }
  // Pairs with the code and password in force now and returns the token, or an empty string when
  // no answer came.
  std::string PairOk() {
    auto r = Pair(Status()["code"], Nonce());
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return r ? json::parse(r->body).value("token", "") : "";
  }
  httplib::Result View(const std::string& token) {
    return client_->Get("/api/view", {{"Authorization", "Bearer " + token}});
  }
  // Copies the lines that start with the prefix; rfind from position 0 can match only at the very
  // start.
  std::vector<std::string> Logged(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(log_mu_);
    std::vector<std::string> out;
    for (auto& l : log_) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // Atomic because the server's threads read the clock while the test moves it. This and the log
  // members are declared before remote_, so they are destroyed after it and outlive the server
  // that calls back into them.
  std::atomic<int64_t> now_{1'760'000'000'000};
  std::mutex log_mu_;
  std::vector<std::string> log_;
  std::unique_ptr<Remote> remote_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

bool IsLowerHex(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The pairing tests build their proofs with this same function, so a mistake shared by both sides
// would pass there. A fixed digest catches it.
TEST(RemoteProofTest, MatchesTheKnownVector) {
  EXPECT_EQ(HmacSha256Hex("123456", "00112233445566778899aabbccddeeff"),
            "77ada289ffb9318a53a087b097970a068fb60046d95de4ba1f9f51f80552e623");
}

// Covers a difference in the first and in the last character, a given text that is shorter or
// longer, empty texts and letter case. Only the verdict is checked, not the timing.
TEST(RemoteProofTest, ConstantTimeEqualDecidesLikeEquality) {
  struct Case {
    const char* given;
    const char* expected;
    bool equal;
  } cases[] = {
      {"abc", "abc", true}, {"abd", "abc", false}, {"xbc", "abc", false}, {"ab", "abc", false},
      {"abcd", "abc", false}, {"", "", true}, {"", "a", false}, {"ABC", "abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConstantTimeEqual(c.given, c.expected), c.equal) << c.given << " vs " << c.expected;
  }
}

TEST_F(RemoteTest, NeverStartedStatusIsOffAndEmptyWithMembersInOrder) {
  // Compared as raw text because parsing into json would lose the member order.
  EXPECT_EQ(remote_->Status(),
            "{\"on\":false,\"code\":\"\",\"password\":\"\",\"port\":0,\"addresses\":[\"192.168.1.20\","
            "\"10.0.0.7\"],\"devices\":[],\"published\":false}");
  EXPECT_FALSE(remote_->Publish(std::string_view("{\"a\":1}")));
  // Built with default options and never started, so the standard port is reported without being
  // bound.
  Remote shipped([](std::string_view) {});
  EXPECT_EQ(json::parse(shipped.Status())["port"], kRemotePort);
}

TEST_F(RemoteTest, OffAndMethodAnswersComeBeforeRouting) {
  // Off: every path, the page included, answers OFF; a method other than
  // GET and POST is refused first, off or on.
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  } off[] = {
      {"GET", "/", 503, "{\"error\":\"OFF\"}"},
      {"POST", "/api/pair", 503, "{\"error\":\"OFF\"}"},
      {"GET", "/nowhere", 503, "{\"error\":\"OFF\"}"},
      {"PUT", "/", 405, "{\"error\":\"METHOD\"}"},
      {"DELETE", "/api/view", 405, "{\"error\":\"METHOD\"}"},
  };
  for (const Case& c : off) {
    // Handle is called directly because nothing listens while the view is off.
    RemoteResponse r = remote_->Handle(c.method, c.path, "", "127.0.0.1", "");
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body, c.body) << c.method << " " << c.path;
  }

  StartOk();
  auto put = client_->Put("/api/view", "{}", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
  EXPECT_EQ(put->body, "{\"error\":\"METHOD\"}");
  // An answer to HEAD carries no body, so only the status is checked.
  auto head = client_->Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 405);
  // A known path asked with the wrong one of the two accepted methods is a 404; 405 is kept for
  // methods other than GET and POST.
  auto get_nonce = client_->Get("/api/nonce");
  ASSERT_TRUE(get_nonce);
  EXPECT_EQ(get_nonce->status, 404);
  EXPECT_EQ(get_nonce->body, "{\"error\":\"NOT_FOUND\"}");
  // The connection stays usable after a refused body.
  auto page = client_->Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(RemoteTest, PairsPublishesAndServesTheSnapshotByteForByte) {
  json st = StartOk();
  EXPECT_TRUE(st["on"].get<bool>());
  std::string code = st["code"];
  std::string password = st["password"];
  ASSERT_EQ(code.size(), 6u);
  // The alphabet leaves out I, O, 0 and 1, which are easily confused when a code is read off a
  // screen.
  EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
  ASSERT_EQ(password.size(), 6u);
  EXPECT_EQ(password.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(Logged("[remote] listening on ").size(), 1u);

  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("lang=\"ckb\""), std::string::npos);

  std::string nonce = Nonce();
  EXPECT_TRUE(IsLowerHex(nonce, 32)) << nonce;
  // A code typed in lower case pairs: the server compares upper case.
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The empty proof asks the helper for the right one. The 50-character name is there to be cut to
  // 40 in the status check below.
  auto paired = Pair(lower, nonce, "", std::string(50, 'n'));
  ASSERT_TRUE(paired);
  ASSERT_EQ(paired->status, 200) << paired->body;
  std::string token = json::parse(paired->body)["token"];
  EXPECT_TRUE(IsLowerHex(token, 64)) << token;
  EXPECT_EQ(Logged("[remote] paired 127.0.0.1").size(), 1u);

  // Members in their order, the name cut to 40, never the token.
  std::string status = remote_->Status();
  // The time of pairing must equal the injected clock exactly, which shows that the server does
  // not read the system clock here.
  EXPECT_NE(status.find(",\"devices\":[{\"name\":\"" + std::string(40, 'n') + "\",\"at\":" +
                        std::to_string(now_.load()) + ",\"ip\":\"127.0.0.1\"}],\"published\":false}"),
            std::string::npos)
      << status;
  EXPECT_EQ(status.find(token), std::string::npos);

  // A paired phone with nothing published yet gets 200 and a pending mark, not an error.
  auto pending = View(token);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, 200);
  EXPECT_EQ(pending->body, "{\"pending\":true}");

  // Published bytes come back exactly: spacing, member order, markup.
  const std::string snap = "{ \"shopName\" : \"<b>Ali & Sons</b>\", \"salesToday\":1299000,\"at\":1e3 }";
  EXPECT_TRUE(remote_->Publish(std::string_view(snap)));
  EXPECT_TRUE(Status()["published"].get<bool>());
  auto view = View(token);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, 200);
  // Parsing and writing the snapshot again would drop the spaces and could turn 1e3 into another
  // spelling, so equality here shows the text is passed through untouched.
  EXPECT_EQ(view->body, snap);
  EXPECT_EQ(view->get_header_value("Content-Type"), "application/json; charset=utf-8");

  // An array is passed on too; anything else clears the snapshot.
  EXPECT_TRUE(remote_->Publish(std::string_view("[1,2]")));
  EXPECT_EQ(View(token)->body, "[1,2]");
  // True means only that the view is on. The string is not kept, and the array published before it
  // is gone as well.
  EXPECT_TRUE(remote_->Publish(std::string_view("\"text\"")));
  EXPECT_EQ(View(token)->body, "{\"pending\":true}");
  EXPECT_FALSE(Status()["published"].get<bool>());
}

// Each refusal gives the same 401 and BAD body, so a phone cannot tell which part was wrong.
// Exactly five failures are made, in an order that puts the lock-out on the last one.
TEST_F(RemoteTest, RefusedPairingsAllAnswerBadAndCount) {
  StartOk();
  std::string code = Status()["code"];
  std::string password = Status()["password"];
  std::string used = Nonce();
  // Spends the nonce in a successful pairing, so the later reuse fails on the nonce alone with
  // code and proof still right.
  ASSERT_EQ(Pair(code, used)->status, 200);

  // The proof is correct except for its case: unlike the code, it is not folded before comparing.
  auto upper = [&] {
    std::string n = Nonce();
    std::string p = HmacSha256Hex(password, n);
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Pair(code, n, p);
  };
  // Picks a code that differs from the real one even if the random code happened to be AAAAAA.
  auto wrong_code = [&] { return Pair(code == "AAAAAA" ? "BBBBBB" : "AAAAAA", Nonce()); };
  auto reused = [&] { return Pair(code, used); };
  auto unknown = [&] { return Pair(code, "00112233445566778899aabbccddeeff"); };
  // Code, nonce and proof are all right; the 5000-character name alone pushes the body over the
  // 4096-byte limit.
  auto oversized = [&] {
    std::string n = Nonce();
    json body = {{"code", code}, {"proof", HmacSha256Hex(password, n)}, {"nonce", n}, {"name", std::string(5000, 'x')}};
    return Post("/api/pair", body.dump());
  };
  struct Case {
    const char* what;
    std::function<httplib::Result()> run;
  } cases[] = {{"upper-case proof", upper}, {"wrong code", wrong_code}, {"reused nonce", reused},
               {"unknown nonce", unknown}};
  // The lambdas run here, one at a time, so each draws its nonce while the address is still open.
  for (const Case& c : cases) {
    auto r = c.run();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 401) << c.what;
    EXPECT_EQ(r->body, "{\"error\":\"BAD\"}") << c.what;
  }
  EXPECT_EQ(Logged("[remote] failed pair from 127.0.0.1").size(), 4u);
  // The fifth failure (a body over the limit reads as an empty object) locks
  // the address out: each refusal above was counted.
  auto r = oversized();
  ASSERT_TRUE(r);
  // The failure that reaches the limit is itself still answered 401; the 429 starts with the next
  // request.
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(Logged("[remote] locked out 127.0.0.1").size(), 1u);
  EXPECT_EQ(Post("/api/nonce", "{}")->status, 429);
}

TEST_F(RemoteTest, FourFailuresThenSuccessClearsTheCountButFiveLockOut) {
  StartOk();
  std::string code = Status()["code"];
  // 64 zeros have the length of a real proof, so the refusal does not come from a short text. A
  // fresh nonce each time leaves the proof as the only fault.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Pair(code, Nonce(), std::string(64, '0'))->status, 401);
  // Succeeds after four failures, one short of the limit, and sets the count back to zero. Without
  // that reset the first failure of the next loop would be the fifth and its second round would be
  // refused with 429.
  std::string token = PairOk();
  ASSERT_FALSE(token.empty());
  // The count started again: four more failures still leave the address open.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Pair(code, Nonce(), std::string(64, '0'))->status, 401);
  ASSERT_EQ(Pair(code, Nonce(), std::string(64, '0'))->status, 401);  // the fifth

  // Locked out: nonces and even a right pairing are refused, views and the
  // page still answer.
  auto nonce = Post("/api/nonce", "{}");
  ASSERT_TRUE(nonce);
  EXPECT_EQ(nonce->status, 429);
  EXPECT_EQ(nonce->body, "{\"error\":\"LOCKED\"}");
  // No nonce can be drawn while locked out, so proof and nonce are made up. Getting LOCKED and not
  // BAD shows that the lock is tested before the body's contents.
  json body = {{"code", code}, {"proof", "x"}, {"nonce", "y"}};
  EXPECT_EQ(Post("/api/pair", body.dump())->body, "{\"error\":\"LOCKED\"}");
  // The lock covers nonces and pairings only, so a phone that is already paired keeps working from
  // a locked address.
  EXPECT_EQ(View(token)->status, 200);
  EXPECT_EQ(client_->Get("/")->status, 200);

  // The clock has not moved since the lock began. At 899,999 ms the address is still shut, and at
  // 900,000 ms it is open again.
  now_ += kRemoteLockMs - 1;
  EXPECT_EQ(Post("/api/nonce", "{}")->status, 429);
  now_ += 1;
  EXPECT_FALSE(PairOk().empty());
}

TEST_F(RemoteTest, TokenExpiresThirtyDaysAfterPairing) {
  StartOk();
  std::string token = PairOk();
  // Each header differs from a good one in a single way; the last shows that 63 of the token's 64
  // characters are not enough.
  struct Case {
    const char* what;
    std::string header;
  } refused[] = {{"no token", "Bearer "}, {"wrong scheme", "Basic " + token}, {"other token", "Bearer " + std::string(64, 'a')},
                 {"token cut short", "Bearer " + token.substr(0, 63)}};
  for (const Case& c : refused) {
    auto r = client_->Get("/api/view", {{"Authorization", c.header}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << c.what;
    EXPECT_EQ(r->body, "{\"error\":\"AUTH\"}") << c.what;
  }
  // A request with no Authorization header at all is refused like a bad one.
  EXPECT_EQ(client_->Get("/api/view")->status, 401);

  // Lands exactly on the token's life of 2,592,000,000 ms, and that last millisecond still counts
  // as valid.
  now_ += 30 * kDayMs;
  EXPECT_EQ(View(token)->status, 200);  // using it does not extend it
  now_ += 1000;
  auto late = View(token);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 401);
  EXPECT_EQ(late->body, "{\"error\":\"AUTH\"}");
  // An expired phone is also gone from the status list, not merely refused.
  EXPECT_TRUE(Status()["devices"].empty());
}

// Walks one Remote through Rotate, Forget, Stop and a new Start, checking after each what
// survives: the code, the paired phones and the snapshot. The steps build on each other, so their
// order matters.
TEST_F(RemoteTest, RotateKeepsPhonesForgetAndStartDoNot) {
  json first = StartOk();
  std::string token = PairOk();
  remote_->Publish(std::string_view("{\"day\":\"2026-12-18\"}"));

  json rotated = json::parse(remote_->Rotate());
  // Only what a new phone needs is replaced; the device and its token from before stay valid.
  EXPECT_NE(rotated["code"], first["code"]);
  EXPECT_EQ(rotated["devices"].size(), 1u);
  EXPECT_EQ(View(token)->status, 200);

  // Pairs with the rotated code, so that Forget has two phones to drop and both tokens can be
  // checked.
  std::string second = PairOk();
  json forgot = json::parse(remote_->Forget());
  EXPECT_TRUE(forgot["devices"].empty());
  EXPECT_EQ(View(token)->status, 401);
  EXPECT_EQ(View(second)->status, 401);

  // Forget left the view on with the same code, so pairing works again at once. This gives Stop a
  // device to remove.
  token = PairOk();
  json stopped = json::parse(remote_->Stop());
  EXPECT_FALSE(stopped["on"].get<bool>());
  EXPECT_EQ(stopped["code"], rotated["code"]);  // kept and still shown
  EXPECT_FALSE(stopped["published"].get<bool>());
  EXPECT_TRUE(stopped["devices"].empty());
  // The result is false because the connection itself fails, unlike the 503 that Handle gives when
  // called while off.
  EXPECT_FALSE(client_->Get("/"));  // nothing listens any more
  EXPECT_FALSE(remote_->Publish(std::string_view("{}")));
  EXPECT_EQ(Logged("[remote] stopped").size(), 1u);
  // Rotate works while off as well.
  EXPECT_NE(json::parse(remote_->Rotate())["code"], stopped["code"]);

  // A new start draws a new code and begins with no phones and no snapshot. The client now points
  // at the new port, so the 401 below comes from the running server.
  json again = StartOk();
  EXPECT_NE(again["code"], stopped["code"]);
  EXPECT_FALSE(again["published"].get<bool>());
  EXPECT_EQ(View(token)->status, 401);
  std::string fresh = PairOk();
  EXPECT_EQ(View(fresh)->body, "{\"pending\":true}");
  // A second start while on answers the status and changes nothing.
  Result<std::string> twice = remote_->Start();
  ASSERT_TRUE(twice.ok());
  // Had the second start drawn new credentials, the code shown to the owner would have changed
  // under them.
  EXPECT_EQ(json::parse(*twice)["code"], again["code"]);
}

// Uses the port that the fixture's server already holds, so the second bind has to fail.
TEST_F(RemoteTest, PortAlreadyTakenAnswersTheErrorAndStaysOff) {
  StartOk();
  RemoteOptions o;
  o.host = "127.0.0.1";
  o.port = port_;
  o.addresses = [] { return std::vector<std::string>{}; };
  Remote second(std::move(o));
  Result<std::string> s = second.Start();
  ASSERT_FALSE(s.ok());
  // Only the start of the message is fixed, the marker and the port; whatever follows is left
  // open.
  EXPECT_EQ(s.message().rfind("REMOTE_LISTEN:" + std::to_string(port_), 0), 0u) << s.message();
  json st = json::parse(second.Status());
  EXPECT_FALSE(st["on"].get<bool>());
  // A failed first start leaves no code behind, so the status reads as if it had never been tried.
  EXPECT_EQ(st["code"], "");
  // The first server is untouched.
  EXPECT_EQ(client_->Get("/")->status, 200);
}

// Collects one answer of each kind first, the refused methods included, and then checks them
// alike. The headers must not depend on the route or on success.
TEST_F(RemoteTest, EveryAnswerCarriesTheSecurityHeaders) {
  StartOk();
  std::string token = PairOk();
  std::vector<std::pair<std::string, httplib::Result>> answers;
  answers.emplace_back("page", client_->Get("/"));
  answers.emplace_back("nonce", Post("/api/nonce", "{}"));
  // Text that is not JSON counts as one failed pairing, well short of a lock-out for the requests
  // after it.
  answers.emplace_back("bad pair", Post("/api/pair", "not json"));
  answers.emplace_back("view", View(token));
  answers.emplace_back("auth", View("nope"));
  answers.emplace_back("not found", client_->Get("/favicon.ico"));
  answers.emplace_back("method", client_->Put("/", "x", "text/plain"));
  answers.emplace_back("options", client_->Options("/"));
  for (auto& [what, r] : answers) {
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), kCSP) << what;
    // get_header_value returns one value only, so a header sent twice would pass the check above;
    // the count rules that out.
    EXPECT_EQ(r->get_header_value_count("Content-Security-Policy"), 1u) << what;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << what;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << what;
    EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << what;
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer") << what;
    if (what != "page") {
      EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << what;
    }
  }
}

// The sweep runs when a nonce is drawn, so the two calls whose result is dropped are there to
// trigger it. Both nonces are drawn at the same clock value and so have the same age throughout.
TEST_F(RemoteTest, NonceSweepDropsOnlyNoncesOlderThanAMinute) {
  StartOk();
  std::string old_nonce = Nonce();
  std::string kept = Nonce();
  now_ += kRemoteNonceSweepMs;
  Nonce();  // exactly a minute: not older, kept
  // At an age of exactly 60,000 ms the nonce has survived the sweep and still pairs.
  EXPECT_EQ(Pair(Status()["code"], kept)->status, 200);
  now_ += 1;
  Nonce();  // now older than a minute: swept
  // Code and proof are right and this nonce was never used, so the refusal can come only from its
  // having been swept at 60,001 ms.
  EXPECT_EQ(Pair(Status()["code"], old_nonce)->status, 401);
}

}  // namespace
}  // namespace kestrova
