// What this build is, defined once: the till's version (the repository's
// VERSION file, which the page's build reads too) and the platform it runs
// on, in the two spellings the outside world asks for.
#pragma once

#include <string_view>

namespace kestrova {

// The version the vendor service and the page's update check compare.
std::string_view AppVersion();

// The platform as the appInfo record names it ("linux", "win32").
inline constexpr std::string_view kPlatform =
#if defined(_WIN32)
    "win32";
#elif defined(__linux__)
    "linux";
#else
    "unknown";
#endif

// The platform and processor as the check-in reports them ("linux/amd64").
inline constexpr std::string_view kPlatformOs =
#if defined(_WIN32)
    "windows/amd64";
#elif defined(__linux__)
    "linux/amd64";
#else
    "unknown/amd64";
#endif

}  // namespace kestrova
