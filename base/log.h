// One line per event, written only when logging is switched on (the VORN_LOG
// environment variable in the till and in kestrova-call). Each line begins
// with a bracketed tag naming its source, e.g. "[store]" or "[ipc]".
// Thread-safe: lines from different threads never interleave.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrova {

// True when VORN_LOG is set (read once), or when a test sink is installed.
bool LogEnabled();
// Writes one line (a newline is added) to standard output when enabled.
void Log(std::string_view line);
// Tests: route lines to `sink` and force logging on; nullptr restores stdout
// and the environment's switch.
void SetLogSinkForTest(std::function<void(std::string_view)> sink);

}  // namespace kestrova
