// The GTK window host against a real X server (a private Xvfb, started here
// when no display is set): the focus rule (the till never takes the keyboard
// back from a program the user switched to, but does take it from the
// desktop) and events pushed to the page; and the WebKitGTK view: its start
// script, messages and replies, and refused navigations. No window manager
// runs, so the active-window hint on the root window is exactly what the
// test sets.
#include <gtest/gtest.h>

#include "shell/testing.h"
#include "shell/window_gtk.h"

// Xlib's macros (None, Bool, Status) come after everything that could
// trip over them.
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <cstring>
#include <string>
#include <thread>

namespace kestrova {
namespace {

pid_t g_xvfb = 0;

// Starts Xvfb on a free display number and points DISPLAY at it once the
// server accepts connections.
bool StartXvfb() {
  for (int n = 90 + getpid() % 400; n < 990; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(lock.c_str(), F_OK) == 0 || access(sock.c_str(), F_OK) == 0) continue;
    std::string display = ":" + std::to_string(n);
    g_xvfb = fork();
    if (g_xvfb == 0) {
      // -noreset: the probe below is the first client to leave; without it the
      // server would reset just as GTK connects.
      execlp("Xvfb", "Xvfb", display.c_str(), "-noreset", "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (Display* d = XOpenDisplay(display.c_str())) {
        XCloseDisplay(d);
        setenv("DISPLAY", display.c_str(), 1);
        return true;
      }
      if (waitpid(g_xvfb, nullptr, WNOHANG) == g_xvfb) break;  // lost a race for n
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = 0;
  }
  return false;
}

// One display and one GTK for the whole run.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) {
      ASSERT_TRUE(StartXvfb()) << "cannot start Xvfb";
    }
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    if (g_xvfb > 0) {
      kill(g_xvfb, SIGTERM);
      waitpid(g_xvfb, nullptr, 0);
      g_xvfb = 0;
    }
  }
};
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = gdk_display_get_default();
    dpy_ = gdk_x11_display_get_xdisplay(display_);
  }

  void Pump(int ms = 200) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      XSync(dpy_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Another program's window: mapped, with the given process id (0 for
  // none) and window type (nullptr for none).
  Window Foreign(long pid, const char* type) {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 10, 10, 200, 100, 0, 0, 0);
    if (pid) {
      XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    }
    if (type) {
      Atom t = XInternAtom(dpy_, type, False);
      XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&t), 1);
    }
    XMapWindow(dpy_, w);
    XSync(dpy_, False);
    return w;
  }

  void SetActive(Window w) {
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&w), 1);
    XSync(dpy_, False);
  }

  Window FocusedWindow() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
  }

  GdkDisplay* display_ = nullptr;
  Display* dpy_ = nullptr;
};

TEST_F(WindowHostTest, WhoCountsAsAProgramTheUserChose) {
  struct Case {
    const char* what;
    long pid;
    const char* type;
    bool moved;
  };
  const Case cases[] = {
      {"another program's window", getpid() + 100000, "_NET_WM_WINDOW_TYPE_NORMAL", true},
      {"a window that names no process or type", 0, nullptr, true},
      {"a dialog of another program", getpid() + 100000, "_NET_WM_WINDOW_TYPE_DIALOG", true},
      {"a window of this process", getpid(), "_NET_WM_WINDOW_TYPE_NORMAL", false},
      {"the desktop", getpid() + 100000, "_NET_WM_WINDOW_TYPE_DESKTOP", false},
      {"a panel", getpid() + 100000, "_NET_WM_WINDOW_TYPE_DOCK", false},
  };
  for (const Case& c : cases) {
    Window w = Foreign(c.pid, c.type);
    EXPECT_EQ(UserHasMoved(display_, w), c.moved) << c.what;
    XDestroyWindow(dpy_, w);
  }
  EXPECT_FALSE(UserHasMoved(display_, 0));
}

TEST_F(WindowHostTest, FocusLeavesAnotherProgramAloneButTakesItFromTheDesktop) {
  GtkApplication* app = gtk_application_new("com.kestrovadesk.shop.test", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  testing::TempDir profile;
  std::unique_ptr<WebView> view = WebView::Create({profile.path(), "", false});
  GtkWindowHost host(app, *view, [] {});
  gtk_window_unfullscreen(host.window());
  host.Show();
  Pump();
  Window own = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(host.window())));

  // The user is in another program: the till leaves the keyboard there.
  Window other = Foreign(getpid() + 100000, "_NET_WM_WINDOW_TYPE_NORMAL");
  XSetInputFocus(dpy_, other, RevertToPointerRoot, CurrentTime);
  SetActive(other);
  Pump();
  EXPECT_TRUE(host.Focus());
  Pump();
  EXPECT_EQ(FocusedWindow(), other);

  // Only the desktop is in front: the till takes the keyboard.
  Window desktop = Foreign(getpid() + 100000, "_NET_WM_WINDOW_TYPE_DESKTOP");
  XSetInputFocus(dpy_, desktop, RevertToPointerRoot, CurrentTime);
  SetActive(desktop);
  Pump();
  host.Focus();
  Pump();
  EXPECT_EQ(FocusedWindow(), own);

  // A window that is not shown cannot take the focus.
  host.Destroy();
  EXPECT_FALSE(host.Focus());
  XDestroyWindow(dpy_, other);
  XDestroyWindow(dpy_, desktop);
  g_object_unref(app);
}

// A view on its own, its page served from `pages` (path -> HTML) on
// app://main/ and, for the origin checks, on other://main/.
class ViewTest : public WindowHostTest {
 protected:
  void SetUp() override {
    WindowHostTest::SetUp();
    view_ = WebView::Create({profile_.path(), "", false});
    auto serve = [this](std::string_view, std::string_view path) {
      auto it = pages_.find(std::string(path));
      if (it == pages_.end()) return PageResponse{404, "text/plain", "no", nullptr};
      return PageResponse{200, "text/html; charset=utf-8", it->second, nullptr};
    };
    view_->ServeScheme("app", serve);
    view_->ServeScheme("other", serve);
    view_->OnLoaded([this] { ++loads_; });
  }
  void TearDown() override { view_.reset(); }

  template <typename Pred>
  bool WaitFor(Pred pred) {
    for (int i = 0; i < 400 && !pred(); ++i) Pump(25);
    return pred();
  }
  void Open(const std::string& uri) {
    int before = loads_;
    view_->Load(uri);
    ASSERT_TRUE(WaitFor([&] { return loads_ > before; })) << uri;
  }
  std::string Run(const std::string& body) {
    std::optional<std::string> out;
    view_->RunScript(body, [&](std::string r) { out = std::move(r); });
    EXPECT_TRUE(WaitFor([&] { return out.has_value(); })) << body;
    return out.value_or("");
  }

  testing::TempDir profile_;
  std::map<std::string, std::string> pages_{
      {"/index.html", "<html><head><script>window.early = window.started === 1;</script>"
                      "</head><body>index</body></html>"},
      {"/ok.html", "<html><body>ok</body></html>"}};
  std::unique_ptr<WebView> view_;
  int loads_ = 0;
};

TEST_F(ViewTest, StartScriptRunsBeforeThePageAndOnlyOnItsOrigin) {
  view_->AddStartScript("window.started = 1;", "app://main");
  Open("app://main/index.html");
  EXPECT_EQ(view_->Uri(), "app://main/index.html");
  EXPECT_EQ(Run("return String(window.early);"), "true");
  Open("other://main/index.html");
  EXPECT_EQ(Run("return String(window.started);"), "undefined");
}

TEST_F(ViewTest, MessagesReachTheirHandlersAndRepliesComeBackFromAnyThread) {
  std::vector<std::thread> workers;
  std::vector<std::string> texts;
  view_->OnCall("t", [&](std::string text, std::unique_ptr<PageReply> reply) {
    texts.push_back(text);
    if (text == "no") return reply->Refuse("NOPE");
    // Answered later, from another thread through the main loop, as the
    // bridge answers its calls.
    std::shared_ptr<PageReply> r(std::move(reply));
    WebView* v = view_.get();
    workers.emplace_back([v, r = std::move(r), text]() mutable {
      v->Post([r = std::move(r), text] { r->Answer("got:" + text); });
    });
  });
  std::vector<std::vector<std::string>> posts;
  view_->OnPost("p", [&](const std::vector<std::string>& parts) { posts.push_back(parts); });
  Open("app://main/index.html");
  std::string out = Run(
      "const h = window.webkit.messageHandlers;"
      "const a = await h.t.postMessage('hi \\u00e9\\n</script>');"
      "let b; try { await h.t.postMessage('no'); b = 'resolved'; } catch (e) { b = e.message; }"
      "const c = await h.t.postMessage({x: 1});"
      "h.p.postMessage(['key', 2, 'url']); h.p.postMessage('not an array');"
      "return JSON.stringify([a, b, c]);");
  EXPECT_EQ(out, "[\"got:hi \xc3\xa9\\n</script>\",\"NOPE\",\"got:\"]");
  EXPECT_EQ(texts, (std::vector<std::string>{"hi \xc3\xa9\n</script>", "no", ""}));
  ASSERT_TRUE(WaitFor([&] { return posts.size() == 2; }));
  EXPECT_EQ(posts[0], (std::vector<std::string>{"key", "", "url"}));
  EXPECT_TRUE(posts[1].empty());
  for (std::thread& t : workers) t.join();
}

TEST_F(ViewTest, RefusedNavigationsLeaveThePageWhereItIs) {
  std::vector<std::pair<std::string, NavigationKind>> asked;
  view_->OnNavigation([&](std::string_view uri, NavigationKind kind, bool) {
    asked.emplace_back(std::string(uri), kind);
    return uri.find("no") == std::string_view::npos;
  });
  Open("app://main/index.html");
  Run("location.href = 'app://main/no.html'; return '';");
  const auto refused = std::make_pair(std::string("app://main/no.html"), NavigationKind::kNavigate);
  ASSERT_TRUE(WaitFor([&] { return std::count(asked.begin(), asked.end(), refused) == 1; }));
  Pump(300);
  EXPECT_EQ(view_->Uri(), "app://main/index.html");
  Run("location.href = 'app://main/ok.html'; return '';");
  EXPECT_TRUE(WaitFor([&] { return view_->Uri() == "app://main/ok.html"; }));
}

TEST_F(ViewTest, EmitHandsTheEventToThePageAsValues) {
  GtkApplication* app = gtk_application_new("com.kestrovadesk.shop.test2", G_APPLICATION_NON_UNIQUE);
  GError* err = nullptr;
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, &err)) << (err ? err->message : "");
  GtkWindowHost host(app, *view_, [] {});
  pages_["/index.html"] =
      "<html><head><script>window.__vornShell = {emit: function (e, p) {"
      " document.title = e + '|' + JSON.parse(p).text.replace(/\\n/g, '~'); }};"
      "</script></head><body></body></html>";
  Open("app://main/index.html");
  // Quotes, a script end tag and a line break in the payload stay data.
  // (The title shows the line break as "~": titles collapse white space.)
  const std::string text = "it's \"quoted\" </script>~next";
  host.Emit("control:status", "{\"text\":\"it's \\\"quoted\\\" </script>\\nnext\"}");
  auto title = [&] { return Run("return document.title;"); };
  EXPECT_TRUE(WaitFor([&] { return !title().empty(); }));
  EXPECT_EQ(title(), "control:status|" + text);
  host.Destroy();
  g_object_unref(app);
}

}  // namespace
}  // namespace kestrova
