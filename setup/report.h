// The install-log report to the vendor service: who (a digest of the
// machine's id), what (version, outcome) and the tail of the setup log.
// Sent on threads of their own; the program waits for them, with a limit,
// before it ends. A failure only adds a log line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "setup/engine/inst.h"
#include "setup/setup_log.h"

namespace kestrova::setup {

// The server address: the built-in one, or in developer builds a non-empty
// KESTROVA_SERVER. https, or http to this computer; trailing "/" removed;
// empty when there is none or it fails these tests (no report then).
std::string InstallServer(std::string_view built_in, bool developer, const EnvFn& env = RealEnv);

// Lower-case hex SHA-256 of "kestrova:" + the machine id (trimmed,
// lower-cased; the host name when the id is empty).
std::string MachineId(const std::string& machine_id_file = "/etc/machine-id");

class Reports {
 public:
  Reports(SetupLog& log, std::string server, std::string machine_id_file = "/etc/machine-id")
      : log_(log), server_(std::move(server)), machine_id_file_(std::move(machine_id_file)) {}
  // Senders hold this object: it outlives them (each ends within its 10 s).
  ~Reports() { Wait(std::chrono::seconds(15)); }
  // Starts one report unless there is no server or no log to send.
  void Send(const std::string& version, const std::string& outcome);
  // Waits until no report is in flight, or `limit` has passed.
  void Wait(std::chrono::milliseconds limit);

 private:
  SetupLog& log_;
  std::string server_, machine_id_file_;
  std::mutex mu_;
  std::condition_variable cv_;
  int pending_ = 0;
};

}  // namespace kestrova::setup
