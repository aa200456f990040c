// The till's browser view and everything that crosses into it: the page
// served from memory on app://main/, the shell's page-side entry points,
// the call handler that runs App::Invoke on worker threads, and the guards
// that keep the view on the till's own page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <functional>
#include <string>

#include "shell/app.h"
#include "shell/page_server.h"

namespace kestrova {

inline constexpr char kPageOrigin[] = "app://main";
inline constexpr char kIndexUri[] = "app://main/index.html";

struct WebBridgeOptions {
  App* app = nullptr;                 // outlives the bridge
  const PageServer* server = nullptr;  // outlives the bridge
  std::string profile_dir;            // the view's own website data folder
  std::string call_key;               // per-run secret of the page-side entry points
  bool developer = false;             // inspector and the benchmark's echo handler
  std::function<void()> on_loaded;    // main thread; each finished load of the page
  std::function<void()> on_drag;      // main thread; the page's drag strip was pressed
  // Where downloads go; empty means the user's download folder.
  std::string download_dir;
};

class WebBridge {
 public:
  // Main thread. Creates the view (not yet loaded).
  explicit WebBridge(WebBridgeOptions options);
  // Main thread. Waits for calls still running on worker threads.
  ~WebBridge();
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  GtkWidget* view() const;
  void Load();
  // Main thread. Refuses new calls and waits for the running ones.
  void StopCalls();

  // The per-run key: 32 hex digits from the system's secure random source.
  static std::string NewCallKey();

 private:
  static void OnScheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean OnCall(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self);
  static gboolean OnEcho(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self);
  static void OnOpen(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void OnDrag(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static void RunCall(gpointer task, gpointer self);
  static gboolean FlushReplies(gpointer self);

  // Whether a message comes from the till's own page: the right key, and the
  // view's main frame on the till's origin.
  bool Trusted(JSCValue* value, int key_index) const;

  WebBridgeOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GThreadPool* pool_ = nullptr;
  std::atomic<bool> accepting_{true};
  // Answers ready to hand back; one main-loop wake-up drains them all.
  std::mutex done_mu_;  // leaf; guards done_ and flush_pending_
  std::vector<struct CallTask*> done_;
  bool flush_pending_ = false;
};

// Opens an http, https or mailto address in the system's default program.
// Other schemes are refused: the page must not launch local handlers.
bool OpenInSystemBrowser(const std::string& url);

// A file name for a download: the last path part of `suggested`, without
// control characters or leading dots; "download" when nothing is left.
std::string SafeDownloadName(const std::string& suggested);

}  // namespace kestrova
