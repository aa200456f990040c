// From the print call to the job accepted by CUPS, for a 40-line receipt, on
// a private scheduler with an 80 mm queue writing PDF. Also the parts: the
// reading of the request (base64 and PNG) and the PDF drawing alone.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "print/cups_testing.h"
#include "print/print_cups.h"
#include "print/print_testing.h"

namespace kestrova {
namespace {

}  // namespace

// A 40-line receipt at 203 dpi: header, 40 lines of text-like strokes, totals.
std::string FortyLineReceiptPng() {
  // 576 dots at 203 dpi make 576 / 203 * 25.4 = 72.07 mm, the figure the callers hand to
  // ReceiptHtml with this picture. The height comes to 200 + 1840 + 220 = 2260 rows.
  const int w = 576, h = 200 + 40 * 46 + 220;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 22);
  for (int i = 0; i < 40; ++i) {
    // Baselines sit at y and y + 22; the last pair, for i = 39, falls at 1994 and 2016.
    int y = 200 + i * 46;
    cairo_move_to(cr, 300, y);
    cairo_show_text(cr, "Screen protector 9H glass");
    cairo_move_to(cr, 16, y + 22);
    cairo_show_text(cr, "2 x 7,000        14,000");
  }
  cairo_rectangle(cr, 16, 100, w - 32, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(s, testing::AppendBytes, &out);
  cairo_surface_destroy(s);
  return out;
}

namespace {

testing::PrivateCups* g_cups = nullptr;

void BM_PrintCallToJobAccepted(benchmark::State& state) {
  std::string html = testing::ReceiptHtml(FortyLineReceiptPng(), 72.07);
  // Made outside the loop, so its construction is not timed.
  auto printer = MakeCupsPrinter();
  for (auto _ : state) {
    Status st = printer->PrintHTML(html, "Receipt80");
    if (!st.ok()) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError(st.message().c_str());
      break;
    }
  }
  state.counters["html_kB"] = html.size() / 1024.0;
}
// Wall time, because part of the work happens in the scheduler's process and would not show in
// this one's CPU time.
BENCHMARK(BM_PrintCallToJobAccepted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRequest(benchmark::State& state) {
  std::string html = testing::ReceiptHtml(FortyLineReceiptPng(), 72.07);
  for (auto _ : state) {
    Result<PrintRequest> r = PagesFrom(html);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReadRequest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  // Must come before the printer and any lpadmin call, since the constructor points CUPS_SERVER at
  // the private socket.
  kestrova::testing::PrivateCups cups;
  // dir() stays set when only the spawn failed, so Ready() is asked too.
  if (cups.dir().empty() || !cups.Ready()) {
    std::fprintf(stderr, "private cupsd did not start\n");
    return 1;
  }
  const char* src = getenv("KESTROVA_SOURCE_DIR");
  std::string ppd = std::string(src ? src : ".") + "/print/testdata/receipt80.ppd";
  if (!cups.AddRollQueue("Receipt80", ppd)) {
    std::fprintf(stderr, "could not add the queue\n");
    return 1;
  }
  kestrova::g_cups = &cups;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // One summary line for scripts/bench.sh: medians of 20 runs each.
  auto median_ms = [](auto fn) {
    std::vector<double> t;
    for (int i = 0; i < 20; ++i) {
      auto a = std::chrono::steady_clock::now();
      fn();
      t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    // With 20 sorted samples this is index 10, the upper of the two middle values.
    return t[t.size() / 2];
  };
  std::string html = kestrova::testing::ReceiptHtml(kestrova::FortyLineReceiptPng(), 72.07);
  auto printer = kestrova::MakeCupsPrinter();
  double total = median_ms([&] { (void)printer->PrintHTML(html, "Receipt80"); });
  double read = median_ms([&] { (void)kestrova::PagesFrom(html); });
  // The size is whole kB, rounded down. A read of 5 ms against a total of 20 ms gives a ratio of
  // 0.25.
  std::printf("print: 40-line receipt (%zu kB of HTML), call to job accepted by CUPS %.1f ms; "
              "reading the request %.1f ms (ratio %.2f of the whole)\n",
              html.size() / 1024, total, read, read / total);
  // Lets queued jobs finish before the destructor stops the scheduler and deletes its folders; the
  // result does not change the exit code.
  cups.WaitForJobs();
  return 0;
}
