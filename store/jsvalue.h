// The page's own value rules, applied to raw JSON text on the shell side, and
// the ordered document that every store write builds.
//
// A raw value is the exact JSON text of one value as received (possibly with
// surrounding white space) or missing. Raw values are never re-encoded on the
// way through: a member stored in a document keeps the bytes it arrived with.
// None of the value rules fail; only document reading returns errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"

namespace kestrova {

// nullopt = missing. A view: the caller keeps the bytes alive.
using Raw = std::optional<std::string_view>;

// The page's undefined crosses the bridge as this object.
inline constexpr std::string_view kUndefMarker = "{\"__vornUndef__\":1}";

enum class Kind { kNone, kString, kArray, kBoolean, kNull, kObject, kNumber };

bool IsUndef(Raw raw);
bool IsNullish(Raw raw);
Kind KindOf(Raw raw);  // decided by the first non-space character
bool Truthy(Raw raw);
std::string JsString(Raw raw);  // the page's String(value)
double ToNumber(Raw raw);       // the page's Number(value)
double StringToNumber(std::string_view text);
std::string NumberJSON(double x);    // JSON.stringify of a number ("null" for NaN/inf)
std::string NumberString(double x);  // String(number)
std::string StringJSON(std::string_view text);  // JSON string literal, <>& unescaped
std::string JsSlice(std::string_view text, size_t n);  // prefix in UTF-16 units

// A page-supplied number as a 64-bit integer, never undefined behaviour:
// NaN gives 0, values beyond the int64 range clamp to its ends, anything
// else truncates toward zero.
int64_t TruncToInt64(double x);

// Trims JSON white space (space, tab, CR, LF) from both ends.
std::string_view TrimJSON(std::string_view text);
// Decodes a JSON string literal (kind string); nullopt when it does not read.
// Lone surrogate escapes become U+FFFD in the UTF-8 result.
std::optional<std::string> DecodeJSONString(std::string_view raw);

// The JSON reader. Every function reads exactly one JSON text (RFC 8259, no
// extensions) and reports malformed input with a short English message;
// strings must be well-formed UTF-8 ("invalid UTF-8 in string literal").
//
// Containers nested deeper than this are refused ("exceeded max depth"), so
// hostile input cannot exhaust the stack of any code that walks values.
inline constexpr size_t kMaxJSONDepth = 1000;

// Splits a JSON array into its elements' raw texts (views into `body`,
// trimmed). Fails when `body` is not a single JSON array.
Result<std::vector<std::string_view>> ReadArray(std::string_view body);
// The same, keeping at most `max_elems` elements; `too_many` is set when the
// array holds more (it is still read to its end and checked).
Result<std::vector<std::string_view>> ReadArray(std::string_view body, size_t max_elems, bool* too_many);
// Checks that `text` is exactly one JSON value.
Status CheckJSON(std::string_view text);
// Removes insignificant white space from valid JSON text; bytes inside
// strings are kept as they are.
std::string CompactJSON(std::string_view text);
// CompactJSON in place; the common text with nothing to remove is only read.
void CompactJSONInPlace(std::string& text);

// An ordered JSON object: member names in first-insertion order, each with
// its raw value bytes.
class Doc {
 public:
  Doc() = default;

  // Raw value of a member; nullopt when absent. The view lives as long as the
  // member is not replaced or removed.
  Raw Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Undefined (missing or marker) removes the member; otherwise an existing
  // member keeps its place and a new one is appended.
  void Set(std::string_view name, Raw raw);
  void Delete(std::string_view name);
  // Set() of every member of `other`, in its order; nullptr changes nothing.
  void Spread(const Doc* other);
  // "{" name:raw,... "}" with no added white space.
  std::string MarshalJSON() const;

  const std::vector<std::string>& keys() const { return keys_; }
  size_t size() const { return keys_.size(); }

 private:
  // Reading keeps members exactly as stored, the marker included.
  friend Result<Doc> ParseDoc(std::string_view raw);

  std::vector<std::string> keys_;
  std::unordered_map<std::string, std::string> vals_;
};

// Reads an object keeping member bytes; a repeated name keeps its first
// place and takes the later value. Non-object input is "NOT_AN_OBJECT";
// an object cut short yields the members read so far.
Result<Doc> ParseDoc(std::string_view raw);
// A document argument: nullish gives the page's "Cannot read properties of
// ... (reading 'what')" error; an object is parsed; any other kind is empty.
Result<Doc> AsDoc(Raw raw, std::string_view what);
// One member of an object value (a view into `raw`); missing otherwise.
Raw Field(Raw raw, std::string_view name);

}  // namespace kestrova
