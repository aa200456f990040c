#include "shell/web_bridge.h"

#include <sys/random.h>

#include <cstring>

#include "base/log.h"
#include "shell/window_gtk.h"

namespace kestrova {

extern const char kShellRuntimeScript[];

struct CallTask {
  std::string channel;
  std::string body;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string answer;
};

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

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool IsOwnUri(std::string_view uri) {
  return StartsWith(uri, std::string(kPageOrigin) + "/");
}

bool SchemeIs(std::string_view uri, std::string_view scheme) {
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (g_ascii_tolower(uri[i]) != scheme[i]) return false;
  }
  return true;
}

bool IsWebUri(std::string_view uri) { return SchemeIs(uri, "http") || SchemeIs(uri, "https"); }

// Equal-length comparison that does not stop at the first difference.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string StringAt(JSCValue* array, unsigned index) {
  std::string out;
  JSCValue* v = jsc_value_object_get_property_at_index(array, index);
  if (v && jsc_value_is_string(v)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(v);
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    if (data) out.assign(data, n);
    g_bytes_unref(bytes);
  }
  if (v) g_object_unref(v);
  return out;
}

std::string DownloadFolder(const std::string& configured) {
  if (!configured.empty()) return configured;
  const char* home = g_get_home_dir();
  const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Never the bare home folder: files there are easily lost among the rest.
  if (dl && *dl && !(home && std::strcmp(dl, home) == 0)) return dl;
  return std::string(home ? home : ".") + "/Downloads";
}

std::string UniquePath(const std::string& dir, const std::string& name) {
  std::string stem = name, ext;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::string path = dir + "/" + name;
  for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && n < 10000; ++n) {
    path = dir + "/" + stem + " (" + std::to_string(n) + ")" + ext;
  }
  return path;
}

void ShowNotice(WebKitDownload* download, const std::string& text) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), "Kestrova");
  g_signal_connect(dlg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dlg);
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto* opts = static_cast<WebBridgeOptions*>(self);
  std::string dir = DownloadFolder(opts->download_dir);
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::string path = UniquePath(dir, SafeDownloadName(suggested ? suggested : ""));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

void OnDownloadFinished(WebKitDownload* download, gpointer) {
  const char* dest = webkit_download_get_destination(download);
  if (!dest) return;
  if (g_object_get_data(G_OBJECT(download), "kestrova-failed")) return;
  Log(std::string("[download] saved ") + dest);
  ShowNotice(download, std::string("Saved to ") + dest);
}

void OnDownloadFailed(WebKitDownload* download, GError* error, gpointer) {
  g_object_set_data(G_OBJECT(download), "kestrova-failed", GINT_TO_POINTER(1));
  Log(std::string("[download] FAILED ") + (error ? error->message : "unknown"));
}

}  // namespace

std::string SafeDownloadName(const std::string& suggested) {
  std::string base = suggested;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (char c : base) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    out.push_back(c);
  }
  size_t lead = out.find_first_not_of(". ");
  out = lead == std::string::npos ? "" : out.substr(lead);
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out.empty() ? "download" : out;
}

bool OpenInSystemBrowser(const std::string& url) {
  if (!(IsWebUri(url) || SchemeIs(url, "mailto"))) {
    Log("[window] refused to open " + url.substr(0, 64));
    return false;
  }
  GError* err = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err);
  if (!ok) {
    Log(std::string("[window] cannot open the browser: ") + (err ? err->message : "unknown"));
    g_clear_error(&err);
  }
  return ok;
}

std::string WebBridge::NewCallKey() {
  unsigned char raw[16];
  size_t got = 0;
  while (got < sizeof(raw)) {
    ssize_t n = getrandom(raw + got, sizeof(raw) - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key.push_back(kHex[c >> 4]);
    key.push_back(kHex[c & 15]);
  }
  return key;
}

WebBridge::WebBridge(WebBridgeOptions options) : options_(std::move(options)) {
  g_mkdir_with_parents(options_.profile_dir.c_str(), 0700);
  std::string cache = options_.profile_dir + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.profile_dir.c_str(), "base-cache-directory", cache.c_str(),
      nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context_, "app", OnScheme, this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
  // Secure: Web Crypto, localStorage and IndexedDB work on app://main/.
  webkit_security_manager_register_uri_scheme_as_secure(sec, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "app");
  g_signal_connect(context_, "download-started", G_CALLBACK(OnDownload), this);

  content_ = webkit_user_content_manager_new();
  std::string runtime = kShellRuntimeScript;
  size_t at = runtime.find(kKeyPlaceholder);
  if (at != std::string::npos) runtime.replace(at, std::strlen(kKeyPlaceholder), options_.call_key);
  std::string own = std::string(kPageOrigin) + "/*";
  const char* allow[] = {own.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kCallHandler,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::vorn", G_CALLBACK(OnCall), this);
  webkit_user_content_manager_register_script_message_handler(content_, kOpenHandler);
  g_signal_connect(content_, "script-message-received::vornOpen", G_CALLBACK(OnOpen), this);
  webkit_user_content_manager_register_script_message_handler(content_, kDragHandler);
  g_signal_connect(content_, "script-message-received::vornDrag", G_CALLBACK(OnDrag), this);
  if (options_.developer) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kEchoHandler,
                                                                           nullptr);
    g_signal_connect(content_, "script-message-with-reply-received::vornEcho", G_CALLBACK(OnEcho),
                     this);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (options_.developer) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    if (LogEnabled()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);

  // Calls run on worker threads of their own (reused when idle), so a slow
  // network call never holds up the others.
  pool_ = g_thread_pool_new(RunCall, this, kMaxCallThreads, FALSE, nullptr);
}

WebBridge::~WebBridge() {
  StopCalls();
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (context_) {
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
  }
}

GtkWidget* WebBridge::view() const { return GTK_WIDGET(view_); }

void WebBridge::Load() { webkit_web_view_load_uri(view_, kIndexUri); }

void WebBridge::StopCalls() {
  accepting_ = false;
  if (!pool_) return;
  g_thread_pool_free(pool_, FALSE, TRUE);
  pool_ = nullptr;
  // Hand the finished answers back before the view goes away.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void WebBridge::OnScheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  PageResponse r;
  if (uri && IsOwnUri(uri)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    r = b->options_.server->Serve(path ? path : "/");
  } else {
    r = PageResponse{404, "text/plain; charset=utf-8", "not found"};
  }
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(resp, r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool WebBridge::Trusted(JSCValue* value, int key_index) const {
  if (!value || !jsc_value_is_array(value)) return false;
  const char* page = webkit_web_view_get_uri(view_);
  if (!page || !IsOwnUri(page)) return false;
  return SameSecret(StringAt(value, static_cast<unsigned>(key_index)), options_.call_key);
}

gboolean WebBridge::OnCall(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  if (!b->accepting_ || !b->pool_) {
    webkit_script_message_reply_return_error_message(reply, "STORE_CLOSED");
    return TRUE;
  }
  // "key\nchannel\nbody"
  std::string text;
  if (value && jsc_value_is_string(value)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    if (data) text.assign(data, n);
    g_bytes_unref(bytes);
  }
  size_t a = text.find('\n');
  size_t c = a == std::string::npos ? a : text.find('\n', a + 1);
  const char* page = webkit_web_view_get_uri(b->view_);
  if (c == std::string::npos || !page || !IsOwnUri(page) ||
      !SameSecret(std::string_view(text).substr(0, a), b->options_.call_key)) {
    b->options_.app->Log("[ipc] refused a call from outside the till's page");
    webkit_script_message_reply_return_error_message(reply, "FORBIDDEN:origin");
    return TRUE;
  }
  auto* task = new CallTask{text.substr(a + 1, c - a - 1), text.substr(c + 1),
                            webkit_script_message_reply_ref(reply),
                            JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), {}};
  g_thread_pool_push(b->pool_, task, nullptr);
  return TRUE;
}

void WebBridge::RunCall(gpointer data, gpointer self) {
  auto* task = static_cast<CallTask*>(data);
  auto* b = static_cast<WebBridge*>(self);
  task->answer = b->options_.app->Invoke(task->channel, task->body);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(b->done_mu_);
    b->done_.push_back(task);
    wake = !b->flush_pending_;
    b->flush_pending_ = true;
  }
  if (wake) g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, FlushReplies, b, nullptr);
}

// Main thread: JavaScript values are only touched here.
gboolean WebBridge::FlushReplies(gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  std::vector<CallTask*> ready;
  {
    std::lock_guard<std::mutex> lock(b->done_mu_);
    ready.swap(b->done_);
    b->flush_pending_ = false;
  }
  for (CallTask* t : ready) {
    GBytes* bytes = g_bytes_new(t->answer.data(), t->answer.size());
    JSCValue* v = jsc_value_new_string_from_bytes(t->context, bytes);
    webkit_script_message_reply_return_value(t->reply, v);
    g_object_unref(v);
    g_bytes_unref(bytes);
    webkit_script_message_reply_unref(t->reply);
    g_object_unref(t->context);
    delete t;
  }
  return G_SOURCE_REMOVE;
}

gboolean WebBridge::OnEcho(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

// Plain messages arrive wrapped (the reply-less signal of this WebKit API).
void WebBridge::OnOpen(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!b->Trusted(value, 0)) return;
  std::string url = StringAt(value, 1);
  if (!url.empty()) OpenInSystemBrowser(url);
}

void WebBridge::OnDrag(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (b->Trusted(value, 0) && b->options_.on_drag) b->options_.on_drag();
}

gboolean WebBridge::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* nav = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (IsOwnUri(uri) || SchemeIs(uri, "about") ||
       StartsWith(uri, std::string("blob:") + kPageOrigin + "/"))) {
    return FALSE;  // the till's own content
  }
  // Web addresses leave for the system browser when the user followed a
  // link; nothing else ever replaces the till's page or opens a window.
  if (IsWebUri(uri) && webkit_navigation_action_is_user_gesture(nav)) OpenInSystemBrowser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebBridge::OnCreate(WebKitWebView*, WebKitNavigationAction* nav, gpointer) {
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  std::string uri = raw ? raw : "";
  if (IsWebUri(uri) && webkit_navigation_action_is_user_gesture(nav)) OpenInSystemBrowser(uri);
  return nullptr;  // pop-up windows are refused
}

void WebBridge::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && IsOwnUri(uri) && b->options_.on_loaded) b->options_.on_loaded();
}

void WebBridge::OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* b = static_cast<WebBridge*>(self);
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), &b->options_);
  g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), nullptr);
}

}  // namespace kestrova
