// The setup window: the embedded page in a fixed 960 x 600 frameless window,
// bound to a SetupApp. Realised per platform (setup_window_gtk.cc).
#pragma once

#include <string>

#include "base/status.h"
#include "setup/setup_app.h"

namespace kestrova::setup {

// The script put in front of the page: window.App (the calls, as promises)
// and window.setupEvents.on(name, fn) for the three events.
extern const char kSetupBridgeScript[];

// Runs the window until it closes. `profile_dir` holds the view's browser
// data (inside the private folder).
Status RunSetupWindow(SetupApp& app, const std::string& profile_dir);

}  // namespace kestrova::setup
