#include "print/printer.h"

#include "store/jsvalue.h"

namespace kestrova {

Status Printer::PrintHTML(std::string_view, std::string_view) {
  return Status::Error("NO_PRINTER");
}

std::string PrintersJSON(const std::vector<PrinterEntry>& printers) {
  std::string out = "[";
  for (size_t i = 0; i < printers.size(); ++i) {
    if (i) out += ",";
    std::string name = StringJSON(printers[i].name);
    out += "{\"name\":" + name + ",\"displayName\":" + name + ",\"isDefault\":";
    out += printers[i].is_default ? "true" : "false";
    out += ",\"status\":null}";
  }
  out += "]";
  return out;
}

}  // namespace kestrova
