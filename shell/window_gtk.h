// The till's window on GTK 3 (X11 first): frameless, transparent while the
// page plays its opening animation ("glass"), opaque afterwards, full screen
// by default, cloaked until painted, and careful with the keyboard focus.
//
// Windows-only mechanics (desktop-composition attributes, the taskbar's
// always-on-top dance) have no X11 counterpart and are left out; the
// WindowHost interface stays the same so another platform fills them in.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/web_view.h"

namespace kestrova {

// Runs `fn` on the GTK main thread: at once when already there, otherwise
// queued in order behind earlier requests.
void RunOnMain(std::function<void()> fn);
bool OnMainThread();

class GtkWindowHost : public TillWindow {
 public:
  // Main thread. Creates the window hidden, frameless, with an RGBA visual,
  // 1280 x 820 (at least 1024 x 700), asked to start full screen, holding
  // `view`, which outlives the window. `on_close` runs on the main thread
  // when the window is asked to close (its close button, "windowClose", a
  // signal).
  GtkWindowHost(GtkApplication* app, WebView& view, std::function<void()> on_close);
  ~GtkWindowHost() override;

  // WindowHost; callable from any thread.
  void Show() override;
  void Minimise() override;
  void ToggleFullScreen() override;
  bool IsFullScreen() override { return fullscreen_.load(); }
  void Quit() override;
  void Opaque() override;
  void GlassOn() override;
  void Cloak() override;
  void Uncloak() override;
  bool Focus() override;
  void Emit(std::string_view event, std::string_view json) override;

  // TillWindow; main thread.
  void Raise() override;
  void BeginMoveDrag() override;
  void Hide() override;
  void Destroy() override;

  GtkWindow* window() const { return window_; }
  bool glass() const { return glass_.load(); }

 private:
  enum class FocusStep { kNoWindow, kActive, kUserElsewhere, kAsked };
  FocusStep FocusOnMain();
  void SetGlassOnMain(bool on);
  void LeaveTopOnMain();

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self);
  static void OnActive(GObject*, GParamSpec*, gpointer self);

  GtkWindow* window_ = nullptr;  // main thread only
  WebView* view_ = nullptr;      // main thread only
  std::function<void()> on_close_;
  std::atomic<bool> fullscreen_{false};
  std::atomic<bool> active_{false};
  std::atomic<bool> glass_{true};
};

// Whether the foreground window `xid` belongs to another program the user
// chose: false for none, for this process's windows and for the desktop and
// panels; true otherwise. X11 only; main thread.
bool UserHasMoved(GdkDisplay* display, unsigned long xid);

}  // namespace kestrova
