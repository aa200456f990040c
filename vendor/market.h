// Outbound requests the page may make: texts, relayed JSON and links opened
// in the system browser. Not offered in this build: each answers the unbound
// record {"unbound":true,"reason":"network"}.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

// Answers {"text":..} or {"error":..}.
Result<std::string> FetchText(std::string_view url);
// Answers the service's JSON or {"error":..}. `body` is raw JSON.
Result<std::string> RelayPost(std::string_view url, Raw body);
// Answers {"ok":true}, or an error ("INSECURE_URL", "NO_WINDOW").
Result<std::string> OpenExternal(std::string_view url);

}  // namespace kestrova
