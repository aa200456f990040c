// Silent printing of page pictures and the printer list. The base class is
// the build without a print system: not bound, so "printHtml" answers the
// unbound record and "listPrinters" an empty list. A real printer backend
// derives from it and says Bound().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestrova {

struct PrinterEntry {
  std::string name;
  bool is_default = false;
};

// A printer the print system can see but that has no queue yet (a USB
// receipt printer, a network printer announcing itself).
struct FoundDevice {
  std::string uri;
  std::string device_class;  // "direct" (USB), "network"
  std::string info;          // human-readable name
  std::string make_model;
};

// A new receipt or A4 queue. `driver` is "everywhere" (the printer speaks
// IPP and describes itself) or "raw" (bytes pass unchanged); `paper_mm` is
// the roll or sheet width recorded as the queue's default.
struct QueueRequest {
  std::string name;
  std::string uri;
  std::string driver;
  int paper_mm = 80;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Whether printing is offered at all.
  virtual bool Bound() const { return false; }
  // The installed printers in the system's order.
  virtual Result<std::vector<PrinterEntry>> ListPrinters() { return std::vector<PrinterEntry>{}; }
  // Prints the pictures embedded in `html` on `printer` (empty: the default
  // printer) as one document.
  virtual Status PrintHTML(std::string_view html, std::string_view printer);
  // Printers that could be added as queues; waits at most `timeout_s`.
  virtual Result<std::vector<FoundDevice>> FindDevices(int /*timeout_s*/) {
    return std::vector<FoundDevice>{};
  }
  // Adds a queue for a found printer.
  virtual Status AddQueue(const QueueRequest&) { return Status::Error("NO_PRINTER"); }
};

// [{"name":..,"displayName":..,"isDefault":..,"status":null},...]
std::string PrintersJSON(const std::vector<PrinterEntry>& printers);
// [{"uri":..,"class":..,"info":..,"makeModel":..},...]
std::string FoundDevicesJSON(const std::vector<FoundDevice>& devices);

}  // namespace kestrova
