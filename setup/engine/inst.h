// The install engine: puts the till program, its uninstaller, its menu and
// desktop entries and its uninstall record in place for the current user,
// upgrades or repairs them in place, and removes them again. It never writes
// the shop's data folder; it only guards it and reports where it is.
//
// The engine reaches the platform through three small interfaces (the
// uninstall record, menu entries, running programs), realised per platform
// in files named for it (*_linux.cc). Every folder comes from the Config, so
// tests install into temporary folders.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestrova::setup {

// Which failure it is, for the setup program's failure codes. Wrapping an
// error in more context keeps its kind.
enum class Fault { kNone, kAppRunning, kFolderRefused, kDamaged, kCancelled, kOther };

struct Error {
  Fault fault = Fault::kNone;
  std::string message;
  bool ok() const { return fault == Fault::kNone; }
  static Error Ok() { return {}; }
  static Error Of(Fault f, std::string m) { return {f, std::move(m)}; }
  static Error Other(std::string m) { return {Fault::kOther, std::move(m)}; }
};
// "context: cause", same kind as the cause.
Error Wrap(std::string_view context, const Error& cause);

extern const char kAppRunningText[];     // "Kestrova is running"
extern const char kFolderRefusedText[];  // "unsafe install folder"
extern const char kDamagedText[];        // "the setup file is damaged"
// "<kind's text>: detail" on that kind.
Error Refused(std::string_view detail);
Error Damaged(std::string_view detail);

// Where everything goes. Built by DefaultConfig; read-only afterwards.
struct Config {
  std::string dir;             // the program folder
  std::string app_id;          // name of the uninstall record
  std::string link_name;       // file name of the menu entries, without ".desktop"
  std::string display_name;    // the entries' shown name
  std::string start_menu_dir;  // the user's applications folder
  std::string desktop_dir;     // the user's desktop folder
  std::string record_dir;      // where uninstall records live
  std::string data_dir;        // the shop's data folder: never written
  std::vector<std::string> protected_dirs;
  bool sandbox = false;        // installed into a folder given on the command line

  std::string Exe() const;          // dir/kestrova
  std::string Uninstaller() const;  // dir/kestrova-uninstall
  std::string Icon() const;         // dir/kestrova.png
  std::string StartLink() const;
  std::string DesktopLink() const;
  // The uninstaller's argument list, never a command text: the record
  // stores arguments, so no path is ever parsed by a shell.
  std::vector<std::string> UninstallCommand(bool silent) const;
};

// Environment lookups, so tests give their own.
using EnvFn = std::function<std::string(const char*)>;
std::string RealEnv(const char* name);

// The platform's folders for the current user; `dir` non-empty makes a
// sandbox install into that folder.
Result<Config> DefaultConfig(const std::string& dir, const EnvFn& env = RealEnv);
// The till's data folder, by the same rule the till uses.
std::string DataDir(const EnvFn& env = RealEnv);

// The uninstall record: what the system's list of installed programs shows.
struct Entry {
  std::string display_name, display_version, publisher, display_icon, install_location;
  std::vector<std::string> uninstall_command, quiet_uninstall_command;
  std::string install_date;       // YYYYMMDD, local
  uint32_t estimated_size_kb = 0;
};

struct Payload {
  std::string version;
  int64_t size = 0;
  std::string sha256;  // hex, either case; empty: not checked
  // A readable stream of the program's bytes. Read answers the count read
  // (0 at the end) or an error.
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual Result<size_t> Read(char* buf, size_t n) = 0;
  };
  std::function<Result<std::unique_ptr<Stream>>()> open;
};

struct Progress {
  std::string step;
  double percent = 0;
  bool waiting = false;
};
using Reporter = std::function<void(const Progress&)>;

struct Step {
  const char* id;
  double from, to;
};
extern const std::vector<Step> kInstallSteps;
extern const std::vector<Step> kUninstallSteps;

// Waits: 0 = do not wait; negative = without limit; positive = at most.
struct InstallOptions {
  bool desktop_shortcut = true;
  std::chrono::milliseconds wait_app{0};
};
struct UninstallOptions {
  std::chrono::milliseconds wait_app{0};
};
struct InstallResult {
  std::string dir, version, previous_version;
  bool upgraded = false;
};
struct UninstallResult {
  std::string data_dir;
  bool data_exists = false;
  std::vector<std::string> leftover;
};
struct Installed {
  bool present = false;
  std::string version;
};

// The cancellable context of a task: Cancel() from any thread ends a wait.
class Cancel {
 public:
  void Trigger();
  bool cancelled() const { return flag_.load(); }
  // Sleeps `d` or until cancelled; true when cancelled.
  bool SleepFor(std::chrono::milliseconds d);

 private:
  std::atomic<bool> flag_{false};
  std::mutex mu_;
  std::condition_variable cv_;
};

class Record {
 public:
  virtual ~Record() = default;
  // nullopt when there is no record.
  virtual Result<std::optional<Entry>> Read(const std::string& app_id) = 0;
  virtual Status Write(const std::string& app_id, const Entry& e) = 0;
  virtual Status Delete(const std::string& app_id) = 0;  // missing is fine
};

struct Link {
  std::string path, target, working_dir, icon, name, description;
};
class Links {
 public:
  virtual ~Links() = default;
  virtual Status Create(const Link& link) = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  virtual Result<bool> Running(const std::string& program) = 0;
  // Asks every running copy to close; does not wait.
  virtual Status Close(const std::string& program) = 0;
};

// The platform's realisations (Linux: a JSON record per app id, Desktop
// Entry files, /proc and SIGTERM for the user's own processes).
std::unique_ptr<Record> NewPlatformRecord(const std::string& record_dir);
std::unique_ptr<Links> NewPlatformLinks();
std::unique_ptr<Process> NewPlatformProcess();

// Path tests. samePath: both non-empty and equal once cleaned (the platform's
// letter-case rule applies). within: `path` is `folder` or lies below it.
bool SamePath(const std::string& a, const std::string& b);
bool Within(const std::string& path, const std::string& folder);
Error CheckDir(const std::string& dir, const std::vector<std::string>& protected_dirs,
               const std::string& data_dir);

// YYYYMMDD of the local date at `ms` since the epoch.
std::string LocalDate(int64_t ms);

struct Installer {
  Config cfg;
  Record* record = nullptr;
  Links* links = nullptr;
  Process* proc = nullptr;
  std::function<Result<std::string>()> self;  // path of the running setup file
  std::function<int64_t()> now_ms;            // empty: the system clock
  std::chrono::milliseconds poll_every{500};
  std::string icon_png;                       // written beside the program for the entries

  Installed Detect() const;
  Error Install(Cancel& cancel, const Payload& payload, const InstallOptions& opt,
                const Reporter& report, InstallResult* result) const;
  Error Uninstall(Cancel& cancel, const UninstallOptions& opt, const Reporter& report,
                  UninstallResult* result) const;

 private:
  int64_t Now() const;
  Error WaitForClose(Cancel& cancel, const std::string& program, std::chrono::milliseconds wait,
                     const char* step, const Reporter& report) const;
};

// Streams `payload` into `dest` (created 0755) and checks its digest. Read
// and decompression failures are the damaged kind; write failures are not.
Error WritePayload(const Payload& payload, const std::string& dest,
                   const std::function<void(int64_t)>& counter);
// Copies through dest + ".new" and a rename.
Status CopyFile(const std::string& src, const std::string& dest,
                const std::function<void(int64_t)>& counter);

}  // namespace kestrova::setup
