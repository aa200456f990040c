// kestrova-setup: installs, upgrades, repairs and removes the till for the
// current user, with a window or silently (--silent).
#include <string>
#include <vector>

#include "setup/embedded.h"
#include "setup/setup_app.h"
#include "setup/setup_log.h"
#include "setup/setup_window.h"

#ifndef KESTROVA_VENDOR_SERVER
#define KESTROVA_VENDOR_SERVER ""
#endif

int main(int argc, char** argv) {
  using namespace kestrova::setup;
  SetupDeps deps;
#if defined(KESTROVA_DEVELOPER) && KESTROVA_DEVELOPER == 1
  deps.developer = true;
#endif
  deps.built_in_server = KESTROVA_VENDOR_SERVER;
  deps.icon_png = EmbeddedText("icon.png");
  deps.run_window = [](SetupApp& app) -> kestrova::Status {
    kestrova::Result<std::string> priv = PrivateDir();
    if (!priv.ok()) return priv.status();
    return RunSetupWindow(app, *priv + "/webview");
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunSetup(args, deps);
}
