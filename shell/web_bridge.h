// Everything that crosses between the till and its page, on any platform's
// view (web_view.h): the page served from memory on app://main/, the
// shell's page-side entry points, the call handler that runs App::Invoke on
// worker threads, and the guards that keep the view on the till's own page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/page_server.h"
#include "shell/web_view.h"
#include "shell/worker_pool.h"

namespace kestrova {

inline constexpr char kPageOrigin[] = "app://main";
inline constexpr char kIndexUri[] = "app://main/index.html";

struct WebBridgeOptions {
  App* app = nullptr;                  // outlives the bridge
  const PageServer* server = nullptr;  // outlives the bridge
  std::string call_key;                // per-run secret of the page-side entry points
  bool developer = false;              // the benchmark's echo handler
  std::function<void()> on_loaded;     // main thread; each finished load of the page
  std::function<void()> on_drag;       // main thread; the page's drag strip was pressed
  // Main thread; an address the page (or a link the user followed) wants
  // shown outside the till. The till passes OpenInSystemBrowser.
  std::function<void(const std::string&)> open_outside;
};

class WebBridge {
 public:
  // Main thread. Wires `view` (not yet loaded) to the till and owns it.
  WebBridge(WebBridgeOptions options, std::unique_ptr<WebView> view);
  // Main thread. Waits for calls still running on worker threads, then
  // closes the view.
  ~WebBridge();
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  WebView& view() const { return *view_; }
  void Load();
  // Main thread. Refuses new calls, waits for the running ones and hands
  // their answers back.
  void StopCalls();

  // The per-run key: 32 hex digits from the system's secure random source.
  static std::string NewCallKey();

 private:
  struct Done;
  void OnCall(std::string text, std::unique_ptr<PageReply> reply);
  // Whether a plain message comes from the till's own page: the key first,
  // and the view on the till's origin.
  bool Trusted(const std::vector<std::string>& parts) const;
  bool OnOwnPage() const;

  WebBridgeOptions options_;
  std::unique_ptr<WebView> view_;
  std::unique_ptr<WorkerPool> pool_;
  std::atomic<bool> accepting_{true};
  // Answers ready to hand back; one main-loop wake-up drains them all. Shared
  // with the wake-ups already posted, which may run after the bridge is gone.
  std::shared_ptr<Done> done_;
};

}  // namespace kestrova
