/*
 * Carries a print from HTML to a device: the HTML becomes pictures, each picture is cut into bands
 * that fit the printable height, and each band is printed on a page of its own. All pictures share
 * one document, which is either ended or, once a page fails, aborted.
 */
#include "print/print_job.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kestrova {

PicturePlan PlanPicture(const DeviceCaps& caps, int width, int height, double width_mm) {
  assert(width > 0 && height > 0);
  assert(caps.horz_res > 0 && caps.vert_res > 0 && caps.dpi_x > 0 && caps.dpi_y > 0);
  PicturePlan plan;
  plan.target_w = caps.horz_res;
  if (width_mm > 0) {
    // Kept as a double until it is known to be below the printable width, so a huge request never
    // reaches the cast.
    double want = std::round(width_mm / 25.4 * caps.dpi_x);  // halves away from zero
    if (want < plan.target_w) plan.target_w = static_cast<int>(want);
  }
  // A width so small it rounds to nothing would make every band endless.
  plan.target_w = std::max(plan.target_w, 1);
  // The dpi ratio keeps pixels square: at 203 x 406 dpi a picture printed at its own width gets
  // two device rows per picture row.
  plan.scale = static_cast<double>(plan.target_w) / width * caps.dpi_y / caps.dpi_x;
  double rows = std::floor(caps.vert_res / plan.scale);
  // At least one row, or the loop below would not advance.
  plan.rows_per_page = rows < 1 ? 1 : rows > height ? height : static_cast<int>(rows);
  int x = (caps.horz_res - plan.target_w) / 2;
  for (int first = 0; first < height; first += plan.rows_per_page) {
    int n = std::min(plan.rows_per_page, height - first);
    int h = static_cast<int>(std::lround(n * plan.scale));
    plan.bands.push_back(Band{first, n, x, 0, plan.target_w, h});
  }
  return plan;
}

Status PrintPages(PrintSystem& system, std::string_view printer, const PrintRequest& req) {
  std::string name(printer);
  if (name.empty()) name = system.DefaultPrinter();
  if (name.empty()) return Status::Error("NO_PRINTER");
  // Released on every way out.
  std::unique_ptr<PrintDevice> dev = system.Open(name);
  if (!dev) return Status::Error("PRINTER_UNAVAILABLE:" + name);
  DeviceCaps caps = dev->Caps();
  // Checked before StartDoc, so no job is created; CupsDevice reports a zero area when it finds no
  // paper size.
  if (caps.horz_res <= 0 || caps.vert_res <= 0 || caps.dpi_x <= 0 || caps.dpi_y <= 0) {
    return Status::Error("PRINTER_CAPS");
  }
  if (!dev->StartDoc("Kestrova")) return Status::Error("PRINT_START_FAILED");
  for (const Picture& pic : req.pages) {
    PicturePlan plan = PlanPicture(caps, pic.width, pic.height, req.width_mm);
    for (const Band& b : plan.bands) {
      // A band that was not drawn must not let the document pass as printed:
      // the receipt would come out with a hole in it.
      bool ok = dev->StartPage() && dev->DrawBand(pic, b.first_row, b.rows, b.x, b.y, b.w, b.h) &&
                dev->EndPage();
      if (!ok) {
        dev->AbortDoc();
        return Status::Error("PRINT_PAGE_FAILED");
      }
    }
  }
  // CupsDevice sends its PDF only here, so drawing every page does not yet mean success.
  if (!dev->EndDoc()) return Status::Error("PRINT_END_FAILED");
  return Status::OK();
}

Result<std::vector<PrinterEntry>> SystemPrinter::ListPrinters() { return system_->ListPrinters(); }

Status SystemPrinter::PrintHTML(std::string_view html, std::string_view printer) {
  Result<PrintRequest> req = PagesFrom(html);
  // Unusable HTML is answered before any printer is opened.
  if (!req.ok()) return req.status();
  return PrintPages(*system_, printer, *req);
}

}  // namespace kestrova
