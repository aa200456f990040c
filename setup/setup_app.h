// The setup program: its start (command line, log, configuration, the
// relaunch of an uninstaller from its program folder), the silent flow, and
// the object the setup window's page calls (SetupApp). The window itself is
// the platform's (setup_window_<platform>.cc), handed in as a function.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "setup/engine/inst.h"
#include "setup/options.h"
#include "setup/report.h"
#include "setup/setup_log.h"

namespace kestrova::setup {

// "app_running", "unsafe_dir", "payload", "cancelled" or "write".
std::string FailCode(const Error& e);

// What the run leaves for the late clean-up.
struct Cleanup {
  std::mutex mu;
  std::vector<std::string> leftover;
  std::string dir;
};

// The object bound to the setup window. Tasks run on a thread of their own;
// at most one at a time.
class SetupApp {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& record)>;
  SetupApp(const Installer& inst, bool uninstall_mode, bool desktop, std::function<Result<Payload>(Error*)> load,
           SetupLog& log, Reports& reports, Cleanup& cleanup);
  ~SetupApp();  // waits for a running task

  void SetEmit(Emit emit) { emit_ = std::move(emit); }
  void SetWindow(std::function<void()> close, std::function<void()> minimise) {
    close_ = std::move(close);
    minimise_ = std::move(minimise);
  }

  nlohmann::json State();
  void Install(bool desktop);
  void Uninstall();
  void CloseApp();
  Status Launch();
  void Quit();
  void Minimise() {
    if (minimise_) minimise_();
  }
  // Waits for the running task (tests).
  void Join();

 private:
  void Start(std::function<void()> task);
  void Fail(const Error& e);
  const Installer& inst_;
  bool uninstall_mode_, desktop_;
  Result<Payload> payload_;
  Error payload_error_;
  SetupLog& log_;
  Reports& reports_;
  Cleanup& cleanup_;
  Emit emit_;
  std::function<void()> close_, minimise_;
  Cancel cancel_;
  std::mutex mu_;
  bool busy_ = false;
  std::thread task_;
};

struct SetupDeps {
  EnvFn env = RealEnv;
  bool developer = false;
  std::string built_in_server;
  std::string machine_id_file = "/etc/machine-id";
  std::FILE* console = stdout;
  std::string icon_png;
  // Runs the window until it closes; answers an error when it cannot run.
  std::function<Status(SetupApp&)> run_window;
};

// The whole program; answers the exit code.
int RunSetup(const std::vector<std::string>& args, const SetupDeps& deps);

}  // namespace kestrova::setup
