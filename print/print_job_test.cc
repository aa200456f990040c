/*
 * Checks the print path from receipt HTML down to the calls a printer device gets. The HTML
 * readers are tried one at a time and then through PagesFrom, and PlanPicture is checked as plain
 * arithmetic. PrintPages runs against a fake print system whose devices write into one shared log,
 * so a test can compare the exact order of calls. The last test goes through SystemPrinter and
 * expects bad input to fail before a printer is opened.
 */
#include "print/print_job.h"

#include <gtest/gtest.h>
#include <map>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include "print/print_testing.h"

namespace kestrova {
namespace {

using testing::Base64;
using testing::PngBytes;

// Records every device call as one line; fails the call named in `fail_at`
// (e.g. "draw#2" fails the second band drawn).
class RecordingSystem : public PrintSystem {
 public:
  // Logs through a raw pointer, so the system must outlive each device it opened. The destructor
  // logs too, which lets a test see that the device is released, and when.
  struct Device : PrintDevice {
    RecordingSystem* sys;
    explicit Device(RecordingSystem* s) : sys(s) {}
    ~Device() override { sys->log.push_back("release"); }
    DeviceCaps Caps() override { return sys->caps; }
    // Counts calls per name from 1 and logs the line before deciding the outcome, so a failing
    // call still shows in the log. With fail_at "page#2" the first page returns true and the
    // second false.
    bool Step(const std::string& what, const std::string& line) {
      int n = ++sys->counts[what];
      sys->log.push_back(line);
      return sys->fail_at != what + "#" + std::to_string(n);
    }
    bool StartDoc(std::string_view name) override { return Step("startdoc", "startdoc " + std::string(name)); }
    bool StartPage() override { return Step("page", "page"); }
    bool DrawBand(const Picture& pic, int first, int rows, int x, int y, int w, int h) override {
      return Step("draw", "draw " + std::to_string(pic.width) + "px rows " + std::to_string(first) + "+" +
                              std::to_string(rows) + " at " + std::to_string(x) + "," + std::to_string(y) +
                              " " + std::to_string(w) + "x" + std::to_string(h));
    }
    bool EndPage() override { return Step("endpage", "endpage"); }
    bool EndDoc() override { return Step("enddoc", "enddoc"); }
    void AbortDoc() override { sys->log.push_back("abort"); }
  };

  Result<std::vector<PrinterEntry>> ListPrinters() override { return std::vector<PrinterEntry>{}; }
  std::string DefaultPrinter() override { return default_name; }
  std::unique_ptr<PrintDevice> Open(const std::string& name) override {
    // Set before the lookup can fail, so an empty `opened` means that no named printer was asked
    // for, not that opening failed.
    opened = name;
    if (name == "missing") return nullptr;
    log.push_back("open " + name);
    return std::make_unique<Device>(this);
  }

  DeviceCaps caps{576, 2000, 203, 203};
  std::string default_name = "Receipt";
  std::string fail_at, opened;
  std::map<std::string, int> counts;
  std::vector<std::string> log;
};

Picture Blank(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  // The cast comes first so the whole product is computed as size_t rather than int.
  p.bgra.assign(static_cast<size_t>(w) * h * 4, 0xff);
  return p;
}

TEST(PlanPicture, ScalesToThePrintWidthAndCutsIntoPageBands) {
  struct Case {
    const char* what;
    DeviceCaps caps;
    int w, h;
    double mm;
    int target_w;
    // Device dots per picture row going down. It differs from target_w / w when the two
    // resolutions differ: the 203 x 406 dpi row has 1 across but 2 down.
    double scale;
    std::vector<Band> bands;
  };
  // Dots across are mm * dpi / 25.4: 72.07 mm at 203 dpi is 575.99, so 576, and 48.05 mm is 384,
  // centred on 640 dots by (640 - 384) / 2 = 128. On the A4 row 209.96 mm at 600 dpi would be
  // about 4960 dots, over the printable 4800, so the height becomes 2374 * 4800 / 1678 = 6791. In
  // the last row just half a picture row fits the page, and the band is raised to one.
  const Case cases[] = {
      {"80 mm receipt on a 203 dpi roll prints 1:1", {576, 2000, 203, 203}, 576, 700, 72.07, 576, 1.0,
       {{0, 700, 0, 0, 576, 700}}},
      {"58 mm receipt centred on an 80 mm head", {640, 2000, 203, 203}, 384, 100, 48.05, 384, 1.0,
       {{0, 100, 128, 0, 384, 100}}},
      {"a width wider than the paper is limited to it", {500, 2000, 203, 203}, 576, 100, 72.07, 500,
       500.0 / 576, {{0, 100, 0, 0, 500, 87}}},
      {"no width: the full printable width", {1000, 4000, 300, 300}, 500, 100, 0, 1000, 2.0,
       {{0, 100, 0, 0, 1000, 200}}},
      {"pixels stay square when the device's are not", {576, 2000, 203, 406}, 576, 100, 72.07, 576, 2.0,
       {{0, 100, 0, 0, 576, 200}}},
      {"a long picture continues on further pages, each from the top", {576, 1000, 203, 203}, 576, 2500,
       72.07, 576, 1.0, {{0, 1000, 0, 0, 576, 1000}, {1000, 1000, 0, 0, 576, 1000}, {2000, 500, 0, 0, 576, 500}}},
      {"A4 at 203 dpi on a 600 dpi page", {4800, 6800, 600, 600}, 1678, 2374, 209.96, 4800,
       4800.0 / 1678, {{0, 2374, 0, 0, 4800, 6791}}},
      {"a band is at least one row", {576, 1, 203, 203}, 288, 3, 0, 576, 2.0,
       {{0, 1, 0, 0, 576, 2}, {1, 1, 0, 0, 576, 2}, {2, 1, 0, 0, 576, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePlan p = PlanPicture(c.caps, c.w, c.h, c.mm);
    EXPECT_EQ(p.target_w, c.target_w);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
    EXPECT_EQ(p.bands, c.bands);
  }
}

TEST(PrintPages, OneDocumentWithAPagePerBandAndPerCopy) {
  RecordingSystem sys;
  // A page 600 dots high cuts each 1000-row picture into bands of 600 and 400 rows.
  sys.caps = {576, 600, 203, 203};
  PrintRequest req;
  req.width_mm = 72.07;
  req.pages.push_back(Blank(576, 1000));
  req.pages.push_back(Blank(576, 1000));  // a second copy
  ASSERT_TRUE(PrintPages(sys, "", req).ok());
  std::vector<std::string> want = {"open Receipt", "startdoc Kestrova"};
  for (int copy = 0; copy < 2; ++copy) {
    for (std::string band : {"rows 0+600 at 0,0 576x600", "rows 600+400 at 0,0 576x400"}) {
      want.insert(want.end(), {"page", "draw 576px " + band, "endpage"});
    }
  }
  want.insert(want.end(), {"enddoc", "release"});
  EXPECT_EQ(sys.log, want);
}

TEST(PrintPages, FailuresAnswerTheirReasonAndAbortAfterAPageFailure) {
  struct Case {
    std::string printer, default_name, fail_at;
    DeviceCaps caps;
    std::string reason;
    // Compared with the end of the log alone; an empty tail checks nothing about it.
    std::vector<std::string> tail;  // the last log lines
  };
  const DeviceCaps ok{576, 600, 203, 203};
  // Bad caps are found after opening, since the device itself reports them, and before startdoc. A
  // failed startdoc or enddoc is followed by release with no abort, while a failure in page, draw
  // or endpage aborts first. With page#2 the first band has already ended its page, so the tail
  // begins with that endpage.
  const Case cases[] = {
      {"", "", "", ok, "NO_PRINTER", {}},
      {"missing", "Receipt", "", ok, "PRINTER_UNAVAILABLE:missing", {}},
      {"", "Receipt", "", {576, 0, 203, 203}, "PRINTER_CAPS", {"open Receipt", "release"}},
      {"", "Receipt", "", {576, 600, 203, -1}, "PRINTER_CAPS", {"open Receipt", "release"}},
      {"P", "", "startdoc#1", ok, "PRINT_START_FAILED", {"startdoc Kestrova", "release"}},
      {"P", "", "page#2", ok, "PRINT_PAGE_FAILED", {"endpage", "page", "abort", "release"}},
      // A band that could not be drawn used to pass as printed.
      {"P", "", "draw#2", ok, "PRINT_PAGE_FAILED",
       {"page", "draw 576px rows 600+400 at 0,0 576x400", "abort", "release"}},
      {"P", "", "endpage#1", ok, "PRINT_PAGE_FAILED", {"endpage", "abort", "release"}},
      {"P", "", "enddoc#1", ok, "PRINT_END_FAILED", {"endpage", "enddoc", "release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason + " " + c.fail_at);
    RecordingSystem sys;
    sys.caps = c.caps;
    sys.default_name = c.default_name;
    sys.fail_at = c.fail_at;
    PrintRequest req;
    req.pages.push_back(Blank(576, 1000));
    Status st = PrintPages(sys, c.printer, req);
    EXPECT_EQ(st.message(), c.reason);
    // Ends the test if the log is shorter than the tail, as the iterator below would otherwise
    // start before the log's beginning.
    ASSERT_GE(sys.log.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(sys.log.end() - c.tail.size(), sys.log.end()), c.tail);
  }
}

TEST(PagesFrom, FindsDoubleQuotedPngAndJpegDataPicturesInOrder) {
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"two copies", R"(<img src="data:image/png;base64,QUJD"><img class="x" src="data:image/png;base64,QUJD">)",
       {"QUJD", "QUJD"}},
      {"jpeg and attributes first", R"(<img alt="r" width="10" src="data:image/jpeg;base64,AAAA"/>)", {"AAAA"}},
      {"single quotes are not read", R"(<img src='data:image/png;base64,QUJD'>)", {}},
      {"gif is not read", R"(<img src="data:image/gif;base64,QUJD">)", {}},
      {"an address is not read", R"(<img src="logo.png">)", {}},
      {"src must be inside the tag", R"(<img alt="x"><p src="data:image/png;base64,QUJD">)", {}},
      {"no room for an attribute", R"(<imgsrc="data:image/png;base64,QUJD">)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (std::string_view t : PictureTexts(c.html)) got.emplace_back(t);
    EXPECT_EQ(got, c.texts);
  }
}

TEST(PagesFrom, ReadsTheWidthOfTheFirstImgRuleInMillimetres) {
  struct Case {
    const char* html;
    // 0 stands for no usable width, the same value PlanPicture takes as the full printable width.
    double mm;
  };
  // The selector has to be plain img, with optional space before the brace, so img.logo is passed
  // over. A malformed number gives 0 rather than its readable start.
  const Case cases[] = {
      {"img{display:block;width:72.07mm;margin:0 auto}", 72.07},
      {"img  {\n  width: 48.05mm }", 48.05},
      {"img{max-width:100%;width:80mm}", 80},  // the first width in mm wins
      {"img{width:100%}img{width:80mm}", 80},   // the first rule that has one
      {"img{width:576px}", 0},
      {"body{width:80mm}", 0},
      {"img{width:1.2.3mm}", 0},
      {"no style at all", 0},
      {"img.logo{width:20mm} img{width:72mm}", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_DOUBLE_EQ(PrintWidthMm(c.html), c.mm);
  }
}

TEST(PagesFrom, Base64IsStandardWithPadding) {
  struct Case {
    const char* in;
    const char* out;
    const char* error;
  };
  // "QUJDRA" is reported at 4, where its incomplete second group of four starts. "QU=D" fails at
  // the letter after the padding, and "QQ==QUJD" at 2, where the padding begins, because more text
  // follows it.
  const Case cases[] = {
      {"QUJD", "ABC", ""},         {"QUI=", "AB", ""},
      {"QQ==", "A", ""},           {"QUJDRA", "", "illegal base64 data at input byte 4"},
      {"QU=D", "", "illegal base64 data at input byte 3"}, {"Q===", "", "illegal base64 data at input byte 1"},
      {"QQ==QUJD", "", "illegal base64 data at input byte 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<std::string> r = DecodeBase64(c.in);
    EXPECT_EQ(r.message(), c.error);
    if (r.ok()) {
      EXPECT_EQ(*r, c.out);
    }
  }
}

// Encodes a picture of one grey as JPEG in memory. libjpeg needs the error manager set before the
// object is created, and the colour space before jpeg_set_defaults, which derives its settings
// from it.
std::string JpegBytes(int w, int h, uint8_t grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // A null buffer makes jpeg_mem_dest allocate its own, which the caller must free.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buf, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(w * 3, grey);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final after jpeg_finish_compress, so the copy is taken here, ahead of
  // free.
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&info);
  free(buf);
  return out;
}

TEST(PagesFrom, DecodesOverWhiteAndFailsBeforeOpeningThePrinter) {
  std::string png = PngBytes(8, 4, 2, 1);  // row 2 black, the rest transparent
  std::string html = "<style>img{width:10mm}</style><img src=\"data:image/png;base64," + Base64(png) +
                     "\"><img src=\"data:image/jpeg;base64," + Base64(JpegBytes(3, 2, 0)) + "\">";
  Result<PrintRequest> req = PagesFrom(html);
  ASSERT_TRUE(req.ok()) << req.message();
  ASSERT_EQ(req->pages.size(), 2u);
  const Picture& p = req->pages[0];
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.height, 4);
  EXPECT_EQ(std::vector<uint8_t>(p.Row(0), p.Row(0) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(p.Row(2), p.Row(2) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(req->pages[1].width, 3);
  // JPEG is lossy, so black is checked as nearly 0, while alpha must be exactly full.
  EXPECT_LT(req->pages[1].Row(1)[0], 8);
  EXPECT_EQ(req->pages[1].Row(1)[3], 255);
  EXPECT_DOUBLE_EQ(req->width_mm, 10);

  struct Bad {
    std::string html;
    std::string reason;
  };
  // The 40 PNG bytes hold the 8-byte signature and the 25-byte header chunk, enough to be
  // recognised but not to be read to the end. The last row puts a broken JPEG after two good
  // pictures, so one bad picture has to fail the whole print; its empty reason accepts whatever
  // message comes.
  const Bad bad[] = {
      {"<p>nothing</p>", "PRINT_NO_PAGES"},
      {"<img src=\"data:image/png;base64,QUJDRA\">", "illegal base64 data at input byte 4"},
      {"<img src=\"data:image/png;base64," + Base64("not a picture") + "\">", "image: unknown format"},
      {"<img src=\"data:image/png;base64," + Base64(png.substr(0, 40)) + "\">", "png: error while reading from input stream"},
      {html + "<img src=\"data:image/jpeg;base64," + Base64("\xff\xd8\xff\xe0garbage") + "\">", ""},
  };
  for (const Bad& b : bad) {
    RecordingSystem sys;
    // The system lives on the stack, so the shared_ptr gets a deleter that does nothing.
    SystemPrinter printer(std::shared_ptr<PrintSystem>(&sys, [](PrintSystem*) {}));
    Status st = printer.PrintHTML(b.html, "Receipt");
    EXPECT_FALSE(st.ok());
    if (!b.reason.empty()) {
      EXPECT_EQ(st.message(), b.reason);
    }
    EXPECT_TRUE(sys.opened.empty()) << "opened the printer for " << st.message();
  }
}

}  // namespace
}  // namespace kestrova
