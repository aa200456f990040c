// The application loop on GTK: a GtkApplication, whose id makes a second
// launch on the same session bus activate this one instead of starting.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "shell/app_loop.h"
#include "shell/window_gtk.h"

namespace kestrova {
namespace {

// Maps the loop's calls onto GLib sources in the default main context. Run() keeps the two
// callbacks and blocks in g_application_run; activation and signals reach them through static
// functions that get the object as user data. After() and Watch() hand a Source to GLib and note
// its id in live_; however that source ends, DropSource takes the id out and frees it. Post()
// touches no member, which lets other threads call it.
class GtkAppLoop;

// One timer or descriptor watch; owned by its GLib source.
struct Source {
  GtkAppLoop* loop;
  std::function<void()> fn;
  guint id = 0;
};

struct Posted {
  std::function<void()> fn;
};

class GtkAppLoop : public AppLoop {
 public:
  explicit GtkAppLoop(std::string_view app_id)
      : gapp_(gtk_application_new(std::string(app_id).c_str(), G_APPLICATION_DEFAULT_FLAGS)) {}

  ~GtkAppLoop() override {
    // A timer still pending would call into a run that has ended.
    std::vector<guint> live(live_.begin(), live_.end());
    // Each removal runs DropSource, which erases from live_, so the walk goes over a copy.
    for (guint id : live) g_source_remove(id);
    g_object_unref(gapp_);
  }

  Status Run(std::function<void()> activate, std::function<void()> stop) override {
    activate_ = std::move(activate);
    stop_ = std::move(stop);
    gulong handler = g_signal_connect(gapp_, "activate", G_CALLBACK(OnActivate), this);
    guint term = g_unix_signal_add(SIGTERM, OnSignal, this);
    guint intr = g_unix_signal_add(SIGINT, OnSignal, this);
    // The other launch's arguments are of no interest to the running till.
    char* argv0[] = {const_cast<char*>("Kestrova"), nullptr};
    // Blocks until Quit(). In a second launch on the same bus it only forwards the activation and
    // answers 0, so Run() returns OK there without calling activate.
    int rc = g_application_run(G_APPLICATION(gapp_), 1, argv0);
    // Still attached even after a signal came, because OnSignal answers G_SOURCE_CONTINUE.
    g_source_remove(term);
    g_source_remove(intr);
    g_signal_handler_disconnect(gapp_, handler);
    if (rc != 0) return Status::Error("the window shell ended with status " + std::to_string(rc));
    return Status::OK();
  }

  void Quit() override { g_application_quit(G_APPLICATION(gapp_)); }

  void Post(std::function<void()> fn) override {
    // Default priority instead of the lower idle one keeps redraws from holding the work back. The
    // last function frees the Posted when its source goes, whether it ran or not.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<Posted*>(data)->fn();
          return G_SOURCE_REMOVE;
        },
        new Posted{std::move(fn)}, [](gpointer data) { delete static_cast<Posted*>(data); });
  }

  void After(std::chrono::milliseconds delay, std::function<void()> fn) override {
    auto* s = new Source{this, std::move(fn)};
    // The id can be stored after attaching: the source fires from this same thread's loop, so not
    // before this returns.
    s->id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          static_cast<Source*>(data)->fn();
          return G_SOURCE_REMOVE;
        },
        s, DropSource);
    live_.insert(s->id);
  }

  int Watch(int fd, std::function<void()> fn) override {
    auto* s = new Source{this, std::move(fn)};
    s->id = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          // `fn` has to read the descriptor; while data is left, the next turn of the loop calls
          // it again.
          static_cast<Source*>(data)->fn();
          return G_SOURCE_CONTINUE;
        },
        s, DropSource);
    live_.insert(s->id);
    return static_cast<int>(s->id);
  }

  void Unwatch(int id) override {
    // An ended source has already left live_; GLib would complain about removing an unknown id.
    if (id > 0 && live_.count(static_cast<guint>(id))) g_source_remove(static_cast<guint>(id));
  }

  void RunPending() override {
    // FALSE means never block: work posted by these callbacks runs too, but a timer not yet due is
    // not waited for.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::unique_ptr<TillWindow> NewWindow(WebView& view, std::function<void()> on_close) override {
    return std::make_unique<GtkWindowHost>(gapp_, view, std::move(on_close));
  }

 private:
  static void OnActivate(GApplication*, gpointer self) { static_cast<GtkAppLoop*>(self)->activate_(); }

  static gboolean OnSignal(gpointer self) {
    static_cast<GtkAppLoop*>(self)->stop_();
    return G_SOURCE_CONTINUE;
  }

  static void DropSource(gpointer data) {
    auto* s = static_cast<Source*>(data);
    s->loop->live_.erase(s->id);
    delete s;
  }

  GtkApplication* gapp_;
  std::function<void()> activate_, stop_;
  std::set<guint> live_;  // main thread; the timers and watches not yet removed
};

}  // namespace

std::unique_ptr<AppLoop> AppLoop::Create(std::string_view app_id) {
  return std::make_unique<GtkAppLoop>(app_id);
}

}  // namespace kestrova
