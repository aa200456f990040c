#include "shell/web_bridge.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestrova {

extern const char kShellRuntimeScript[];

namespace {

constexpr char kCallHandler[] = "vorn";
constexpr char kOpenHandler[] = "vornOpen";
constexpr char kDragHandler[] = "vornDrag";
constexpr char kEchoHandler[] = "vornEcho";
constexpr char kKeyPlaceholder[] = "@KESTROVA_CALL_KEY@";
// Calls overlap up to this many at once; more wait for a free thread. Far
// above what the page has in flight (its store calls come one at a time),
// while a burst of quick calls does not start a thread for each.
constexpr int kMaxCallThreads = 64;

// Equal-length comparison that does not stop at the first difference.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

struct WebBridge::Done {
  std::mutex mu;  // leaf; guards the members below
  std::vector<std::pair<std::unique_ptr<PageReply>, std::string>> ready;
  bool flush_pending = false;
  bool closed = false;

  // Main thread: the page's values are only touched here.
  void Flush() {
    std::vector<std::pair<std::unique_ptr<PageReply>, std::string>> batch;
    bool answer;
    {
      std::lock_guard<std::mutex> lock(mu);
      batch.swap(ready);
      flush_pending = false;
      answer = !closed;
    }
    if (!answer) return;
    for (auto& [reply, text] : batch) reply->Answer(text);
  }
};

std::string WebBridge::NewCallKey() {
  // Without the secure random source the key would be guessable, and the
  // till must not run with a guessable key.
  if (sodium_init() < 0) std::abort();
  unsigned char raw[16];
  randombytes_buf(raw, sizeof(raw));
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key.push_back(kHex[c >> 4]);
    key.push_back(kHex[c & 15]);
  }
  return key;
}

WebBridge::WebBridge(WebBridgeOptions options, std::unique_ptr<WebView> view)
    : options_(std::move(options)),
      view_(std::move(view)),
      // Calls run on worker threads of their own (reused when idle), so a
      // slow network call never holds up the others.
      pool_(std::make_unique<WorkerPool>(kMaxCallThreads)),
      done_(std::make_shared<Done>()) {
  const PageServer* server = options_.server;
  view_->ServeScheme("app", [server](std::string_view uri, std::string_view path) {
    if (!IsUnderOrigin(kPageOrigin, uri)) return PageResponse{404, "text/plain; charset=utf-8", "not found", nullptr};
    return server->Serve(path);
  });

  std::string runtime = kShellRuntimeScript;
  size_t at = runtime.find(kKeyPlaceholder);
  if (at != std::string::npos) runtime.replace(at, std::strlen(kKeyPlaceholder), options_.call_key);
  view_->AddStartScript(runtime, kPageOrigin);

  view_->OnCall(kCallHandler, [this](std::string text, std::unique_ptr<PageReply> reply) {
    OnCall(std::move(text), std::move(reply));
  });
  view_->OnPost(kOpenHandler, [this](const std::vector<std::string>& parts) {
    if (!Trusted(parts) || parts.size() < 2 || parts[1].empty()) return;
    if (options_.open_outside) options_.open_outside(parts[1]);
  });
  view_->OnPost(kDragHandler, [this](const std::vector<std::string>& parts) {
    if (Trusted(parts) && options_.on_drag) options_.on_drag();
  });
  if (options_.developer) view_->AddEcho(kEchoHandler);

  view_->OnNavigation([this](std::string_view uri, NavigationKind kind, bool user_gesture) {
    NavigationVerdict v = DecideNavigation(kPageOrigin, uri, kind, user_gesture);
    if (v == NavigationVerdict::kOpenOutside && options_.open_outside) {
      options_.open_outside(std::string(uri));
    }
    return v == NavigationVerdict::kAllow;
  });
  view_->OnLoaded([this] {
    if (OnOwnPage() && options_.on_loaded) options_.on_loaded();
  });
}

WebBridge::~WebBridge() {
  StopCalls();
  {
    std::lock_guard<std::mutex> lock(done_->mu);
    done_->closed = true;
  }
  view_.reset();
}

void WebBridge::Load() { view_->Load(kIndexUri); }

void WebBridge::StopCalls() {
  accepting_ = false;
  if (!pool_) return;
  pool_->Finish();
  pool_.reset();
  // Hand the finished answers back before the view goes away.
  done_->Flush();
}

bool WebBridge::OnOwnPage() const { return IsUnderOrigin(kPageOrigin, view_->Uri()); }

bool WebBridge::Trusted(const std::vector<std::string>& parts) const {
  return !parts.empty() && OnOwnPage() && SameSecret(parts[0], options_.call_key);
}

void WebBridge::OnCall(std::string text, std::unique_ptr<PageReply> reply) {
  if (!accepting_ || !pool_) {
    reply->Refuse("STORE_CLOSED");
    return;
  }
  // "key\nchannel\nbody"
  size_t a = text.find('\n');
  size_t c = a == std::string::npos ? a : text.find('\n', a + 1);
  if (c == std::string::npos || !OnOwnPage() ||
      !SameSecret(std::string_view(text).substr(0, a), options_.call_key)) {
    options_.app->Log("[ipc] refused a call from outside the till's page");
    reply->Refuse("FORBIDDEN:origin");
    return;
  }
  struct Task {
    std::string channel, body;
    std::unique_ptr<PageReply> reply;
  };
  auto task = std::make_shared<Task>(
      Task{text.substr(a + 1, c - a - 1), text.substr(c + 1), std::move(reply)});
  App* app = options_.app;
  WebView* view = view_.get();
  std::shared_ptr<Done> done = done_;
  pool_->Push([task, app, view, done] {
    std::string answer = app->Invoke(task->channel, task->body);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(done->mu);
      done->ready.emplace_back(std::move(task->reply), std::move(answer));
      wake = !done->flush_pending;
      done->flush_pending = true;
    }
    if (wake) view->Post([done] { done->Flush(); });
  });
}

}  // namespace kestrova
