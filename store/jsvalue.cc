// The page's value rules over raw JSON text, number and text output, and the
// ordered document. The reader itself lives in json_reader.cc.
#include "store/jsvalue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "store/json_reader.h"

namespace kestrova {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// The page trims these around a text before reading it as a number: its
// white space and line terminators, the byte order mark included.
bool IsPageSpace(unsigned cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Code point of the well-formed sequence of `len` bytes at the start of `s`.
unsigned DecodeAt(std::string_view s, size_t len) {
  const auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(s[i])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

std::string_view TrimPageSpace(std::string_view t) {
  for (;;) {
    const size_t len = json::UTF8SequenceLength(t);
    if (len == 0 || !IsPageSpace(DecodeAt(t, len))) break;
    t.remove_prefix(len);
  }
  for (;;) {
    // The last character starts at most 3 bytes before the end.
    bool trimmed = false;
    for (size_t len = 1; len <= 4 && len <= t.size(); ++len) {
      const std::string_view tail = t.substr(t.size() - len);
      if (json::UTF8SequenceLength(tail) == len) {
        if (IsPageSpace(DecodeAt(tail, len))) {
          t.remove_suffix(len);
          trimmed = true;
        }
        break;
      }
    }
    if (!trimmed) break;
  }
  return t;
}

// Reads an unsigned decimal text that has already passed a grammar check.
// Out-of-range readings are told apart here: too large is NaN (the page's
// rule), too small to hold is a signed zero, as the page reads it.
double ConvertDecimal(std::string_view digits, bool negative) {
  double v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                 std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) return negative ? -v : v;
  if (r.ec != std::errc::result_out_of_range) return kNaN;
  // Decimal magnitude: position of the first significant digit plus the
  // exponent (saturated). Overflow needs it above ~308, underflow below
  // ~-323, so its sign decides.
  long long int_digits = 0;  // integer digits from the first significant one
  long long lead_zeros = 0;  // fraction zeros before the first significant digit
  bool point = false, found = false, found_in_int = false;
  size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
    const char c = digits[i];
    if (c == '.') {
      point = true;
    } else if (!found) {
      if (c != '0') {
        found = true;
        found_in_int = !point;
        if (!point) int_digits = 1;
      } else if (point) {
        ++lead_zeros;
      }
    } else if (!point) {
      ++int_digits;
    }
  }
  const long long place = found_in_int ? int_digits : -lead_zeros;  // value is 0.d x 10^place
  long long exp = 0;
  if (i < digits.size()) {
    ++i;
    bool exp_neg = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) exp_neg = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      if (exp < 1'000'000'000) exp = exp * 10 + (digits[i] - '0');
    }
    if (exp_neg) exp = -exp;
  }
  if (place + exp > 0) return kNaN;
  return negative ? -0.0 : 0.0;
}

// The page's decimal grammar for a text: optional sign, digits with an
// optional fraction (a leading or trailing point allowed), optional
// exponent. Returns the length of the sign (0 or 1), or -1 when it does not
// match.
int MatchPageDecimal(std::string_view t) {
  size_t i = 0;
  int sign = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    ++i;
    sign = 1;
  }
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return -1;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return -1;
  }
  return i == t.size() ? sign : -1;
}

// A JSON number token read as the page would; NaN when the text is not
// exactly one JSON number or is too large for a double.
double JSONNumberValue(std::string_view t) {
  json::Scanner s(t);
  if (t.empty() || !(t[0] == '-' || IsDigit(t[0]))) return kNaN;
  if (!s.ReadToken().ok() || !s.AtEnd()) return kNaN;
  const bool negative = t[0] == '-';
  return ConvertDecimal(negative ? t.substr(1) : t, negative);
}

// Whole number in base 16, 8 or 2 into a signed 64-bit integer.
double ReadPrefixed(std::string_view digits, unsigned base) {
  if (digits.empty()) return kNaN;
  uint64_t v = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (char c : digits) {
    const char l = Lower(c);
    unsigned d;
    if (l >= '0' && l <= '9') {
      d = static_cast<unsigned>(l - '0');
    } else if (l >= 'a' && l <= 'f') {
      d = static_cast<unsigned>(l - 'a' + 10);
    } else {
      return kNaN;
    }
    if (d >= base) return kNaN;
    if (v > (kMax - d) / base) return kNaN;
    v = v * base + d;
  }
  return static_cast<double>(static_cast<int64_t>(v));
}

// The text form of an array: elements joined with ",", nested arrays
// flattened the same way, null and undefined elements empty. Walks the
// tokens once, so nesting costs no recursion.
std::string ArrayText(std::string_view t) {
  if (!CheckJSON(t).ok()) return std::string();
  std::string out;
  std::vector<bool> first;  // per open array: no element written yet
  json::Scanner s(t);
  for (;;) {
    s.SkipSpace();
    if (s.AtEnd()) break;
    const char c = s.Peek();
    if (c == ']') {
      s.Advance();
      first.pop_back();
      if (first.empty()) break;
      continue;
    }
    if (c == ',') {
      s.Advance();
      continue;
    }
    if (!first.empty()) {
      if (!first.back()) out.push_back(',');
      first.back() = false;
    }
    if (c == '[') {
      s.Advance();
      first.push_back(true);
    } else if (c == '{') {
      std::string_view obj;
      if (!s.ReadValue(&obj).ok()) break;
      if (!IsUndef(obj)) out += "[object Object]";
    } else if (c == '"') {
      if (!s.ReadString(&out).ok()) break;
    } else if (c == 'n') {
      if (!s.ReadToken().ok()) break;
    } else {
      const size_t start = s.pos();
      if (!s.ReadToken().ok()) break;
      out.append(t.substr(start, s.pos() - start));
    }
  }
  return out;
}

}  // namespace

bool IsUndef(Raw raw) {
  if (!raw) return true;
  const std::string_view t = TrimJSON(*raw);
  if (t.empty() || t[0] != '{') return false;
  if (t == kUndefMarker) return true;
  if (t.find("__vornUndef__") == std::string_view::npos) return false;
  return CompactJSON(t) == kUndefMarker;
}

bool IsNullish(Raw raw) { return IsUndef(raw) || TrimJSON(*raw) == "null"; }

Kind KindOf(Raw raw) {
  if (!raw) return Kind::kNone;
  const std::string_view t = TrimJSON(*raw);
  if (t.empty()) return Kind::kNone;
  switch (t[0]) {
    case '"': return Kind::kString;
    case '[': return Kind::kArray;
    case 't':
    case 'f': return Kind::kBoolean;
    case 'n': return Kind::kNull;
    case '{': return Kind::kObject;
    default: return Kind::kNumber;
  }
}

// A present text that is only white space is no value at all; the rules
// treat it as they treat a missing one.
bool Truthy(Raw raw) {
  if (IsUndef(raw)) return false;
  const std::string_view t = TrimJSON(*raw);
  switch (KindOf(raw)) {
    case Kind::kNone:
    case Kind::kNull: return false;
    case Kind::kBoolean: return t == "true";
    case Kind::kNumber: {
      const double x = JSONNumberValue(t);
      return x != 0 && !std::isnan(x);
    }
    case Kind::kString: {
      if (t == "\"\"") return false;
      const auto s = DecodeJSONString(t);
      return s && !s->empty();
    }
    case Kind::kArray:
    case Kind::kObject: return true;
  }
  return false;
}

std::string JsString(Raw raw) {
  if (IsUndef(raw)) return "undefined";
  const std::string_view t = TrimJSON(*raw);
  switch (KindOf(raw)) {
    case Kind::kNone: return "undefined";
    case Kind::kString: return DecodeJSONString(t).value_or(std::string());
    case Kind::kArray: return ArrayText(t);
    case Kind::kBoolean:
    case Kind::kNumber: return std::string(t);
    case Kind::kNull: return "null";
    case Kind::kObject: return "[object Object]";
  }
  return std::string();
}

double ToNumber(Raw raw) {
  if (IsUndef(raw)) return kNaN;
  const std::string_view t = TrimJSON(*raw);
  switch (KindOf(raw)) {
    case Kind::kNone:
    case Kind::kObject: return kNaN;
    case Kind::kNull: return t == "null" ? 0 : kNaN;
    case Kind::kBoolean: return t == "true" ? 1 : t == "false" ? 0 : kNaN;
    case Kind::kNumber: return JSONNumberValue(t);
    case Kind::kString: {
      const auto s = DecodeJSONString(t);
      return s ? StringToNumber(*s) : kNaN;
    }
    case Kind::kArray: {
      const auto elems = ReadArray(t);
      if (!elems.ok()) return kNaN;
      if (elems->empty()) return 0;
      if (elems->size() > 1) return kNaN;
      // The element as it stands in the array's text form, where null and
      // undefined are empty: the page reads [null] as 0, not NaN.
      return StringToNumber(ArrayText(t));
    }
  }
  return kNaN;
}

double StringToNumber(std::string_view text) {
  const std::string_view t = TrimPageSpace(text);
  if (t.empty()) return 0;
  if (t == "Infinity" || t == "+Infinity") return kInf;
  if (t == "-Infinity") return -kInf;
  if (t.size() >= 2 && t[0] == '0') {
    const char p = Lower(t[1]);
    if (p == 'x') return ReadPrefixed(t.substr(2), 16);
    if (p == 'o') return ReadPrefixed(t.substr(2), 8);
    if (p == 'b') return ReadPrefixed(t.substr(2), 2);
  }
  for (char c : t) {
    const char l = Lower(c);
    if (l == '_' || l == 'i' || l == 'n') return kNaN;
  }
  const int sign = MatchPageDecimal(t);
  if (sign < 0) return kNaN;
  return ConvertDecimal(t.substr(static_cast<size_t>(sign)), sign == 1 && t[0] == '-');
}

std::string NumberJSON(double x) {
  if (!std::isfinite(x)) return "null";
  if (x == 0) return "0";  // -0 too
  std::string out;
  if (x < 0) {
    out.push_back('-');
    x = -x;
  }
  // Shortest round-trip digits, then the page's layout of them.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  std::string digits;
  digits.push_back(sci[0]);
  if (e > 1) digits.append(sci.substr(2, e - 2));  // skip "d."
  int exp10 = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // the value is 0.digits x 10^n
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string NumberString(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  return NumberJSON(x);
}

std::string StringJSON(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      // Bytes that are not UTF-8 cannot be page text; each becomes U+FFFD
      // so the literal stays valid JSON.
      const size_t len = json::UTF8SequenceLength(text.substr(i));
      if (len == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

std::string JsSlice(std::string_view text, size_t n) {
  size_t units = 0, i = 0;
  while (i < text.size()) {
    size_t len = json::UTF8SequenceLength(text.substr(i));
    if (len == 0) len = 1;  // a stray byte reads as one U+FFFD unit
    const size_t u = len == 4 ? 2 : 1;
    if (units + u > n) {
      std::string out(text.substr(0, i));
      if (u == 2 && units + 1 == n) out += "\xEF\xBF\xBD";  // half a pair
      return out;
    }
    units += u;
    i += len;
  }
  return std::string(text);
}

int64_t TruncToInt64(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 is exact as a double; every double below it truncates into range.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (x < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

Raw Doc::Get(std::string_view name) const {
  const auto it = vals_.find(std::string(name));
  if (it == vals_.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool Doc::Has(std::string_view name) const { return vals_.count(std::string(name)) != 0; }

void Doc::Set(std::string_view name, Raw raw) {
  if (IsUndef(raw)) {
    Delete(name);
    return;
  }
  auto [it, inserted] = vals_.try_emplace(std::string(name));
  if (inserted) keys_.emplace_back(name);
  it->second.assign(*raw);
}

void Doc::Delete(std::string_view name) {
  const auto it = vals_.find(std::string(name));
  if (it == vals_.end()) return;
  vals_.erase(it);
  for (auto k = keys_.begin(); k != keys_.end(); ++k) {
    if (*k == name) {
      keys_.erase(k);
      break;
    }
  }
}

void Doc::Spread(const Doc* other) {
  if (other == nullptr) return;
  if (other == this) {
    const Doc copy = *this;  // Set() may delete while we walk
    Spread(&copy);
    return;
  }
  for (const std::string& k : other->keys_) Set(k, std::string_view(other->vals_.at(k)));
}

std::string Doc::MarshalJSON() const {
  std::string out = "{";
  bool first = true;
  for (const std::string& k : keys_) {
    if (!first) out.push_back(',');
    first = false;
    out += StringJSON(k);
    out.push_back(':');
    out += vals_.at(k);
  }
  out.push_back('}');
  return out;
}

Result<Doc> ParseDoc(std::string_view raw) {
  Doc doc;
  const Status st = json::ScanMembers(raw, [&doc](std::string_view name, std::string_view value) {
    auto [it, inserted] = doc.vals_.try_emplace(std::string(name));
    if (inserted) doc.keys_.emplace_back(name);
    it->second.assign(value);
  });
  if (!st.ok()) return st;
  return doc;
}

Result<Doc> AsDoc(Raw raw, std::string_view what) {
  if (IsNullish(raw)) {
    return Status::Error("Cannot read properties of " + JsString(raw) + " (reading '" +
                         std::string(what) + "')");
  }
  if (KindOf(raw) == Kind::kObject) return ParseDoc(*raw);
  return Doc();
}

Raw Field(Raw raw, std::string_view name) {
  if (KindOf(raw) != Kind::kObject) return std::nullopt;
  Raw found;
  const Status st = json::ScanMembers(*raw, [&](std::string_view n, std::string_view value) {
    if (n == name) found = value;
  });
  if (!st.ok()) return std::nullopt;
  return found;
}

}  // namespace kestrova
