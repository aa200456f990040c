// The till program's entry: check for a display, read the built-in page
// archive, prepare the page with the bridge, make sure this is the only till
// on its data folder, then run the window until it closes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "print/print_cups.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/page_server.h"
#include "shell/page_zip.h"
#include "shell/single_instance.h"
#include "shell/till.h"

namespace kestrova {
extern const char kBridgeScript[];
}

namespace {

constexpr bool kDeveloper =
#if defined(KESTROVA_DEVELOPER) && KESTROVA_DEVELOPER == 1
    true;
#else
    false;
#endif

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The data folder must exist before its lock file can; the folder itself is
// private (0700) as it holds the shop's records.
bool MakeDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p(dir);
  if (std::filesystem::is_directory(p, ec)) return true;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

int main() {
  using namespace kestrova;
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "Kestrova needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
    return 1;
  }

  Result<std::unique_ptr<PageArchive>> archive = PageArchive::Open(PageZipData(), PageZipSize());
  if (!archive.ok()) {
    std::fprintf(stderr, "%s\n", archive.message().c_str());
    return 1;
  }
  Result<std::string> index = (*archive)->Read("index.html");
  if (!index.ok()) {
    std::fprintf(stderr,
                 "no renderer in the built-in page archive (page.zip): it has no index.html. "
                 "Build the page (npm run build in page/) and rebuild the till.\n");
    return 1;
  }
  std::string page = InjectBridge(*index, kBridgeScript);
  if (kDeveloper) {
    std::string look = Env("KESTROVA_LOOK");
    if (ValidLook(look.c_str())) page = ApplyLookPreset(page, look.c_str());
  }

  AppOptions options;
  options.log_on = Set("VORN_LOG");
  options.printer = MakeCupsPrinter();
  options.defer_boot_backup = true;  // taken once the window shows (till.cc)
  App app(options);

  // The lock lives in the data folder. When that folder cannot be made or
  // used (a plain file in its place, a parent that cannot be written), the
  // till still opens, degraded: the lock moves to the runtime folder and
  // every store call answers the open error, which the page explains.
  std::string profile_dir;
  Result<std::unique_ptr<InstanceLock>> lock = Status::Error("");
  if (MakeDataDir(app.data_dir())) {
    lock = InstanceLock::Acquire(app.data_dir());
  } else {
    lock = Status::Error("cannot create the data folder " + app.data_dir() + ": " + std::strerror(errno));
  }
  if (!lock.ok()) {
    std::fprintf(stderr, "Kestrova: %s; the shop's records cannot be reached in this run\n", lock.message().c_str());
    Result<std::string> fallback = FallbackLockDir(app.data_dir());
    if (!fallback.ok()) {
      std::fprintf(stderr, "Error: %s\n", fallback.message().c_str());
      return 1;
    }
    lock = InstanceLock::Acquire(*fallback);
    if (!lock.ok()) {
      std::fprintf(stderr, "Error: %s\n", lock.message().c_str());
      return 1;
    }
    profile_dir = *fallback + "/webview2";
  }
  if (!(*lock)->primary()) {
    Status raised = (*lock)->RaiseFirst(std::chrono::seconds(5));
    if (raised.ok()) return 0;
    std::fprintf(stderr, "Kestrova is already running on %s, but %s\n", app.data_dir().c_str(),
                 raised.message().c_str());
    return 1;
  }

  PageServer server(std::move(archive).value(), std::move(page));
  TillOptions till;
  till.app = &app;
  till.server = &server;
  till.lock = lock->get();
  till.developer = kDeveloper;
  till.profile_dir = profile_dir;
  if (kDeveloper) {
    till.test_script = Env("KESTROVA_TEST_SCRIPT");
    till.test_out = Env("KESTROVA_TEST_OUT");
  }
  std::unique_ptr<AppLoop> loop = AppLoop::Create(kAppId);
  Status run = RunTill(till, *loop);
  if (!run.ok()) {
    std::fprintf(stderr, "Error: %s\n", run.message().c_str());
    return 1;
  }
  return 0;
}
