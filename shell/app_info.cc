// The appInfo record: where the store lives and what the shell is built with.
#include "shell/app.h"
#include "shell/dispatcher.h"
#include "store/jsvalue.h"

#include "base/build_info.h"

// The WebKitGTK major version comes from the build (shell/CMakeLists.txt),
// since this file is compiled without the engine's headers.
#ifndef KESTROVA_WEBKIT_MAJOR
#error "KESTROVA_WEBKIT_MAJOR is set by shell/CMakeLists.txt"
#endif

namespace kestrova {
namespace {

#if defined(__clang__)
constexpr const char* kToolchain = "clang";
#elif defined(__GNUC__)
constexpr const char* kToolchain = "gcc";
#else
constexpr const char* kToolchain = "cxx";
#endif

}  // namespace

std::string AppInfoJSON(const App& app) {
  std::string out = "{\"durable\":true,\"backend\":\"sqlite\"";
  out += ",\"file\":" + StringJSON(app.db_file());
  out += ",\"folder\":" + StringJSON(app.data_dir());
  out += ",\"backups\":" + StringJSON(app.backup_dir());
  out += ",\"shell\":\"webkitgtk\",\"webkitgtk\":" + StringJSON(KESTROVA_WEBKIT_MAJOR);
  out += ",\"" + std::string(kToolchain) + "\":" + StringJSON(__VERSION__);
  out += ",\"platform\":" + StringJSON(kPlatform) + "}";
  return out;
}

}  // namespace kestrova
