// Differential test: the value rules against the page's own engine (Node).
// Generates a fixed-seed set of doubles, texts and JSON texts, has
// store/testdata/jsvalue_oracle.js answer them, and compares every answer.
//
// The rules differ from the engine on purpose in three places, and only
// there is a difference accepted (each is counted and printed):
//  1. Too large: a decimal text beyond the double range reads as NaN here;
//     the engine gives +-Infinity. Accepted when the engine says +-Infinity,
//     we say NaN, and the input never spells "Infinity".
//  2. Wide prefixed integers: "0x", "0o" and "0b" texts are read into a
//     signed 64-bit integer, so a value that does not fit is NaN; the engine
//     reads any width. Accepted when the engine's answer is at least 2^63,
//     we say NaN, and the input holds such a prefix.
//  3. Written number forms: a number's text form is its JSON text as
//     written ("1e3" stays "1e3"); the engine re-formats the number.
//     Accepted for the text form of inputs whose generator wrote a number
//     in a form the engine would not print itself (these inputs are
//     flagged when they are made).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/jsvalue.h"

// Generates cases, writes them one per line to a temporary file, lets a Node script answer them,
// and compares the answers with this library's results. Case i is matched with answer line i, so
// the script must print exactly one line per case, in order. The generator draws from a single
// seeded random stream, so one extra draw changes the cases that follow it. Differences are either
// tallied as documented or reported as failures, and the test also fails if a documented kind
// never appears.
extern char** environ;

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A non-empty environment variable wins. Otherwise two steps up from this source path,
// store/jsvalue_diff_test.cc, give the root; if the compiler recorded a relative path, the result
// depends on the working directory.
fs::path SourceDir() {
  if (const char* env = std::getenv("KESTROVA_SOURCE_DIR"); env && *env) return env;
  return fs::path(__FILE__).parent_path().parent_path();
}

// The node executable on PATH, or empty.
std::string FindNode() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/usr/local/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry would mean the current directory, so it is skipped.
    if (dir.empty()) continue;
    const fs::path p = fs::path(dir) / "node";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// Texts cross to the script as hex, so line feeds, tabs and spaces inside them cannot break the
// line format: "a\n" becomes 610a. The loop variable is unsigned because a negative char would
// index outside the digit table.
std::string Hex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// Takes two digits at a time and ignores an odd last one. Testing i + 1 against the size avoids
// subtracting from an empty length; a pair that does not start with a hex digit makes stoi throw.
std::string Unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Zero-padded to 16 digits, so 1.0 is written as 3ff0000000000000. Passing bits rather than
// decimal text keeps the sign of zero and avoids relying on the number formatting under test.
std::string BitsHex(double x) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Bits(x)));
  return buf;
}

// The engine's answer for a number: "NaN" or the 16 hex digits of its bits.
double EngineNumber(std::string_view s) {
  // NaN has many bit patterns, so it travels as a word instead of as bits.
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return FromBits(std::stoull(std::string(s), nullptr, 16));
}

// Comparing bits makes 0 and -0 different, which == would not. NaN is handled first: any two NaNs
// agree, whatever their bits.
bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return Bits(a) == Bits(b);
}

// Keeps empty fields, including the last one, so the result has one more entry than there are
// separators. An empty text has empty hex, and dropping that field would shift the ones after it.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// The cast matters because tolower is undefined for negative values other than EOF, and bytes of
// UTF-8 text can be negative as char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---------------------------------------------------------------- inputs

struct Case {
  explicit Case(char t) : type(t) {}
  char type;            // 'D', 'S', 'J', 'M'
  double x = 0;         // D
  std::string a, b;     // S: text; J: JSON; M: two JSON texts
  size_t n = 0;         // S: slice length
  bool written = false;  // J: holds a number in a form the engine would not print
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  // Doubles() must run before Texts(), which picks its numbers from the cases already stored. The
  // list is moved out at the end, so use a generator for one call only.
  std::vector<Case> Make() {
    Doubles();
    Texts();
    JsonTexts();
    return std::move(cases_);
  }

 private:
  // A bound of zero returns 0 without drawing, which avoids a remainder by zero. Otherwise the
  // result lies in 0 to n - 1.
  uint64_t U(uint64_t n) { return n ? rng_() % n : 0; }
  // Chance(15) holds for draws 0 to 14 out of 0 to 99.
  bool Chance(unsigned percent) { return U(100) < percent; }
  // The list must not be empty: U(0) gives 0, and element 0 would not exist.
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[U(v.size())]; }

  void AddDouble(double x) {
    Case c('D');
    c.x = x;
    cases_.push_back(c);
  }
  void AddText(std::string t) {
    Case c('S');
    // Slice lengths run from 0 to 23, while the character texts reach 12 characters of at most two
    // UTF-16 units each, so cuts fall before, inside and beyond the end.
    c.n = U(24);
    c.a = std::move(t);
    cases_.push_back(std::move(c));
  }
  void AddJson(std::string j, bool written) {
    Case c('J');
    c.a = std::move(j);
    c.written = written;
    cases_.push_back(std::move(c));
  }

  void Doubles() {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> edge = {
        0.0, -0.0, 5e-324, -5e-324, std::numeric_limits<double>::min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0), kMax, -kMax, 1e21, 1e-7, 1e-6,
        9007199254740992.0, 9007199254740991.0, 9007199254740993.0, 9223372036854775808.0,
        18446744073709551616.0, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 123456789, 1.5, -1.5, 100,
        1e100, 1e-100, 4.35, 0.000001234, 123e-20, 1e20, 1e22, 5e-7, 0.5e-6,
        std::numeric_limits<double>::quiet_NaN(), kInf, -kInf};
    // The nearest double on either side is added too, since shortest-digit output is most delicate
    // next to a boundary. Stepping down from infinity gives the largest finite double; NaN stays
    // NaN.
    for (double x : edge) {
      AddDouble(x);
      AddDouble(std::nextafter(x, kInf));
      AddDouble(std::nextafter(x, -kInf));
    }
    // Runs past both ends of the double range on purpose: 10^-330 becomes 0 and 10^310 becomes
    // infinity.
    for (int e = -330; e <= 310; ++e) {
      const double p = std::pow(10.0, e);
      AddDouble(p);
      AddDouble(std::nextafter(p, kInf));
      AddDouble(std::nextafter(p, 0.0));
      AddDouble(-p * 3);
    }
    // Covers each power of two a double can hold, from the smallest subnormal, 2^-1074, to 2^1023.
    for (int e = -1074; e <= 1023; ++e) AddDouble(std::ldexp(1.0, e));
    // Random bits spread the values evenly over the exponents rather than over the number line.
    // About one in 2048 has the all-ones exponent and is an infinity or NaN.
    for (int i = 0; i < 60000; ++i) AddDouble(FromBits(rng_()));
    std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
      switch (U(4)) {
        case 0: AddDouble(ordinary(rng_)); break;
        // The random shift varies the size of the integers: shifting by 0 keeps all 64 bits,
        // shifting by 60 leaves -8 to 7.
        case 1: AddDouble(static_cast<double>(static_cast<int64_t>(rng_()) >> U(64))); break;
        case 2: AddDouble(std::round(ordinary(rng_) * 100) / 100); break;
        // Short decimals: 12345 divided by 10^3 gives 12.345.
        default: AddDouble(static_cast<double>(U(100000)) / std::pow(10.0, U(10))); break;
      }
    }
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
      const double x = mant(rng_) * std::pow(10.0, static_cast<int>(U(640)) - 330);
      AddDouble(Chance(50) ? x : -x);
    }
  }

  // Written forms of a number: the engine's own text with the variations the
  // reader accepts (sign, padding, exponent case, point placement, zeros).
  std::string Variant(double x) {
    // The expected answer is worked out from the resulting text, not from x, so a variation may
    // change the value or even make the text invalid without upsetting the comparison.
    std::string s = NumberString(x);
    switch (U(8)) {
      case 0: return s;
      case 1: return (s[0] == '-' ? "" : "+") + s;
      case 2: {
        std::string t = s;
        for (char& c : t) {
          if (c == 'e') c = 'E';
        }
        return t;
      }
      // "5" becomes "5." and "1.5" becomes "1.50", but "1e+21" becomes "1e+210", a different
      // number.
      case 3: return s.find('.') == std::string::npos && s.find('e') == std::string::npos ? s + "." : s + "0";
      // "0.5" becomes ".5" and "5" becomes "0005"; a negative "-5" becomes "000-5", which is no
      // number.
      case 4: return s.rfind("0.", 0) == 0 ? s.substr(1) : "000" + s;
      case 5: return " \t" + s + "\n ";
      case 6: {
        std::ostringstream o;
        // Up to 25 digits after the point, more than the 17 significant digits that identify a
        // double, so reading must round long texts correctly.
        o.precision(static_cast<int>(1 + U(25)));
        o << std::scientific << x;
        return o.str();
      }
      default: {
        std::ostringstream o;
        // Fixed notation writes large values out in full: 1e300 takes 301 digits before the point.
        o.precision(static_cast<int>(U(30)));
        o << std::fixed << x;
        return o.str();
      }
    }
  }

  // max_len counts alphabet entries, not bytes, and the result may be empty. Entries are added
  // whole, so a multi-byte character is never split.
  std::string RandomFrom(const std::vector<std::string>& alphabet, size_t max_len) {
    std::string s;
    const size_t len = U(max_len + 1);
    for (size_t i = 0; i < len; ++i) s += Pick(alphabet);
    return s;
  }

  std::string Digits(size_t max_len, bool nonempty) {
    std::string s;
    size_t len = U(max_len + 1);
    if (nonempty && len == 0) len = 1;
    for (size_t i = 0; i < len; ++i) s.push_back(static_cast<char>('0' + U(10)));
    return s;
  }

  // Which of these count as white space is left to the engine's answer, so nothing here has to
  // record it.
  std::string Space() {
    static const std::vector<std::string> kSpaces = {
        " ", "\t", "\n", "\r", "\x0B", "\x0C", "\xC2\xA0", "\xEF\xBB\xBF", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE3\x80\x80", "\xE2\x80\x8A", "\xE1\x9A\x80", "\xC2\x85", "\xE1\xA0\x8E",
        "\xE2\x80\x8B"};
    return Chance(70) ? "" : Pick(kSpaces);
  }

  void Texts() {
    // Several entries sit on either side of a limit. 0x7FFFFFFFFFFFFFFF is the largest signed
    // 64-bit integer and 0x8000000000000000 is one more; "0b" with 63 ones, and with a one and 63
    // zeros, are the same pair in binary.
    static const std::vector<std::string> kFixed = {
        "", " ", " 0x1F ", "1_000", ".5", "5.", "-0", "+0", "Infinity", "+Infinity", "-Infinity",
        " Infinity ", "infinity", "INFINITY", "inf", "-inf", "NaN", "nan", "0x", "0X", "0b", "0o", "0x1g",
        "0b102", "0o78", "-0x10", "+0x10", "0x-1", "0xFFFFFFFFFFFFFFFF", "0x7FFFFFFFFFFFFFFF",
        "0x8000000000000000", "0x20000000000001", "0b" + std::string(63, '1'), "0b1" + std::string(63, '0'),
        "0o777777777777777777777", "0o1000000000000000000000", "00", "007", "1e", "1e+", "1e-", "e5", ".",
        "..5", "5..", "+", "-", "+-1", "1+", "1 2", "1,5", "1e999", "-1e999", "1e-999", "1e308", "2e308",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "2.4703282292062328e-324", "2.4703282292062327e-324", "4.9e-324", "0.1e1", "1.e1", ".e1",
        "12345678901234567890123456789012345678901234567890", "0." + std::string(400, '0') + "1",
        "1" + std::string(400, '0'), "1" + std::string(400, '0') + "e-400", "\xC2\xA0" "12\xE2\x80\xA8",
        "\xEF\xBB\xBF" "7", "\xC2\x85" "7", "7\xE1\xA0\x8E", "\xE2\x80\x8B" "7", "0x1F\xC2\xA0", "１２",
        "Infinityx", "1n", "1_0", "0_1", "1i"};
    for (const auto& t : kFixed) AddText(t);

    // Every edge and a sample of the doubles, written in accepted forms.
    std::vector<double> xs;
    // The 38 edge values fill the first 114 cases, so taking the first 200 doubles includes them
    // all; later ones are taken one time in four. They are collected separately because AddText()
    // grows cases_, which would invalidate this loop.
    for (const Case& c : cases_) {
      if (c.type == 'D' && (xs.size() < 200 || Chance(25))) xs.push_back(c.x);
    }
    for (double x : xs) AddText(Variant(x));

    static const std::vector<std::string> kAlphabet = {
        "0", "1", "2", "5", "7", "9", "0", "1", ".", "e", "E", "+", "-", "x", "X", "o", "O", "b", "B",
        "_", " ", "a", "f", "F", "i", "I", "n", "N", "y", "\t", "\n", "\xC2\xA0", "\xEF\xBB\xBF"};
    for (int i = 0; i < 20000; ++i) AddText(RandomFrom(kAlphabet, 10));

    for (int i = 0; i < 15000; ++i) {
      std::string s = Space();
      if (Chance(40)) s += Chance(50) ? "-" : "+";
      const bool point = Chance(50);
      // With a point, the whole part may be empty, and then the fraction must have a digit. That
      // yields "5.", ".5" and "5.5" but never a lone ".".
      std::string int_part = Digits(25, !point);
      s += int_part;
      if (point) {
        s += ".";
        s += Digits(25, int_part.empty());
      }
      if (Chance(50)) {
        s += Chance(50) ? "e" : "E";
        if (Chance(50)) s += Chance(50) ? "-" : "+";
        // The second choice gives exponents 280 to 339, close to where doubles overflow (about
        // 1e308) or vanish (about 1e-324).
        s += Chance(70) ? Digits(3, true) : std::to_string(280 + U(60));
      }
      s += Space();
      AddText(s);
    }

    static const std::vector<std::string> kHex = {"0", "1", "7", "9", "a", "f", "A", "F"};
    for (int i = 0; i < 4000; ++i) {
      switch (U(3)) {
        case 0: AddText(Space() + (Chance(50) ? "0x" : "0X") + RandomFrom(kHex, 20) + Space()); break;
        // Digits() also produces 8 and 9, so many of these octal texts are invalid and must be
        // refused. Up to 24 digits also goes beyond 64 bits.
        case 1: AddText((Chance(50) ? "0o" : "0O") + Digits(24, false)); break;
        default: {
          std::string s = Chance(50) ? "0b" : "0B";
          const size_t len = U(70);
          for (size_t k = 0; k < len; ++k) s.push_back(Chance(50) ? '1' : '0');
          AddText(s);
        }
      }
    }

    // Texts for the UTF-16 prefix and the string literal.
    static const std::vector<std::string> kChars = {
        "a", "Z", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "\"", "\\",
        "\n", "\t", "\x01", "\x1F", "\x7F", "<", ">", "&", "/", "\xE2\x80\xA8", "\xD9\x83"};
    for (int i = 0; i < 10000; ++i) AddText(RandomFrom(kChars, 12));
  }

  // ------------------------------------------------------------ JSON texts

  std::string Ws() {
    static const std::vector<std::string> kWs = {"", "", "", " ", "\n", "\t", "\r\n", "  "};
    return Pick(kWs);
  }

  // A JSON string literal for `text`, escaping randomly where JSON allows.
  // Member names get no lone surrogates: a document holds its names as
  // UTF-8, where a lone surrogate reads as U+FFFD (values keep their bytes).
  std::string Literal(const std::string& text, bool lone_surrogates = true) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i]);
      // The lead byte alone decides the length, so the input must be well-formed UTF-8; nothing
      // here checks it.
      size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      unsigned cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      // Each following byte adds six bits: C3 A9 starts as 3, and (3 << 6) | 0x29 gives 0xE9.
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      const std::string raw = text.substr(i, len);
      i += len;
      char buf[16];
      // Control characters, quotes and backslashes must be escaped for the literal to be valid
      // JSON; other characters are escaped one time in ten.
      if (cp < 0x20 || cp == '"' || cp == '\\' || Chance(10)) {
        if (cp == '"' && Chance(50)) {
          out += "\\\"";
        } else if (cp == '\n' && Chance(50)) {
          out += "\\n";
        } else if (cp >= 0x10000) {
          // Beyond U+FFFF an escape needs a surrogate pair. For U+1F600, v is 0xF600: the top bits
          // 0x3D give d83d and the low ten bits 0x200 give de00.
          const unsigned v = cp - 0x10000;
          std::snprintf(buf, sizeof buf, Chance(50) ? "\\u%04x\\u%04x" : "\\u%04X\\u%04X", 0xD800 + (v >> 10),
                        0xDC00 + (v & 0x3FF));
          out += buf;
        } else {
          std::snprintf(buf, sizeof buf, "\\u%04x", cp);
          out += buf;
        }
      } else if (cp == '/' && Chance(50)) {
        out += "\\/";
      } else {
        out += raw;
      }
    }
    if (lone_surrogates && Chance(3)) out += Chance(50) ? "\\ud83d" : "\\udc00x";  // lone surrogates
    return out + "\"";
  }

  std::string StringText() {
    static const std::vector<std::string> kNumberish = {
        "", " ", "0", "-0", " 0x1F ", "0B101", "-0x10", "1_000", ".5", "5.", "12", " 12 ", "inf",
        "infinity", "Infinity", "-Infinity", "NaN", "false", "true", "null", "7", "1e3", "1e999",
        "0xFFFFFFFFFFFFFFFF", "\xC2\xA0" "3\xE2\x80\xA8", "abc", "a,b", "[1]",
        "{\"__vornUndef__\":1}"};
    static const std::vector<std::string> kChars = {"a", "0", "1", ".", " ", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                                    "\"", "\\", "\n", "\x01", ",", "<"};
    return Chance(60) ? Pick(kNumberish) : RandomFrom(kChars, 8);
  }

  // Sets *written but never clears it, so one such number anywhere in a nested value flags the
  // whole text. The caller must start with false.
  std::string NumberText(bool* written) {
    static const std::vector<std::string> kCanonical = {
        "0", "1", "-1", "7", "12", "0.5", "3.14", "-2.75", "1e+21", "1.5e-7", "0.000001", "123.456",
        "9007199254740992", "-0.1"};
    static const std::vector<std::string> kWritten = {
        "1e3", "1E3", "1.0", "-0", "0.10", "1e999", "-1e999", "1e-400", "2.5E+2", "100e-2", "0.0",
        "1e+0", "12345678901234567890", "1.7976931348623159e308", "0e0", "1E-7", "0.0000001",
        "9007199254740993"};
    switch (U(3)) {
      case 0: return Pick(kCanonical);
      case 1: {
        // Integers within 2^53 print as they are written.
        const int64_t v = static_cast<int64_t>(U(uint64_t{1} << 53)) * (Chance(50) ? 1 : -1);
        if (v == 0) return "0";
        return std::to_string(v);
      }
      default:
        *written = true;
        return Pick(kWritten);
    }
  }

  // Spacing variants and near misses of the marker, with another value, another type or an extra
  // member, test how exactly it is recognised.
  std::string Marker() {
    static const std::vector<std::string> kMarkers = {
        "{\"__vornUndef__\":1}", "{ \"__vornUndef__\" : 1 }", "{\n\"__vornUndef__\":\t1\n}",
        "{\"__vornUndef__\":true}", "{\"__vornUndef__\":2}", "{\"__vornUndef__\":\"1\"}",
        "{\"__vornUndef__\":1,\"a\":1}", "{\"a\":1,\"__vornUndef__\":1}", "{\"__vornUndef__\":null}"};
    return Pick(kMarkers);
  }

  std::string Value(int depth, bool* written) {
    // At depth 0 only the first eight choices, which do not recurse, can be drawn. Containers pass
    // depth - 1 down, so the recursion ends.
    const uint64_t r = U(depth > 0 ? 12 : 8);
    switch (r) {
      case 0:
      case 1: return NumberText(written);
      case 2:
      case 3: return Literal(StringText());
      case 4: return Chance(50) ? "true" : "false";
      case 5: return "null";
      case 6: return Marker();
      case 7: return Chance(50) ? "[]" : "{}";
      case 8:
      case 9:
      case 10: {
        std::string s = "[" + Ws();
        const size_t n = U(5);
        for (size_t i = 0; i < n; ++i) {
          if (i) s += Ws() + "," + Ws();
          s += Value(depth - 1, written);
        }
        return s + Ws() + "]";
      }
      default: {
        // "a" is listed twice to make repeated names more common, which exercises the rule that
        // the later value wins.
        static const std::vector<std::string> kKeys = {"a", "b", "id", "a", "\xC3\xA9", "x y", "1", ""};
        std::string s = "{" + Ws();
        const size_t n = U(4);
        for (size_t i = 0; i < n; ++i) {
          if (i) s += Ws() + "," + Ws();
          s += Literal(Pick(kKeys), false) + Ws() + ":" + Ws() + Value(depth - 1, written);
        }
        return s + Ws() + "}";
      }
    }
  }

  // A byte-level change of a valid text, mostly making it invalid.
  std::string Mutate(std::string s) {
    static const std::string kBytes = "{}[],:\"\\ 0123456789.eE+-tfnulrsa\t";
    const size_t edits = 1 + U(3);
    for (size_t e = 0; e < edits; ++e) {
      // The position may equal the length, so an insertion can append; erasing and replacing then
      // do nothing.
      const size_t at = U(s.size() + 1);
      switch (U(3)) {
        case 0:
          if (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) s.erase(at, 1);
          break;
        case 1: s.insert(at, 1, kBytes[U(kBytes.size())]); break;
        default:
          if (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) s[at] = kBytes[U(kBytes.size())];
      }
    }
    // Keep the text valid UTF-8: the engine reads bytes as UTF-8 first, so
    // broken sequences would compare the decoder rather than the reader.
    std::string clean;
    // Copies complete sequences and drops stray bytes one at a time. If a "1" was inserted between
    // C3 and A9, C3 fails its continuation check, "1" is kept, and A9 is dropped because it cannot
    // start a sequence.
    for (size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      size_t len = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      bool ok = len > 0 && i + len <= s.size();
      for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        clean.append(s, i, len);
        i += len;
      } else {
        ++i;
      }
    }
    return clean;
  }

  void JsonTexts() {
    static const std::vector<std::string> kFixed = {
        "0", "-0", "0.0", "false", "null", "\"\"", "{\"__vornUndef__\":1}", " 1 ", "[]", "{}", "\"0\"",
        "\"false\"", "[1,null,[2,3],\"a\"]", "{}", "1e3", "\" 12 \"", "\"0x1F\"", "\"0B101\"", "\"-0x10\"",
        "\"1_000\"", "\"inf\"", "\"infinity\"", "\"NaN\"", "\"Infinity\"", "[\"7\"]", "[1,2]", "true",
        "[null]", "[[null]]", "[{\"__vornUndef__\":1}]", "[[]]", "[[],[]]", "[\"\"]", "[\" \"]",
        "[[[[\"5\"]]]]", "[[1],[2]]", "[{}]", "[\"0x10\"]", "[true]", "[\"Infinity\"]",
        // Malformed.
        "", " ", "[", "]", "[1,", "[1,]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "01", "1.", "+1", ".5",
        "-", "--1", "1e", "NaN", "Infinity", "undefined", "'a'", "\"\\x\"", "\"\t\"", "\"\\u12\"", "tru",
        "nul", "nulll", "[1 2]", "{\"a\" 1}", "{1:2}", "1 2", "\"abc", "[\"a\"]]", "{}{}", "\"\\ud800\"",
        "\"\\udc00\\ud800\"", "[\"\\ud83d\\ude00\"]"};
    for (const auto& t : kFixed) {
      bool written = t == "-0" || t == "0.0" || t == "1e3";
      AddJson(t, written);
    }
    // Depths 1, 8, 15 and so on up to 57, each with a string inside, empty, and one closing
    // bracket short, which must be refused.
    for (size_t depth = 1; depth <= 60; depth += 7) {
      AddJson(std::string(depth, '[') + "\"42\"" + std::string(depth, ']'), false);
      AddJson(std::string(depth, '[') + std::string(depth, ']'), false);
      AddJson(std::string(depth, '[') + std::string(depth - 1, ']'), false);
    }
    for (int i = 0; i < 30000; ++i) {
      bool written = false;
      std::string v = Ws() + Value(static_cast<int>(U(5)), &written) + Ws();
      if (Chance(15)) {
        AddJson(Mutate(v), true);  // mutated numbers may be any form
      } else {
        AddJson(std::move(v), written);
      }
    }
  }

  std::mt19937_64 rng_;
  std::vector<Case> cases_;
};

// Adds the derived checks of the reader: a document read and written back,
// a compacted text, and an array split and joined must all keep the value.
void AddReaderChecks(std::vector<Case>* cases) {
  // The count is taken before anything is appended, so the added 'M' cases are not visited
  // themselves.
  const size_t n = cases->size();
  for (size_t i = 0; i < n; ++i) {
    // A copy, not a reference: push_back below may move the vector's storage.
    const Case c = (*cases)[i];
    // Texts the reader refuses are left out here; whether that refusal is right is judged by their
    // own 'J' case.
    if (c.type != 'J' || !CheckJSON(c.a).ok()) continue;
    Case m('M');
    m.a = c.a;
    m.b = CompactJSON(c.a);
    cases->push_back(m);
    if (KindOf(c.a) == Kind::kObject) {
      const auto doc = ParseDoc(c.a);
      if (doc.ok()) {
        m.b = doc->MarshalJSON();
        cases->push_back(m);
      }
    }
    if (KindOf(c.a) == Kind::kArray) {
      const auto elems = ReadArray(c.a);
      if (elems.ok()) {
        m.b = "[";
        // The elements are trimmed views, so "[1, 2]" comes back as "[1,2]". A split at the wrong
        // place would change the value and be caught.
        for (size_t k = 0; k < elems->size(); ++k) m.b += (k ? "," : "") + std::string((*elems)[k]);
        m.b += "]";
        cases->push_back(m);
      }
    }
  }
}

bool RunNode(const std::string& node, const fs::path& script, const fs::path& in, const fs::path& out) {
  std::vector<std::string> args = {node, script.string(), in.string(), out.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
  // The list must end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // No PATH search takes place, since node is already a full path. The child inherits this
  // process's environment.
  if (posix_spawn(&pid, node.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // Death by a signal counts as failure, just like a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Differences {
  size_t too_large = 0, wide_prefix = 0, written_form = 0;
};

// Whether a number answer agrees, or differs only in a documented way.
// `input` is every spelling of the value the engine saw (raw and decoded).
bool NumberAgrees(double ours, double engine, const std::string& input, bool written, Differences* d) {
  // Exact agreement is tested first, so the counters record real differences only.
  if (SameNumber(ours, engine)) return true;
  // [-0] reads its element's written text "-0", the engine its printed "0".
  if (written && ours == 0 && engine == 0) {
    // Two zeros that get this far differ only in sign, since SameNumber() compares bits.
    ++d->written_form;
    return true;
  }
  // "1e999" lands here: NaN on our side, infinity from the engine. A text that spells Infinity
  // must be read as such, so it gets no allowance.
  if (std::isnan(ours) && std::isinf(engine) && input.find("Infinity") == std::string::npos) {
    ++d->too_large;
    return true;
  }
  const std::string l = Lower(input);
  // The limit is 2^63. "0x8000000000000000" is exactly that, so our NaN is accepted; a NaN for
  // "0x10", which the engine reads as 16, is a failure. Lower-casing the input also finds "0X".
  if (std::isnan(ours) && std::isfinite(engine) && std::fabs(engine) >= 9223372036854775808.0 &&
      (l.find("0x") != std::string::npos || l.find("0o") != std::string::npos ||
       l.find("0b") != std::string::npos)) {
    ++d->wide_prefix;
    return true;
  }
  return false;
}

// Escaping keeps control characters and line breaks readable in a failure message; the 200-byte
// cut keeps long texts short.
std::string Show(const std::string& s) { return StringJSON(s.size() > 200 ? s.substr(0, 200) + "..." : s); }

TEST(JsValueDifferential, AgreesWithTheEngine) {
  const std::string node = FindNode();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  const fs::path script = SourceDir() / "store" / "testdata" / "jsvalue_oracle.js";
  ASSERT_TRUE(fs::exists(script)) << script;

  std::vector<Case> cases = Generator(0x4b657374726f7661ULL).Make();
  AddReaderChecks(&cases);
  size_t doubles = 0;
  for (const Case& c : cases) doubles += c.type == 'D';
  // The three random loops alone supply 60000 + 20000 + 20000 doubles, so a shortfall means the
  // generator was cut down.
  ASSERT_GE(doubles, 100000u);

  std::string dir_template = (fs::path(::testing::TempDir()) / "jsvalue_diff_XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so dir may only be built after
  // this call.
  ASSERT_NE(nullptr, ::mkdtemp(dir_template.data()));
  const fs::path dir = dir_template;
  const fs::path in = dir / "in.txt", out = dir / "out.txt";
  {
    // The enclosing block closes the stream before node starts, so buffered lines have reached the
    // file by then.
    std::ofstream f(in, std::ios::binary);
    for (const Case& c : cases) {
      switch (c.type) {
        case 'D': f << "D " << BitsHex(c.x) << '\n'; break;
        case 'S': f << "S " << Hex(c.a) << ' ' << c.n << '\n'; break;
        case 'J': f << "J " << Hex(c.a) << '\n'; break;
        default: f << "M " << Hex(c.a) << ' ' << Hex(c.b) << '\n'; break;
      }
    }
    ASSERT_TRUE(f.good());
  }
  ASSERT_TRUE(RunNode(node, script, in, out)) << "the oracle script failed";
  std::vector<std::string> answers;
  {
    std::ifstream f(out, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) answers.push_back(line);
  }
  fs::remove_all(dir);
  // Answers are matched by position, so a missing or extra line would pair later cases with the
  // wrong answers.
  ASSERT_EQ(cases.size(), answers.size());

  Differences d;
  size_t failures = 0;
  auto fail = [&](const std::string& what) {
    // Counts every failure but prints only the first 40, so one broken rule does not flood the
    // log.
    if (++failures <= 40) ADD_FAILURE() << what;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::vector<std::string> a = Split(answers[i], '\t');
    switch (c.type) {
      case 'D': {
        // A wrong field count ends the test at once, because the lines below index the fields
        // directly.
        ASSERT_EQ(2u, a.size());
        // The two texts are checked separately because they differ for NaN and the infinities:
        // JSON gives "null" where String() gives "NaN" or "Infinity".
        if (NumberJSON(c.x) != a[0] || NumberString(c.x) != a[1]) {
          fail("number " + BitsHex(c.x) + ": ours " + NumberJSON(c.x) + " / " + NumberString(c.x) +
               ", engine " + a[0] + " / " + a[1]);
        }
        break;
      }
      case 'S': {
        ASSERT_EQ(3u, a.size());
        const double ours = StringToNumber(c.a);
        if (!NumberAgrees(ours, EngineNumber(a[0]), c.a, false, &d)) {
          fail("Number(" + Show(c.a) + "): ours " + NumberString(ours) + ", engine " +
               NumberString(EngineNumber(a[0])));
        }
        if (StringJSON(c.a) != Unhex(a[1])) {
          fail("JSON.stringify(" + Show(c.a) + "): ours " + StringJSON(c.a) + ", engine " + Unhex(a[1]));
        }
        if (JsSlice(c.a, c.n) != Unhex(a[2])) {
          fail("slice(" + Show(c.a) + ", " + std::to_string(c.n) + "): ours " + Show(JsSlice(c.a, c.n)) +
               ", engine " + Show(Unhex(a[2])));
        }
        break;
      }
      case 'J': {
        const bool valid = CheckJSON(c.a).ok();
        if (valid != (a[0] == "OK")) {
          fail("validity of " + Show(c.a) + ": ours " + (valid ? "valid" : CheckJSON(c.a).message()) +
               ", engine " + a[0]);
          break;
        }
        // Text that both sides refuse has no value to compare, so the four answer fields are
        // required only of valid text.
        if (!valid) break;
        ASSERT_EQ(4u, a.size());
        const double engine_number = EngineNumber(a[3]);
        const double ours_number = ToNumber(c.a);
        if (!NumberAgrees(ours_number, engine_number, c.a + '\n' + JsString(c.a), c.written, &d)) {
          fail("Number(" + Show(c.a) + "): ours " + NumberString(ours_number) + ", engine " +
               NumberString(engine_number));
        }
        const bool truthy = Truthy(c.a);
        if (truthy != (a[1] == "1")) {
          // A too-large number is NaN here, hence not truthy.
          const bool documented = KindOf(c.a) == Kind::kNumber && std::isnan(ours_number) &&
                                  std::isinf(engine_number);
          if (!documented) fail("Boolean(" + Show(c.a) + "): ours " + (truthy ? "true" : "false"));
        }
        const std::string text = JsString(c.a);
        if (text != Unhex(a[2])) {
          // The flag excuses any difference in the text form of this case, so it must be set only
          // for texts that may hold such a number.
          if (c.written) {
            ++d.written_form;
          } else {
            fail("String(" + Show(c.a) + "): ours " + Show(text) + ", engine " + Show(Unhex(a[2])));
          }
        }
        break;
      }
      default:
        if (a[0] != "1") fail("value changed by the reader: " + Show(c.a) + " became " + Show(c.b));
        break;
    }
  }
  EXPECT_EQ(0u, failures);
  std::cout << cases.size() << " cases (" << doubles << " doubles); documented differences: " << d.too_large
            << " too large, " << d.wide_prefix << " wide prefixed integers, " << d.written_form
            << " written number forms\n";
  // The documented cases are generated on purpose, so each must show up.
  EXPECT_GT(d.too_large, 0u);
  EXPECT_GT(d.wide_prefix, 0u);
  EXPECT_GT(d.written_form, 0u);
}

}  // namespace
}  // namespace kestrova
