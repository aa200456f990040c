#include "vendor/market.h"

namespace kestrova {
namespace {
constexpr std::string_view kUnbound = "{\"unbound\":true,\"reason\":\"network\"}";
}

Result<std::string> FetchText(std::string_view) { return std::string(kUnbound); }
Result<std::string> RelayPost(std::string_view, Raw) { return std::string(kUnbound); }
Result<std::string> OpenExternal(std::string_view) { return std::string(kUnbound); }

}  // namespace kestrova
