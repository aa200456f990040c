// The browser view that hosts the till's page, as the rest of the shell sees
// it: a handful of operations that every platform's engine offers in some
// form. The platform's realisation lives in web_view_<platform>.cc (GTK:
// WebKitGTK); what to serve, which messages to trust and which navigations
// to allow is decided by shared code (web_bridge.cc and the rules below).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_server.h"

namespace kestrova {

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 0;
};

// The answer to one page message sent with a reply. Main thread only; each
// reply is answered at most once. Dropping it unanswered leaves the page's
// promise to the engine.
class PageReply {
 public:
  virtual ~PageReply() = default;
  // Resolves the page's promise with `text` (a string on the page).
  virtual void Answer(std::string_view text) = 0;
  // Rejects the page's promise with an error carrying `message`.
  virtual void Refuse(std::string_view message) = 0;
};

enum class NavigationKind {
  kNavigate,   // the page's own frame goes to an address
  kNewWindow,  // the page asks for a window of its own (target _blank, window.open)
};

struct WebViewOptions {
  std::string profile_dir;   // the view's own website data folder
  std::string download_dir;  // where downloads go; empty means the user's download folder
  bool developer = false;    // inspector and the page's console in the log
};

class WebView {
 public:
  // Serves one request of a registered scheme; `path` is still
  // percent-encoded and has no query. Main thread.
  using SchemeHandler = std::function<PageResponse(std::string_view uri, std::string_view path)>;
  // A message with a reply; `text` is the message when it is a string, else
  // empty. Main thread.
  using CallHandler = std::function<void(std::string text, std::unique_ptr<PageReply> reply)>;
  // A message without a reply; `parts` holds the first elements of an array
  // message as text (elements that are not strings are empty), and is empty
  // for any message that is not an array. Main thread.
  using PostHandler = std::function<void(const std::vector<std::string>& parts)>;
  // Whether a navigation may proceed; refused ones leave the page as it is.
  // Main thread.
  using NavigationHandler =
      std::function<bool(std::string_view uri, NavigationKind kind, bool user_gesture)>;

  // Main thread. The platform's view, not yet loaded; registrations below
  // are made before Load().
  static std::unique_ptr<WebView> Create(const WebViewOptions& options);

  virtual ~WebView() = default;

  // Answers every request of `scheme` from `handler`; the scheme counts as a
  // secure origin (Web Crypto, localStorage and IndexedDB work on it).
  virtual void ServeScheme(std::string_view scheme, SchemeHandler handler) = 0;
  // Runs `source` in the top frame of pages under `origin` (e.g.
  // "app://main"), before any script of the page.
  virtual void AddStartScript(std::string_view source, std::string_view origin) = 0;
  // Page messages to `name`. The till's page-side script (shell_runtime.js)
  // reaches these through WebKit's own object and nothing else, so a view on
  // another engine must give the till's pages the same shape before any
  // script of theirs runs (from a start script, say):
  //   window.webkit.messageHandlers[name].postMessage(message)
  // where a call channel's postMessage returns a Promise of the answered
  // text (rejected with the refusal's message), and a post channel's
  // returns nothing. Messages are strings (calls) or arrays of strings
  // (posts). Without that object the page finds no shell and runs as a
  // plain web page.
  virtual void OnCall(std::string_view name, CallHandler handler) = 0;
  virtual void OnPost(std::string_view name, PostHandler handler) = 0;
  // A reply channel that hands every message straight back, without leaving
  // the engine's own thread: the baseline the bridge's round trip is
  // measured against.
  virtual void AddEcho(std::string_view name) = 0;
  // Asked before each navigation; with none set, every navigation proceeds.
  virtual void OnNavigation(NavigationHandler handler) = 0;
  // Main thread: each finished load of a page (any address; see Uri()).
  virtual void OnLoaded(std::function<void()> handler) = 0;

  // Main thread.
  virtual void Load(std::string_view uri) = 0;
  // The address of the page the view shows (empty before the first load).
  virtual std::string Uri() const = 0;
  // Main thread. Calls window.__vornShell.emit(event, json) when the page
  // has it, passing both as values (never spliced into script text).
  virtual void Emit(std::string_view event, std::string_view json) = 0;
  // Main thread. Runs `body` as the body of an async function in the page;
  // `done` gets its result (a string as it is, anything else as JSON), or
  // "ERROR: " and the failure.
  virtual void RunScript(std::string_view body, std::function<void(std::string)> done) = 0;
  // Main thread. The colour behind the page where it is transparent.
  virtual void SetBackground(const Rgba& colour) = 0;
  // Any thread: runs `fn` on the main thread, later, in order of posting.
  virtual void Post(std::function<void()> fn) = 0;
  // The platform's widget or window handle (GTK: GtkWidget*), for the window
  // that holds the view.
  virtual void* NativeHandle() const = 0;
};

// The navigation rule for a view that shows the page at `origin` (e.g.
// "app://main"): what happens to a navigation to `uri`.
enum class NavigationVerdict {
  kAllow,        // the till's own content
  kOpenOutside,  // refused here, handed to the system browser
  kRefuse,       // refused, nothing opens
};
NavigationVerdict DecideNavigation(std::string_view origin, std::string_view uri,
                                   NavigationKind kind, bool user_gesture);

// Whether `uri` is under `origin` + "/".
bool IsUnderOrigin(std::string_view origin, std::string_view uri);
// Whether the system browser may be given `uri`: http, https and mailto
// only (any letter case); the page must not launch local handlers.
bool MayOpenOutside(std::string_view uri);
// Opens `url` in the system's default program when MayOpenOutside allows
// it; logs and answers false otherwise. Platform file.
bool OpenInSystemBrowser(const std::string& url);

// A file name for a download: the last path part of `suggested`, without
// control characters or leading dots; "download" when nothing is left.
std::string SafeDownloadName(const std::string& suggested);

}  // namespace kestrova
