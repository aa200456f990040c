// The start-up benchmark's yardstick: a plain WebKitGTK window with the
// engine's default settings, loading the till's own page from the same
// built-in archive. It answers the page's calls with the same dispatcher,
// synchronously on the main thread and with no background services (no
// uploader, vendor link, backups, worker threads or show sequence), so the
// page reaches the same first screen; what the till costs beyond this is
// its own.
//
//   bare-view --data-dir DIR [--script FILE --out FILE]
//
// The script (an async function body) runs in the page once it has loaded;
// its result is written as one line to FILE. Ends on SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/page_server.h"
#include "shell/page_zip.h"
#include "shell/web_bridge.h"

namespace kestrova {
// Builds one window in main and serves it from callbacks that share a Bare record. The page's
// files come from PageServer through OnScheme, and its calls pass through OnCall to App::Invoke
// and are answered before the callback returns. When the page has loaded, OnLoadChanged starts the
// optional script and OnScriptDone appends its result to the output file. The callbacks run on the
// GTK main thread, so Bare needs no lock. The store is opened before the page loads and closed
// after the main loop ends.
extern const char kBridgeScript[];
extern const char kShellRuntimeScript[];
}  // namespace kestrova

namespace {

using namespace kestrova;

// Lives in main for the whole run, since the callbacks hold its address. It owns neither app nor
// server; both are declared before it and so outlive it.
struct Bare {
  App* app = nullptr;
  const PageServer* server = nullptr;
  // Made anew in each run, written into the injected runtime script and compared in OnCall.
  std::string key;
  std::string script;
  std::string out;
  bool script_started = false;
  WebKitWebView* view = nullptr;
};

void OnScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  PageResponse r = bare->server->Serve(path ? path : "/");
  std::string_view body = r.bytes();
  // g_bytes_new copies the body, because the response may be read after `r` is gone.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(resp, r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, resp);
  // The request keeps its own references, so the local ones are dropped here.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A message is key, channel and body, parted by the first two newlines; later newlines belong to
// the body. With the key "K", "K\nisEmpty\n[]" gives a = 1 and c = 9, so the channel is the 7
// characters from 2 and the body starts at 10. A value that is not a string becomes empty text and
// gets the error reply.
gboolean OnCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  gchar* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string text = raw ? raw : "";
  g_free(raw);
  size_t a = text.find('\n');
  // Without a first newline c becomes npos as well, so the single test below covers both cases.
  size_t c = a == std::string::npos ? a : text.find('\n', a + 1);
  if (c == std::string::npos || text.compare(0, a, bare->key) != 0) {
    webkit_script_message_reply_return_error_message(reply, "FORBIDDEN:origin");
    return TRUE;
  }
  std::string answer = bare->app->Invoke(text.substr(a + 1, c - a - 1), text.substr(c + 1));
  JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
  // TRUE tells WebKit that the reply has been dealt with.
  return TRUE;
}

void OnScriptDone(GObject* view, GAsyncResult* res, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  GError* e = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &e);
  std::string line;
  if (!v) {
    line = std::string("ERROR: ") + (e ? e->message : "unknown");
    g_clear_error(&e);
  } else {
    // A string is written as it is and other values as JSON; undefined has no JSON form, which
    // gives a null pointer here.
    gchar* s = jsc_value_is_string(v) ? jsc_value_to_string(v) : jsc_value_to_json(v, 0);
    line = s ? s : "undefined";
    g_free(s);
    g_object_unref(v);
  }
  // Opened for appending, so repeated runs with the same file add their lines to it.
  if (FILE* f = std::fopen(bare->out.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  // A reload finishes loading again; script_started keeps the script to one run per process.
  if (event != WEBKIT_LOAD_FINISHED || bare->script.empty() || bare->script_started) return;
  bare->script_started = true;
  webkit_web_view_call_async_javascript_function(view, bare->script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, OnScriptDone, bare);
}

gboolean OnStop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir, script_file, out;
  // Arguments are read in pairs: an unknown flag is skipped with its value, and a last flag
  // without a value is ignored. With "--data-dir D --script" argc is 4, so the loop stops at i =
  // 3.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--data-dir") data_dir = argv[i + 1];
    else if (flag == "--script") script_file = argv[i + 1];
    else if (flag == "--out") out = argv[i + 1];
  }
  if (data_dir.empty()) {
    std::fprintf(stderr, "usage: bare-view --data-dir DIR [--script FILE --out FILE]\n");
    return 2;
  }
  gtk_init(&argc, &argv);

  Result<std::unique_ptr<PageArchive>> archive = PageArchive::Open(PageZipData(), PageZipSize());
  if (!archive.ok()) {
    std::fprintf(stderr, "%s\n", archive.message().c_str());
    return 1;
  }
  // Has to be read before the archive is moved into the server below.
  Result<std::string> index = (*archive)->Read("index.html");
  if (!index.ok()) {
    std::fprintf(stderr, "the built-in page archive has no index.html\n");
    return 1;
  }
  PageServer server(std::move(archive).value(), InjectBridge(*index, kBridgeScript));

  AppOptions options;
  options.data_dir = data_dir;
  options.services = false;
  options.log_on = false;
  App app(options);
  // If the store cannot be opened the page still loads, and store calls answer the open error.
  app.Startup();

  Bare bare;
  bare.app = &app;
  bare.server = &server;
  bare.key = WebBridge::NewCallKey();
  bare.out = out;
  if (!script_file.empty()) {
    std::ifstream in(script_file, std::ios::binary);
    bare.script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string profile = WebviewProfile(app.data_dir());
  std::string cache = profile + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "app", OnScheme, &bare, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context);
  // Makes the engine treat the custom scheme as a secure origin that can take part in cross-origin
  // requests.
  webkit_security_manager_register_uri_scheme_as_secure(sec, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string runtime = kShellRuntimeScript;
  constexpr char kPlaceholder[] = "@KESTROVA_CALL_KEY@";
  size_t at = runtime.find(kPlaceholder);
  // Must happen before the script object is made, which copies the text. strlen leaves out the
  // closing NUL, so exactly the 19 placeholder characters are replaced.
  if (at != std::string::npos) runtime.replace(at, std::strlen(kPlaceholder), bare.key);
  const char* allow[] = {"app://main/*", nullptr};
  WebKitUserScript* us = webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vorn", nullptr);
  // The part after "::" must equal the handler name registered above, or OnCall gets no messages.
  g_signal_connect(content, "script-message-with-reply-received::vorn", G_CALLBACK(OnCall), &bare);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The context and content manager can be given only at construction, so both must be fully set
  // up by now.
  bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content, nullptr));
  g_signal_connect(bare.view, "load-changed", G_CALLBACK(OnLoadChanged), &bare);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bare.view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(bare.view, kIndexUri);

  g_unix_signal_add(SIGTERM, OnStop, nullptr);
  g_unix_signal_add(SIGINT, OnStop, nullptr);
  gtk_main();
  // Calls arrive only through the main loop, so none can be running while the store closes. With
  // services off no quit backup is taken.
  app.Shutdown();
  return 0;
}
