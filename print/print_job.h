// The steps of a silent print, written once over a small device interface so
// that every platform (CUPS and cairo here; the Windows graphics device
// interface later) realises the same scaling, banding and failure rules and
// runs the same tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "print/pages.h"
#include "print/printer.h"

namespace kestrova {

// What a printer reports about its printable area: its size in device
// pixels and its pixels per inch across and down.
struct DeviceCaps {
  int horz_res = 0;
  int vert_res = 0;
  int dpi_x = 0;
  int dpi_y = 0;
};

// One opened printer, used for one document and then dropped (dropping it
// releases whatever the platform holds). Calls come in the order StartDoc,
// (StartPage, DrawBand, EndPage)*, EndDoc; AbortDoc replaces EndDoc after a
// failure. Each returns false when the platform refused.
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual DeviceCaps Caps() = 0;
  virtual bool StartDoc(std::string_view doc_name) = 0;
  virtual bool StartPage() = 0;
  // Rows [first_row, first_row + rows) of `pic`, stretched into the device
  // rectangle (x, y, w, h) by dropping or repeating pixels, never blending.
  virtual bool DrawBand(const Picture& pic, int first_row, int rows, int x, int y, int w, int h) = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
};

// A platform's printers.
class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual Result<std::vector<PrinterEntry>> ListPrinters() = 0;
  // The user's default printer, or "" when there is none or it cannot be read.
  virtual std::string DefaultPrinter() = 0;
  // Null when the printer cannot be opened.
  virtual std::unique_ptr<PrintDevice> Open(const std::string& name) = 0;
  virtual Result<std::vector<FoundDevice>> FindDevices(int /*timeout_s*/) {
    return std::vector<FoundDevice>{};
  }
  virtual Status AddQueue(const QueueRequest&) { return Status::Error("NOT_SUPPORTED"); }
};

// One band of a picture and where it lands on its printer page.
struct Band {
  int first_row = 0;
  int rows = 0;
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Band&) const = default;
};

// How one picture of `width` x `height` pixels prints on `caps`.
struct PicturePlan {
  int target_w = 0;        // device pixels across
  double scale = 0;        // device pixels per picture row
  int rows_per_page = 0;
  std::vector<Band> bands;
};

// Target width: the print width in device pixels (halves away from zero),
// at most the printable width, the printable width when there is none.
// Rows are scaled so a picture pixel prints square on non-square devices.
PicturePlan PlanPicture(const DeviceCaps& caps, int width, int height, double width_mm);

// Prints every picture of `req` as one document on `printer` (empty: the
// default printer). Failures are the reason texts of the print answer.
Status PrintPages(PrintSystem& system, std::string_view printer, const PrintRequest& req);

// The Printer the dispatcher calls, over a platform's PrintSystem.
class SystemPrinter : public Printer {
 public:
  explicit SystemPrinter(std::shared_ptr<PrintSystem> system) : system_(std::move(system)) {}
  bool Bound() const override { return true; }
  Result<std::vector<PrinterEntry>> ListPrinters() override;
  Status PrintHTML(std::string_view html, std::string_view printer) override;
  Result<std::vector<FoundDevice>> FindDevices(int timeout_s) override {
    return system_->FindDevices(timeout_s);
  }
  Status AddQueue(const QueueRequest& q) override { return system_->AddQueue(q); }

 private:
  std::shared_ptr<PrintSystem> system_;
};

}  // namespace kestrova
