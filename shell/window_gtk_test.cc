// The window's focus rule against a real X server (a private Xvfb, started
// here when no display is set): the till never takes the keyboard back from
// a program the user switched to, but does take it from the desktop.
// No window manager runs, so the active-window hint on the root window is
// exactly what the test sets.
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

// Starts Xvfb on a free display number and points DISPLAY at it.
bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
  close(fds[0]);
  if (n <= 0) return false;
  std::string display = ":" + std::string(buf, strcspn(buf, "\n"));
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

class WindowFocusTest : public ::testing::Test {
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

  Window InputFocus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
  }

  GdkDisplay* display_ = nullptr;
  Display* dpy_ = nullptr;
};

TEST_F(WindowFocusTest, WhoCountsAsAProgramTheUserChose) {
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

TEST_F(WindowFocusTest, FocusLeavesAnotherProgramAloneButTakesItFromTheDesktop) {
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
  EXPECT_TRUE(host.Focus());
  Pump();
  EXPECT_EQ(InputFocus(), other);

  // Only the desktop is in front: the till takes the keyboard.
  Window desktop = Foreign(getpid() + 100000, "_NET_WM_WINDOW_TYPE_DESKTOP");
  XSetInputFocus(dpy_, desktop, RevertToPointerRoot, CurrentTime);
  SetActive(desktop);
  host.Focus();
  Pump();
  EXPECT_EQ(InputFocus(), own);

  // A window that is not shown cannot take the focus.
  host.Destroy();
  EXPECT_FALSE(host.Focus());
  XDestroyWindow(dpy_, other);
  XDestroyWindow(dpy_, desktop);
  g_object_unref(app);
}

}  // namespace
}  // namespace kestrova
