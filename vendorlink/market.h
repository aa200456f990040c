// Outbound requests the page may make: texts, relayed JSON and links opened
// in the system browser. Each checks its address before any network
// activity, has a fixed deadline and size limit, and reports failures as
// values ({"error":..}).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

// Answers {"text":..} or {"error":..}. https only; redirects are followed
// only to https addresses.
Result<std::string> FetchText(std::string_view url);
// Answers the service's JSON unchanged or {"error":..}. `body` is raw JSON
// (none or null sends "{}"). https only, redirects as FetchText.
Result<std::string> RelayPost(std::string_view url, Raw body);
// Answers {"ok":true} or {"error":"INSECURE_URL"|"NO_WINDOW"}. The address
// goes to the desktop's URI launcher as one argument, never through a shell.
Result<std::string> OpenExternal(std::string_view url, bool has_window);

// Tests: replaces the desktop launcher (receives the checked address).
void SetUriLauncherForTest(std::function<bool(const std::string&)> launcher);
// Tests: the certificate authority (PEM) FetchText and RelayPost trust in
// place of the system's, for a loopback TLS server; empty: the system's.
// Verification of the peer and its name stays on either way.
void SetTrustForTest(std::string ca_pem);

}  // namespace kestrova
