// The page's ways out: address checks before any request, deadlines and
// size limits, and redirects that cannot leave https. The requests go to a
// loopback TLS server whose certificate is made for the run and trusted
// through the test hook only, so the real https path is what is tested.
#include "vendorlink/market.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

using nlohmann::json;

// A self-signed certificate for 127.0.0.1, made in memory for one run; the
// key never touches the disk.
struct Certificate {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
  std::string pem;

  static Certificate Make() {
    Certificate c;
    c.key.reset(EVP_EC_gen("P-256"));
    c.cert.reset(X509_new());
    X509* x = c.cert.get();
    if (!c.key || !x) return c;
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, c.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char*> exts[] = {{NID_subject_alt_name, "IP:127.0.0.1"},
                                                {NID_basic_constraints, "critical,CA:TRUE"}};
    for (const auto& [nid, value] : exts) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      if (ext) X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
    if (X509_sign(x, c.key.get(), EVP_sha256()) == 0) return c;
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), x);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    c.pem.assign(data, static_cast<size_t>(n));
    return c;
  }
};

// An https server on a free loopback port and a plain http one beside it
// (the target of the redirects that must not be followed).
class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cert = Certificate::Make();
    ASSERT_FALSE(cert.pem.empty());
    tls = std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get());
    ASSERT_TRUE(tls->is_valid());
    Routes();
    port = tls->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    plain.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++plain_hits;
      res.set_content("\"plain\"", "application/json");
    });
    plain.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++plain_hits;
      res.set_content("{}", "application/json");
    });
    plain_port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plain_port, 0);
    threads.emplace_back([this] { tls->listen_after_bind(); });
    threads.emplace_back([this] { plain.listen_after_bind(); });
    // stop() only reaches a server that is already running.
    for (int i = 0; i < 2000 && !(tls->is_running() && plain.is_running()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(tls->is_running() && plain.is_running());
    SetTrustForTest(cert.pem);
  }
  void TearDown() override {
    SetTrustForTest("");
    SetUriLauncherForTest(nullptr);
    {
      std::lock_guard<std::mutex> g(stall_mu);
      release = true;
    }
    stall_cv.notify_all();
    if (tls) tls->stop();
    plain.stop();
    for (auto& t : threads) t.join();
  }

  void Routes() {
    // /hop/N answers after N redirects, each to the next https address.
    tls->Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("\"landed\"", "application/json");
      } else {
        res.set_redirect(Https("/hop/" + std::to_string(n - 1)), 302);
      }
    });
    tls->Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(Plain("/plain"), 302);
    });
    tls->Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1 << 20, 'a'), "text/plain");
    });
    tls->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("{}", "application/json");
    });
    tls->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> g(stall_mu);
        posted = req.body;
        posted_type = req.get_header_value("Content-Type");
      }
      res.set_content(" " + req.body + " ", "application/json");
    });
    tls->Post("/post-hop", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(Https("/echo"), 307);
    });
    tls->Post("/post-to-plain", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(Plain("/plain"), 307);
    });
    tls->Post("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[\"" + std::string(300000, 'a') + "\"]", "application/json");
    });
    tls->Post("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("plain text", "text/plain");
    });
    tls->Post("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("{}", "application/json");
    });
    // Answers nothing until the test ends.
    auto stall = [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> g(stall_mu);
      stall_cv.wait_for(g, std::chrono::seconds(30), [this] { return release; });
      res.set_content("{}", "application/json");
    };
    tls->Get("/stall", stall);
    tls->Post("/stall", stall);
  }

  std::string Https(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }
  std::string Plain(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(plain_port) + path;
  }
  std::string Posted() {
    std::lock_guard<std::mutex> g(stall_mu);
    return posted;
  }

  Certificate cert;
  std::unique_ptr<httplib::SSLServer> tls;
  httplib::Server plain;
  int port = 0, plain_port = 0;
  std::atomic<int> plain_hits{0};
  std::vector<std::thread> threads;
  std::mutex stall_mu;
  std::condition_variable stall_cv;
  bool release = false;
  std::string posted, posted_type;
};

bool IsError(const Result<std::string>& r) {
  return r.ok() && json::parse(*r, nullptr, false).contains("error");
}

TEST_F(OutboundTest, FetchTextFollowsHttpsRedirectsOnly) {
  // Refused before any request.
  EXPECT_EQ(*FetchText(Plain("/t")), R"({"error":"INSECURE_URL"})");
  EXPECT_EQ(*FetchText("ftp://x/y"), R"({"error":"INSECURE_URL"})");
  EXPECT_EQ(plain_hits, 0);

  const std::string landed = R"({"text":"\"landed\""})";
  struct Case {
    std::string path;
    bool lands;
  };
  const Case cases[] = {
      {"/hop/0", true},
      {"/hop/1", true},    // https to https is followed
      {"/hop/10", true},   // up to ten redirects
      {"/hop/11", false},  // and no more
      {"/to-plain", false},
  };
  for (const Case& c : cases) {
    auto r = FetchText(Https(c.path));
    ASSERT_TRUE(r.ok()) << c.path;
    if (c.lands) {
      EXPECT_EQ(*r, landed) << c.path;
    } else {
      EXPECT_TRUE(IsError(r)) << c.path << " " << *r;
    }
  }
  // The redirect to plain http never reached its target.
  EXPECT_EQ(plain_hits, 0);
  // The scheme is matched without regard to case.
  EXPECT_EQ(*FetchText("HTTPS://" + Https("/hop/1").substr(8)), landed);

  json j = json::parse(*FetchText(Https("/big")));
  EXPECT_EQ(j["text"].get<std::string>(), std::string(65536, 'a'));
  EXPECT_EQ(*FetchText(Https("/missing")), R"({"error":"HTTP 404"})");
}

TEST_F(OutboundTest, RelayPostFollowsHttpsRedirectsOnly) {
  EXPECT_EQ(*RelayPost(Plain("/r"), Raw("{}")), R"({"error":"INSECURE_URL"})");
  EXPECT_EQ(*RelayPost(Https("/echo"), Raw(R"({"b":[1, 2],"a":"x"})")), R"({"b":[1, 2],"a":"x"})");
  EXPECT_EQ(Posted(), R"({"b":[1, 2],"a":"x"})");
  {
    std::lock_guard<std::mutex> g(stall_mu);
    EXPECT_EQ(posted_type, "application/json");
  }
  RelayPost(Https("/echo"), std::nullopt);
  EXPECT_EQ(Posted(), "{}");
  // A 307 to https keeps the method and the body.
  EXPECT_EQ(*RelayPost(Https("/post-hop"), Raw(R"({"k":2})")), R"({"k":2})");
  EXPECT_EQ(Posted(), R"({"k":2})");
  EXPECT_TRUE(IsError(RelayPost(Https("/post-to-plain"), Raw(R"({"k":3})"))));
  EXPECT_EQ(plain_hits, 0);
  // Past the answer limit, or not JSON, or not a success: an error.
  EXPECT_EQ(*RelayPost(Https("/big"), Raw("{}")), R"({"error":"BAD_JSON"})");
  EXPECT_EQ(*RelayPost(Https("/text"), Raw("{}")), R"({"error":"BAD_JSON"})");
  EXPECT_EQ(*RelayPost(Https("/fail"), Raw("{}")), R"({"error":"HTTP 500"})");
}

// The certificate is checked: without the test's trust the same server is
// refused, and a name it was not made for is refused even with it.
TEST_F(OutboundTest, AnUntrustedCertificateIsRefused) {
  SetTrustForTest("");
  EXPECT_TRUE(IsError(FetchText(Https("/hop/0"))));
  EXPECT_TRUE(IsError(RelayPost(Https("/echo"), Raw("{}"))));
  SetTrustForTest(cert.pem);
  EXPECT_TRUE(IsError(FetchText("https://localhost:" + std::to_string(port) + "/hop/0")));
  EXPECT_FALSE(IsError(FetchText(Https("/hop/0"))));
}

// A server that never answers costs at most the call's deadline (8 s for a
// text, 12 s for a relayed post); both run at once.
TEST_F(OutboundTest, AStalledServerEndsAtTheDeadline) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto call, Result<std::string>* out) {
    auto t0 = Clock::now();
    *out = call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
  };
  Result<std::string> text = std::string(), post = std::string();
  std::chrono::milliseconds text_took{0}, post_took{0};
  std::thread t([&] { text_took = timed([&] { return FetchText(Https("/stall")); }, &text); });
  post_took = timed([&] { return RelayPost(Https("/stall"), Raw("{}")); }, &post);
  t.join();
  EXPECT_TRUE(IsError(text));
  EXPECT_TRUE(IsError(post));
  EXPECT_GE(text_took, std::chrono::seconds(7));
  EXPECT_LT(text_took, std::chrono::seconds(11));
  EXPECT_GE(post_took, std::chrono::seconds(11));
  EXPECT_LT(post_took, std::chrono::seconds(15));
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
