// The till program's run on any platform's loop (app_loop.h): its single
// window, the start, show and close sequences around it, the second-launch
// hand-over, and the system's stop request (SIGTERM, SIGINT), which closes
// the till exactly like its window does.
#pragma once

#include <chrono>
#include <string>

#include "base/status.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/page_server.h"
#include "shell/single_instance.h"

namespace kestrova {

struct TillOptions {
  App* app = nullptr;                  // outlives the run
  const PageServer* server = nullptr;  // outlives the run
  InstanceLock* lock = nullptr;        // held by this till (primary)
  bool developer = false;
  // The view's website data folder; empty means the data folder's own. A
  // degraded run, whose data folder cannot be used, puts it beside the lock.
  std::string profile_dir;
  // Developer builds: a script run in the page once it has loaded (an async
  // function body; its result is written as one line to `test_out`, or to
  // standard output after "[test] ").
  std::string test_script;
  std::string test_out;
  // The fallback that shows the window when the page never says it is ready.
  std::chrono::milliseconds show_fallback = std::chrono::seconds(3);
};

// Main thread. Blocks until the till has closed. The close sequence
// (App::Shutdown) has run, and the window and the view are gone, when it
// returns. The view comes from WebView::Create.
Status RunTill(const TillOptions& options, AppLoop& loop);

}  // namespace kestrova
