// The stand-in must behave as the service's contract says, or the link's
// tests would prove nothing: signed answers verify under its published key,
// scripted troubles happen exactly once, and uploads land in its copy.
#include "tools/standin/standin.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

namespace kestrova::standin {
namespace {

using nlohmann::json;

// Decoded data is never longer than its base64 text, so a buffer of the input's size is enough.
// Malformed input gives an empty string, which the length checks in Verifies turn into a failure
// for a signature or key.
std::string Unb64(const std::string& s) {
  std::string out(s.size(), '\0');
  size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), s.data(),
                        s.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  out.resize(n);
  return out;
}

// Each test gets its own StandIn on a free port, so queued answers, counters and owner codes do
// not carry over. The server stops when the member is destroyed.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.AddDevice("d1", "sec", json{{"id", "st1"}, {"name", "Shop"}});
    ASSERT_TRUE(s.Start());
  }
  // Opens a new client per call. The result is empty when the transfer fails, so it must be tested
  // before use wherever a drop is possible.
  httplib::Result Post(const std::string& path, const std::string& body,
                       const std::string& token = "d1.sec") {
    httplib::Client c("127.0.0.1", s.port());
    httplib::Headers h = {{"Authorization", "Bearer " + token}};
    return c.Post(path.c_str(), h, body, "application/json");
  }
  bool Verifies(const json& env) {
    std::string payload = Unb64(env["payload"]);
    std::string sig = Unb64(env["sig"]);
    std::string pk = Unb64(s.public_key());
    // The lengths are checked first because the verify call reads 64 signature bytes and 32 key
    // bytes whatever the strings hold.
    return sig.size() == 64 && pk.size() == 32 &&
           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(payload.data()),
                                       payload.size(),
                                       reinterpret_cast<const unsigned char*>(pk.data())) == 0;
  }
  StandIn s;
};

TEST_F(StandInTest, CheckInAnswerIsSignedAndEchoesDeviceAndNonce) {
  s.AddCommand({{"id", "c1"}, {"kind", "message"}, {"text", "hi"}});
  auto r = Post("/api/device/checkin", R"({"nonce":"bm9uY2Ux","acks":[]})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  json env = json::parse(r->body);
  ASSERT_TRUE(Verifies(env));
  json p = json::parse(Unb64(env["payload"]));
  EXPECT_EQ(p["kind"], "checkin");
  EXPECT_EQ(p["deviceId"], "d1");
  EXPECT_EQ(p["nonce"], "bm9uY2Ux");
  EXPECT_EQ(p["store"]["id"], "st1");
  ASSERT_EQ(p["commands"].size(), 1u);
  // The command stays until an acknowledgement names it.
  Post("/api/device/ack", R"({"acks":[{"id":"c1","ok":true}]})");
  EXPECT_TRUE(s.Commands().empty());
  EXPECT_EQ(s.AcksReceived().size(), 1u);
}

TEST_F(StandInTest, TamperedAnswersFailTheirOwnCheck) {
  s.TamperNext(Tamper::kOtherKey);
  auto r = Post("/api/device/checkin", R"({"nonce":"x"})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(Verifies(json::parse(r->body)));
  // This answer carries a valid signature and differs only in its nonce, so a receiver has to
  // compare the nonce as well as verify.
  s.TamperNext(Tamper::kOtherNonce);
  r = Post("/api/device/checkin", R"({"nonce":"x"})");
  json p = json::parse(Unb64(json::parse(r->body)["payload"]));
  EXPECT_NE(p["nonce"], "x");
}

TEST_F(StandInTest, UploadsLandInTheCopyAndScriptsRunOnce) {
  // The wrong secret is tried before anything is scripted, because a queued answer would be
  // consumed ahead of the token check and hide the 401.
  EXPECT_EQ(Post("/api/device/upload", R"({"batch":[]})", "d1.wrong")->status, 401);
  s.Script("/api/device/upload", Answer{413, "{}", 0, false});
  s.Script("/api/device/upload", Answer{0, "", 0, true});
  EXPECT_EQ(Post("/api/device/upload", R"({"batch":[]})")->status, 413);
  auto dropped = Post("/api/device/upload", R"({"batch":[]})");
  // A broken transfer may surface as an empty result or as a response without success, so either
  // is accepted.
  EXPECT_TRUE(!dropped || dropped->status != 200);
  std::string body =
      R"({"batch":[{"seq":4,"coll":"units","id":"u1","doc":{"id":"u1","n":1},"at":9},)"
      R"({"seq":5,"coll":"kv","id":"k","doc":"v","at":10}]})";
  auto r = Post("/api/device/upload", body);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["ackSeq"], 5);
  auto copy = s.Copy();
  // Both sides are parsed so that key order and spacing do not affect the comparison.
  EXPECT_EQ(json::parse((copy[{"units", "u1"}])), json::parse(R"({"id":"u1","n":1})"));
  EXPECT_EQ((copy[{"kv", "k"}]), "\"v\"");
  // The bytes are recorded as they came.
  EXPECT_EQ(s.Requests("/api/device/upload").back().body, body);
  // The first upload acknowledged up to 5, so resending 4 and 5 counts both as acknowledged
  // resends.
  Post("/api/device/upload", body);
  EXPECT_EQ(s.AckedResends(), 2);
}

TEST_F(StandInTest, OwnerCodesAreOneUseAndRetryIsScriptable) {
  s.AddOwnerCode("AB12-CD34");
  auto r = Post("/api/device/pinsetup", R"({"code":"AB12-CD34","nonce":"n1"})");
  ASSERT_EQ(r->status, 200);
  json env = json::parse(r->body);
  EXPECT_TRUE(Verifies(env));
  EXPECT_EQ(json::parse(Unb64(env["payload"]))["pinSetup"], "ok");
  EXPECT_EQ(Post("/api/device/pinsetup", R"({"code":"AB12-CD34","nonce":"n2"})")->status, 401);
  // Zero still triggers the 429 but leaves the body an empty object. The code sent next is already
  // spent, yet the answer is 429 and not 401, because the retry is checked first.
  s.SetPinSetupRetry(0);
  r = Post("/api/device/pinsetup", R"({"code":"AB12-CD34","nonce":"n3"})");
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(r->body, "{}");
}

}  // namespace
}  // namespace kestrova::standin
