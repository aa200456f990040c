// Menu and desktop entries on Linux: a Desktop Entry file written through a
// side file and a rename, executable so desktops treat it as a launcher.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "setup/engine/desktop_entry.h"

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

class DesktopLinks : public Links {
 public:
  Status Create(const Link& link) override {
    std::error_code ec;
    fs::path folder = fs::path(link.path).parent_path();
    fs::create_directories(folder, ec);
    if (ec) return Status::Error(ec.message());
    std::string text = DesktopEntryText(link);
    std::string side = link.path + ".new";
    int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return Status::Error(side + ": " + std::strerror(errno));
    ::fchmod(fd, 0755);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int e = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(side.c_str(), link.path.c_str()) != 0) {
      if (ok) e = errno;
      ::unlink(side.c_str());
      return Status::Error(link.path + ": " + std::strerror(e));
    }
    return Status::OK();
  }
};

}  // namespace

std::unique_ptr<Links> NewPlatformLinks() { return std::make_unique<DesktopLinks>(); }

}  // namespace kestrova::setup
