// The uninstall record on Linux: one JSON file per app id in the setup's own
// folder of the user's data home (Linux has no per-user list of installed
// programs to join). Replaced through a side file and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "setup/engine/inst.h"

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

class FileRecord : public Record {
 public:
  // The folder need not exist yet: Write creates it, and Read treats a record missing from it as
  // not installed.
  explicit FileRecord(std::string dir) : dir_(std::move(dir)) {}

  // Three outcomes are kept apart: no file gives an empty optional, a file that can't be opened
  // gives an error, and a file whose content isn't a JSON object gives a present Entry with
  // default fields. The last still tells the caller that a record exists.
  Result<std::optional<Entry>> Read(const std::string& app_id) override {
    std::ifstream in(Path(app_id), std::ios::binary);
    if (!in) {
      if (errno == ENOENT) return std::optional<Entry>();
      return Status::Error(std::strerror(errno));
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false argument turns off exceptions: bad JSON comes back as a discarded value, which the
    // is_object test below catches.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    Entry e;
    if (!j.is_object()) return std::optional<Entry>(e);  // unreadable values read as empty
    auto text = [&](const char* k) {
      auto it = j.find(k);
      return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Elements that aren't strings are dropped and the rest keep their order, so ["a", 1, "b"]
    // reads as a, b. A missing key gives an empty list.
    auto list = [&](const char* k) {
      std::vector<std::string> v;
      auto it = j.find(k);
      if (it != j.end() && it->is_array()) {
        for (const auto& x : *it) {
          if (x.is_string()) v.push_back(x.get<std::string>());
        }
      }
      return v;
    };
    e.display_name = text("DisplayName");
    e.display_version = text("DisplayVersion");
    e.publisher = text("Publisher");
    e.display_icon = text("DisplayIcon");
    e.install_location = text("InstallLocation");
    e.uninstall_command = list("UninstallCommand");
    e.quiet_uninstall_command = list("QuietUninstallCommand");
    e.install_date = text("InstallDate");
    auto sz = j.find("EstimatedSize");
    // A negative, fractional or quoted size fails this test and leaves the field's default in
    // place.
    if (sz != j.end() && sz->is_number_unsigned()) e.estimated_size_kb = sz->get<uint32_t>();
    return std::optional<Entry>(e);
  }

  Status Write(const std::string& app_id, const Entry& e) override {
    std::error_code ec;
    // Needed for the first record and also after Delete has removed the emptied folder; a folder
    // that already exists is no error.
    fs::create_directories(dir_, ec);
    if (ec) return Status::Error(ec.message());
    nlohmann::json j = {{"DisplayName", e.display_name},
                        {"DisplayVersion", e.display_version},
                        {"Publisher", e.publisher},
                        {"DisplayIcon", e.display_icon},
                        {"InstallLocation", e.install_location},
                        {"UninstallCommand", e.uninstall_command},
                        {"QuietUninstallCommand", e.quiet_uninstall_command},
                        {"InstallDate", e.install_date},
                        {"EstimatedSize", e.estimated_size_kb},
                        {"NoModify", 1},
                        {"NoRepair", 1}};
    std::string text = j.dump(2) + "\n";
    // The side file sits in the same folder as the record, so the rename stays on one filesystem
    // and readers see either the old record or the new one, not a half-written file.
    std::string side = Path(app_id) + ".new";
    int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Error(std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved at once because close may overwrite errno.
    int e2 = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(side.c_str(), Path(app_id).c_str()) != 0) {
      // ok still true here means the write and close succeeded and the rename failed, so errno
      // must be taken afresh, before unlink can change it.
      if (ok) e2 = errno;
      ::unlink(side.c_str());
      return Status::Error(std::strerror(e2));
    }
    return Status::OK();
  }

  Status Delete(const std::string& app_id) override {
    // A record that is already gone counts as deleted, so an uninstall can be repeated.
    if (::unlink(Path(app_id).c_str()) == 0 || errno == ENOENT) {
      ::rmdir(dir_.c_str());  // only when no other record is left
      return Status::OK();
    }
    return Status::Error(std::strerror(errno));
  }

 private:
  // For folder /a/b and app id "x" this gives /a/b/x.json; all three operations build the name
  // here, so they agree on it.
  std::string Path(const std::string& app_id) const { return (fs::path(dir_) / (app_id + ".json")).string(); }
  std::string dir_;
};

}  // namespace

std::unique_ptr<Record> NewPlatformRecord(const std::string& record_dir) {
  return std::make_unique<FileRecord>(record_dir);
}

}  // namespace kestrova::setup
