// The bridge over a stand-in view: what it serves, which page messages it
// trusts, how calls come back, and the navigation rule it applies. The real
// engine's side is in the window test.
#include "shell/web_bridge.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "shell/testing.h"

namespace kestrova {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Exactly one field is expected to end up set per call. With both empty the call is still waiting,
// which is how the tests tell pending from refused.
struct Outcome {
  std::optional<std::string> answer, refusal;
};

// The outcome is shared with the test, because the bridge owns the reply and destroys it once it
// is done, while the test still has to read what was said.
class FakeReply : public PageReply {
 public:
  explicit FakeReply(std::shared_ptr<Outcome> out) : out_(std::move(out)) {}
  void Answer(std::string_view text) override { out_->answer = std::string(text); }
  void Refuse(std::string_view message) override { out_->refusal = std::string(message); }

 private:
  std::shared_ptr<Outcome> out_;
};

// Records what the bridge registers; the test plays the engine and the main
// thread (Drain runs what was posted to it).
class FakeView : public WebView {
 public:
  // Registering the same scheme or channel name twice replaces the earlier handler here, so the
  // maps show the last registration; scripts and echoes are appended instead, which lets a test
  // count them.
  void ServeScheme(std::string_view scheme, SchemeHandler h) override { schemes[std::string(scheme)] = h; }
  void AddStartScript(std::string_view source, std::string_view origin) override {
    scripts.emplace_back(source, origin);
  }
  void OnCall(std::string_view name, CallHandler h) override { calls[std::string(name)] = h; }
  void OnPost(std::string_view name, PostHandler h) override { posts[std::string(name)] = h; }
  void AddEcho(std::string_view name) override { echoes.emplace_back(name); }
  void OnNavigation(NavigationHandler h) override { navigation = h; }
  void OnLoaded(std::function<void()> h) override { loaded = h; }
  void Load(std::string_view u) override { uri = std::string(u); }
  std::string Uri() const override { return uri; }
  void Emit(std::string_view, std::string_view) override {}
  void RunScript(std::string_view, std::function<void(std::string)>) override {}
  void SetBackground(const Rgba&) override {}
  void* NativeHandle() const override { return nullptr; }
  // May be called from worker threads while the test thread drains, so the queue is guarded and
  // the waiter in DrainUntil is woken.
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mu);
    posted.push_back(std::move(fn));
    cv.notify_all();
  }

  // Runs what was posted until `done` holds (or 10 s pass).
  template <typename Pred>
  bool DrainUntil(Pred done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::vector<std::function<void()>> batch;
      {
        std::unique_lock<std::mutex> lock(mu);
        // A timeout with an empty queue gives `done` one last look instead of failing outright.
        // The deadline only matters while nothing is queued; work already posted is still run.
        if (!cv.wait_until(lock, until, [&] { return !posted.empty(); })) return done();
        // Swapping the queue out lets the functions run without the lock. A function that calls
        // Post() itself would otherwise deadlock on the non-recursive mutex.
        batch.swap(posted);
      }
      for (auto& fn : batch) fn();
    }
    return true;
  }

  std::shared_ptr<Outcome> Call(const std::string& text) {
    auto out = std::make_shared<Outcome>();
    // at() throws when the bridge registered no such channel, so a missing registration fails the
    // test instead of calling an empty handler.
    calls.at("vorn")(text, std::make_unique<FakeReply>(out));
    return out;
  }

  std::map<std::string, SchemeHandler> schemes;
  std::vector<std::pair<std::string, std::string>> scripts;
  std::map<std::string, CallHandler> calls;
  std::map<std::string, PostHandler> posts;
  std::vector<std::string> echoes;
  NavigationHandler navigation;
  std::function<void()> loaded;
  std::string uri;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::function<void()>> posted;
};

// Has the same form as a key from NewCallKey(): 32 lower-case hex digits. The cases below spoil it
// by one digit or shorten it by one.
const char kKey[] = "0123456789abcdef0123456789abcdef";

class WebBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = dir_ / "page.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip reads the buffer at zip_close(), not when the source is made, and the final 0 tells
    // it not to free the memory. The string must therefore outlive the close.
    static const std::string js = "console.log(1)";
    ASSERT_GE(zip_file_add(z, "app.js", zip_source_buffer(z, js.data(), js.size(), 0), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    std::ifstream in(path, std::ios::binary);
    // The archive is opened on these bytes in memory. They sit in a member declared before
    // `server_`, so they remain valid for as long as the server exists.
    zip_bytes_.assign(std::istreambuf_iterator<char>(in), {});
    auto archive = PageArchive::Open(zip_bytes_.data(), zip_bytes_.size());
    ASSERT_TRUE(archive.ok()) << archive.message();
    server_ = std::make_unique<PageServer>(std::move(archive).value(), "<html>index</html>");

    AppOptions ao;
    ao.data_dir = dir_.path();
    ao.services = false;
    app_ = std::make_unique<App>(ao);
  }

  void Start(bool developer = false) {
    WebBridgeOptions o;
    o.app = app_.get();
    o.server = server_.get();
    o.call_key = kKey;
    o.developer = developer;
    o.on_loaded = [this] { ++loaded_; };
    o.on_drag = [this] { ++drags_; };
    o.open_outside = [this](const std::string& url) { opened_.push_back(url); };
    auto view = std::make_unique<FakeView>();
    // The raw pointer is taken before ownership moves to the bridge. It dangles once `bridge_` is
    // reset, so a test must call Start() again or stop using it.
    view_ = view.get();
    bridge_ = std::make_unique<WebBridge>(std::move(o), std::move(view));
    // Load() sets the fake's address to the index page, so a test that needs another page, or
    // none, has to overwrite `uri` afterwards.
    bridge_->Load();
  }

  TempDir dir_;
  std::string zip_bytes_;
  std::unique_ptr<PageServer> server_;
  std::unique_ptr<App> app_;
  std::unique_ptr<WebBridge> bridge_;
  FakeView* view_ = nullptr;
  int loaded_ = 0, drags_ = 0;
  std::vector<std::string> opened_;
};

TEST_F(WebBridgeTest, ServesTheTillsOwnOriginOnly) {
  Start();
  EXPECT_EQ(view_->uri, kIndexUri);
  ASSERT_EQ(view_->schemes.count("app"), 1u);
  // A null `body` means only the status is compared, as for the missing file, whose error text is
  // not fixed here.
  struct Case {
    const char* uri;
    const char* path;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"app://main/index.html", "/index.html", 200, "<html>index</html>"},
      {"app://main/", "/", 200, "<html>index</html>"},
      {"app://main/app.js", "/app.js", 200, "console.log(1)"},
      {"app://main/missing.js", "/missing.js", 404, nullptr},
      {"app://elsewhere/index.html", "/index.html", 404, "not found"},
      {"app://mainly/index.html", "/index.html", 404, "not found"},
      {"app://main", "/", 404, "not found"},
  };
  for (const Case& c : cases) {
    PageResponse r = view_->schemes["app"](c.uri, c.path);
    EXPECT_EQ(r.status, c.status) << c.uri;
    if (c.body) {
      EXPECT_EQ(r.bytes(), c.body) << c.uri;
    }
  }
}

TEST_F(WebBridgeTest, StartScriptCarriesTheKeyAndRunsOnTheTillsOriginOnly) {
  Start();
  ASSERT_EQ(view_->scripts.size(), 1u);
  EXPECT_EQ(view_->scripts[0].second, kPageOrigin);
  // The key is looked for with its quotes, so it must appear as a complete script string; the next
  // check proves that the placeholder was replaced everywhere.
  EXPECT_NE(view_->scripts[0].first.find(std::string("'") + kKey + "'"), std::string::npos);
  EXPECT_EQ(view_->scripts[0].first.find("@KESTROVA_CALL_KEY@"), std::string::npos);
  EXPECT_TRUE(view_->echoes.empty());
  // The first bridge is destroyed before the second start, so that the second view is checked
  // alone and `view_` never refers to a mix of the two.
  bridge_.reset();
  Start(/*developer=*/true);
  EXPECT_EQ(view_->echoes, std::vector<std::string>{"vornEcho"});
}

TEST_F(WebBridgeTest, CallsFromTheOwnPageAreAnsweredOnTheMainThread) {
  Start();
  view_->uri = "app://main/index.html";
  // The text the app gives for this channel when asked directly is the reference. An error from
  // the app therefore travels as an ordinary answer; refusals are kept for calls the bridge itself
  // turns away.
  const std::string expected = app_->Invoke("noSuchChannel", "[]");
  std::vector<std::shared_ptr<Outcome>> outs;
  // A call is three parts separated by line feeds: the key, the channel and the arguments as JSON.
  // Twenty at once give the worker threads a chance to overlap.
  for (int i = 0; i < 20; ++i) outs.push_back(view_->Call(std::string(kKey) + "\nnoSuchChannel\n[]"));
  // Nothing is answered off the main thread.
  for (auto& o : outs) EXPECT_FALSE(o->refusal.has_value());
  // The answers appear only as the posted wake-ups run here. One wake-up may carry several
  // answers, so the wait is for all twenty outcomes and not for a number of wake-ups.
  ASSERT_TRUE(view_->DrainUntil([&] {
    for (auto& o : outs) if (!o->answer) return false;
    return true;
  }));
  for (auto& o : outs) EXPECT_EQ(o->answer.value_or(""), expected);
}

TEST_F(WebBridgeTest, CallsFromAnywhereElseAreRefusedAndLogged) {
  Start();
  const std::string good = std::string(kKey) + "\nappInfo\n[]";
  struct Case {
    const char* what;
    std::string page;
    std::string text;
  };
  // The first five cases spoil the message on the right page, and the last three send a correct
  // message from a wrong address. Either fault alone has to be enough for a refusal.
  const Case cases[] = {
      {"a wrong key", "app://main/index.html", std::string(kKey).replace(0, 1, "f") + "\nappInfo\n[]"},
      {"a key one digit short", "app://main/index.html", std::string(kKey).substr(1) + "\nappInfo\n[]"},
      {"no key", "app://main/index.html", "\nappInfo\n[]"},
      {"a message that is not a string", "app://main/index.html", ""},
      {"no body", "app://main/index.html", std::string(kKey) + "\nappInfo"},
      {"another origin", "https://example.test/", good},
      {"an origin that only starts like the till's", "app://mainly/index.html", good},
      {"before any page", "", good},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the comparison at exactly one line; a shared one would
    // still hold the lines of earlier cases.
    LogCapture log;
    view_->uri = c.page;
    auto out = view_->Call(c.text);
    // Nothing is drained before this check, so the refusal has to be given within the call itself.
    // The "(none)" stands in for a missing refusal and keeps the failure readable.
    EXPECT_EQ(out->refusal.value_or("(none)"), "FORBIDDEN:origin") << c.what;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[ipc] refused a call from outside the till's page"})
        << c.what;
  }
}

TEST_F(WebBridgeTest, StoppingAnswersTheFinishedCallsAndRefusesNewOnes) {
  Start();
  view_->uri = "app://main/index.html";
  auto before = view_->Call(std::string(kKey) + "\nappInfo\n[]");
  bridge_->StopCalls();
  // Answered by StopCalls itself, with no main-loop turn in between.
  ASSERT_TRUE(before->answer.has_value());
  // The app still answers after the stop; what has closed is the bridge's own door, as the next
  // call shows.
  EXPECT_EQ(*before->answer, app_->Invoke("appInfo", "[]"));
  auto after = view_->Call(std::string(kKey) + "\nappInfo\n[]");
  EXPECT_EQ(after->refusal.value_or("(none)"), "STORE_CLOSED");
  // A wake-up posted before the stop finds nothing left to answer.
  bridge_.reset();
  // The view was owned by the bridge and is gone, so the pointer is cleared and not left dangling.
  view_ = nullptr;
}

TEST_F(WebBridgeTest, PlainMessagesNeedTheKeyAndTheOwnPage) {
  Start();
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> open, drag;
    bool trusted;
  };
  // `open` and `drag` are the messages for the two channels. An empty list is what the view hands
  // over for a message that is not an array, so the handlers must not read a first element without
  // checking.
  const Case cases[] = {
      {"the page's own messages", "app://main/index.html", {kKey, "https://x.test/"}, {kKey}, true},
      {"a wrong key", "app://main/index.html", {"nope", "https://x.test/"}, {"nope"}, false},
      {"not an array", "app://main/index.html", {}, {}, false},
      {"another origin", "https://x.test/", {kKey, "https://x.test/"}, {kKey}, false},
  };
  for (const Case& c : cases) {
    view_->uri = c.page;
    // Both records are cleared per case, so that a handler that did nothing cannot pass on the
    // result of the case before.
    opened_.clear();
    drags_ = 0;
    view_->posts.at("vornOpen")(c.open);
    view_->posts.at("vornDrag")(c.drag);
    EXPECT_EQ(opened_.size(), c.trusted ? 1u : 0u) << c.what;
    EXPECT_EQ(drags_, c.trusted ? 1 : 0) << c.what;
  }
  view_->uri = "app://main/index.html";
  opened_.clear();
  // A valid key without an address, or with an empty one, opens nothing: passing the trust check
  // does not excuse the handler from checking the second part.
  view_->posts.at("vornOpen")({kKey});
  view_->posts.at("vornOpen")({kKey, ""});
  EXPECT_TRUE(opened_.empty());
}

TEST_F(WebBridgeTest, LoadsOfOtherPagesAreNotTheTillsPage) {
  Start();
  view_->uri = "app://main/index.html";
  view_->loaded();
  view_->uri = "about:blank";
  view_->loaded();
  // The view reports both loads, but only the one made while it shows the till's address reaches
  // on_loaded.
  EXPECT_EQ(loaded_, 1);
}

TEST_F(WebBridgeTest, NavigationKeepsThePageAndSendsFollowedWebLinksOutside) {
  Start();
  EXPECT_TRUE(view_->navigation("app://main/index.html", NavigationKind::kNavigate, false));
  // False only says that the view stays where it is. The list below separates the two kinds of
  // refusal: addresses a and b came with a user gesture and are opened outside, while c came
  // without one and is dropped.
  EXPECT_FALSE(view_->navigation("https://x.test/a", NavigationKind::kNavigate, true));
  EXPECT_FALSE(view_->navigation("https://x.test/b", NavigationKind::kNewWindow, true));
  EXPECT_FALSE(view_->navigation("https://x.test/c", NavigationKind::kNavigate, false));
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://x.test/a", "https://x.test/b"}));
}

TEST(CallKeyTest, EachRunGetsItsOwnKeyOf128RandomBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string key = WebBridge::NewCallKey();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    seen.insert(key);
  }
  // 32 hex digits of 4 bits each make 128 bits. Among 64 keys there are 64 * 63 / 2 = 2016 pairs,
  // so a repeat by chance is out of the question and would mean the source is not random.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(NavigationRuleTest, OnlyTheTillsOwnContentStaysInTheView) {
  using K = NavigationKind;
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    K kind;
    bool gesture;
    V verdict;
  };
  const Case cases[] = {
      {"app://main/index.html", K::kNavigate, false, V::kAllow},
      {"app://main/", K::kNavigate, false, V::kAllow},
      {"about:blank", K::kNavigate, false, V::kAllow},
      {"ABOUT:srcdoc", K::kNavigate, false, V::kAllow},
      {"blob:app://main/5b1c", K::kNavigate, false, V::kAllow},
      {"blob:https://x.test/5b1c", K::kNavigate, false, V::kRefuse},
      {"app://main", K::kNavigate, false, V::kRefuse},
      {"app://mainly/index.html", K::kNavigate, false, V::kRefuse},
      {"app://other/index.html", K::kNavigate, true, V::kRefuse},
      {"app://main/index.html", K::kNewWindow, true, V::kRefuse},
      {"https://x.test/", K::kNavigate, true, V::kOpenOutside},
      {"HTTP://x.test/", K::kNewWindow, true, V::kOpenOutside},
      {"https://x.test/", K::kNavigate, false, V::kRefuse},
      {"https://x.test/", K::kNewWindow, false, V::kRefuse},
      {"mailto:a@x.test", K::kNavigate, true, V::kRefuse},
      {"file:///etc/passwd", K::kNavigate, true, V::kRefuse},
      {"javascript:alert(1)", K::kNavigate, true, V::kRefuse},
      {"httpx://x.test/", K::kNavigate, true, V::kRefuse},
      {"", K::kNavigate, true, V::kRefuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideNavigation(kPageOrigin, c.uri, c.kind, c.gesture), c.verdict)
        << c.uri << (c.kind == K::kNewWindow ? " (new window)" : "") << (c.gesture ? " (clicked)" : "");
  }
}

TEST(NavigationRuleTest, OnlyWebAndMailAddressesLeaveForTheSystem) {
  for (const char* ok : {"http://x.test/", "https://x.test/", "HTTPS://x.test/", "mailto:a@x.test"}) {
    EXPECT_TRUE(MayOpenOutside(ok)) << ok;
  }
  // "https" without a colon is refused because a scheme counts only when a colon follows it
  // directly.
  for (const char* bad : {"file:///etc/passwd", "app://main/", "smb://host/share", "https", "httpx:",
                          "javascript:1", "ms-settings:", ""}) {
    EXPECT_FALSE(MayOpenOutside(bad)) << bad;
  }
}

TEST(DownloadNameTest, KeepsTheLastPartWithoutControlsOrLeadingDots) {
  // Control characters are dropped before leading dots and spaces are stripped. The last row has
  // 254 characters; the final 200 are kept, 196 letters and ".txt", so a long name loses its
  // beginning and not its extension.
  const std::pair<std::string, std::string> cases[] = {
      {"report.csv", "report.csv"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\a.pdf", "a.pdf"},
      {"..hidden", "hidden"},
      {" . .x", "x"},
      {std::string("a\x01\nb\x7f.txt"), "ab.txt"},
      {"...", "download"},
      {"dir/", "download"},
      {"", "download"},
      {std::string(250, 'a') + ".txt", std::string(196, 'a') + ".txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SafeDownloadName(in), out) << in;
}

}  // namespace
}  // namespace kestrova
