#include "print/print_cups.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/adminutil.h>
#include <cups/cups.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "store/jsvalue.h"

extern char** environ;

namespace kestrova {
namespace {

constexpr int kConnectTimeoutMs = 30000;

// A connection of its own to the scheduler that CUPS_SERVER (or the system)
// names; a path there is a local socket.
http_t* Connect() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      kConnectTimeoutMs, nullptr);
}

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

int IntMember(ipp_t* col, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(col, name, IPP_TAG_INTEGER);
  return a ? ippGetInteger(a, 0) : -1;
}

// Sizes in hundredths of millimetres, as IPP gives them.
struct Media {
  int width = 0, length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
};

Media DefaultMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  Media m;
  // media-col-default first: the plain "media" default and
  // cupsGetDestMediaDefault can name a size other than the loaded one.
  if (ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col")) {
    if (ipp_t* c = ippGetCollection(col, 0)) {
      if (ipp_attribute_t* size = ippFindAttribute(c, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* s = ippGetCollection(size, 0);
        m.width = IntMember(s, "x-dimension");
        m.length = IntMember(s, "y-dimension");
      }
      m.left = std::max(0, IntMember(c, "media-left-margin"));
      m.right = std::max(0, IntMember(c, "media-right-margin"));
      m.top = std::max(0, IntMember(c, "media-top-margin"));
      m.bottom = std::max(0, IntMember(c, "media-bottom-margin"));
    }
  }
  if (m.width <= 0 || m.length <= 0) {
    m = Media{};
    if (ipp_attribute_t* media = cupsFindDestDefault(http, dest, info, "media")) {
      if (pwg_media_t* pwg = pwgMediaForPWG(ippGetString(media, 0, nullptr))) {
        m.width = pwg->width;
        m.length = pwg->length;
      }
    }
  }
  return m;
}

int DefaultDpi(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int* dpi_y, int width) {
  if (ipp_attribute_t* r = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
    ipp_res_t units;
    int y = 0;
    int x = ippGetResolution(r, 0, &y, &units);
    if (units == IPP_RES_PER_CM) {
      x = static_cast<int>(std::lround(x * 2.54));
      y = static_cast<int>(std::lround(y * 2.54));
    }
    if (x > 0 && y > 0) {
      *dpi_y = y;
      return x;
    }
  }
  // A queue that states no resolution still prints a PDF page, which any
  // resolution suits; thermal rolls are 203 dots per inch.
  int dpi = width > 0 && width <= 12000 ? 203 : 300;
  *dpi_y = dpi;
  return dpi;
}

cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One CUPS job. The pages become one PDF document, each page as wide as the
// paper and as tall as the band drawn on it, so a roll printer feeds only
// what the receipt needs. The PDF is sent when the document ends.
class CupsDevice : public PrintDevice {
 public:
  CupsDevice(Http http, cups_dest_t* dest, cups_dinfo_t* info)
      : http_(std::move(http)), dest_(dest), info_(info) {
    media_ = DefaultMedia(http_.get(), dest_, info_);
    caps_.dpi_x = DefaultDpi(http_.get(), dest_, info_, &caps_.dpi_y, media_.width);
    if (media_.width > 0 && media_.length > 0) {
      caps_.horz_res = Dots(media_.width - media_.left - media_.right, caps_.dpi_x);
      caps_.vert_res = Dots(media_.length - media_.top - media_.bottom, caps_.dpi_y);
    }
  }
  ~CupsDevice() override {
    if (cr_) cairo_destroy(cr_);
    if (pdf_) cairo_surface_destroy(pdf_);
    if (job_ && !ended_) cupsCancelDestJob(http_.get(), dest_, job_);
    cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }

  DeviceCaps Caps() override { return caps_; }

  bool StartDoc(std::string_view doc_name) override {
    doc_name_ = std::string(doc_name);
    if (cupsCreateDestJob(http_.get(), dest_, info_, &job_, doc_name_.c_str(), 0, nullptr) !=
        IPP_STATUS_OK) {
      job_ = 0;
      return false;
    }
    pdf_ = cairo_pdf_surface_create_for_stream(AppendPdf, &pdf_bytes_, Points(media_.width), 72);
    cr_ = cairo_create(pdf_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  bool StartPage() override {
    page_open_ = true;
    return true;
  }

  bool DrawBand(const Picture& pic, int first_row, int rows, int x, int y, int w, int h) override {
    if (!page_open_ || rows <= 0 || first_row < 0 || first_row + rows > pic.height) return false;
    double page_h = HundredthsToPoints(media_.top + media_.bottom) + DevicePointsY(y + h);
    cairo_pdf_surface_set_size(pdf_, Points(media_.width), page_h);
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.width, rows);
    if (cairo_surface_status(band) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(band);
      return false;
    }
    cairo_surface_flush(band);
    unsigned char* dst = cairo_image_surface_get_data(band);
    int stride = cairo_image_surface_get_stride(band);
    for (int r = 0; r < rows; ++r) {
      std::memcpy(dst + static_cast<size_t>(r) * stride, pic.Row(first_row + r),
                  static_cast<size_t>(pic.width) * 4);
    }
    cairo_surface_mark_dirty(band);
    cairo_save(cr_);
    cairo_translate(cr_, HundredthsToPoints(media_.left) + DevicePointsX(x),
                    HundredthsToPoints(media_.top) + DevicePointsY(y));
    cairo_scale(cr_, DevicePointsX(w) / pic.width, DevicePointsY(h) / rows);
    cairo_set_source_surface(cr_, band, 0, 0);
    // Pixels are repeated or dropped, never blended: thermal heads print
    // only black and white, and a blended edge prints as grey speckle.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, 0, 0, pic.width, rows);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(band);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  bool EndPage() override {
    if (!page_open_) return false;
    page_open_ = false;
    cairo_show_page(cr_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  bool EndDoc() override {
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(pdf_);
    bool drawn = cairo_surface_status(pdf_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf_);
    pdf_ = nullptr;
    if (!drawn) return false;
    if (cupsStartDestDocument(http_.get(), dest_, info_, job_, doc_name_.c_str(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE) {
      return false;
    }
    if (cupsWriteRequestData(http_.get(), pdf_bytes_.data(), pdf_bytes_.size()) != HTTP_STATUS_CONTINUE) {
      return false;
    }
    if (cupsFinishDestDocument(http_.get(), dest_, info_) != IPP_STATUS_OK) return false;
    ended_ = true;
    return true;
  }

  void AbortDoc() override {
    if (job_) cupsCancelDestJob(http_.get(), dest_, job_);
    ended_ = true;
  }

 private:
  static int Dots(int hundredths_mm, int dpi) {
    return static_cast<int>(std::floor(hundredths_mm / 2540.0 * dpi));
  }
  static double HundredthsToPoints(int v) { return v / 2540.0 * 72.0; }
  double Points(int hundredths_mm) const { return HundredthsToPoints(hundredths_mm); }
  double DevicePointsX(double px) const { return px * 72.0 / caps_.dpi_x; }
  double DevicePointsY(double px) const { return px * 72.0 / caps_.dpi_y; }

  Http http_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_;
  Media media_;
  DeviceCaps caps_;
  int job_ = 0;
  bool ended_ = false;
  bool page_open_ = false;
  std::string doc_name_;
  std::string pdf_bytes_;
  cairo_surface_t* pdf_ = nullptr;
  cairo_t* cr_ = nullptr;
};

bool ValidName(std::string_view s) {
  if (s.empty() || s.size() > 127) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

bool ValidUri(std::string_view s) {
  if (s.empty() || s.size() > 1024) return false;
  static constexpr std::string_view kSchemes[] = {"usb://", "ipp://", "ipps://", "socket://",
                                                  "dnssd://", "lpd://", "http://", "https://"};
  bool known = false;
  for (std::string_view scheme : kSchemes) known = known || s.rfind(scheme, 0) == 0;
#ifdef KESTROVA_DEVELOPER
  // Test builds print into files; a shipped till never lets the page make
  // the scheduler write a file where it likes.
  known = known || s.rfind("file:///", 0) == 0;
#endif
  if (!known) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
  }
  return true;
}

}  // namespace

Result<std::vector<PrinterEntry>> CupsPrintSystem::ListPrinters() {
  Http http(Connect());
  if (!http) return Status::Error("CUPS_UNAVAILABLE");
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(http.get(), &dests);
  ipp_status_t err = cupsLastError();
  if (n == 0 && err > IPP_STATUS_OK_EVENTS_COMPLETE && err != IPP_STATUS_ERROR_NOT_FOUND) {
    cupsFreeDests(n, dests);
    return Status::Error(std::string("CUPS: ") + cupsLastErrorString());
  }
  std::vector<PrinterEntry> out;
  for (int i = 0; i < n; ++i) {
    // Instances are a user's saved option sets of one queue, not printers.
    if (dests[i].instance) continue;
    out.push_back(PrinterEntry{dests[i].name, dests[i].is_default != 0});
  }
  cupsFreeDests(n, dests);
  return out;
}

std::string CupsPrintSystem::DefaultPrinter() {
  Http http(Connect());
  if (!http) return "";
  cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
  if (!dest) return "";
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

std::unique_ptr<PrintDevice> CupsPrintSystem::Open(const std::string& name) {
  Http http(Connect());
  if (!http) return nullptr;
  cups_dest_t* dest = cupsGetNamedDest(http.get(), name.c_str(), nullptr);
  if (!dest) return nullptr;
  cups_dinfo_t* info = cupsCopyDestInfo(http.get(), dest);
  if (!info) {
    cupsFreeDests(1, dest);
    return nullptr;
  }
  return std::make_unique<CupsDevice>(std::move(http), dest, info);
}

std::shared_ptr<Printer> MakeCupsPrinter() {
  return std::make_shared<SystemPrinter>(std::make_shared<CupsPrintSystem>());
}

Result<std::vector<FoundDevice>> FindCupsDevices(int timeout_s) {
  Http http(Connect());
  if (!http) return Status::Error("CUPS_UNAVAILABLE");
  std::vector<FoundDevice> found;
  auto collect = [](const char* device_class, const char* /*id*/, const char* info,
                    const char* make_and_model, const char* uri, const char* /*location*/,
                    void* user) {
    auto* out = static_cast<std::vector<FoundDevice>*>(user);
    // Only addresses that name one printer: "usb", "socket" and "ipp" with
    // no host are the backends' generic entries.
    std::string_view u = uri ? uri : "";
    if (u.find("://") == std::string_view::npos) return;
    out->push_back(FoundDevice{u.data(), device_class ? device_class : "", info ? info : "",
                               make_and_model ? make_and_model : ""});
  };
  // The serial, parallel and SNMP probes only slow the search on a till.
  // Deprecated with printer drivers, yet still the only way to ask the
  // scheduler's backends what is plugged in or announced on the network.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ipp_status_t st = cupsGetDevices(http.get(), timeout_s, CUPS_INCLUDE_ALL, "serial,parallel,snmp",
                                   collect, &found);
#pragma GCC diagnostic pop
  if (st != IPP_STATUS_OK) return Status::Error(std::string("CUPS: ") + cupsLastErrorString());
  return found;
}

Status ValidateQueue(const QueueRequest& q) {
  if (!ValidName(q.name)) return Status::Error("PRINTER_NAME");
  if (!ValidUri(q.uri)) return Status::Error("PRINTER_URI");
  if (q.driver != "everywhere" && q.driver != "raw") return Status::Error("PRINTER_DRIVER");
  if (q.paper_mm < 40 || q.paper_mm > 216) return Status::Error("PRINTER_PAPER");
  return Status::OK();
}

std::vector<std::string> QueueArgs(const QueueRequest& q) {
  // The paper as a PWG size the roll's width across; the length is what a
  // receipt of ordinary size needs and the printer cuts where the job ends.
  std::string media = "oe_roll-" + std::to_string(q.paper_mm) + "mm_" + std::to_string(q.paper_mm) +
                      "x297mm";
  std::vector<std::string> args = {"lpadmin", "-p", q.name, "-E", "-v", q.uri, "-m", q.driver,
                                   "-o", "media-default=" + media, "-o", "printer-is-shared=false"};
  return args;
}

Status AddCupsQueue(const QueueRequest& q) {
  KV_RETURN_IF_ERROR(ValidateQueue(q));
  std::vector<std::string> args = QueueArgs(q);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // The scheduler named by CUPS_SERVER is passed on through the environment.
  if (posix_spawnp(&pid, "lpadmin", nullptr, nullptr, argv.data(), environ) != 0) {
    return Status::Error("PRINTER_ADD_FAILED:lpadmin not found");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Status::Error("PRINTER_ADD_FAILED:wait");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::Error("PRINTER_ADD_FAILED:lpadmin " + std::to_string(WEXITSTATUS(status)));
  }
  return Status::OK();
}

}  // namespace kestrova
