// The till's run over a stand-in loop, window and view: how it starts, what
// the page's load arms, the close order, and the developer test script. The
// real loop and window are exercised by the till tests under Xvfb.
#include "shell/till.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

#include "shell/testing.h"
#include "shell/web_bridge.h"

namespace kestrova {
namespace {

using testing::TempDir;

// What the stand-ins were asked, in order; the show sequence calls the
// window from a thread of its own.
class Trace {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  int Count(const std::string& line) {
    auto l = lines();
    return static_cast<int>(std::count(l.begin(), l.end(), line));
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
  }
  // The position of `line`'s first appearance, or -1.
  int At(const std::string& line) {
    auto l = lines();
    auto it = std::find(l.begin(), l.end(), line);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

Trace* g_trace = nullptr;

// The view the run made; what it was made with and loaded outlives it.
class FakeView;
FakeView* g_view = nullptr;
WebViewOptions g_view_options;
std::string g_view_loaded;

class FakeView : public WebView {
 public:
  explicit FakeView(const WebViewOptions& o) { g_view_options = o; }
  ~FakeView() override {
    g_trace->Add("view gone");
    g_view = nullptr;
  }
  void ServeScheme(std::string_view, SchemeHandler) override {}
  void AddStartScript(std::string_view, std::string_view) override {}
  void OnCall(std::string_view, CallHandler) override {}
  void OnPost(std::string_view, PostHandler) override {}
  void AddEcho(std::string_view) override {}
  void OnNavigation(NavigationHandler) override {}
  void OnLoaded(std::function<void()> h) override { loaded = std::move(h); }
  void Load(std::string_view u) override { g_view_loaded = uri = std::string(u); }
  std::string Uri() const override { return uri; }
  void Emit(std::string_view, std::string_view) override {}
  void RunScript(std::string_view body, std::function<void(std::string)> done) override {
    done("script said " + std::string(body));
  }
  void SetBackground(const Rgba&) override {}
  void Post(std::function<void()>) override {}
  void* NativeHandle() const override { return nullptr; }

  std::function<void()> loaded;
  std::string uri;
};

class FakeWindow : public TillWindow {
 public:
  FakeWindow(App* app, std::function<void()> on_close) : app_(app), on_close(std::move(on_close)) {}
  void Show() override { g_trace->Add("show"); }
  void Cloak() override { g_trace->Add("cloak"); }
  void GlassOn() override { g_trace->Add("glass on"); }
  void Raise() override { g_trace->Add("raise"); }
  void BeginMoveDrag() override { g_trace->Add("drag"); }
  void Hide() override { g_trace->Add("hide"); }
  void Destroy() override {
    g_trace->Add(app_->window_host() ? "destroy while the app holds it" : "destroy");
  }

 private:
  App* app_;

 public:
  std::function<void()> on_close;
};

// Runs the steps a test gives it, one per turn, with what was posted in
// between, until quit; running out of steps first is a failed run.
class FakeLoop : public AppLoop {
 public:
  explicit FakeLoop(App* app) : app_(app) {}

  Status Run(std::function<void()> activate, std::function<void()> stop) override {
    activate_ = activate;
    stop_ = stop;
    activate();
    while (!quit_) {
      RunPosted();
      if (quit_) break;
      if (steps.empty()) return Status::Error("the steps ended before the till quit");
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    }
    g_trace->Add("run returned");
    return run_status;
  }
  void Quit() override {
    g_trace->Add("quit");
    quit_ = true;
  }
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mu_);
    posted_.push_back(std::move(fn));
  }
  void After(std::chrono::milliseconds d, std::function<void()> fn) override {
    timers.emplace_back(d, std::move(fn));
  }
  int Watch(int, std::function<void()>) override { return 1; }
  void Unwatch(int) override {}
  void RunPending() override {
    g_trace->Add("pending");
    RunPosted();
  }
  std::unique_ptr<TillWindow> NewWindow(WebView& view, std::function<void()> on_close) override {
    g_trace->Add(&view == g_view ? "window" : "window on a stranger view");
    auto w = std::make_unique<FakeWindow>(app_, std::move(on_close));
    window = w.get();
    return w;
  }

  void Activate() { activate_(); }
  void Stop() { stop_(); }
  void FireTimers() {
    for (auto& [d, fn] : timers) fn();
  }

  std::deque<std::function<void()>> steps;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  FakeWindow* window = nullptr;
  Status run_status = Status::OK();

 private:
  void RunPosted() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(mu_);
      batch.swap(posted_);
    }
    for (auto& fn : batch) fn();
  }

  App* app_;
  std::function<void()> activate_, stop_;
  std::mutex mu_;
  std::vector<std::function<void()>> posted_;
  bool quit_ = false;
};

class TillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace = &trace_;
    g_view = nullptr;
    g_view_options = {};
    g_view_loaded.clear();
    std::string path = dir_ / "page.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_close(z), 0);
    std::ifstream in(path, std::ios::binary);
    zip_bytes_.assign(std::istreambuf_iterator<char>(in), {});
    auto archive = PageArchive::Open(zip_bytes_.data(), zip_bytes_.size());
    ASSERT_TRUE(archive.ok()) << archive.message();
    server_ = std::make_unique<PageServer>(std::move(archive).value(), "<html>index</html>");
    options_.server = server_.get();
    Fresh("data");
  }

  // A new app on its own data folder, a new loop and a clean trace, for the
  // next case of a table.
  void Fresh(const std::string& data, bool services = false) {
    loop_.reset();
    app_.reset();
    trace_.Clear();
    AppOptions ao;
    ao.data_dir = dir_ / data;
    ao.services = services;
    ao.defer_boot_backup = services;  // as the till program runs it
    app_ = std::make_unique<App>(ao);
    loop_ = std::make_unique<FakeLoop>(app_.get());
    options_.app = app_.get();
  }
  void TearDown() override {
    loop_.reset();
    app_.reset();
    g_trace = nullptr;
  }

  Status Run() { return RunTill(options_, *loop_); }
  void Step(std::function<void()> fn) { loop_->steps.push_back(std::move(fn)); }
  void PageLoaded() {
    Step([] { g_view->loaded(); });
  }
  bool StoreOpen() {
    return app_->WithStore([](Store&) { return Status::OK(); }).ok();
  }

  TempDir dir_;
  Trace trace_;
  std::string zip_bytes_;
  std::unique_ptr<PageServer> server_;
  std::unique_ptr<App> app_;
  std::unique_ptr<FakeLoop> loop_;
  TillOptions options_;
};

TEST_F(TillTest, StartsThePageWithTheStoreOpenAndTheWindowHandedToTheApp) {
  bool store_open_at_load = false;
  bool app_holds_window = false;
  Step([&] {
    store_open_at_load = StoreOpen();
    app_holds_window = app_->window_host() == loop_->window;
    loop_->window->on_close();
  });
  ASSERT_TRUE(Run().ok());
  EXPECT_TRUE(store_open_at_load);
  EXPECT_TRUE(app_holds_window);
  EXPECT_EQ(g_view_loaded, kIndexUri);
  EXPECT_EQ(g_view_options.profile_dir, WebviewProfile(app_->data_dir()));
  EXPECT_FALSE(g_view_options.developer);
  EXPECT_EQ(trace_.Count("window"), 1);
}

TEST_F(TillTest, ADegradedRunKeepsTheViewDataWhereItWasTold) {
  options_.profile_dir = dir_ / "beside-the-lock";
  Step([&] { loop_->Stop(); });
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(g_view_options.profile_dir, dir_ / "beside-the-lock");
}

// Whatever asks for the close, the window leaves the screen at once, and
// once the loop has ended: the store is closed, the main thread's queue
// drained, the app lets go of the window, the window goes, then the view.
TEST_F(TillTest, EveryCloseRunsTheSameOrderOnce) {
  struct Case {
    const char* name;
    std::function<void(FakeLoop&)> close;
  };
  const Case cases[] = {
      {"the window's close", [](FakeLoop& l) { l.window->on_close(); }},
      {"the system's stop request", [](FakeLoop& l) { l.Stop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.name);
    bool store_open_while_draining = true;
    bool posted_ran = false;
    PageLoaded();
    Step([&] {
      // Work a call thread queued for the main thread just before the close.
      loop_->Post([&] { posted_ran = true; });
      c.close(*loop_);
      c.close(*loop_);
      loop_->Post([&] { store_open_while_draining = StoreOpen(); });
    });
    ASSERT_TRUE(Run().ok());
    EXPECT_TRUE(posted_ran);
    EXPECT_FALSE(store_open_while_draining);
    EXPECT_FALSE(StoreOpen());
    EXPECT_EQ(app_->window_host(), nullptr);
    EXPECT_EQ(trace_.Count("hide"), 1);
    EXPECT_EQ(trace_.Count("quit"), 1);
    EXPECT_EQ(trace_.Count("destroy"), 1);
    int hide = trace_.At("hide"), ran = trace_.At("run returned"), pending = trace_.At("pending"),
        destroy = trace_.At("destroy"), gone = trace_.At("view gone");
    EXPECT_LT(hide, ran);
    EXPECT_LT(ran, pending);
    EXPECT_LT(pending, destroy);
    EXPECT_LT(destroy, gone);
  }
}

TEST_F(TillTest, ALaterActivationRaisesTheWindowAndNeverStartsAgain) {
  Step([&] { loop_->Activate(); });
  Step([&] {
    loop_->window->on_close();
    loop_->Activate();  // after the close: neither raised nor started
  });
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(trace_.Count("window"), 1);
  EXPECT_EQ(trace_.Count("raise"), 1);
}

TEST_F(TillTest, ALoadedPageTurnsGlassOnAndArmsOneFallbackThatShowsTheWindow) {
  options_.show_fallback = std::chrono::milliseconds(1234);
  PageLoaded();
  PageLoaded();
  Step([&] {
    ASSERT_EQ(loop_->timers.size(), 1u);
    EXPECT_EQ(loop_->timers[0].first, std::chrono::milliseconds(1234));
    loop_->FireTimers();
    loop_->FireTimers();  // the show runs once per process
    loop_->window->on_close();
  });
  ASSERT_TRUE(Run().ok());
  auto lines = trace_.lines();
  int cloak = trace_.At("cloak");
  ASSERT_GE(cloak, 0);
  EXPECT_EQ(std::count(lines.begin(), lines.begin() + cloak, "glass on"), 2);  // one per load
  EXPECT_EQ(trace_.Count("show"), 1);
  EXPECT_LT(cloak, trace_.At("show"));
}

// The boot backup waits for the window: none while the page loads, one
// once the window shows (whichever way it is shown, however often it is
// asked), and one at the close when the window never showed.
TEST_F(TillTest, TheBootBackupWaitsForTheShownWindowAndIsTakenOncePerStart) {
  struct Case {
    const char* name;
    std::function<void(App&, FakeLoop&)> show;  // may show nothing
    int want_shows;
  };
  const Case cases[] = {
      {"the page says it is ready",
       [](App& app, FakeLoop&) {
         app.Invoke("windowReady", "[]");
         app.Invoke("windowReady", "[]");
       },
       1},
      {"the fallback shows it",
       [](App&, FakeLoop& loop) {
         loop.FireTimers();
         loop.FireTimers();
       },
       1},
      {"the window never shows", [](App&, FakeLoop&) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    Fresh(c.name, /*services=*/true);
    size_t boot_before_show = 99, boot_before_close = 99;
    PageLoaded();
    Step([&] {
      boot_before_show = log.Starting("[backup:boot]").size();
      c.show(*app_, *loop_);
      // Shown: the backup is taken now, not left to the close.
      if (c.want_shows > 0) log.WaitFor("[backup:boot]", 1);
      boot_before_close = log.Starting("[backup:boot]").size();
      loop_->window->on_close();
    });
    ASSERT_TRUE(Run().ok());
    EXPECT_EQ(boot_before_show, 0u);
    EXPECT_EQ(boot_before_close, c.want_shows > 0 ? 1u : 0u);
    EXPECT_EQ(trace_.Count("show"), c.want_shows);
    std::vector<std::string> backups = log.Starting("[backup:");
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].rfind("[backup:boot] /", 0), 0u) << backups[0];
    EXPECT_EQ(backups[1].rfind("[backup:quit] ", 0), 0u) << backups[1];
  }
}

TEST_F(TillTest, TheFallbackDoesNothingOnceTheTillIsClosing) {
  PageLoaded();
  Step([&] {
    loop_->Stop();
    loop_->FireTimers();
    g_view->loaded();  // a late load neither turns glass on nor arms again
  });
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(loop_->timers.size(), 1u);
  EXPECT_EQ(trace_.Count("show"), 0);
  EXPECT_EQ(trace_.Count("glass on"), 1);
}

TEST_F(TillTest, TheLoopsFailureIsTheRunsAndTheCloseSequenceStillRuns) {
  loop_->run_status = Status::Error("the window shell ended with status 3");
  Step([&] { loop_->window->on_close(); });
  Status run = Run();
  EXPECT_EQ(run.message(), "the window shell ended with status 3");
  EXPECT_FALSE(StoreOpen());
  EXPECT_EQ(trace_.Count("destroy"), 1);
}

TEST_F(TillTest, TheDeveloperTestScriptRunsOnceAfterTheFirstLoad) {
  std::string script = dir_ / "script.js";
  std::ofstream(script) << "return 6 * 7";
  struct Case {
    const char* name;
    bool developer;
    std::string script;
    std::vector<std::string> want_out;
  };
  const Case cases[] = {
      {"developer build", true, script, {"script said return 6 * 7"}},
      {"no such script", true, dir_ / "missing.js", {"ERROR: cannot read " + (dir_ / "missing.js") + ": No such file or directory"}},
      {"shipped build", false, script, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir_ / (std::string(c.name) + ".out");
    options_.developer = c.developer;
    options_.test_script = c.script;
    options_.test_out = out;
    Fresh(c.name);
    PageLoaded();
    PageLoaded();
    Step([&] { loop_->Stop(); });
    ASSERT_TRUE(Run().ok());
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, c.want_out);
  }
}

}  // namespace

// The platform's parts, as the till's run reaches them.
std::unique_ptr<WebView> WebView::Create(const WebViewOptions& options) {
  auto view = std::make_unique<FakeView>(options);
  g_view = view.get();
  return view;
}

bool OpenInSystemBrowser(const std::string& url) {
  g_trace->Add("open " + url);
  return true;
}

}  // namespace kestrova
