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
};

// [{"name":..,"displayName":..,"isDefault":..,"status":null},...]
std::string PrintersJSON(const std::vector<PrinterEntry>& printers);

}  // namespace kestrova
