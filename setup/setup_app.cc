/*
 * Carries one setup run from its arguments to its exit code. RunSetup prepares log, configuration
 * and engine, but first hands an uninstall started in the program folder to a private copy of the
 * program. The work then goes through RunSilent, or through a SetupApp that serves the window and
 * runs each install or uninstall as a task on its own thread, answering by events. A successful
 * uninstall fills Cleanup; RunSetup reads it after the work has ended, so that the relaunched copy
 * can delete the leftovers and its own file.
 */
#include "setup/setup_app.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "setup/payload.h"
#include "setup/platform.h"

namespace kestrova::setup {
namespace fs = std::filesystem;

std::string FailCode(const Error& e) {
  switch (e.fault) {
    case Fault::kAppRunning: return "app_running";
    case Fault::kFolderRefused: return "unsafe_dir";
    case Fault::kDamaged: return "payload";
    case Fault::kCancelled: return "cancelled";
    // Every fault without a case above is told to the page as a write failure.
    default: return "write";
  }
}

namespace {

nlohmann::json StepsJson(const std::vector<Step>& steps) {
  nlohmann::json a = nlohmann::json::array();
  for (const Step& s : steps) a.push_back({{"id", s.id}, {"from", s.from}, {"to", s.to}});
  return a;
}

nlohmann::json ProgressJson(const Progress& p) {
  return {{"step", p.step}, {"percent", p.percent}, {"waiting", p.waiting}};
}

// Follows links; a path that is missing or cannot be examined counts as no folder.
bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

SetupApp::SetupApp(const Installer& inst, bool uninstall_mode, bool desktop,
                   std::function<Result<Payload>(Error*)> load, SetupLog& log, Reports& reports, Cleanup& cleanup)
    : inst_(inst),
      uninstall_mode_(uninstall_mode),
      desktop_(desktop),
      payload_(load(&payload_error_)),
      log_(log),
      reports_(reports),
      cleanup_(cleanup) {}

SetupApp::~SetupApp() {
  // Cancelled before joining, so the join waits for a task that has been told to stop and not for
  // a whole install.
  cancel_.Trigger();
  Join();
}

void SetupApp::Join() {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Taken out under the lock but joined outside it: the task needs mu_ to clear busy_ at its
    // end, and joining with the lock held would block both for good.
    t = std::move(task_);
  }
  if (t.joinable()) t.join();
}

nlohmann::json SetupApp::State() {
  // Without a process interface, or when the question fails, the page is told that the program is
  // not running.
  Result<bool> running = inst_.proc ? inst_.proc->Running(inst_.cfg.Exe()) : Result<bool>(false);
  Installed d = inst_.Detect();
  std::string version = payload_.ok() ? payload_->version : "";
  std::string mode = uninstall_mode_ ? "uninstall" : "install";
  nlohmann::json st = {{"dir", inst_.cfg.dir},
                       {"dataDir", inst_.cfg.data_dir},
                       {"sandbox", inst_.cfg.sandbox},
                       {"desktopShortcut", desktop_},
                       {"appRunning", running.ok() && *running},
                       {"installedVersion", d.version},
                       {"fatal", ""}};
  if (uninstall_mode_) {
    st["steps"] = StepsJson(kUninstallSteps);
    // An uninstaller whose payload cannot be read shows the version found on the system instead.
    if (version.empty()) version = d.version;
  } else {
    st["steps"] = StepsJson(kInstallSteps);
    // Only equality is tested: with 1.0.3 in this setup, an installed 1.0.2 gives "upgrade", and
    // so does an installed 1.0.4.
    if (d.present) mode = d.version == version ? "reinstall" : "upgrade";
    if (!payload_.ok()) st["fatal"] = payload_error_.message;
  }
  st["mode"] = mode;
  st["version"] = version;
  return st;
}

void SetupApp::Start(std::function<void()> task) {
  std::thread old;
  {
    std::lock_guard<std::mutex> g(mu_);
    // A request made while a task runs is dropped without an event; busy_ is set under the same
    // lock, so two callers cannot both pass.
    if (busy_) return;
    busy_ = true;
    old = std::move(task_);
  }
  // Needed although the task is over: assigning to a std::thread that is still joinable ends the
  // program.
  if (old.joinable()) old.join();  // the last task has already ended
  std::lock_guard<std::mutex> g(mu_);
  // Created with mu_ held, so even a very short task can clear busy_ only after task_ has been
  // stored.
  task_ = std::thread([this, task = std::move(task)] {
    task();
    std::lock_guard<std::mutex> g2(mu_);
    busy_ = false;
  });
}

// Runs on the task's thread with busy_ still set, so an Install called from within the event
// handler would be dropped.
void SetupApp::Fail(const Error& e) {
  log_.Line("failed: " + e.message);
  reports_.Send(payload_.ok() ? payload_->version : "", "failed");
  if (emit_) emit_("setup:error", {{"code", FailCode(e)}, {"detail", e.message}});
}

void SetupApp::Install(bool desktop) {
  // `desktop` is captured by value because Install returns while the task is still running.
  Start([this, desktop] {
    log_.Line("install: start (desktop shortcut " + Bool(desktop) + ")");
    if (!payload_.ok()) {
      Fail(payload_error_);
      return;
    }
    InstallOptions o;
    o.desktop_shortcut = desktop;
    o.wait_app = std::chrono::milliseconds(-1);
    InstallResult r;
    Error e = inst_.Install(cancel_, *payload_, o,
                            [this](const Progress& p) {
                              // Called on the task's thread, not the window's; whoever sets the
                              // emitter has to allow for that.
                              if (emit_) emit_("setup:progress", ProgressJson(p));
                            },
                            &r);
    if (!e.ok()) {
      Fail(e);
      return;
    }
    log_.Line("install: done {Dir:" + r.dir + " Version:" + r.version + " PreviousVersion:" + r.previous_version +
              " Upgraded:" + Bool(r.upgraded) + "}");
    reports_.Send(r.version, "installed");
    if (emit_) {
      emit_("setup:done", {{"mode", "install"},
                           {"version", r.version},
                           {"previousVersion", r.previous_version},
                           {"upgraded", r.upgraded},
                           {"dir", r.dir},
                           {"dataDir", inst_.cfg.data_dir},
                           {"dataExists", IsDir(inst_.cfg.data_dir)}});
    }
  });
}

void SetupApp::Uninstall() {
  Start([this] {
    log_.Line("uninstall: start");
    UninstallOptions o;
    o.wait_app = std::chrono::milliseconds(-1);
    UninstallResult r;
    Error e = inst_.Uninstall(cancel_, o,
                              [this](const Progress& p) {
                                if (emit_) emit_("setup:progress", ProgressJson(p));
                              },
                              &r);
    if (!e.ok()) {
      Fail(e);
      return;
    }
    {
      // Filled before the done event goes out, since the window may close on that event and
      // RunSetup reads these fields afterwards.
      std::lock_guard<std::mutex> g(cleanup_.mu);
      cleanup_.leftover = r.leftover;
      cleanup_.dir = inst_.cfg.dir;
    }
    log_.Line("uninstall: done {DataDir:" + r.data_dir + " DataExists:" + Bool(r.data_exists) +
              " Leftover:" + std::to_string(r.leftover.size()) + "}");
    reports_.Send(payload_.ok() ? payload_->version : "", "uninstalled");
    if (emit_) {
      emit_("setup:done",
            {{"mode", "uninstall"}, {"dir", inst_.cfg.dir}, {"dataDir", r.data_dir}, {"dataExists", r.data_exists}});
    }
  });
}

void SetupApp::CloseApp() {
  if (inst_.proc) (void)inst_.proc->Close(inst_.cfg.Exe());
}

Status SetupApp::Launch() {
  // The program gets its own folder as working folder and a session of its own, so it goes on
  // after the setup has ended.
  Status s = StartDetached({inst_.cfg.Exe()}, inst_.cfg.dir);
  if (!s.ok()) return Status::Error("start Kestrova: " + s.message());
  // Reached only after a successful start; on failure the window stays open and the caller gets
  // the reason.
  if (close_) close_();
  return Status::OK();
}

void SetupApp::Quit() {
  // Only asks the task to stop. The destructor does the waiting, after the window has closed.
  cancel_.Trigger();
  if (close_) close_();
}

namespace {

// Meant for reading in the log: arguments are joined by blanks without quotes, so one that holds a
// blank looks like two.
std::string ArgsText(const std::vector<std::string>& args) {
  std::string s = "[";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? " " : "") + args[i];
  return s + "]";
}

std::string Pct(double p) {
  char buf[16];
  // Padded to three places so the lines align: 0 gives "[  0%]" and 100 gives "[100%]".
  std::snprintf(buf, sizeof buf, "[%3.0f%%]", p);
  return buf;
}

int RunSilent(const Installer& inst, const Options& opt, const std::function<Result<Payload>(Error*)>& load,
              SetupLog& log, Cleanup& cleanup) {
  // Lets the first report through even at 0 percent, as 0 >= -10 + 10. After a line at 12 the next
  // one comes at 22 or more, while 100 is written in any case.
  double last = -10;
  Reporter report = [&](const Progress& p) {
    if (p.waiting) {
      log.Line("waiting for Kestrova to close...");
      // Leaves `last` alone, so waiting does not disturb the ten-percent steps.
      return;
    }
    if (p.percent >= last + 10 || p.percent == 100) {
      log.Line(Pct(p.percent) + " " + p.step);
      last = p.percent;
    }
  };
  Cancel never;
  // The option counts seconds. It is widened before the multiplication, as 3000000 seconds in
  // milliseconds no longer fit 32 bits. Any negative value becomes -1.
  std::chrono::milliseconds wait = opt.wait_app < 0 ? std::chrono::milliseconds(-1)
                                                    : std::chrono::milliseconds(int64_t{opt.wait_app} * 1000);
  Error e;
  if (opt.uninstall) {
    UninstallResult r;
    UninstallOptions o;
    o.wait_app = wait;
    e = inst.Uninstall(never, o, report, &r);
    if (e.ok()) {
      {
        std::lock_guard<std::mutex> g(cleanup.mu);
        cleanup.leftover = r.leftover;
        cleanup.dir = inst.cfg.dir;
      }
      log.Line("removed Kestrova from " + inst.cfg.dir);
      log.Line("shop data kept: " + r.data_dir + " (present: " + Bool(r.data_exists) + ")");
    }
  } else {
    // Hands its error out through the same `e` as the engine, so both end in the checks at the
    // bottom.
    Result<Payload> p = load(&e);
    if (p.ok()) {
      InstallOptions o;
      o.desktop_shortcut = !opt.no_desktop_shortcut;
      o.wait_app = wait;
      InstallResult r;
      e = inst.Install(never, *p, o, report, &r);
      if (e.ok()) {
        log.Line("installed Kestrova " + r.version + " in " + r.dir + " (upgrade: " + Bool(r.upgraded) +
                 ", previous: \"" + r.previous_version + "\")");
      }
    }
  }
  if (e.ok()) return 0;
  // A running program has an exit code of its own, so a calling script can tell "close it and try
  // again" from a real failure.
  if (e.fault == Fault::kAppRunning) {
    log.Line("Kestrova is running. Close it and run again.");
    return 3;
  }
  log.Line("failed: " + e.message);
  return 1;
}

}  // namespace

int RunSetup(const std::vector<std::string>& args, const SetupDeps& deps) {
  Result<Options> parsed = ParseOptions(args);
  Result<std::string> priv = PrivateDir(deps.env);
  bool silent = parsed.ok() && parsed->silent;
  // Without a private folder the log gets an empty path. Bad arguments go to the console even when
  // --silent was not understood, because no window will open to show them.
  SetupLog log(priv.ok() ? *priv + "/kestrova-setup.log" : "", silent || !parsed.ok() ? deps.console : nullptr);
  if (!priv.ok()) log.Line("log: " + priv.message());
  log.Line("Kestrova Setup start: " + ArgsText(args));
  if (!parsed.ok()) {
    log.Line(parsed.message());
    log.Line(kUsage);
    return 1;
  }
  const Options& opt = *parsed;
  Result<Config> cfg = DefaultConfig(opt.dir, deps.env);
  if (!cfg.ok()) {
    log.Line("config: " + cfg.message());
    return 1;
  }
  Result<std::string> self = SelfPath();
  if (!self.ok()) {
    log.Line("executable: " + self.message());
    return 1;
  }
  const bool from_program_dir = SamePath(fs::path(*self).parent_path().string(), cfg->dir);
  bool uninstall = opt.uninstall;
  // Started without options from the program folder, the installed uninstaller is known by its
  // file name. Elsewhere the name alone changes nothing.
  if (!uninstall && from_program_dir && fs::path(*self).filename() == "kestrova-uninstall") uninstall = true;

  if (uninstall && from_program_dir && !opt.relaunched) {
    // The program folder can only be emptied from outside it: run a private
    // copy of this program and let it do the uninstall.
    if (!priv.ok()) {
      log.Line("copy uninstaller to temp: " + priv.message());
      return 1;
    }
    Result<std::string> copy = CopyToPrivate(*self, *priv);
    if (!copy.ok()) {
      log.Line("copy uninstaller to temp: " + copy.message());
      return 1;
    }
    // --relaunched keeps the copy from copying itself again and makes it do the late clean-up at
    // its end.
    std::vector<std::string> argv = {*copy, "--uninstall", "--relaunched"};
    // The copy no longer lies in the program folder, so a folder chosen by option has to be passed
    // on.
    if (!opt.dir.empty()) {
      argv.push_back("--dir");
      argv.push_back(opt.dir);
    }
    if (opt.silent) {
      argv.push_back("--silent");
      argv.push_back("--wait-app=" + std::to_string(opt.wait_app));
      // A silent caller waits for the real result: the copy's exit code, 3 for a running program
      // included, becomes this one's.
      Result<int> code = RunAndWait(argv);
      return code.ok() ? *code : 1;
    }
    // Works from the copy's folder, so the new process does not sit in the folder it is about to
    // remove.
    Status s = StartDetached(argv, fs::path(*copy).parent_path().string());
    if (!s.ok()) {
      log.Line("start uninstaller copy: " + s.message());
      ::unlink(copy->c_str());
      return 1;
    }
    return 0;
  }

  // These three own what `inst` points to. Declared before the SetupApp, they outlive it and its
  // task.
  std::unique_ptr<Record> record = NewPlatformRecord(cfg->record_dir);
  std::unique_ptr<Links> links = NewPlatformLinks();
  std::unique_ptr<Process> proc = NewPlatformProcess();
  Installer inst;
  inst.cfg = *cfg;
  inst.record = record.get();
  inst.links = links.get();
  inst.proc = proc.get();
  const std::string self_path = *self;
  inst.self = [self_path]() -> Result<std::string> { return self_path; };
  inst.icon_png = deps.icon_png;
  auto load = [self_path](Error* e) { return LoadPayload(self_path, e); };

  Reports reports(log, InstallServer(deps.built_in_server, deps.developer, deps.env), deps.machine_id_file);
  Cleanup cleanup;
  int code = 0;
  if (opt.silent) {
    // The mode may have come from the file name, so the settled value replaces the parsed one.
    Options o = opt;
    o.uninstall = uninstall;
    code = RunSilent(inst, o, load, log, cleanup);
    // The payload is read once more just for the version in the report; if that fails, the version
    // stays empty.
    Error ignored;
    Result<Payload> p = load(&ignored);
    std::string outcome = code == 0 ? (uninstall ? "uninstalled" : "installed") : code == 3 ? "app_running" : "failed";
    reports.Send(p.ok() ? p->version : "", outcome);
    reports.Wait(std::chrono::seconds(10));
  } else {
    {
      // Its scope ends before the wait below: the destructor joins the task, so by then its report
      // has been started and `cleanup` is final.
      SetupApp app(inst, uninstall, !opt.no_desktop_shortcut, load, log, reports, cleanup);
      Status w = deps.run_window ? deps.run_window(app) : Status::Error("no window on this system");
      if (!w.ok()) {
        log.Line("window: " + w.message());
        code = 1;
      }
    }
    reports.Wait(std::chrono::seconds(5));
  }
  // Only the private copy may delete its own file; in any other run self_path is the setup the
  // user started. After a failed uninstall `cleanup` is empty and just the copy goes.
  if (opt.relaunched) {
    std::lock_guard<std::mutex> g(cleanup.mu);
    LateCleanup(self_path, cleanup.leftover, cleanup.dir);
  }
  return code;
}

}  // namespace kestrova::setup
