// The application object: start and close sequences, backups, the schedule.
#include "shell/app.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "phone/remote.h"
#include "print/printer.h"
#include "shell/dispatcher.h"
#include "store/store.h"
#include "sync/pusher.h"
#include "vendorlink/control.h"

namespace kestrova {

const char* const kBuildFlavor = "FLAVOR:release";

namespace {

std::string Absolute(const std::string& dir) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(dir, ec);
  return ec ? dir : abs.lexically_normal().string();
}

// Creates the data folder: missing parents as usual, the folder itself
// 0700 because it holds the shop's records and the till's identity. An
// existing folder keeps its permissions.
Status MakeDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p(dir);
  if (std::filesystem::is_directory(p, ec)) return Status::OK();
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status::Error("mkdir " + dir + ": " + std::strerror(errno));
  }
  return Status::OK();
}

}  // namespace

App::App(AppOptions options)
    : options_(std::move(options)),
      data_dir_(Absolute(options_.data_dir.empty() ? DataDir() : options_.data_dir)),
      printer_(options_.printer ? options_.printer : std::make_shared<Printer>()) {}

App::~App() {
  Shutdown();
  // The loops were signalled by Shutdown; they must end before the objects
  // they run on go away.
  if (pusher_thread_.joinable()) pusher_thread_.join();
  if (control_thread_.joinable()) control_thread_.join();
}

int64_t App::NowMs() const {
  if (options_.now_ms) return options_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void App::Log(std::string_view line) const {
  if (options_.log_on) kestrova::Log(line);
}

void App::SetWindowHost(WindowHost* host) {
  std::lock_guard<std::mutex> lock(host_mu_);
  host_ = host;
}

WindowHost* App::window_host() {
  std::lock_guard<std::mutex> lock(host_mu_);
  return host_;
}

void App::SetShowWindow(std::function<void()> show) {
  std::lock_guard<std::mutex> lock(host_mu_);
  show_ = std::move(show);
}

void App::ShowWindowOnce() {
  std::call_once(show_once_, [this] {
    std::function<void()> show;
    {
      std::lock_guard<std::mutex> lock(host_mu_);
      show = show_;
    }
    // With no window yet the guard is still used up, as the show sequence
    // would do nothing without one.
    if (show) show();
  });
}

Status App::StoreMissingLocked() const {
  if (open_err_) return *open_err_;
  return Status::Error("STORE_CLOSED");
}

Status App::WithStore(const std::function<Status(Store&)>& fn) {
  RankedLock lock(mu);
  if (!store_) return StoreMissingLocked();
  return fn(*store_);
}

Status App::Startup() {
  std::lock_guard<std::mutex> life(life_mu_);
  if (started_) return Status::Error("already started");
  started_ = true;

  Log(std::string("[build] ") + kBuildFlavor);
  auto log = [this](std::string_view line) { Log(line); };
  RemoteOptions remote;
  remote.log = log;
  remote.host = options_.remote_host;
  remote.port = options_.remote_port;
  remote.now_ms = [this] { return NowMs(); };
  remote_ = std::make_unique<Remote>(std::move(remote));
  control_ = std::make_unique<Control>(ControlFile(data_dir_), log);
  auto with_store = [this](const std::function<Status(Store&)>& fn) { return WithStore(fn); };
  pusher_ = std::make_unique<Pusher>(PusherDeps{
      with_store, [this] { return control_->GetCredentials(); }, log});
  WireServices();

  Status made = MakeDataDir(data_dir_);
  Result<std::unique_ptr<Store>> opened =
      made.ok() ? Store::Open(db_file(), StoreOptions{options_.now_ms})
                : Result<std::unique_ptr<Store>>(made);
  if (!opened.ok()) {
    // Every store call answers this; the code lets the page say in its own
    // words that the shop's records cannot be reached, with the detail.
    Status coded = Status::Error(std::string(kStoreOpenCode) + ":" + opened.message());
    {
      RankedLock lock(mu);
      open_err_ = coded;
    }
    Log("[store] OPEN FAILED " + opened.message());
    return coded;
  }

  {
    RankedLock lock(mu);
    store_ = std::move(opened).value();
    bool identity = control_->GetCredentials().present;
    Pusher* pusher = pusher_.get();
    store_->SetOutbox(identity || options_.force_outbox, [pusher] { pusher->Kick(); });
  }

  if (!options_.services) return Status::OK();
  pusher_thread_ = std::thread([p = pusher_.get()] { p->Run(); });
  control_thread_ = std::thread([c = control_.get()] { c->Run(); });
  pusher_->Kick();
  if (!options_.defer_boot_backup) {
    boot_backup_started_ = true;
    TakeBackup("boot");
  }
  schedule_ = std::thread([this] { ScheduleLoop(); });
  return Status::OK();
}

void App::WireServices() {
  ControlHooks hooks;
  hooks.emit = [this](std::string_view status) {
    if (WindowHost* host = window_host()) host->Emit("control:status", status);
  };
  hooks.sync_status = [p = pusher_.get()] { return p->Status(); };
  hooks.with_store = [this](const std::function<Status(Store&)>& fn) { return WithStore(fn); };
  hooks.on_token = [this](bool on) { OnToken(on); };
  hooks.on_full = [this] { OnFull(); };
  hooks.on_copy_now = [this](bool full) {
    if (full) {
      OnFull();
    } else {
      pusher_->Kick();
    }
  };
  control_->SetHooks(std::move(hooks));
}

void App::OnToken(bool on) {
  {
    RankedLock lock(mu);
    if (store_) {
      Pusher* pusher = pusher_.get();
      store_->SetOutbox(on, [pusher] { pusher->Kick(); });
      if (!on) {
        // Ops queued for an identity that is gone must never be sent under
        // the next one.
        Store* store = store_.get();  // the lambda runs under this same lock
        Status st = store->Atomic([store] {
          KV_RETURN_IF_ERROR(store->OutboxClear());
          return store->ClearFullEnd();
        });
        if (!st.ok()) Log("[sync] could not empty the queue: " + st.message());
      }
    }
  }
  if (on) {
    pusher_->Resume();
    pusher_->Kick();
  }
}

void App::OnFull() {
  {
    RankedLock lock(mu);
    if (store_) {
      Result<int64_t> n = store_->QueueFull();
      if (!n.ok()) {
        Log("[sync] full snapshot failed: " + n.message());
      } else if (*n > 0) {
        Log("[sync] full snapshot queued: " + std::to_string(*n) + " documents");
      }
    }
  }
  pusher_->Kick();
}

void App::ScheduleLoop() {
  std::unique_lock<std::mutex> lock(stop_mu_);
  for (;;) {
    if (stop_cv_.wait_for(lock, options_.backup_every, [this] { return stopped_; })) return;
    lock.unlock();
    TakeBackup("schedule");
    lock.lock();
  }
}

void App::TakeBackup(std::string_view reason) {
  RankedLock lock(mu);
  if (!store_) return;
  std::string at = std::to_string(NowMs());
  LogBackup(reason, store_->Backup(backup_dir(), Raw(at)));
}

void App::TakeBootSnapshot() {
  {
    // Only a store that opened is copied; it stays open until Shutdown has
    // joined this thread.
    RankedLock lock(mu);
    if (!store_) return;
  }
  LogBackup("boot", Store::BackupSnapshot(db_file(), backup_dir(), NowMs()));
}

void App::LogBackup(std::string_view reason, const Result<std::string>& r) const {
  std::string tag = "[backup:" + std::string(reason) + "] ";
  if (!r.ok()) {
    Log(tag + "FAILED " + r.message());
    return;
  }
  std::string file = JsString(Field(Raw(*r), "file"));
  int64_t bytes = TruncToInt64(ToNumber(Field(Raw(*r), "bytes")));
  Log(tag + file + " " + std::to_string(bytes));
}

void App::StartBootBackup() {
  std::lock_guard<std::mutex> life(life_mu_);
  if (!started_ || shut_down_ || boot_backup_started_ || !options_.services) return;
  boot_backup_started_ = true;
  boot_backup_ = std::thread([this] { TakeBootSnapshot(); });
}

void App::Shutdown() {
  std::lock_guard<std::mutex> life(life_mu_);
  if (shut_down_) return;
  shut_down_ = true;

  {
    std::lock_guard<std::mutex> lock(stop_mu_);
    stopped_ = true;
  }
  stop_cv_.notify_all();
  if (schedule_.joinable()) schedule_.join();

  if (control_) control_->Stop();
  if (pusher_) pusher_->Stop();
  if (remote_) remote_->Stop();

  // The boot backup comes before the quit one, also when the window never
  // showed to ask for it.
  if (boot_backup_.joinable()) boot_backup_.join();
  {
    RankedLock lock(mu);
    if (!store_) return;
  }
  if (options_.services && started_ && !boot_backup_started_) {
    boot_backup_started_ = true;
    TakeBackup("boot");
  }
  if (options_.services) TakeBackup("quit");
  RankedLock lock(mu);
  store_->Close();
  store_.reset();
}

std::string App::Invoke(std::string_view channel, std::string_view body) {
  return InvokeChannel(*this, channel, body);
}

}  // namespace kestrova
