#include "shell/till.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "shell/show_sequence.h"
#include "shell/web_bridge.h"
#include "shell/window_gtk.h"

namespace kestrova {
namespace {

class Till {
 public:
  explicit Till(const TillOptions& o) : o_(o) {}

  Status Run() {
    gapp_ = gtk_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(gapp_, "activate", G_CALLBACK(OnActivate), this);
    guint term = g_unix_signal_add(SIGTERM, OnSignal, this);
    guint intr = g_unix_signal_add(SIGINT, OnSignal, this);
    // The other launch's arguments are of no interest to the running till.
    char* argv0[] = {const_cast<char*>("Kestrova"), nullptr};
    int rc = g_application_run(G_APPLICATION(gapp_), 1, argv0);
    g_source_remove(term);
    g_source_remove(intr);
    Finish();
    g_object_unref(gapp_);
    if (rc != 0) return Status::Error("the window shell ended with status " + std::to_string(rc));
    return Status::OK();
  }

 private:
  static void OnActivate(GApplication*, gpointer self) {
    auto* t = static_cast<Till*>(self);
    if (t->host_) {
      // Another launch reached us through the session bus.
      t->SecondInstance();
      return;
    }
    if (t->closing_) return;
    t->Start();
  }

  static gboolean OnSignal(gpointer self) {
    static_cast<Till*>(self)->Close();
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnRaiseRequest(gint, GIOCondition, gpointer self) {
    auto* t = static_cast<Till*>(self);
    if (t->o_.lock->AcceptOne()) t->SecondInstance();
    return G_SOURCE_CONTINUE;
  }

  void Start() {
    // The store is open (or its failure kept) before the page loads.
    o_.app->Startup();

    WebViewOptions wv;
    wv.profile_dir = o_.profile_dir.empty() ? WebviewProfile(o_.app->data_dir()) : o_.profile_dir;
    wv.developer = o_.developer;
    WebBridgeOptions wb;
    wb.app = o_.app;
    wb.server = o_.server;
    wb.call_key = WebBridge::NewCallKey();
    wb.developer = o_.developer;
    wb.on_loaded = [this] { DomReady(); };
    wb.on_drag = [this] {
      if (host_) host_->BeginMoveDrag();
    };
    wb.open_outside = [](const std::string& url) { OpenInSystemBrowser(url); };
    bridge_ = std::make_unique<WebBridge>(std::move(wb), WebView::Create(wv));
    host_ = std::make_unique<GtkWindowHost>(gapp_, bridge_->view(), [this] { Close(); });
    show_ = std::make_unique<ShowSequence>(*host_);
    o_.app->SetWindowHost(host_.get());
    o_.app->SetShowWindow([this] { show_->Start(); });
    if (o_.lock && o_.lock->listen_fd() >= 0) {
      raise_watch_ = g_unix_fd_add(o_.lock->listen_fd(), G_IO_IN, OnRaiseRequest, this);
    }
    bridge_->Load();
  }

  // The page has loaded: glass on, and the fallback that shows the window
  // should the page never report itself ready.
  void DomReady() {
    if (closing_ || !host_) return;
    host_->GlassOn();
    if (!fallback_armed_) {
      fallback_armed_ = true;
      g_timeout_add(static_cast<guint>(o_.show_fallback.count()), [](gpointer self) -> gboolean {
        auto* t = static_cast<Till*>(self);
        if (!t->closing_) t->o_.app->ShowWindowOnce();
        return G_SOURCE_REMOVE;
      }, this);
    }
    if (o_.developer && !o_.test_script.empty() && !test_started_) {
      test_started_ = true;
      RunTestScript();
    }
  }

  void SecondInstance() {
    if (host_ && !closing_) host_->Raise();
  }

  // Every way of closing the till ends here: the window's close, the page's
  // "windowClose", SIGTERM and SIGINT. The close sequence runs once the GTK
  // loop has ended (Finish).
  void Close() {
    if (closing_) return;
    closing_ = true;
    if (host_ && host_->window()) gtk_widget_hide(GTK_WIDGET(host_->window()));
    g_application_quit(G_APPLICATION(gapp_));
  }

  void Finish() {
    if (raise_watch_) g_source_remove(raise_watch_);
    raise_watch_ = 0;
    if (show_) {
      show_->Cancel();
      show_->Join();
    }
    o_.app->SetShowWindow(nullptr);
    o_.app->Shutdown();
    if (bridge_) bridge_->StopCalls();
    // What the calls' threads queued for the main thread (window requests
    // among them) runs now, while the window and the view still exist.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    o_.app->SetWindowHost(nullptr);
    show_.reset();
    if (host_) host_->Destroy();
    host_.reset();
    bridge_.reset();
  }

  void RunTestScript() {
    gchar* text = nullptr;
    GError* err = nullptr;
    if (!g_file_get_contents(o_.test_script.c_str(), &text, nullptr, &err)) {
      WriteTestResult(std::string("ERROR: ") + err->message);
      g_clear_error(&err);
      return;
    }
    bridge_->view().RunScript(text, [this](std::string out) { WriteTestResult(out); });
    g_free(text);
  }

  void WriteTestResult(const std::string& line) {
    if (o_.test_out.empty()) {
      std::printf("[test] %s\n", line.c_str());
      std::fflush(stdout);
      return;
    }
    if (FILE* f = std::fopen(o_.test_out.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }

  TillOptions o_;
  GtkApplication* gapp_ = nullptr;
  std::unique_ptr<WebBridge> bridge_;
  std::unique_ptr<GtkWindowHost> host_;
  std::unique_ptr<ShowSequence> show_;
  guint raise_watch_ = 0;
  bool closing_ = false;
  bool fallback_armed_ = false;
  bool test_started_ = false;
};

}  // namespace

Status RunTill(const TillOptions& options) {
  Till till(options);
  return till.Run();
}

}  // namespace kestrova
