// The setup window on GTK 3 + WebKitGTK: a GtkApplication (one window per
// user session; a second start raises the first), a frameless window with a
// transparent background, the page served from the embedded files under the
// "setup" scheme, and one message handler carrying the page's calls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "setup/embedded.h"
#include "setup/setup_window.h"

namespace kestrova::setup {

// Each call posts one JSON string and gets one back from OnCall. A reply object with a string
// "error" becomes a rejected promise; other replies resolve with the parsed value. __setupEvent is
// the native side's entry point: it parses the record afresh for each listener, so listeners never
// share one object.
const char kSetupBridgeScript[] = R"JS((() => {
  const listeners = {};
  const call = (method, args) =>
    window.webkit.messageHandlers.setup.postMessage(JSON.stringify({ method, args })).then((text) => {
      const v = JSON.parse(text);
      if (v && typeof v === 'object' && typeof v.error === 'string') throw new Error(v.error);
      return v;
    });
  window.App = {
    State: () => call('State', []),
    Install: (desktop) => call('Install', [!!desktop]),
    Uninstall: () => call('Uninstall', []),
    CloseApp: () => call('CloseApp', []),
    Launch: () => call('Launch', []),
    Quit: () => call('Quit', []),
    Minimise: () => call('Minimise', []),
    Drag: () => call('Drag', []),
  };
  window.setupEvents = { on(name, fn) { (listeners[name] = listeners[name] || []).push(fn); } };
  Object.defineProperty(window, '__setupEvent', {
    value: (name, json) => { for (const fn of listeners[name] || []) fn(JSON.parse(json)); },
  });
})();)JS";

namespace {

// State shared by the GTK callbacks, owned by RunSetupWindow for the length of the run. window and
// view are null until OnActivate builds them, and the close callback sets them back to null, so
// callbacks test them first.
struct Ctx {
  SetupApp* app;
  std::string profile_dir;
  GtkApplication* gapp = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

const char* TypeOf(const std::string& name) {
  auto ends = [&](const char* s) {
    size_t n = std::strlen(s);
    // The length test comes first because name.size() - n would wrap around for a name shorter
    // than the suffix.
    return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// Maps a request path to an embedded file: "/app.js" is looked up as "frontend/app.js", and a bare
// "/" or missing path as "frontend/index.html". Unknown names finish the request with a not-found
// error, since each request has to be finished one way or the other.
void OnScheme(WebKitURISchemeRequest* request, gpointer) {
  const char* p = webkit_uri_scheme_request_get_path(request);
  std::string name = p && *p == '/' ? std::string(p + 1) : std::string(p ? p : "");
  if (name.empty()) name = "index.html";
  const EmbeddedFile* f = FindEmbedded("frontend/" + name);
  if (!f) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The stream reads the embedded bytes in place without copying, and the null destroy function
  // means nobody frees them.
  GInputStream* s = g_memory_input_stream_new_from_data(f->data, static_cast<gssize>(f->size), nullptr);
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(s, static_cast<gint64>(f->size));
  webkit_uri_scheme_response_set_content_type(r, TypeOf(name));
  webkit_uri_scheme_request_finish_with_response(request, r);
  g_object_unref(r);
  g_object_unref(s);
}

// value serves only to reach the JavaScript context in which the reply string must be created. The
// reply takes its own reference, so the local one is dropped.
void Reply(WebKitScriptMessageReply* reply, JSCValue* value, const std::string& text) {
  JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
}

gboolean OnCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Ctx* c = static_cast<Ctx*>(data);
  gchar* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing through
  // WebKit's C code. A message that is not a string is parsed as "" and ends the same way: method
  // stays empty and the caller gets the "unknown call" error.
  nlohmann::json msg = nlohmann::json::parse(raw ? raw : "", nullptr, false);
  g_free(raw);
  std::string method = msg.is_object() && msg.contains("method") && msg["method"].is_string() ? msg["method"] : "";
  nlohmann::json args = msg.is_object() && msg.contains("args") && msg["args"].is_array() ? msg["args"] : nlohmann::json::array();
  // Calls without a result answer with JSON null, which still settles the page's promise.
  nlohmann::json out = nullptr;
  if (method == "State") {
    out = c->app->State();
  } else if (method == "Install") {
    // Only a real JSON true counts; a missing or differently typed argument means false.
    c->app->Install(!args.empty() && args[0].is_boolean() && args[0].get<bool>());
  } else if (method == "Uninstall") {
    c->app->Uninstall();
  } else if (method == "CloseApp") {
    c->app->CloseApp();
  } else if (method == "Launch") {
    Status s = c->app->Launch();
    if (!s.ok()) out = {{"error", s.message()}};
  } else if (method == "Quit") {
    c->app->Quit();
  } else if (method == "Minimise") {
    c->app->Minimise();
  } else if (method == "Drag") {
    // The call arrives as a script message, with no GDK button event to take coordinates from, so
    // the pointer is asked for its current position. The 1 is the primary mouse button.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    gint x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(c->window), 1, x, y, GDK_CURRENT_TIME);
  } else {
    out = {{"error", "unknown call " + method}};
  }
  Reply(reply, value, out.dump());
  // TRUE tells WebKit that the message was handled and the reply has been given.
  return TRUE;
}

void OnActivate(GtkApplication* gapp, gpointer data) {
  Ctx* c = static_cast<Ctx*>(data);
  // activate fires again here when a second start hands over to this process, so an existing
  // window is brought forward rather than built twice.
  if (c->window) {
    gtk_window_deiconify(GTK_WINDOW(c->window));
    gtk_window_present(GTK_WINDOW(c->window));
    return;
  }
  GtkWidget* w = gtk_application_window_new(gapp);
  c->window = w;
  gtk_window_set_title(GTK_WINDOW(w), "Kestrova Setup");
  gtk_window_set_default_size(GTK_WINDOW(w), 960, 600);
  // A window that cannot be resized takes its size from the size request, not from the default
  // size, so this call is the one that holds 960 x 600.
  gtk_widget_set_size_request(w, 960, 600);
  gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  GdkScreen* screen = gtk_widget_get_screen(w);
  // The visual has to be chosen before the window is realised by show_all below. Without an RGBA
  // visual the window keeps the default one and has no transparency.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
  gtk_widget_set_app_paintable(w, TRUE);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  std::string cache = c->profile_dir + "/cache";
  WebKitWebsiteDataManager* data_mgr = webkit_website_data_manager_new(
      "base-data-directory", c->profile_dir.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data_mgr);
  g_object_unref(data_mgr);
  webkit_web_context_register_uri_scheme(ctx, "setup", OnScheme, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, "setup");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"setup://main/*", nullptr};
  // Injection at document start puts window.App in place before the page's own scripts run. The
  // pattern matches the address loaded below, so both must change together.
  WebKitUserScript* script = webkit_user_script_new(kSetupBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The name "setup" must agree in three places: here, in the signal detail below, and in
  // messageHandlers.setup in the bridge script.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "setup", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::setup", G_CALLBACK(OnCall), c);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  c->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content,
                                         "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(ctx);
  // Alpha 0 lets the window behind show through wherever the page paints nothing.
  GdkRGBA clear{7 / 255.0, 10 / 255.0, 18 / 255.0, 0};
  webkit_web_view_set_background_color(c->view, &clear);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(c->view));
  webkit_web_view_load_uri(c->view, "setup://main/index.html");
  gtk_widget_show_all(w);
}

// Any thread: hands `fn` to the main loop.
void OnMain(std::function<void()> fn) {
  // The C callback carries one pointer, so the function moves to the heap and the destroy notifier
  // deletes it after its single run. Called on the thread that already runs the loop, GLib runs it
  // at once instead of queueing it.
  auto* f = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      f, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace

Status RunSetupWindow(SetupApp& app, const std::string& profile_dir) {
  // Checking here turns a missing display into an error status the caller can report.
  if (!gtk_init_check(nullptr, nullptr)) return Status::Error("no graphical display");
  auto c = std::make_unique<Ctx>();
  c->app = &app;
  c->profile_dir = profile_dir;
  c->gapp = gtk_application_new("com.pelvar.kestrova.setup", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(c->gapp, "activate", G_CALLBACK(OnActivate), c.get());
  Ctx* raw = c.get();
  app.SetEmit([raw](const std::string& event, const nlohmann::json& record) {
    // Serialised before the hand-over because record is only a reference; the queued lambda
    // carries its own copies of both strings.
    std::string json = record.dump();
    OnMain([raw, event, json] {
      // Tested on the main loop, where the close callback also clears view, so an event that
      // arrives after closing is dropped.
      if (!raw->view) return;
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
      // The dictionary keys become the variables e and p in the script. Passing the text as
      // arguments avoids having to escape quotes or newlines in it.
      g_variant_builder_add(&b, "{sv}", "e", g_variant_new_string(event.c_str()));
      g_variant_builder_add(&b, "{sv}", "p", g_variant_new_string(json.c_str()));
      webkit_web_view_call_async_javascript_function(raw->view, "if (window.__setupEvent) window.__setupEvent(e, p);",
                                                     -1, g_variant_builder_end(&b), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    });
  });
  app.SetWindow(
      [raw] {
        OnMain([raw] {
          // Destroying the window takes the view inside it along, so both pointers are cleared.
          // With its last window gone, the application's run loop ends.
          if (raw->window) gtk_widget_destroy(raw->window);
          raw->window = nullptr;
          raw->view = nullptr;
        });
      },
      [raw] {
        OnMain([raw] {
          if (raw->window) gtk_window_iconify(GTK_WINDOW(raw->window));
        });
      });
  int rc = g_application_run(G_APPLICATION(c->gapp), 0, nullptr);
  // Events from a task still running go nowhere from here on.
  app.SetEmit(nullptr);
  // The callbacks captured raw, which is freed when this function returns, so they are replaced
  // before that.
  app.SetWindow(nullptr, nullptr);
  g_object_unref(c->gapp);
  if (rc != 0) return Status::Error("the window loop failed");
  return Status::OK();
}

}  // namespace kestrova::setup
