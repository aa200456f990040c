// The appInfo record: where the store lives and what the shell is built with.
#include "shell/app.h"
#include "shell/dispatcher.h"
#include "store/jsvalue.h"

#ifdef WEBKIT_MAJOR_VERSION
#define KV_STR2(x) #x
#define KV_STR(x) KV_STR2(x)
#define KV_WEBKIT_MAJOR KV_STR(WEBKIT_MAJOR_VERSION)
#elif defined(KESTROVA_WEBKIT_MAJOR)
#define KV_WEBKIT_MAJOR KESTROVA_WEBKIT_MAJOR
#else
#define KV_WEBKIT_MAJOR ""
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

#if defined(__linux__)
constexpr const char* kPlatform = "linux";
#elif defined(_WIN32)
constexpr const char* kPlatform = "win32";
#else
constexpr const char* kPlatform = "unknown";
#endif

}  // namespace

std::string AppInfoJSON(const App& app) {
  std::string out = "{\"durable\":true,\"backend\":\"sqlite\"";
  out += ",\"file\":" + StringJSON(app.db_file());
  out += ",\"folder\":" + StringJSON(app.data_dir());
  out += ",\"backups\":" + StringJSON(app.backup_dir());
  out += ",\"shell\":\"webkitgtk\",\"webkitgtk\":" + StringJSON(KV_WEBKIT_MAJOR);
  out += ",\"" + std::string(kToolchain) + "\":" + StringJSON(__VERSION__);
  out += ",\"platform\":" + StringJSON(kPlatform) + "}";
  return out;
}

}  // namespace kestrova
