/*
 * Runs the CUPS backend against a private scheduler and judges prints by what comes out of it.
 * Receipt HTML goes through the printer or the kestrova-call binary, the queue writes a PDF file,
 * and pdfinfo and pdftoppm turn that file into page sizes and grey pixels to compare. Printing
 * tests add their queue first and wait for the jobs before they read the file. The queue
 * validation cases need no scheduler.
 */
#include "print/print_cups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/cups_testing.h"
#include "print/print_testing.h"
#include "store/jsvalue.h"

namespace kestrova {
namespace {

using testing::PngBytes;
using testing::PrivateCups;
using testing::ReceiptHtml;

// Falls back to the working directory, so without the variable the test data is found only when
// the tests run from the source root.
std::string SourceDir() {
  const char* s = getenv("KESTROVA_SOURCE_DIR");
  return s ? s : ".";
}

// Runs the command through the shell and collects its standard output. The exit status is dropped
// and a failed popen gives an empty string, so a missing tool shows up as a failed expectation
// further on.
std::string Output(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Page sizes in points from pdfinfo, "W x H" for each page.
std::vector<std::string> PageSizes(const std::string& pdf) {
  std::vector<std::string> sizes;
  // Asking for a page range makes pdfinfo print one size line per page; pages past 99 would not be
  // counted.
  std::istringstream in(Output("pdfinfo -f 1 -l 99 '" + pdf + "' 2>&1"));
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(" size:");
    // Both tests are needed: the "Pages:" total also starts with "Page" but has no " size:".
    if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
    std::istringstream f(line.substr(at + 6));
    double w, h;
    std::string x;
    f >> w >> x >> h;
    char buf[64];
    // Rounding to one decimal lets tests compare sizes as text: 80 mm is 226.77 points and reads
    // "226.8".
    std::snprintf(buf, sizeof buf, "%.1f x %.1f", w, h);
    sizes.push_back(buf);
  }
  return sizes;
}

// The first page rendered at 203 dpi in grey: width, height and pixels.
struct Gray {
  int w = 0, h = 0;
  // One byte per pixel, row after row without padding, so pixel (x, y) is at y * w + x.
  std::string px;
  int DarkRows() const {
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The byte is made unsigned first; where char is signed, white (255) would read as -1 and
        // count as dark.
        if (static_cast<unsigned char>(px[y * w + x]) < 128) {
          ++n;
          // One dark pixel is enough, so a row counts once however wide its bar is.
          break;
        }
      }
    }
    return n;
  }
  // Leftmost and rightmost dark columns, or -1.
  std::pair<int, int> DarkColumns() const {
    int lo = -1, hi = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (static_cast<unsigned char>(px[y * w + x]) < 128) {
          if (lo < 0 || x < lo) lo = x;
          if (x > hi) hi = x;
        }
      }
    }
    return {lo, hi};
  }
};

// Without an output name pdftoppm writes the PGM to standard output, a short text header followed
// by raw pixels. If it prints nothing, width and height stay 0 and the result is an empty picture
// with no dark rows.
Gray Render(const std::string& pdf) {
  std::string pgm = Output("pdftoppm -r 203 -gray -f 1 -l 1 '" + pdf + "' 2>/dev/null");
  Gray g;
  std::istringstream in(pgm);
  std::string magic;
  int maxval;
  in >> magic >> g.w >> g.h >> maxval;
  // Takes exactly the one whitespace byte that ends the header. Skipping whitespace in general
  // could swallow pixels whose value happens to be that of a space or newline.
  in.get();
  g.px.resize(static_cast<size_t>(g.w) * g.h);
  in.read(g.px.data(), g.px.size());
  return g;
}

// A receipt picture of `lines` black text-like bars, 576 dots wide.
std::string ReceiptPng(int lines) {
  // Five lines make a picture 190 rows high, of which the print test expects 150 to be dark.
  return PngBytes(576, 40 + lines * 30, 20, lines * 30);
}

// Every test gets a fixture, and so a scheduler, of its own; queues and defaults do not carry
// over. A failed assertion in SetUp keeps the test body from running.
class CupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(cups_.dir().empty());
    ASSERT_TRUE(cups_.Ready()) << "private cupsd did not start";
  }
  std::string Ppd() const { return SourceDir() + "/print/testdata/receipt80.ppd"; }
  PrivateCups cups_;
};

TEST_F(CupsTest, ListsQueuesWithTheDefaultAndAnswersNoPrinterWithoutOne) {
  CupsPrintSystem sys;
  Result<std::vector<PrinterEntry>> empty = sys.ListPrinters();
  // A scheduler without queues is a success with an empty list, not an error.
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_TRUE(empty->empty());
  auto printer = MakeCupsPrinter();
  std::string html = ReceiptHtml(ReceiptPng(3), 72.07);
  EXPECT_EQ(printer->PrintHTML(html, "").message(), "NO_PRINTER");

  ASSERT_TRUE(cups_.AddRollQueue("Receipt80", Ppd()));
  ASSERT_TRUE(cups_.AddRollQueue("Office", Ppd()));
  // Having queues does not imply a default; it stays empty until one is set.
  EXPECT_EQ(sys.DefaultPrinter(), "");
  ASSERT_TRUE(cups_.SetDefault("Receipt80"));
  Result<std::vector<PrinterEntry>> list = sys.ListPrinters();
  ASSERT_TRUE(list.ok()) << list.message();
  // Office is expected first although it was added second.
  EXPECT_EQ(PrintersJSON(*list),
            R"([{"name":"Office","displayName":"Office","isDefault":false,"status":null},)"
            R"({"name":"Receipt80","displayName":"Receipt80","isDefault":true,"status":null}])");
  EXPECT_EQ(sys.DefaultPrinter(), "Receipt80");
  // A default is set by now, yet an unknown name must fail rather than print somewhere else.
  EXPECT_EQ(printer->PrintHTML(html, "Nowhere").message(), "PRINTER_UNAVAILABLE:Nowhere");
}

TEST_F(CupsTest, PrintsAReceiptAsOnePdfPageTheRollWideThatGrowsWithTheLines) {
  ASSERT_TRUE(cups_.AddRollQueue("Receipt80", Ppd()));
  // The queue reports its roll and resolution as the device does.
  CupsPrintSystem sys;
  std::unique_ptr<PrintDevice> dev = sys.Open("Receipt80");
  ASSERT_TRUE(dev);
  DeviceCaps caps = dev->Caps();
  EXPECT_EQ(caps.dpi_x, 203);
  EXPECT_EQ(caps.dpi_y, 203);
  // 8000 hundredths of a millimetre / 2540 * 203 = 639.4, rounded down.
  EXPECT_EQ(caps.horz_res, 639);  // 80 mm
  EXPECT_EQ(caps.vert_res, 7992);  // 1000 mm
  dev.reset();

  auto printer = MakeCupsPrinter();
  std::vector<int> heights;
  for (int lines : {5, 20}) {
    SCOPED_TRACE(lines);
    // Removes the previous round's file, so that the checks cannot pass on an old PDF.
    std::remove(cups_.OutFile("Receipt80").c_str());
    Status st = printer->PrintHTML(ReceiptHtml(ReceiptPng(lines), 72.07), "Receipt80");
    ASSERT_TRUE(st.ok()) << st.message();
    // PrintHTML returns once the job is handed over; the output file is complete only after the
    // scheduler has worked it off.
    ASSERT_TRUE(cups_.WaitForJobs());
    std::string pdf = cups_.OutFile("Receipt80");
    std::vector<std::string> sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    char want[64];
    // 72.07 mm at 203 dpi rounds to 576 dots, the picture's own width, so a row prints as one dot.
    // Five lines give 190 rows, or 190 * 72 / 203 = 67.4 points, and not the length of the roll.
    std::snprintf(want, sizeof want, "226.8 x %.1f", (40 + lines * 30) * 72.0 / 203);
    EXPECT_EQ(sizes[0], want);
    Gray g = Render(pdf);
    // The page is 639.4 pixels wide at 203 dpi, and the renderer takes the next whole pixel.
    EXPECT_EQ(g.w, 640);
    heights.push_back(g.h);
    // The bars are there, centred, 576 dots wide and as tall as drawn.
    EXPECT_NEAR(g.DarkRows(), lines * 30, 2);
    auto [lo, hi] = g.DarkColumns();
    // The free width is halved in whole dots: (639 - 576) / 2 = 31.
    EXPECT_NEAR(lo, 31, 1);
    EXPECT_NEAR(hi - lo + 1, 576, 2);
  }
  // Fifteen more lines of 30 rows add 450 pixels; 400 leaves some slack.
  EXPECT_GT(heights[1], heights[0] + 400);
}

TEST_F(CupsTest, CopiesAndLongPicturesPrintOnPagesOfTheirOwn) {
  ASSERT_TRUE(cups_.AddRollQueue("Receipt80", Ppd()));
  auto printer = MakeCupsPrinter();
  // Two copies, and a picture longer than the 1000 mm roll page.
  std::string html = ReceiptHtml(ReceiptPng(3), 72.07, 2);
  Status st = printer->PrintHTML(html, "Receipt80");
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE(cups_.WaitForJobs());
  EXPECT_EQ(PageSizes(cups_.OutFile("Receipt80")).size(), 2u);

  std::remove(cups_.OutFile("Receipt80").c_str());
  st = printer->PrintHTML(ReceiptHtml(PngBytes(576, 9000, 0, 9000), 72.07), "Receipt80");
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE(cups_.WaitForJobs());
  std::vector<std::string> sizes = PageSizes(cups_.OutFile("Receipt80"));
  ASSERT_EQ(sizes.size(), 2u);
  // At one dot per row a page holds 7992 of the 9000 rows, which is 2834.6 points; the other 1008
  // go on the second page.
  EXPECT_EQ(sizes[0], "226.8 x 2834.6");
}

// The till's call entry and kestrova-call reach the same printer: the
// answer and the PDF of a receipt printed through the real binary.
TEST_F(CupsTest, KestrovaCallPrintsThroughTheSamePrinter) {
  ASSERT_TRUE(cups_.AddRollQueue("Receipt80", Ppd()));
  ASSERT_TRUE(cups_.SetDefault("Receipt80"));
  // The client of this build: beside the print folder of the build tree.
  std::string client = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                       "tools" / "kestrova-call";
  ASSERT_TRUE(std::filesystem::exists(client)) << client;
  std::string calls = cups_.dir() + "/calls.txt";
  std::string html = ReceiptHtml(ReceiptPng(8), 72.07, 1);
  {
    // The stream lives in a block of its own so that it is flushed and closed before the client
    // reads the file.
    std::ofstream out(calls);
    // A call is one line: the method name, then a tab and a JSON array when it has arguments.
    out << "listPrinters\n";
    out << "printHtml\t[" << StringJSON(html) << ",{\"copies\":1}]\n";
    out << "printHtml\t[" << StringJSON(html) << ",{\"deviceName\":\"Gone\"}]\n";
    out << "printHtml\t[\"<img src='data:image/png;base64,QUJD'>\"]\n";
    out << "printerAdd\t[{\"name\":\"a b\",\"uri\":\"usb://X/Y\",\"driver\":\"raw\",\"paperMm\":80}]\n";
  }
  std::string answers = Output(client + " --data-dir '" + cups_.dir() +
                               "/data' < '" + calls + "'");
  // One answer per call, in the order of the calls; a failed call does not stop those after it.
  EXPECT_EQ(answers,
            "[{\"name\":\"Receipt80\",\"displayName\":\"Receipt80\",\"isDefault\":true,\"status\":null}]\n"
            "{\"ok\":true,\"reason\":null}\n"
            "{\"ok\":false,\"reason\":\"PRINTER_UNAVAILABLE:Gone\"}\n"
            "{\"ok\":false,\"reason\":\"PRINT_NO_PAGES\"}\n"
            "{\"error\":\"PRINTER_NAME\"}\n");
  ASSERT_TRUE(cups_.WaitForJobs());
  std::vector<std::string> sizes = PageSizes(cups_.OutFile("Receipt80"));
  // Only the first printHtml may leave output. It names no device and so goes to the default
  // queue.
  ASSERT_EQ(sizes.size(), 1u);
  // Eight lines of 30 rows, printed one dot per row.
  EXPECT_NEAR(Render(cups_.OutFile("Receipt80")).DarkRows(), 240, 2);
}

TEST(PrinterQueues, OnlyPlainNamesKnownAddressesAndDriversReachLpadmin) {
  struct Case {
    QueueRequest q;
    // Empty when the request is valid, as the message of an OK status is.
    const char* error;
  };
  // Each refused row breaks a single field, so the expected error shows which check caught it. The
  // name of 128 letters is one over the limit.
  const Case cases[] = {
      {{"Receipt_80", "usb://EPSON/TM-T20?serial=X1", "raw", 80}, ""},
      {{"Counter-2", "ipp://192.168.1.40/ipp/print", "everywhere", 58}, ""},
      {{"Receipt 80", "usb://X/Y", "raw", 80}, "PRINTER_NAME"},
      {{"a;rm -rf", "usb://X/Y", "raw", 80}, "PRINTER_NAME"},
      {{"../etc", "usb://X/Y", "raw", 80}, "PRINTER_NAME"},
      {{"", "usb://X/Y", "raw", 80}, "PRINTER_NAME"},
      {{std::string(128, 'a'), "usb://X/Y", "raw", 80}, "PRINTER_NAME"},
      {{"R", "usb://X/Y Z", "raw", 80}, "PRINTER_URI"},
      {{"R", "usb://X/\"Y", "raw", 80}, "PRINTER_URI"},
      {{"R", "pipe:/bin/sh", "raw", 80}, "PRINTER_URI"},
      {{"R", "usb://X/Y\n-E", "raw", 80}, "PRINTER_URI"},
      {{"R", "usb://X/Y", "-P/etc/passwd", 80}, "PRINTER_DRIVER"},
      {{"R", "usb://X/Y", "raw", 0}, "PRINTER_PAPER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q.name + " " + c.q.uri);
    EXPECT_EQ(ValidateQueue(c.q).message(), c.error);
  }
  // Each value stays an argument of its own, and the paper width appears twice in the media name.
  EXPECT_EQ(QueueArgs(cases[1].q),
            (std::vector<std::string>{"lpadmin", "-p", "Counter-2", "-E", "-v", "ipp://192.168.1.40/ipp/print",
                                      "-m", "everywhere", "-o", "media-default=oe_roll-58mm_58x297mm", "-o",
                                      "printer-is-shared=false"}));
#ifndef KESTROVA_DEVELOPER
  // Developer builds accept file addresses, so this refusal holds only without the macro.
  EXPECT_EQ(ValidateQueue({"R", "file:///tmp/x.pdf", "raw", 80}).message(), "PRINTER_URI");
#endif
}

#ifdef KESTROVA_DEVELOPER
TEST_F(CupsTest, AddsARawQueueThatThenIsListedAndFindsDevicesWithoutFailing) {
  QueueRequest q{"Counter", "file://" + cups_.OutFile("Counter"), "raw", 58};
  Status st = AddCupsQueue(q);
  ASSERT_TRUE(st.ok()) << st.message();
  CupsPrintSystem sys;
  Result<std::vector<PrinterEntry>> list = sys.ListPrinters();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "Counter");
  EXPECT_EQ(AddCupsQueue({"Bad name", q.uri, "raw", 58}).message(), "PRINTER_NAME");
  // Only success is checked, since the devices found depend on the machine.
  Result<std::vector<FoundDevice>> found = FindCupsDevices(1);
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(FoundDevicesJSON({{"usb://A/B", "direct", "A \"B\"", "A B"}}),
            R"([{"uri":"usb://A/B","class":"direct","info":"A \"B\"","makeModel":"A B"}])");
}
#endif

}  // namespace
}  // namespace kestrova
