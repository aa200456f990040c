// The page's ways out: address checks before any request, deadlines and
// size limits, and redirects that cannot leave https.
#include "vendor/market.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/standin/standin.h"

namespace kestrova {
namespace {

using nlohmann::json;
using standin::Answer;

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(stand.Start());
    SetPlainFirstHopForTest(true);
  }
  void TearDown() override {
    SetPlainFirstHopForTest(false);
    SetUriLauncherForTest(nullptr);
    stand.Stop();
  }
  // The page's address for a stand-in path (its first hop goes over http).
  std::string Https(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(stand.port()) + path;
  }
  standin::StandIn stand;
};

TEST_F(OutboundTest, FetchText) {
  EXPECT_EQ(*FetchText("http://127.0.0.1:" + std::to_string(stand.port()) + "/t"),
            R"({"error":"INSECURE_URL"})");
  EXPECT_EQ(*FetchText("ftp://x/y"), R"({"error":"INSECURE_URL"})");
  EXPECT_TRUE(stand.Requests().empty());

  stand.Script("/t", Answer{200, "\"hello\""});
  std::string upper = "HTTPS://" + Https("/t").substr(8);
  EXPECT_EQ(*FetchText(upper), R"({"text":"\"hello\""})");
  auto req = stand.Requests().back();
  EXPECT_EQ(req.method, "GET");

  stand.Script("/t", Answer{200, std::string(100000, 'a')});
  json j = json::parse(*FetchText(Https("/t")));
  EXPECT_EQ(j["text"].get<std::string>().size(), 65536u);

  stand.Script("/t", Answer{404, "{}"});
  EXPECT_EQ(*FetchText(Https("/t")), R"({"error":"HTTP 404"})");
  // A redirect to plain http is not followed, whatever it points at.
  stand.Script("/t", Answer{302, "", 0, false, "http://127.0.0.1:" + std::to_string(stand.port()) + "/plain"});
  j = json::parse(*FetchText(Https("/t")));
  EXPECT_TRUE(j.contains("error")) << j;
  EXPECT_TRUE(stand.Requests("/plain").empty());
}

TEST_F(OutboundTest, RelayPost) {
  EXPECT_EQ(*RelayPost("http://example.com/r", Raw("{}")), R"({"error":"INSECURE_URL"})");
  stand.Script("/r", Answer{200, R"( {"b":[1, 2],"a":"x"} )"});
  EXPECT_EQ(*RelayPost(Https("/r"), Raw(R"({"k":1})")), R"({"b":[1, 2],"a":"x"})");
  auto req = stand.Requests().back();
  EXPECT_EQ(req.body, R"({"k":1})");
  EXPECT_EQ(req.content_type, "application/json");
  stand.Script("/r", Answer{200, "{}"});
  RelayPost(Https("/r"), std::nullopt);
  EXPECT_EQ(stand.Requests().back().body, "{}");
  stand.Script("/r", Answer{200, "plain text"});
  EXPECT_EQ(*RelayPost(Https("/r"), Raw("{}")), R"({"error":"BAD_JSON"})");
  stand.Script("/r", Answer{500, "{}"});
  EXPECT_EQ(*RelayPost(Https("/r"), Raw("{}")), R"({"error":"HTTP 500"})");
  stand.Script("/r", Answer{307, "", 0, false, "http://127.0.0.1:" + std::to_string(stand.port()) + "/plain"});
  EXPECT_TRUE(json::parse(*RelayPost(Https("/r"), Raw("{}"))).contains("error"));
  EXPECT_TRUE(stand.Requests("/plain").empty());
}

TEST_F(OutboundTest, OpenExternal) {
  std::vector<std::string> opened;
  SetUriLauncherForTest([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/a?b=1#c", true},
      {"HTTPS://Example.com", true},
      {"http://localhost:8080/x", true},
      {"http://127.0.0.1/x", true},
      {"http://example.com", false},
      {"http://192.168.0.2", false},
      {"https://user:pw@example.com", false},
      {"https://user@example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"'; rm -rf ~; '", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*OpenExternal(c.url, true), c.ok ? R"({"ok":true})" : R"({"error":"INSECURE_URL"})")
        << c.url;
  }
  EXPECT_EQ(opened.size(), 4u);
  EXPECT_EQ(*OpenExternal("https://example.com", false), R"({"error":"NO_WINDOW"})");
  EXPECT_EQ(opened.size(), 4u);
}

}  // namespace
}  // namespace kestrova
