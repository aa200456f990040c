// The printers of a CUPS scheduler (the one named by CUPS_SERVER, else the
// system's), printed to with PDF pages drawn by cairo. Each print request
// opens its own connection, so requests may run at the same time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "print/print_job.h"

namespace kestrova {

Result<std::vector<FoundDevice>> FindCupsDevices(int timeout_s);
struct QueueRequest;
Status AddCupsQueue(const QueueRequest& q);

class CupsPrintSystem : public PrintSystem {
 public:
  Result<std::vector<PrinterEntry>> ListPrinters() override;
  std::string DefaultPrinter() override;
  std::unique_ptr<PrintDevice> Open(const std::string& name) override;
  Result<std::vector<FoundDevice>> FindDevices(int timeout_s) override { return FindCupsDevices(timeout_s); }
  Status AddQueue(const QueueRequest& q) override { return AddCupsQueue(q); }
};

// The till's printer backend on Linux.
std::shared_ptr<Printer> MakeCupsPrinter();

// Asks the scheduler's backends for devices; waits at most `timeout_s`.
Result<std::vector<FoundDevice>> FindCupsDevices(int timeout_s);

// Checks every field before anything runs: a name of letters, digits, "-"
// and "_"; a device address of a known printer kind without spaces or
// quotes; a known driver; a paper width of 40 to 216 mm.
Status ValidateQueue(const QueueRequest& q);

// The lpadmin arguments for `q` (after ValidateQueue), one element each.
std::vector<std::string> QueueArgs(const QueueRequest& q);

// Adds the queue by running lpadmin directly (no shell), enabled and
// accepting jobs.
Status AddCupsQueue(const QueueRequest& q);

}  // namespace kestrova
