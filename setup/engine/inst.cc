// The install engine's shared part: path tests, folder checks, the payload
// copy and the install and uninstall sequences. Nothing here names a
// platform; the folders come from the Config and the system from the three
// interfaces.
#include "setup/engine/inst.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace kestrova::setup {
namespace fs = std::filesystem;

const char kAppRunningText[] = "Kestrova is running";
const char kFolderRefusedText[] = "unsafe install folder";
const char kDamagedText[] = "the setup file is damaged";

// Each step owns one slice of the 0 to 100 bar and starts where the one before it ends.
const std::vector<Step> kInstallSteps = {{"copy", 0, 85}, {"shortcuts", 85, 93}, {"register", 93, 100}};
const std::vector<Step> kUninstallSteps = {{"files", 0, 70}, {"shortcuts", 70, 85}, {"register", 85, 100}};

// Keeps the cause's fault so a caller can still tell the kinds apart. A cause without one becomes
// kOther, so the wrapped error does not carry kNone.
Error Wrap(std::string_view context, const Error& cause) {
  return {cause.fault == Fault::kNone ? Fault::kOther : cause.fault,
          std::string(context) + ": " + cause.message};
}
Error Refused(std::string_view detail) {
  return {Fault::kFolderRefused, std::string(kFolderRefusedText) + ": " + std::string(detail)};
}
Error Damaged(std::string_view detail) {
  return {Fault::kDamaged, std::string(kDamagedText) + ": " + std::string(detail)};
}

namespace {

std::string Join(const std::string& dir, std::string_view name) { return (fs::path(dir) / name).string(); }

std::string Errno(int e) { return std::strerror(e); }

// Cleaned: redundant separators and "." / ".." parts gone, no trailing
// separator except for the root.
std::string Clean(const std::string& p) {
  if (p.empty()) return p;
  // Works on the text alone and follows no links: "/opt/a/../b/" becomes "/opt/b".
  std::string s = fs::path(p).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The report of one step, its percentage held inside the step's range so a
// miscounted byte total can never move the bar backwards or past its end.
Progress Clamped(const std::vector<Step>& table, const char* step, double percent) {
  // A "copy" report of 92 is held at 85; an id missing from the table keeps its percentage
  // unchanged.
  for (const Step& s : table) {
    if (std::strcmp(s.id, step) == 0) percent = std::clamp(percent, s.from, s.to);
  }
  return {step, percent, false};
}

bool Exists(const std::string& p) {
  struct stat st;
  // Looks at the name itself and not at a link's target, so a dangling link counts as there.
  return ::lstat(p.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_size;
}

// Removes a file; a missing one counts as removed.
Status RemoveFile(const std::string& p) {
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return Status::OK();
  return Status::Error(Errno(errno));
}

// Writes everything, retrying short writes.
bool WriteAll(int fd, const char* p, size_t n, const std::function<void(int64_t)>& counter) {
  // The counter gets the bytes of each write as it lands. On failure nothing runs after write, so
  // errno still holds its reason for the caller.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w > 0 && counter) counter(w);
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Opens a file for a fresh write with `mode`, never through a link planted
// at its name.
int CreateForWrite(const std::string& p, mode_t mode) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  // The mode given to open is cut by the umask and ignored for a file that already exists, so it
  // is set again here: with umask 077, 0755 would come out as 0700.
  if (fd >= 0) ::fchmod(fd, mode);
  return fd;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void Cancel::Trigger() {
  {
    // Set under the lock so that a thread in SleepFor cannot check the flag, miss the change and
    // then sleep through the notify.
    std::lock_guard<std::mutex> g(mu_);
    flag_ = true;
  }
  cv_.notify_all();
}

bool Cancel::SleepFor(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> g(mu_);
  // True when cancelled, at once if it already was; false when the full time passed.
  return cv_.wait_for(g, d, [this] { return flag_.load(); });
}

std::string Config::Exe() const { return Join(dir, "kestrova"); }
std::string Config::Uninstaller() const { return Join(dir, "kestrova-uninstall"); }
std::string Config::Icon() const { return Join(dir, "kestrova.png"); }
std::string Config::StartLink() const { return Join(start_menu_dir, link_name + ".desktop"); }
std::string Config::DesktopLink() const { return Join(desktop_dir, link_name + ".desktop"); }

// A list of arguments, so a folder with spaces stays one of them. A sandbox install names its
// folder, as DefaultConfig makes a config a sandbox when given one.
std::vector<std::string> Config::UninstallCommand(bool silent) const {
  std::vector<std::string> cmd = {Uninstaller(), "--uninstall"};
  if (sandbox) {
    cmd.push_back("--dir");
    cmd.push_back(dir);
  }
  if (silent) cmd.push_back("--silent");
  return cmd;
}

bool SamePath(const std::string& a, const std::string& b) {
  // An unknown path matches nothing. Uninstall relies on this when it could not find its own
  // program file.
  if (a.empty() || b.empty()) return false;
  // Linux file names are case-sensitive: equal means byte-equal once cleaned.
  return Clean(a) == Clean(b);
}

// Whether path is folder or lies below it, by text. The slash added at the end keeps
// "/opt/kestrova2" out of "/opt/kestrova", and stripping first keeps the root from becoming "//".
// An empty folder would also turn into "/", so CheckDir tests for that before calling.
bool Within(const std::string& path, const std::string& folder) {
  std::string p = Clean(path), f = Clean(folder);
  if (p == f) return true;
  while (!f.empty() && f.back() == '/') f.pop_back();
  f += '/';
  return p.rfind(f, 0) == 0;
}

// Decides whether dir may be used at all; Install and Uninstall both call it before they touch
// anything.
Error CheckDir(const std::string& dir, const std::vector<std::string>& protected_dirs,
               const std::string& data_dir) {
  if (dir.empty()) return Refused("empty");
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  if (ec) return Refused(ec.message());
  std::string d = Clean(abs.string());
  if (fs::path(d).parent_path().string() == d) return Refused(d + " is a drive root");
  // Checked both ways round, since neither folder may hold the other.
  if (!data_dir.empty() && (Within(d, data_dir) || Within(data_dir, d))) {
    return Refused(d + " overlaps the shop's data folder");
  }
  for (const std::string& p : protected_dirs) {
    // Refuses a folder that is, or holds, a protected one. A place below a protected folder is
    // accepted: "~/.local/share/kestrova" passes where "~/.local/share" does not.
    if (!p.empty() && Within(p, d)) return Refused(d);
  }
  return Error::Ok();
}

std::string LocalDate(int64_t ms) {
  time_t t = static_cast<time_t>(ms / 1000);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Streams the program into dest, hashing the bytes on the way so the file need not be read again.
// On failure a partial dest may remain; Install passes a ".new" name and removes it.
Error WritePayload(const Payload& payload, const std::string& dest,
                   const std::function<void(int64_t)>& counter) {
  if (!payload.open) return Damaged("no program inside");
  Result<std::unique_ptr<Payload::Stream>> in = payload.open();
  if (!in.ok()) return Damaged(in.message());
  const std::string base = fs::path(dest).filename().string();
  int fd = CreateForWrite(dest, 0755);
  if (fd < 0) return Error::Other("write " + base + ": " + Errno(errno));
  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  std::vector<char> buf(1 << 16);
  Error failed;
  for (;;) {
    Result<size_t> n = (*in)->Read(buf.data(), buf.size());
    if (!n.ok()) {
      // A stream that cannot be read or inflated is a damaged setup file, not
      // a full disk: the user must fetch it again, not free space.
      failed = Damaged(n.message());
      break;
    }
    if (*n == 0) break;
    crypto_hash_sha256_update(&h, reinterpret_cast<const unsigned char*>(buf.data()), *n);
    if (!WriteAll(fd, buf.data(), *n, counter)) {
      failed = Error::Other("write " + base + ": " + Errno(errno));
      break;
    }
  }
  // close can report a write error held back until now, so its result counts, but an earlier
  // failure keeps its own message.
  if (::close(fd) != 0 && failed.ok()) failed = Error::Other("write " + base + ": " + Errno(errno));
  if (!failed.ok()) return failed;
  if (!payload.sha256.empty()) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&h, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    // Writes lower-case hex and a final null, hence the extra byte and the lowered expected value.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    if (Lower(payload.sha256) != hex) return Damaged("checksum mismatch");
  }
  return Error::Ok();
}

// Copies into a ".new" file first, so a failed read or write leaves dest as it was. That file sits
// in the same folder because rename cannot cross file systems.
Status CopyFile(const std::string& src, const std::string& dest,
                const std::function<void(int64_t)>& counter) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::Error("open " + src + ": " + Errno(errno));
  const std::string side = dest + ".new";
  int out = CreateForWrite(side, 0755);
  if (out < 0) {
    // Saved because close may change errno before the message is built.
    int e = errno;
    ::close(in);
    return Status::Error("create " + side + ": " + Errno(e));
  }
  std::vector<char> buf(1 << 16);
  std::string err;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = "read " + src + ": " + Errno(errno);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n), counter)) {
      err = "write " + side + ": " + Errno(errno);
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && err.empty()) err = "close " + side + ": " + Errno(errno);
  if (!err.empty()) {
    ::unlink(side.c_str());
    return Status::Error(err);
  }
  ::unlink(dest.c_str());
  if (::rename(side.c_str(), dest.c_str()) != 0) {
    int e = errno;
    ::unlink(side.c_str());
    return Status::Error("rename " + side + ": " + Errno(e));
  }
  return Status::OK();
}

int64_t Installer::Now() const {
  if (now_ms) return now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The program file decides whether an install is present; the record adds the version. A record
// without the file counts as not installed, and a file without a record is present with an empty
// version.
Installed Installer::Detect() const {
  Installed out;
  std::string version;
  if (record) {
    Result<std::optional<Entry>> e = record->Read(cfg.app_id);
    if (e.ok() && e->has_value()) version = (*e)->display_version;
  }
  if (Exists(cfg.Exe())) {
    out.present = true;
    out.version = version;
  }
  return out;
}

// Polls until program no longer runs. A wait of 0 gives up at the first sight of it, a positive
// wait once that time has passed, and a negative one goes on until cancelled. With 1200 ms and a
// 500 ms poll the looks fall at about 0, 500, 1000 and 1500, and the last one gives up.
Error Installer::WaitForClose(Cancel& cancel, const std::string& program,
                              std::chrono::milliseconds wait, const char* step,
                              const Reporter& report) const {
  const int64_t start = Now();
  const auto poll = poll_every.count() > 0 ? poll_every : std::chrono::milliseconds(500);
  for (;;) {
    Result<bool> running = proc ? proc->Running(program) : Result<bool>(false);
    // A failed look at the running programs never blocks the install.
    if (!running.ok() || !*running) return Error::Ok();
    report({step, 0, true});
    if (wait.count() == 0) return {Fault::kAppRunning, kAppRunningText};
    if (wait.count() > 0 && Now() - start >= wait.count()) return {Fault::kAppRunning, kAppRunningText};
    if (cancel.SleepFor(poll)) return {Fault::kCancelled, "cancelled"};
  }
}

// Follows kInstallSteps: program, uninstaller and icon first, then the links, then the record. An
// error returns at once and leaves finished steps standing. The record comes last, so an entry is
// written after everything it points to is in place.
Error Installer::Install(Cancel& cancel, const Payload& payload, const InstallOptions& opt,
                         const Reporter& report_in, InstallResult* result) const {
  Reporter report = report_in ? report_in : [](const Progress&) {};
  InstallResult local;
  InstallResult& res = result ? *result : local;
  res.dir = cfg.dir;
  res.version = payload.version;

  Error e = CheckDir(cfg.dir, cfg.protected_dirs, cfg.data_dir);
  if (!e.ok()) return e;
  // Must come before the files and the record change, or it would find the new version instead of
  // the previous one.
  Installed prev = Detect();
  res.previous_version = prev.version;
  res.upgraded = prev.present;

  const std::string exe = cfg.Exe();
  e = WaitForClose(cancel, exe, opt.wait_app, "copy", report);
  if (!e.ok()) return e;

  std::error_code ec;
  fs::create_directories(cfg.dir, ec);
  if (ec) return Error::Other("create folder: " + ec.message());
  ::chmod(cfg.dir.c_str(), 0755);

  std::string self_path;
  std::string self_error;
  int64_t self_size = 0;
  if (self) {
    Result<std::string> s = self();
    if (s.ok()) {
      self_path = *s;
      self_size = FileSize(self_path);
    } else {
      // Kept for later: the program itself is still put in place, and the error is returned when
      // the uninstaller is due.
      self_error = s.message();
    }
  } else {
    self_error = "unknown";
  }

  int64_t written = 0;
  // At least 1, so empty sizes cannot divide by zero. With a payload of 30 MB and a setup file of
  // 10 MB, the end of the payload reads 85 * 30 / 40 = 63.75.
  const double total = static_cast<double>(std::max<int64_t>(1, payload.size + self_size));
  auto counter = [&](int64_t n) {
    written += n;
    report(Clamped(kInstallSteps, "copy", 85.0 * static_cast<double>(written) / total));
  };
  report(Clamped(kInstallSteps, "copy", 0));

  const std::string side = exe + ".new", old = exe + ".old";
  ::unlink(old.c_str());
  e = WritePayload(payload, side, counter);
  if (!e.ok()) {
    ::unlink(side.c_str());
    return e;
  }
  bool moved = false;
  // The old program is moved aside rather than deleted, so that it can be put back if the new one
  // cannot take its name.
  if (Exists(exe)) {
    if (::rename(exe.c_str(), old.c_str()) != 0) {
      int err = errno;
      ::unlink(side.c_str());
      return Error::Other("replace kestrova: " + Errno(err));
    }
    moved = true;
  }
  if (::rename(side.c_str(), exe.c_str()) != 0) {
    int err = errno;
    if (moved) ::rename(old.c_str(), exe.c_str());
    ::unlink(side.c_str());
    return Error::Other("replace kestrova: " + Errno(err));
  }
  ::unlink(old.c_str());

  if (!self_error.empty()) return Error::Other("find setup file: " + self_error);
  // When the setup runs as the installed uninstaller, it is already in place and is not copied
  // over itself.
  if (!SamePath(self_path, cfg.Uninstaller())) {
    Status c = CopyFile(self_path, cfg.Uninstaller(), counter);
    if (!c.ok()) return Error::Other("write uninstaller: " + c.message());
  }
  if (!icon_png.empty()) {
    // The menu entries need a picture file; the program file is not one.
    std::string icon_side = cfg.Icon() + ".new";
    int fd = CreateForWrite(icon_side, 0644);
    bool ok = fd >= 0 && WriteAll(fd, icon_png.data(), icon_png.size(), nullptr);
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok || ::rename(icon_side.c_str(), cfg.Icon().c_str()) != 0) {
      int err = errno;
      ::unlink(icon_side.c_str());
      return Error::Other("write icon: " + Errno(err));
    }
  }
  report(Clamped(kInstallSteps, "copy", 85));
  report(Clamped(kInstallSteps, "shortcuts", 85));

  Link link{cfg.StartLink(), exe, cfg.dir, icon_png.empty() ? exe : cfg.Icon(), cfg.display_name,
            "Kestrova"};
  Status s = links ? links->Create(link) : Status::Error("no shortcut maker");
  if (!s.ok()) return Error::Other("start menu shortcut: " + s.message());
  if (opt.desktop_shortcut) {
    link.path = cfg.DesktopLink();
    s = links->Create(link);
    if (!s.ok()) return Error::Other("desktop shortcut: " + s.message());
  } else {
    // Without the option, a shortcut from an earlier install is removed.
    s = RemoveFile(cfg.DesktopLink());
    if (!s.ok()) return Error::Other("remove desktop shortcut: " + s.message());
  }
  report(Clamped(kInstallSteps, "shortcuts", 93));
  report(Clamped(kInstallSteps, "register", 93));

  Entry entry;
  entry.display_name = "Kestrova";
  entry.display_version = payload.version;
  entry.publisher = "PELVAR";
  entry.display_icon = icon_png.empty() ? exe : cfg.Icon();
  entry.install_location = cfg.dir;
  entry.uninstall_command = cfg.UninstallCommand(false);
  entry.quiet_uninstall_command = cfg.UninstallCommand(true);
  entry.install_date = LocalDate(Now());
  // Taken from the files on disk, in whole KiB rounded down: 5,000,000 bytes give 4882.
  uint64_t bytes = static_cast<uint64_t>(FileSize(exe)) + static_cast<uint64_t>(FileSize(cfg.Uninstaller()));
  entry.estimated_size_kb = static_cast<uint32_t>(bytes / 1024);
  s = record ? record->Write(cfg.app_id, entry) : Status::Error("no record");
  if (!s.ok()) return Error::Other("register: " + s.message());
  report(Clamped(kInstallSteps, "register", 100));
  return Error::Ok();
}

// Removes the files by name, then the links and the record. The closing rmdir takes away an empty
// folder alone and its result is ignored, so leftovers or files put there by others keep the
// folder.
Error Installer::Uninstall(Cancel& cancel, const UninstallOptions& opt, const Reporter& report_in,
                           UninstallResult* result) const {
  Reporter report = report_in ? report_in : [](const Progress&) {};
  UninstallResult local;
  UninstallResult& res = result ? *result : local;
  res.data_dir = cfg.data_dir;

  Error e = CheckDir(cfg.dir, cfg.protected_dirs, cfg.data_dir);
  if (!e.ok()) return e;
  const std::string exe = cfg.Exe();
  e = WaitForClose(cancel, exe, opt.wait_app, "files", report);
  if (!e.ok()) return e;

  std::string self_path;
  if (self) {
    Result<std::string> s = self();
    if (s.ok()) self_path = *s;
  }
  // A fixed list, not a sweep of the folder; the ".new" and ".old" names are what a broken-off
  // install may leave.
  const std::vector<std::string> targets = {exe,
                                            exe + ".new",
                                            exe + ".old",
                                            cfg.Icon(),
                                            cfg.Icon() + ".new",
                                            cfg.Uninstaller(),
                                            cfg.Uninstaller() + ".new"};
  report(Clamped(kUninstallSteps, "files", 0));
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::string& t = targets[i];
    if (SamePath(t, self_path)) {
      // The program doing the work is not removed here; it is listed so the caller learns of it.
      res.leftover.push_back(t);
    } else {
      Status s = RemoveFile(t);
      if (!s.ok()) {
        // An uninstaller that cannot be removed is listed and the work goes on; for the other
        // files the error ends it.
        if (t == cfg.Uninstaller()) {
          res.leftover.push_back(t);
        } else {
          return Error::Other("remove " + fs::path(t).filename().string() + ": " + s.message());
        }
      }
    }
    // Seven targets share 70 points, 10 each: the third one done reads 30.
    report(Clamped(kUninstallSteps, "files",
                   70.0 * static_cast<double>(i + 1) / static_cast<double>(targets.size())));
  }
  report(Clamped(kUninstallSteps, "shortcuts", 70));
  for (const std::string& l : {cfg.StartLink(), cfg.DesktopLink()}) {
    Status s = RemoveFile(l);
    if (!s.ok()) return Error::Other("remove shortcut: " + s.message());
  }
  report(Clamped(kUninstallSteps, "shortcuts", 85));
  report(Clamped(kUninstallSteps, "register", 85));
  Status s = record ? record->Delete(cfg.app_id) : Status::OK();
  if (!s.ok()) return Error::Other("remove from installed apps: " + s.message());
  ::rmdir(cfg.dir.c_str());
  report(Clamped(kUninstallSteps, "register", 100));
  // The data folder is reported and not deleted.
  res.data_exists = Exists(cfg.data_dir);
  (void)cancel;
  return Error::Ok();
}

}  // namespace kestrova::setup
