// The till's application object: data folder and paths, the store and its
// lock, the start and close sequences, backups, and the call entry Invoke.
//
// It is platform-independent: the window program owns the real window and
// hands it in through WindowHost; without one, the window channels answer
// as before the shell context exists.
//
// Lock order (checked in debug and test builds, see base/lock_order.h):
//   App::mu (the store lock)  before  the vendor link's lock (Control)
//   before  the uploader's lock (Pusher).
// The phone view server's lock is a leaf. No network request is made while
// the store lock or the vendor link's lock is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/lock_order.h"
#include "base/status.h"

namespace kestrova {

class Store;
class Control;
class Pusher;
class Remote;
class Printer;

// The build flavour label, logged once at start as "[build] " + label.
extern const char* const kBuildFlavor;

// The window calls the dispatcher and the show sequence need. Every method
// has a do-nothing default so a partial host (or a test fake) is enough.
// Methods may be called from any thread; the host marshals to its UI thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void Show() {}
  virtual void Minimise() {}
  virtual void ToggleFullScreen() {}
  virtual bool IsFullScreen() { return false; }
  virtual void Quit() {}  // ends the run; the close sequence follows via Shutdown()
  virtual void Opaque() {}
  virtual void GlassOn() {}
  virtual void Cloak() {}
  virtual void Uncloak() {}
  virtual bool Focus() { return false; }  // true when foreground and focus were won
  // Pushes one event to the page ("control:status"); payload is JSON text.
  virtual void Emit(std::string_view /*event*/, std::string_view /*json*/) {}
};

struct AppOptions {
  // The data folder; empty means DataDir() (the till's own default).
  std::string data_dir;
  // Whether log lines are passed on to the process log (base/log.h), which
  // itself writes only when VORN_LOG is set or a test sink is installed.
  bool log_on = true;
  // Wall clock in ms since the Unix epoch; empty means the system clock.
  std::function<int64_t()> now_ms;
  // Period of the "schedule" backups; tests shorten it.
  std::chrono::milliseconds backup_every = std::chrono::hours(6);
  // Start the uploader and vendor link loops, the boot backup and the
  // schedule. The command-line client turns these off: it only opens the
  // store and answers calls.
  bool services = true;
  // Leaves the "boot" backup out of Startup() so opening the store does not
  // wait for a copy of it: the window program asks for it once its window
  // shows (StartBootBackup), and Shutdown() takes it if nobody asked, so a
  // start never goes without one. With services off there is none at all.
  bool defer_boot_backup = false;
  // Switches the outbox on regardless of the vendor identity (the client's
  // --outbox).
  bool force_outbox = false;
  // The print backend; null means the build's default (print/printer.h).
  std::shared_ptr<Printer> printer;
  // Where the phone view listens when switched on: every IPv4 interface on
  // its own port in the till; the command-line client's --remote-listen and
  // tests pass 127.0.0.1 and port 0 (any free port, shown in its status).
  std::string remote_host = "0.0.0.0";
  int remote_port = 17287;
};

// The code that starts every store call's error when the store could not be
// opened: "STORE_OPEN:" + the open error's text.
inline constexpr char kStoreOpenCode[] = "STORE_OPEN";

// The data folder: $XDG_CONFIG_HOME (or ~/.config) joined with "kestrova-ui",
// or "./kestrova-ui" when neither is known. With the developer switch, a
// trimmed non-empty KESTROVA_DATA_DIR replaces it.
std::string DataDir();
// Path helpers over a data folder.
std::string DbFile(const std::string& data_dir);          // shop.sqlite
std::string BackupDir(const std::string& data_dir);       // backups
std::string WebviewProfile(const std::string& data_dir);  // webview2
std::string ControlFile(const std::string& data_dir);     // pelvar.json

class App {
 public:
  explicit App(AppOptions options = {});
  ~App();  // Shutdown() if it has not run
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // May be set or reset at any time; the host must stay alive until it is
  // reset to nullptr (or the App is gone). Thread-safe.
  void SetWindowHost(WindowHost* host);
  // What "windowReady" (and the window program's 3 s timer) runs: the
  // window program's show sequence. Runs at most once per process.
  void SetShowWindow(std::function<void()> show);
  // Runs the show callback once; later calls do nothing.
  void ShowWindowOnce();

  // The start sequence. Returns the open error when the store could not be
  // opened; the App then stays usable in the degraded state (store calls
  // answer that error). Call once.
  Status Startup();
  // The deferred "boot" backup (defer_boot_backup), on a thread of its own so
  // the caller (the main thread, right after the window shows) never waits
  // for it. Acts once per start; does nothing before Startup(), after
  // Shutdown(), when the backup was not deferred or services are off.
  void StartBootBackup();
  // The close sequence: ends the schedule (and joins it), signals the loops,
  // stops the phone view, finishes (or takes) the boot backup, takes the
  // "quit" backup and closes the store. Idempotent.
  void Shutdown();

  // The call entry. Thread-safe; never throws; always answers JSON text.
  // May run on any number of threads at once, but not concurrently with
  // Startup() (which sets the service objects that calls reach unlocked).
  std::string Invoke(std::string_view channel, std::string_view body);

  // One backup into the backups folder, logged under "[backup:" + reason + "]".
  // Takes the store lock; does nothing when no store is open.
  void TakeBackup(std::string_view reason);

  // Writes one log line when logging is on.
  void Log(std::string_view line) const;

  const std::string& data_dir() const { return data_dir_; }
  std::string db_file() const { return DbFile(data_dir_); }
  std::string backup_dir() const { return BackupDir(data_dir_); }
  int64_t NowMs() const;
  bool log_on() const { return options_.log_on; }

  // Runs fn with the store lock held and the open store, or answers the
  // store-missing error ("STORE_CLOSED" or the kept open error). For the
  // uploader and the vendor link's store callbacks.
  Status WithStore(const std::function<Status(Store&)>& fn);

  // Services, for the dispatcher. Null before Startup() (the printer is
  // always set).
  Control* control() { return control_.get(); }
  Pusher* pusher() { return pusher_.get(); }
  Remote* remote() { return remote_.get(); }
  Printer* printer() { return printer_.get(); }
  WindowHost* window_host();

  // ---- used by the dispatcher (shell/dispatcher.cc) ----
  // The store lock. Guards store_ and open_err_.
  RankedMutex mu{LockRank::kStore, "store lock"};
  // Null before Startup(), after a failed open, after Shutdown().
  Store* store_locked() KV_REQUIRES(mu) { return store_.get(); }
  // The error a store channel answers when store_locked() is null.
  Status StoreMissingLocked() const KV_REQUIRES(mu);

 private:
  void ScheduleLoop();
  // The boot backup: a snapshot through a connection of its own, so the
  // page's first store calls never wait behind the copy.
  void TakeBootSnapshot();
  void LogBackup(std::string_view reason, const Result<std::string>& r) const;
  // Connects the vendor link to the window, the uploader and the store.
  void WireServices();
  // Credential notice: the outbox follows the identity; losing it empties
  // the queue. Takes mu, then (after releasing it) the uploader's lock.
  void OnToken(bool on);
  // Queues the whole store for upload (under mu), then kicks the uploader.
  void OnFull();

  AppOptions options_;
  std::string data_dir_;

  std::unique_ptr<Store> store_ KV_GUARDED_BY(mu);
  std::optional<Status> open_err_ KV_GUARDED_BY(mu);  // set once by Startup

  std::unique_ptr<Remote> remote_;
  std::unique_ptr<Control> control_;
  std::unique_ptr<Pusher> pusher_;
  std::shared_ptr<Printer> printer_;
  std::thread pusher_thread_;   // runs Pusher::Run
  std::thread control_thread_;  // runs Control::Run

  std::mutex host_mu_;  // leaf; guards host_ and show_
  WindowHost* host_ = nullptr;
  std::function<void()> show_;
  std::once_flag show_once_;

  // The stop signal of the backup schedule.
  std::mutex stop_mu_;  // leaf
  std::condition_variable stop_cv_;
  bool stopped_ = false;
  std::thread schedule_;

  std::mutex life_mu_;  // serialises Startup, StartBootBackup and Shutdown
  bool started_ = false;
  bool shut_down_ = false;
  bool boot_backup_started_ = false;  // guarded by life_mu_
  std::thread boot_backup_;           // the deferred boot backup
};

}  // namespace kestrova
