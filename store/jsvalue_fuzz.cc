// libFuzzer target for the JSON reader, the document and the value rules.
// Beyond crashes and leaks, it aborts when an output that must be JSON is
// not, or when a round trip changes what it should keep.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/json_reader.h"
#include "store/jsvalue.h"

namespace {

using namespace kestrova;

void Require(bool ok) {
  if (!ok) std::abort();
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    const size_t len = json::UTF8SequenceLength(s);
    if (len == 0) return false;
    s.remove_prefix(len);
  }
  return true;
}

void Values(std::string_view in) {
  (void)IsUndef(in);
  (void)IsNullish(in);
  (void)KindOf(in);
  (void)Truthy(in);
  const std::string text = JsString(in);
  const double x = ToNumber(in);
  Require(CheckJSON(NumberJSON(x)).ok());
  Require(CheckJSON(StringJSON(text)).ok());
  if (std::isfinite(x)) {
    // Shortest digits must read back to the same number (-0 prints as 0).
    Require(StringToNumber(NumberString(x)) == x);
  }
  (void)StringToNumber(in);
  (void)JsSlice(in, in.size() / 3);
  (void)TruncToInt64(x);
  (void)Field(in, "id");
  const auto asdoc = AsDoc(in, "id");
  if (asdoc.ok()) Require(CheckJSON(asdoc->MarshalJSON()).ok());

  const std::string lit = StringJSON(in);
  Require(CheckJSON(lit).ok());
  // Valid text survives the literal unchanged; anything else is mended.
  const auto decoded = DecodeJSONString(lit);
  Require(decoded.has_value());
  Require((*decoded == in) == ValidUTF8(in));
}

void Reader(std::string_view in) {
  const bool valid = CheckJSON(in).ok();
  if (valid) {
    const std::string compact = CompactJSON(in);
    Require(CheckJSON(compact).ok());
    Require(CompactJSON(compact) == compact);
  }

  const auto elems = ReadArray(in);
  if (elems.ok()) {
    Require(valid);
    for (std::string_view e : *elems) Require(CheckJSON(e).ok());
  }

  const auto doc = ParseDoc(in);
  if (doc.ok()) {
    const std::string out = doc->MarshalJSON();
    Require(CheckJSON(out).ok());
    // Written back and read again, a document is the same document.
    const auto again = ParseDoc(out);
    Require(again.ok() && again->keys() == doc->keys() && again->MarshalJSON() == out);
    for (const std::string& k : doc->keys()) Require(Field(out, k) == doc->Get(k));

    Doc copy;
    copy.Spread(&*doc);
    Require(CheckJSON(copy.MarshalJSON()).ok());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  Reader(in);
  Values(in);
  return 0;
}
