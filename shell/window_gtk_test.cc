// The GTK window host against a real X server (a private Xvfb, started here
// when no display is set): the focus rule (the till never takes the keyboard
// back from a program the user switched to, but does take it from the
// desktop) and events pushed to the page. No window manager runs, so the
// active-window hint on the root window is exactly what the test sets.
#include <gtest/gtest.h>

#include "shell/window_gtk.h"

// Xlib's macros (None, Bool, Status) come after everything that could
// trip over them.
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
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

class WindowHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) {
      ASSERT_TRUE(StartXvfb()) << "cannot start Xvfb";
    }
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    if (g_xvfb > 0) {
      kill(g_xvfb, SIGTERM);
      waitpid(g_xvfb, nullptr, 0);
      g_xvfb = 0;
    }
  }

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
  GtkWidget* view = webkit_web_view_new();
  GtkWindowHost host(app, view, [] {});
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

TEST_F(WindowHostTest, EmitHandsTheEventToThePageAsValues) {
  GtkApplication* app = gtk_application_new("com.kestrovadesk.shop.test2", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  GtkWidget* view = webkit_web_view_new();
  GtkWindowHost host(app, view, [] {});
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<html><head><script>window.__vornShell = {emit: function (e, p) {"
                            " document.title = e + '|' + JSON.parse(p).text.replace(/\\n/g, '~'); }};"
                            "</script>"
                            "</head><body></body></html>",
                            "about:blank");
  auto wait_for = [&](auto pred) {
    for (int i = 0; i < 400 && !pred(); ++i) Pump(25);
    return pred();
  };
  ASSERT_TRUE(wait_for([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }));
  // Quotes, a script end tag and a line break in the payload stay data.
  // (The title shows the line break as "~": titles collapse white space.)
  const std::string text = "it's \"quoted\" </script>~next";
  host.Emit("control:status", "{\"text\":\"it's \\\"quoted\\\" </script>\\nnext\"}");
  auto title = [&] {
    const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    return std::string(t ? t : "");
  };
  EXPECT_TRUE(wait_for([&] { return !title().empty(); }));
  EXPECT_EQ(title(), "control:status|" + text);
  host.Destroy();
  g_object_unref(app);
}

}  // namespace
}  // namespace kestrova
