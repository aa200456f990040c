/*
 * Hosts the web view in a frameless GTK window and keeps GTK work on the thread that owns the
 * default main context. Calls that may come from other threads are wrapped in closures and passed
 * through RunOnMain, which check the window or view pointer when they run, because Destroy() may
 * have come first. GTK signals flow the other way: static handlers copy the full-screen and active
 * state into atomics that other threads can read. Focusing combines both paths, with a request on
 * the main thread and then a short wait for the active flag to change.
 */
#include "shell/window_gtk.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

constexpr int kWidth = 1280, kHeight = 820;
constexpr int kMinWidth = 1024, kMinHeight = 700;
constexpr char kTitle[] = "Kestrova";
// Once the opening animation is over, the page paints this sidebar colour
// wherever it is transparent; the view uses it too, so nothing flashes.
constexpr Rgba kOpaque{0x13 / 255.0, 0x17 / 255.0, 0x22 / 255.0, 1.0};
constexpr Rgba kClear{0, 0, 0, 0};
// How long Focus() waits for the window manager to hand over the focus.
constexpr auto kFocusSettle = std::chrono::milliseconds(250);
constexpr auto kMainCallLimit = std::chrono::seconds(2);

struct MainCall {
  std::function<void()> fn;
};

// Returning G_SOURCE_REMOVE makes the call run once. The MainCall is not deleted here but by
// FreeMainCall, the destroy notify, so it is also released if the source is dropped before
// running.
gboolean RunMainCall(gpointer data) {
  static_cast<MainCall*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void FreeMainCall(gpointer data) { delete static_cast<MainCall*>(data); }

// Reads a list of atoms (or cardinals) from a window property.
std::vector<unsigned long> ReadLongs(Display* dpy, Window w, const char* prop, Atom type) {
  std::vector<unsigned long> out;
  Atom actual;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 64 entries are read. A window that no longer exists
  // gives a result other than Success, and the list stays empty.
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, prop, False), 0, 64, False, type, &actual,
                         &format, &n, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands back format 32 data as an array of C longs, even where a long has 64 bits: two
    // atoms then take 16 bytes, not 8. Reading it as 32-bit integers would give wrong values.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    out.assign(longs, longs + n);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

bool OnMainThread() { return g_main_context_is_owner(g_main_context_default()); }

void RunOnMain(std::function<void()> fn) {
  if (OnMainThread()) {
    fn();
    return;
  }
  // If no thread owns the default context, GLib may acquire it and run the call right here instead
  // of queueing it.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, RunMainCall,
                             new MainCall{std::move(fn)}, FreeMainCall);
}

bool UserHasMoved(GdkDisplay* display, unsigned long xid) {
  if (xid == 0 || !display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  // The window belongs to someone else and can vanish between the hint being read and these
  // requests; without the trap, the resulting X error would end the process. Such a window yields
  // two empty lists and so counts as another program.
  gdk_x11_display_error_trap_push(display);
  std::vector<unsigned long> pid = ReadLongs(dpy, xid, "_NET_WM_PID", XA_CARDINAL);
  std::vector<unsigned long> types = ReadLongs(dpy, xid, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (!pid.empty() && static_cast<pid_t>(pid[0]) == getpid()) return false;
  // The desktop and its panels are where the user lands, not a program the
  // user switched to.
  Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
  // A window may list several types in order of preference; one match anywhere in the list is
  // enough.
  for (unsigned long t : types) {
    if (t == desktop || t == dock) return false;
  }
  return true;
}

GtkWindowHost::GtkWindowHost(GtkApplication* app, WebView& view, std::function<void()> on_close)
    : view_(&view), on_close_(std::move(on_close)) {
  GtkWidget* w = gtk_application_window_new(app);
  window_ = GTK_WINDOW(w);
  gtk_window_set_title(window_, kTitle);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, kWidth, kHeight);
  GdkGeometry geo{};
  geo.min_width = kMinWidth;
  geo.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &geo, GDK_HINT_MIN_SIZE);
  GdkScreen* screen = gtk_widget_get_screen(w);
  // The visual has to be chosen before the window is realized. Without an RGBA visual the window
  // keeps the default one.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
  // Stops GTK from painting the theme background, which leaves the backdrop to OnDraw.
  gtk_widget_set_app_paintable(w, TRUE);
  auto* widget = static_cast<GtkWidget*>(view_->NativeHandle());
  gtk_container_add(GTK_CONTAINER(w), widget);
  gtk_widget_show(widget);
  view_->SetBackground(kClear);
  // Asked before the first map, so the window appears full screen at once.
  gtk_window_fullscreen(window_);
  g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(w, "notify::is-active", G_CALLBACK(OnActive), this);
}

GtkWindowHost::~GtkWindowHost() { Destroy(); }

void GtkWindowHost::Hide() {
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
}

void GtkWindowHost::Destroy() {
  if (!window_) return;
  // Handlers go first, so that signals raised while the widget is torn down no longer reach this
  // object. Clearing the pointers then makes a second call, such as the destructor's after an
  // explicit Destroy(), do nothing.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
  view_ = nullptr;
}

gboolean GtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  if (h->on_close_) h->on_close_();
  return TRUE;  // the close sequence destroys the window itself
}

gboolean GtkWindowHost::OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  // The flag follows what the window manager reports, not what was requested, so
  // ToggleFullScreen() decides from the last reported state.
  h->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean GtkWindowHost::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  const Rgba& c = h->glass_ ? kClear : kOpaque;
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  // SOURCE replaces the pixels including their alpha. With the default OVER operator, painting
  // kClear at alpha 0 would change nothing and old content would show through.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // go on drawing the view
}

void GtkWindowHost::OnActive(GObject* obj, GParamSpec*, gpointer self) {
  static_cast<GtkWindowHost*>(self)->active_ = gtk_window_is_active(GTK_WINDOW(obj));
}

void GtkWindowHost::Show() {
  RunOnMain([this] {
    if (window_) gtk_widget_show(GTK_WIDGET(window_));
  });
}

void GtkWindowHost::Minimise() {
  RunOnMain([this] {
    if (window_) gtk_window_iconify(window_);
  });
}

void GtkWindowHost::LeaveTopOnMain() {
  if (window_) gtk_window_set_keep_above(window_, FALSE);
}

void GtkWindowHost::ToggleFullScreen() {
  RunOnMain([this] {
    if (!window_) return;
    if (fullscreen_) {
      gtk_window_unfullscreen(window_);
      // Out of full screen, other windows must be able to cover the till.
      LeaveTopOnMain();
      return;
    }
    gtk_window_fullscreen(window_);
    // The window manager settles the new state first; then take the focus
    // (never from a program the user has switched to).
    g_timeout_add(150, [](gpointer self) -> gboolean {
      static_cast<GtkWindowHost*>(self)->FocusOnMain();
      return G_SOURCE_REMOVE;
    }, this);
  });
}

void GtkWindowHost::Quit() {
  RunOnMain([this] {
    if (on_close_) on_close_();
  });
}

// Window backdrop and view background change together, as either one left opaque would hide the
// glass. The flag is stored even without a window.
void GtkWindowHost::SetGlassOnMain(bool on) {
  glass_ = on;
  if (!window_) return;
  if (view_) view_->SetBackground(on ? kClear : kOpaque);
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void GtkWindowHost::Opaque() {
  RunOnMain([this] { SetGlassOnMain(false); });
}

void GtkWindowHost::GlassOn() {
  RunOnMain([this] { SetGlassOnMain(true); });
}

// A compositor honours the opacity hint, so the mapped window stays
// invisible while its first frames paint. Without one this does nothing.
void GtkWindowHost::Cloak() {
  RunOnMain([this] {
    if (window_) gtk_widget_set_opacity(GTK_WIDGET(window_), 0.0);
  });
}

void GtkWindowHost::Uncloak() {
  RunOnMain([this] {
    if (window_) gtk_widget_set_opacity(GTK_WIDGET(window_), 1.0);
  });
}

GtkWindowHost::FocusStep GtkWindowHost::FocusOnMain() {
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return FocusStep::kNoWindow;
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!own) return FocusStep::kNoWindow;
  if (gtk_window_is_active(window_)) return FocusStep::kActive;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  GdkDisplay* display = gdk_screen_get_display(screen);
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* dpy = gdk_x11_display_get_xdisplay(display);
    gdk_x11_display_error_trap_push(display);
    std::vector<unsigned long> active =
        ReadLongs(dpy, gdk_x11_get_default_root_xwindow(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    gdk_x11_display_error_trap_pop_ignored(display);
    unsigned long fg_xid = active.empty() ? 0 : active[0];
    // The root window's hint can name this window before GTK has processed its own activation.
    if (fg_xid != 0 && fg_xid == GDK_WINDOW_XID(own)) return FocusStep::kActive;
    if (UserHasMoved(display, fg_xid)) return FocusStep::kUserElsewhere;
    // A fresh server timestamp is passed because window managers may refuse focus to requests that
    // look older than the user's last action.
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(own));
  } else {
    gtk_window_present(window_);
  }
  gdk_window_raise(own);
  return FocusStep::kAsked;
}

bool GtkWindowHost::Focus() {
  // The main thread must not wait here: blocking it would hold up the very signal that updates
  // active_. A request that was merely sent therefore returns false.
  if (OnMainThread()) {
    FocusStep s = FocusOnMain();
    return s == FocusStep::kActive || s == FocusStep::kUserElsewhere;
  }
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    FocusStep step = FocusStep::kNoWindow;
  };
  // Shared ownership lets the queued closure finish safely after this function has timed out and
  // returned; locals captured by reference would be gone by then.
  auto shared = std::make_shared<Shared>();
  RunOnMain([this, shared] {
    FocusStep s = FocusOnMain();
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->step = s;
    shared->done = true;
    shared->cv.notify_all();
  });
  FocusStep step;
  {
    std::unique_lock<std::mutex> lock(shared->mu);
    if (!shared->cv.wait_for(lock, kMainCallLimit, [&] { return shared->done; })) return false;
    step = shared->step;
  }
  // Leaving the keyboard with the user's program counts as success, so callers have no reason to
  // retry.
  switch (step) {
    case FocusStep::kNoWindow: return false;
    case FocusStep::kActive:
    case FocusStep::kUserElsewhere: return true;
    case FocusStep::kAsked: break;
  }
  // The window manager answers asynchronously; give it a moment.
  auto until = std::chrono::steady_clock::now() + kFocusSettle;
  // Checks about every 10 ms, so up to roughly 25 times within the 250 ms. Together with the 2 s
  // limit above, a caller can be held for about 2.25 s.
  while (!active_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return active_;
}

void GtkWindowHost::Emit(std::string_view event, std::string_view json) {
  // The views are copied into strings because the closure may run after the caller's buffers are
  // gone.
  RunOnMain([this, e = std::string(event), p = std::string(json)] {
    if (view_) view_->Emit(e, p);
  });
}

// Unlike Focus(), this asks for the front whatever program the user is in.
void GtkWindowHost::Raise() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void GtkWindowHost::BeginMoveDrag() {
  if (!window_ || fullscreen_) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is named as the one held, and the position is in root window coordinates, as the
  // window manager expects for the drag.
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace kestrova
