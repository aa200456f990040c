// The view on WebKitGTK 4.1: a web context of its own (its website data in
// the profile folder), the page served from memory through a custom scheme,
// script messages with replies (WebKitGTK 2.40 and later), and downloads
// saved where the user finds them instead of silently into the home folder.
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <list>
#include <utility>

#include "base/log.h"
#include "shell/web_view.h"

namespace kestrova {
namespace {

// The elements of a plain message passed on; the page's messages have two.
constexpr guint kMaxParts = 8;

// Goes through bytes with a length, because a C string would end at the first NUL inside the
// message. A value that is not a string gives the same empty text as an empty string, so callers
// cannot tell the two apart.
std::string TextOf(JSCValue* v) {
  std::string out;
  if (!v || !jsc_value_is_string(v)) return out;
  GBytes* bytes = jsc_value_to_string_as_bytes(v);
  gsize n = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
  if (data) out.assign(data, n);
  g_bytes_unref(bytes);
  return out;
}

// Elements keep their positions: ["a", 5, "b"] becomes "a", "" and "b", so a handler can rely on
// the index of each part. An empty result stands for an empty array as well as for a message that
// is no array.
std::vector<std::string> PartsOf(JSCValue* array) {
  std::vector<std::string> parts;
  if (!array || !jsc_value_is_array(array)) return parts;
  JSCValue* length = jsc_value_object_get_property(array, "length");
  guint n = length && jsc_value_is_number(length) ? static_cast<guint>(jsc_value_to_int32(length)) : 0;
  if (length) g_object_unref(length);
  // The cap bounds the work whatever length the page claims: an array of 12 gives its first 8
  // elements.
  for (guint i = 0; i < n && i < kMaxParts; ++i) {
    JSCValue* v = jsc_value_object_get_property_at_index(array, i);
    parts.push_back(TextOf(v));
    if (v) g_object_unref(v);
  }
  return parts;
}

// The choice goes from the configured folder to the user's download folder and then to "Downloads"
// in the home folder. With home and download folder both "/home/u" the result is
// "/home/u/Downloads". GLib returns null when no download folder is set up.
std::string DownloadFolder(const std::string& configured) {
  if (!configured.empty()) return configured;
  const char* home = g_get_home_dir();
  const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Never the bare home folder: files there are easily lost among the rest.
  if (dl && *dl && !(home && std::strcmp(dl, home) == 0)) return dl;
  return std::string(home ? home : ".") + "/Downloads";
}

// Numbers go before the last extension: if "report.tar.gz" exists, the next name tried is
// "report.tar (1).gz". A name without a dot, or with its only dot in front, is treated as all stem
// and gets the number at its end.
std::string UniquePath(const std::string& dir, const std::string& name) {
  std::string stem = name, ext;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::string path = dir + "/" + name;
  // The search ends at " (9999)" whether or not that name is free, so the result is a good
  // candidate and no promise. OnDecideDestination forbids overwriting for that reason.
  for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && n < 10000; ++n) {
    path = dir + "/" + stem + " (" + std::to_string(n) + ")" + ext;
  }
  return path;
}

// The dialog is shown without a nested main loop, so the function returns at once and the till
// goes on working; the response signal destroys the dialog later. A download without a view, or a
// view outside any window, gives a dialog without a parent.
void ShowNotice(WebKitDownload* download, const std::string& text) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  // The text is passed as an argument to "%s", since a file name may contain percent signs that
  // would be read as format directives.
  GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), "Kestrova");
  g_signal_connect(dlg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dlg);
}

// Everything the page saves is shop data (archives carry the staff's PIN
// hashes), so only the user may read it: the file WebKit writes into while
// the download runs and the finished file are both kept 0600.
void KeepPrivate(const std::string& path) {
  if (!path.empty()) g_chmod(path.c_str(), 0600);
}

// Tries both the final name and the ".wkdownload" name used during the transfer. Changing the mode
// of a name that does not exist simply fails, so it does not matter which of the two is there yet.
void OnCreatedDestination(WebKitDownload*, gchar* destination, gpointer) {
  if (!destination) return;
  KeepPrivate(destination);
  KeepPrivate(std::string(destination) + ".wkdownload");
}

// `folder` points to the view's own download_dir_, connected in GtkWebView::OnDownload. The name
// the page suggests is reduced to a bare file name before it is joined to the folder, so
// "../../etc/passwd" ends up as "passwd" inside it.
gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer folder) {
  std::string dir = DownloadFolder(*static_cast<const std::string*>(folder));
  // The mode applies only to folders created here; a download folder that already exists keeps its
  // own permissions.
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::string path = UniquePath(dir, SafeDownloadName(suggested ? suggested : ""));
  // A file can appear under the chosen name between the check in UniquePath and the write. The
  // download then fails instead of replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  // TRUE tells WebKit that the destination has been settled here and ends the signal's emission.
  return TRUE;
}

void OnDownloadFinished(WebKitDownload* download, gpointer) {
  const char* dest = webkit_download_get_destination(download);
  if (!dest) return;
  // WebKit emits "finished" after "failed" as well, so without this mark a broken download would
  // be announced as saved.
  if (g_object_get_data(G_OBJECT(download), "kestrova-failed")) return;
  KeepPrivate(dest);
  Log(std::string("[download] saved ") + dest);
  ShowNotice(download, std::string("Saved to ") + dest);
}

void OnDownloadFailed(WebKitDownload* download, GError* error, gpointer) {
  // Only the presence of the mark counts. The 1 is a plain number stored as a pointer, so there is
  // nothing to free with the download.
  g_object_set_data(G_OBJECT(download), "kestrova-failed", GINT_TO_POINTER(1));
  Log(std::string("[download] FAILED ") + (error ? error->message : "unknown"));
}

// Keeps its own references to the reply and the script context, because the answer is usually
// given long after the signal handler that delivered the message has returned.
class GtkPageReply : public PageReply {
 public:
  GtkPageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~GtkPageReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  void Answer(std::string_view text) override {
    // The text goes over with its length: a string_view need not end in a NUL and may contain one.
    // The string value has to be made in the context of the page that asked.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* v = jsc_value_new_string_from_bytes(context_, bytes);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
    g_bytes_unref(bytes);
  }
  void Refuse(std::string_view message) override {
    // WebKit wants a NUL-terminated message here, hence the temporary string, which lives until
    // the call returns.
    webkit_script_message_reply_return_error_message(reply_, std::string(message).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The three GObjects below are each held by a reference of this class, and their signals carry raw
// pointers to it or to its handler lists. Handlers are registered first and the page is loaded
// afterwards.
class GtkWebView : public WebView {
 public:
  explicit GtkWebView(const WebViewOptions& options) : download_dir_(options.download_dir) {
    g_mkdir_with_parents(options.profile_dir.c_str(), 0700);
    std::string cache = options.profile_dir + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options.profile_dir.c_str(), "base-cache-directory", cache.c_str(),
        nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so the local one can go; the
    // settings object is released the same way once the view has it.
    g_object_unref(data);
    g_signal_connect(context_, "download-started", G_CALLBACK(OnDownload), this);

    content_ = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (options.developer) {
      webkit_settings_set_enable_developer_extras(settings, TRUE);
      // The page's console goes to standard output only when a developer run also has the log
      // switched on.
      if (LogEnabled()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    // The context and the content manager can be given to a web view only at construction, so both
    // are built before it and passed as properties.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                         "user-content-manager", content_, "settings", settings,
                                         nullptr));
    g_object_unref(settings);
    // A new widget has a floating reference that the first container would take over. Sinking it
    // makes this class an owner, so the view survives being removed from its window.
    g_object_ref_sink(view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  }

  // The signals are disconnected before the references are dropped, because others, such as the
  // window, may keep these objects alive longer and would then call into freed memory. Handlers
  // are found by their data pointer, hence one call per list element; the lists themselves are
  // destroyed after this body.
  ~GtkWebView() override {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    for (auto& e : calls_) g_signal_handlers_disconnect_by_data(content_, &e);
    for (auto& e : posts_) g_signal_handlers_disconnect_by_data(content_, &e);
    g_object_unref(content_);
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
  }

  void ServeScheme(std::string_view scheme, SchemeHandler handler) override {
    std::string name(scheme);
    SchemeHandler& fn = schemes_.emplace_back(std::move(handler));
    // WebKit keeps the address of the list element and passes it to OnScheme. No destroy function
    // is given because the list owns the handler.
    webkit_web_context_register_uri_scheme(context_, name.c_str(), OnScheme, &fn, nullptr);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(sec, name.c_str());
    // Secure and CORS-enabled are separate properties in WebKit; the second lets cross-origin
    // requests to the scheme go through the CORS checks instead of being ruled out.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, name.c_str());
  }

  void AddStartScript(std::string_view source, std::string_view origin) override {
    std::string own = std::string(origin) + "/*";
    const char* allow[] = {own.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(
        std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  // The null world name selects the page's normal script world, where its own scripts can see the
  // channel. The signal detail after "::" limits this connection to messages for `name`, so every
  // channel reaches only its own handler.
  void OnCall(std::string_view name, CallHandler handler) override {
    std::string n(name);
    CallHandler& fn = calls_.emplace_back(std::move(handler));
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, n.c_str(),
                                                                           nullptr);
    g_signal_connect(content_, ("script-message-with-reply-received::" + n).c_str(),
                     G_CALLBACK(OnCallMessage), &fn);
  }

  // Uses the registration without a reply, whose signal has a different signature from the one in
  // OnCall; the two callbacks cannot be exchanged.
  void OnPost(std::string_view name, PostHandler handler) override {
    std::string n(name);
    PostHandler& fn = posts_.emplace_back(std::move(handler));
    webkit_user_content_manager_register_script_message_handler(content_, n.c_str());
    g_signal_connect(content_, ("script-message-received::" + n).c_str(),
                     G_CALLBACK(OnPostMessage), &fn);
  }

  void AddEcho(std::string_view name) override {
    std::string n(name);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, n.c_str(),
                                                                           nullptr);
    // Needs no handler data, so nothing here has to be disconnected when the view is destroyed.
    g_signal_connect(content_, ("script-message-with-reply-received::" + n).c_str(),
                     G_CALLBACK(OnEcho), nullptr);
  }

  void OnNavigation(NavigationHandler handler) override { navigation_ = std::move(handler); }
  void OnLoaded(std::function<void()> handler) override { loaded_ = std::move(handler); }

  void Load(std::string_view uri) override {
    webkit_web_view_load_uri(view_, std::string(uri).c_str());
  }

  std::string Uri() const override {
    // WebKit returns null until something has been loaded; the empty string that replaces it is
    // under no origin, so calls made that early are not trusted.
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  void Emit(std::string_view event, std::string_view json) override {
    // Arguments travel as values, never spliced into the script text.
    GVariantBuilder b;
    // The keys of this dictionary become the argument names of the script function, so "e" and "p"
    // must match the names used in the script text below.
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "e", g_variant_new_string(std::string(event).c_str()));
    g_variant_builder_add(&b, "{sv}", "p", g_variant_new_string(std::string(json).c_str()));
    // No callback is given: the result, and an error thrown by the page's emit function, are
    // dropped. The call takes over the floating variant from the builder.
    webkit_web_view_call_async_javascript_function(
        view_, "if (window.__vornShell) window.__vornShell.emit(e, p);", -1,
        g_variant_builder_end(&b), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void RunScript(std::string_view body, std::function<void(std::string)> done) override {
    std::string text(body);
    webkit_web_view_call_async_javascript_function(
        view_, text.c_str(), -1, nullptr, nullptr, nullptr, nullptr, OnScriptDone,
        new std::function<void(std::string)>(std::move(done)));
  }

  void SetBackground(const Rgba& c) override {
    GdkRGBA rgba{c.red, c.green, c.blue, c.alpha};
    webkit_web_view_set_background_color(view_, &rgba);
  }

  void Post(std::function<void()> fn) override {
    // An idle source of default priority: the same slot a call from another
    // thread through g_main_context_invoke takes, and never run at once.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // FreePosted runs whenever the source is destroyed, so the function is freed even if the main
    // loop ends before its turn.
    g_source_set_callback(source, RunPosted, new std::function<void()>(std::move(fn)), FreePosted);
    // A null context means the default main context, the one GTK runs on. It takes its own
    // reference to the source, which is why the local one is released next.
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }

  void* NativeHandle() const override { return GTK_WIDGET(view_); }

 private:
  static gboolean RunPosted(gpointer fn) {
    (*static_cast<std::function<void()>*>(fn))();
    // Removes the source after one run; keeping it would repeat the posted function without end.
    return G_SOURCE_REMOVE;
  }
  static void FreePosted(gpointer fn) { delete static_cast<std::function<void()>*>(fn); }

  // The handler runs to its end before the request is finished, so a slow one would hold up the
  // main loop. Depending on the response the body comes from bytes shared with the server or from
  // a string of its own.
  static void OnScheme(WebKitURISchemeRequest* request, gpointer fn) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    PageResponse r = (*static_cast<SchemeHandler*>(fn))(uri ? uri : "", path ? path : "/");
    GBytes* bytes = nullptr;
    if (r.shared) {
      // The kept bytes are read in place; the stream holds them alive.
      auto* keep = new std::shared_ptr<const std::string>(r.shared);
      // A heap copy of the shared pointer is the owner of these bytes: it is deleted when the last
      // user of the GBytes lets go, which may be well after this function returns.
      bytes = g_bytes_new_with_free_func(
          (*keep)->data(), (*keep)->size(),
          [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
    } else {
      // This branch copies, because `r` and its body are gone when the function returns while
      // WebKit may still be reading the stream.
      bytes = g_bytes_new(r.body.data(), r.body.size());
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.bytes().size()));
    webkit_uri_scheme_response_set_status(resp, r.status, nullptr);
    webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, resp);
    // Only the local references are dropped. The request holds the response, the response holds
    // the stream and the stream holds the bytes for as long as they are read.
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean OnCallMessage(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer fn) {
    (*static_cast<CallHandler*>(fn))(
        TextOf(value), std::make_unique<GtkPageReply>(reply, jsc_value_get_context(value)));
    // TRUE tells WebKit that the message is being handled, and the reply may then follow later
    // through the GtkPageReply.
    return TRUE;
  }

  // Plain messages arrive wrapped (the reply-less signal of this WebKit API).
  static void OnPostMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer fn) {
    (*static_cast<PostHandler*>(fn))(PartsOf(webkit_javascript_result_get_js_value(result)));
  }

  // Answers within the signal itself, with no worker thread and no trip through the main-loop
  // queue.
  static gboolean OnEcho(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
  }

  // The unique_ptr takes back the callback allocated in RunScript, so it is freed on success and
  // on failure alike.
  static void OnScriptDone(GObject* view, GAsyncResult* res, gpointer data) {
    std::unique_ptr<std::function<void(std::string)>> done(
        static_cast<std::function<void(std::string)>*>(data));
    GError* e = nullptr;
    JSCValue* v =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &e);
    std::string out;
    if (!v) {
      out = std::string("ERROR: ") + (e ? e->message : "unknown");
      g_clear_error(&e);
    } else {
      // A string comes back without quotes and everything else as JSON. Null from the conversion
      // means there is no JSON form, as for undefined, and is reported by that word.
      gchar* s = jsc_value_is_string(v) ? jsc_value_to_string(v) : jsc_value_to_json(v, 0);
      out = s ? s : "undefined";
      g_free(s);
      g_object_unref(v);
    }
    if (*done) (*done)(out);
  }

  // Without a handler every navigation proceeds. A request without an address is passed on as an
  // empty one, so that the handler still decides.
  bool Allowed(WebKitNavigationAction* nav, NavigationKind kind) const {
    if (!navigation_) return true;
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    return navigation_(raw ? raw : "", kind, webkit_navigation_action_is_user_gesture(nav));
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    NavigationKind kind;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      kind = NavigationKind::kNavigate;
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      kind = NavigationKind::kNewWindow;
    } else {
      return FALSE;  // responses take the engine's own course
    }
    WebKitNavigationAction* nav = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // FALSE leaves the decision to WebKit's default, which lets the navigation go on. Only a
    // refusal is settled here, by ignoring the decision and returning TRUE so that no later
    // handler reopens it.
    if (static_cast<GtkWebView*>(self)->Allowed(nav, kind)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A window the page opens without a policy decision first: the handler
  // is asked (and may send the address outside); no window ever opens.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* nav, gpointer self) {
    // The verdict is not used, since null is returned either way; the call is made for what the
    // handler does on the side, such as opening the address outside.
    static_cast<GtkWebView*>(self)->Allowed(nav, NavigationKind::kNewWindow);
    return nullptr;
  }

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* v = static_cast<GtkWebView*>(self);
    // The other load stages are passed over. WebKit reports this stage after a failed load too, so
    // it means that loading has ended and not that the wanted page is there.
    if (event == WEBKIT_LOAD_FINISHED && v->loaded_) v->loaded_();
  }

  // The context announces a download before its destination is chosen, so connecting here is early
  // enough for all four signals.
  static void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* v = static_cast<GtkWebView*>(self);
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination),
                     &v->download_dir_);
    g_signal_connect(download, "created-destination", G_CALLBACK(OnCreatedDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), nullptr);
  }

  std::string download_dir_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Handlers live in lists: the engine holds pointers to them.
  std::list<SchemeHandler> schemes_;
  // A vector would move its elements when it grows and leave the engine with stale addresses; list
  // elements stay where they are.
  std::list<CallHandler> calls_;
  std::list<PostHandler> posts_;
  NavigationHandler navigation_;
  std::function<void()> loaded_;
};

}  // namespace

std::unique_ptr<WebView> WebView::Create(const WebViewOptions& options) {
  return std::make_unique<GtkWebView>(options);
}

// The rule is applied here again whatever the caller has checked, so no path leads to a local
// handler for schemes such as "file" or "smb". True means that the launch was accepted, not that a
// page was shown.
bool OpenInSystemBrowser(const std::string& url) {
  if (!MayOpenOutside(url)) {
    // The address may come from the page and be of any length, so only its first 64 characters go
    // into the log.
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

}  // namespace kestrova
