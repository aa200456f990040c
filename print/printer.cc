/*
 * Answers for the printer without a backend and writes the printer and device lists as JSON,
 * joining entries with commas so an empty list gives "[]".
 */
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
    // Escaped once and used for both name keys; no quotes are added around it here, as StringJSON
    // returns a whole JSON string.
    std::string name = StringJSON(printers[i].name);
    out += "{\"name\":" + name + ",\"displayName\":" + name + ",\"isDefault\":";
    out += printers[i].is_default ? "true" : "false";
    out += ",\"status\":null}";
  }
  out += "]";
  return out;
}

std::string FoundDevicesJSON(const std::vector<FoundDevice>& devices) {
  std::string out = "[";
  for (size_t i = 0; i < devices.size(); ++i) {
    if (i) out += ",";
    out += "{\"uri\":" + StringJSON(devices[i].uri) + ",\"class\":" + StringJSON(devices[i].device_class) +
           ",\"info\":" + StringJSON(devices[i].info) + ",\"makeModel\":" +
           StringJSON(devices[i].make_model) + "}";
  }
  return out + "]";
}

}  // namespace kestrova
