// Cost of the value rules on typical inputs: a sale document as the page
// sends it, its members, and number output. Run by hand:
//   build/store/jsvalue_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "store/jsvalue.h"

namespace {

using namespace kestrova;

// Times the value rules by running each over fixed inputs and handing every result to
// DoNotOptimize, so the calls cannot be dropped as unused. The scalar rules share one value list
// and report items per second; the two readers work on the sale text and report bytes per second.
// Inputs are built outside the timed loops.
const std::string kSale =
    "{\"id\":\"inv_01HZX3K9\",\"no\":\"S-000123\",\"day\":\"2024-06-01\",\"createdAt\":1717228800123,"
    "\"customerId\":\"cus_77\",\"lines\":[{\"unitId\":\"unit_1\",\"imei\":\"356938035643809\","
    "\"price\":1250000,\"discount\":0},{\"itemId\":\"item_9\",\"qty\":2,\"price\":15000}],"
    "\"total\":1280000,\"paid\":1000000,\"due\":280000,\"note\":\"\\u0628\\u0627\\u0634\",\"voidedAt\":null,"
    "\"stamp\":{\"userId\":\"u1\",\"userName\":\"Aram\",\"shiftId\":\"sh_3\",\"at\":1717228800123}}";

// Each pass runs through the whole list, so a reported item is the average over these mixed kinds,
// and changing the list shifts the figures of three benchmarks at once.
const std::vector<std::string> kValues = {
    "1717228800123", "\"inv_01HZX3K9\"", "null", "true", "0", "\"\"", "[1,2,3]", "{\"__vornUndef__\":1}",
    "\"  42 \"", "1280000", "[\"7\"]", "-0.5"};

void BM_Truthy(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& v : kValues) benchmark::DoNotOptimize(Truthy(v));
  }
  // Counts values, not passes: 12 entries and 1000 iterations report 12000 items.
  state.SetItemsProcessed(state.iterations() * kValues.size());
}
BENCHMARK(BM_Truthy);

void BM_JsString(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& v : kValues) benchmark::DoNotOptimize(JsString(v));
  }
  state.SetItemsProcessed(state.iterations() * kValues.size());
}
BENCHMARK(BM_JsString);

void BM_ToNumber(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& v : kValues) benchmark::DoNotOptimize(ToNumber(v));
  }
  state.SetItemsProcessed(state.iterations() * kValues.size());
}
BENCHMARK(BM_ToNumber);

void BM_NumberJSON(benchmark::State& state) {
  // Mixes plain integers with 0.1 + 0.2, which needs 17 digits (0.30000000000000004), and 1e21 and
  // 1.5e-7, which JavaScript prints with an exponent.
  const std::vector<double> xs = {1717228800123.0, 0.1 + 0.2, 1280000, -0.5, 1e21, 1.5e-7, 3};
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(NumberJSON(x));
  }
  state.SetItemsProcessed(state.iterations() * xs.size());
}
BENCHMARK(BM_NumberJSON);

void BM_ParseDocMarshal(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = ParseDoc(kSale);
    benchmark::DoNotOptimize(doc->MarshalJSON());
  }
  state.SetBytesProcessed(state.iterations() * kSale.size());
}
BENCHMARK(BM_ParseDocMarshal);

void BM_ReadArray(benchmark::State& state) {
  // Four elements, the second a whole nested document that must be passed over to find its end.
  const std::string body = "[\"sales\"," + kSale + ",\"inv\",1717228800123]";
  for (auto _ : state) benchmark::DoNotOptimize(ReadArray(body));
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ReadArray);

}  // namespace

BENCHMARK_MAIN();
