/*
 * Pins the value rules, the JSON reader and the ordered document to exact results, mostly through
 * tables of input and expected output that a loop walks row by row. The groups build on each
 * other: kinds and truthiness come first, then text and number conversion, then string literals,
 * then the reader's error messages, and last the documents that rest on all of these. SameNumber
 * compares the doubles that the conversions return, and Nested builds input at or just past the
 * depth limit. The tests share no state and can run in any order. Several results are views into
 * their input, so the text behind them has to outlive the checks.
 */
#include "store/jsvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kestrova {
namespace {

// NaN is unequal even to itself, so a row that expects it has to be checked with SameNumber;
// EXPECT_EQ would fail on the right answer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Same number, telling -0 from 0 and accepting any NaN for NaN.
::testing::AssertionResult SameNumber(double want, double got) {
  if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
  // The == operator holds between 0 and -0, so the sign bits are compared as well: with want -0.0
  // and got 0 the first half passes and the second fails.
  if (want == got && std::signbit(want) == std::signbit(got)) return ::testing::AssertionSuccess();
  // NumberString prints -0 as 0, so the sign is added by hand; without it a sign mismatch would
  // read "want 0, got 0".
  return ::testing::AssertionFailure() << "want " << NumberString(want) << (std::signbit(want) ? " (neg)" : "")
                                       << ", got " << NumberString(got) << (std::signbit(got) ? " (neg)" : "");
}

// Wraps inner in depth pairs of brackets, so Nested(2, "7") is [[7]]. With a scalar inside, the
// nesting is exactly depth levels, which the limit tests count on.
std::string Nested(size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// ---------------------------------------------------------------- kinds

TEST(JsValueKind, UndefNullishAndKind) {
  struct Case {
    // Missing (nullopt) and empty text are different inputs. Both have kind kNone, but only the
    // missing one is undefined and nullish.
    Raw raw;
    bool undef, nullish;
    Kind kind;
  };
  // The undefined marker may have white space around its tokens, but it must be the only member
  // and its value must be the token 1: true, 1.0 and 1e0 are rejected, as are a second member and
  // trailing text. KindOf does not validate, so nullx is kNull and x is kNumber, while IsNullish
  // reads the whole token and refuses nullx.
  const Case cases[] = {
      {std::nullopt, true, true, Kind::kNone},
      {"{\"__vornUndef__\":1}", true, true, Kind::kObject},
      {"  {\"__vornUndef__\":1}\n", true, true, Kind::kObject},
      {"{ \"__vornUndef__\" : 1 }", true, true, Kind::kObject},
      {"{\n\t\"__vornUndef__\"\r:\n1\t}", true, true, Kind::kObject},
      {"{\"__vornUndef__\":true}", false, false, Kind::kObject},
      {"{\"__vornUndef__\":1.0}", false, false, Kind::kObject},
      {"{\"__vornUndef__\":1e0}", false, false, Kind::kObject},
      {"{\"__vornUndef__\":2}", false, false, Kind::kObject},
      {"{\"__vornUndef__\":1,\"a\":2}", false, false, Kind::kObject},
      {"{\"__vornUndef__\":1}x", false, false, Kind::kObject},
      {"{\" __vornUndef__\":1}", false, false, Kind::kObject},
      {"\"{\\\"__vornUndef__\\\":1}\"", false, false, Kind::kString},
      {"[{\"__vornUndef__\":1}]", false, false, Kind::kArray},
      {"null", false, true, Kind::kNull},
      {" null ", false, true, Kind::kNull},
      {"nullx", false, false, Kind::kNull},
      {"", false, false, Kind::kNone},
      {" \t", false, false, Kind::kNone},
      {"true", false, false, Kind::kBoolean},
      {"false", false, false, Kind::kBoolean},
      {"-1", false, false, Kind::kNumber},
      {"x", false, false, Kind::kNumber},
      {"{}", false, false, Kind::kObject},
  };
  for (const Case& c : cases) {
    // A missing value cannot be dereferenced, so the trace names it instead. The trace is what
    // identifies the failing row, since the rows share the same three checks.
    SCOPED_TRACE(c.raw ? std::string(*c.raw) : "<missing>");
    EXPECT_EQ(c.undef, IsUndef(c.raw));
    EXPECT_EQ(c.nullish, IsNullish(c.raw));
    EXPECT_EQ(c.kind, KindOf(c.raw));
  }
}

// ---------------------------------------------------------------- truthy

TEST(JsValueTruthy, Table) {
  struct Case {
    Raw raw;
    bool want;
  };
  // A number token is judged by its value, so -0, 0e5 and 1e-999 are false, whereas the quoted "0"
  // is a string that is not empty and therefore true. Arrays and objects are true even when empty,
  // the undefined marker excepted. Text that is no valid token, such as tru or 01, is false.
  const Case cases[] = {
      {std::nullopt, false},
      {"{\"__vornUndef__\":1}", false},
      {"0", false},
      {"-0", false},
      {"0.0", false},
      {"0e5", false},
      {"false", false},
      {"null", false},
      {"\"\"", false},
      {" \"\" ", false},
      {"", false},
      {" 1 ", true},
      {"-0.5", true},
      {"1e999", false},  // too large reads as NaN
      {"1e-999", false},  // underflows to 0
      {"01", false},      // not a JSON number
      {"true", true},
      {" true\n", true},
      {"tru", false},
      {"[]", true},
      {"[0]", true},
      {"{}", true},
      {"\"0\"", true},
      {"\"false\"", true},
      {"\" \"", true},
      {"\"\\u0000\"", true},
      {"\"abc", false},  // unreadable string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw ? std::string(*c.raw) : "<missing>");
    EXPECT_EQ(c.want, Truthy(c.raw));
  }
}

// ---------------------------------------------------------------- text form

TEST(JsValueString, Table) {
  struct Case {
    Raw raw;
    std::string want;
  };
  // Arrays join their elements with commas at each level, and null, undefined and empty arrays add
  // nothing between them: [1,null,[2,3],"a"] becomes 1,,2,3,a. Outside an array null gives the
  // word null. Number tokens keep their spelling, so 1e3 does not turn into 1000, and the text of
  // a number can differ from what NumberString prints for it.
  const Case cases[] = {
      {std::nullopt, "undefined"},
      {" {\"__vornUndef__\":1} ", "undefined"},
      {"[1,null,[2,3],\"a\"]", "1,,2,3,a"},
      {"[ 1 , [ ] , [[ ]] , 2 ]", "1,,,2"},
      {"[]", ""},
      {"[[]]", ""},
      {"[[],[]]", ","},
      {"[null]", ""},
      {"[{\"__vornUndef__\":1},1]", ",1"},
      {"[{},{\"a\":[1,2]}]", "[object Object],[object Object]"},
      {"[\"a,b\",\"\\n\"]", "a,b,\n"},
      {"[true,false,1e3,-0]", "true,false,1e3,-0"},
      {"[1,2", ""},  // unreadable array
      {"{}", "[object Object]"},
      {"{\"a\":1}", "[object Object]"},
      {"1e3", "1e3"},
      {" -0.50 ", "-0.50"},
      {"true", "true"},
      {"null", "null"},
      {"\"h\\u00e9\\ud83d\\ude00\"", "h\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"\\ud83d\"", "\xEF\xBF\xBD"},  // lone surrogate
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"", "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw ? std::string(*c.raw) : "<missing>");
    EXPECT_EQ(c.want, JsString(c.raw));
  }
}

TEST(JsValueString, DeepArrayFlattensWithoutRecursion) {
  // The deepest array the reader still accepts. Its text is that of the single element inside, and
  // converting that text gives the number 7.
  const std::string deep = Nested(kMaxJSONDepth, "7");
  EXPECT_EQ("7", JsString(deep));
  EXPECT_TRUE(SameNumber(7, ToNumber(deep)));
}

// ---------------------------------------------------------------- numbers

TEST(JsValueNumber, ToNumberTable) {
  struct Case {
    Raw raw;
    double want;
  };
  // An array converts the way its joined text would: [null] gives empty text and so 0, while
  // [true] gives the text true and so NaN, although a bare true is 1. A bare number has to be a
  // JSON token, but a quoted string follows the looser rules of StringToNumber, hence NaN for 0x10
  // and 31 for "0x1F". Overflow reads as NaN; infinity comes only from the spelled-out word.
  const Case cases[] = {
      {std::nullopt, kNaN},
      {"{\"__vornUndef__\":1}", kNaN},
      {"null", 0},
      {"true", 1},
      {"false", 0},
      {"{}", kNaN},
      {"[]", 0},
      {"[\"7\"]", 7},
      {"[[\" 8 \"]]", 8},
      {"[null]", 0},
      {"[{\"__vornUndef__\":1}]", 0},
      {"[[null]]", 0},
      {"[true]", kNaN},
      {"[1,2]", kNaN},
      {"[1e999]", kNaN},
      {"[\"0x10\"]", 16},
      {"12", 12},
      {" -0 ", -0.0},
      {"1e3", 1000},
      {"1.5e-7", 1.5e-7},
      {"1e999", kNaN},
      {"-1e999", kNaN},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"5e-324", 5e-324},
      {"01", kNaN},
      {"1.", kNaN},
      {"+1", kNaN},
      {"0x10", kNaN},  // a number token must be JSON
      {"\"\"", 0},
      {"\" 12 \"", 12},
      {"\"0x1F\"", 31},
      {"\"0B101\"", 5},
      {"\"-0x10\"", kNaN},
      {"\"1_000\"", kNaN},
      {"\"inf\"", kNaN},
      {"\"infinity\"", kNaN},
      {"\"NaN\"", kNaN},
      {"\"Infinity\"", kInf},
      {"\"\\u00a0 42\\u2028\"", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw ? std::string(*c.raw) : "<missing>");
    EXPECT_TRUE(SameNumber(c.want, ToNumber(c.raw)));
  }
}

// Takes decoded text, where ToNumber takes raw JSON. Blank text is 0. Hexadecimal, octal and
// binary prefixes accept no sign, so 0x1F is 31 and -0x10 is NaN. A decimal needs at least one
// digit in its mantissa: .5 and 5. are numbers, a lone point or .e3 is not. Infinity is matched by
// exact case.
TEST(JsValueNumber, StringToNumberTable) {
  struct Case {
    std::string text;
    double want;
  };
  // The rows at the edges of the range are chosen to the last digit. 1.7976931348623159e308 lies
  // past the largest double and gives NaN. Half of the smallest double, 5e-324, falls between
  // 2.4703282292062327e-324 and 2.4703282292062328e-324, so the first rounds down to 0 and the
  // second rounds up. Underflow keeps its sign, which is why -1e-400 is -0.
  const Case cases[] = {
      {"", 0},
      {" \t\n ", 0},
      {"Infinity", kInf},
      {"+Infinity", kInf},
      {"-Infinity", -kInf},
      {" -Infinity ", -kInf},
      {"INFINITY", kNaN},
      {"-inf", kNaN},
      {"NaN", kNaN},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0x", kNaN},
      {"0b2", kNaN},
      {"0o8", kNaN},
      {"0x1_0", kNaN},
      {"-0x10", kNaN},
      {"+0x10", kNaN},
      {"0x7FFFFFFFFFFFFFFF", 9223372036854775807.0},
      {"0x8000000000000000", kNaN},  // does not fit a signed 64-bit integer
      {"0x20000000000001", 9007199254740992.0},  // 2^53+1 rounds to even
      {"1_000", kNaN},
      {"1n", kNaN},
      {".5", 0.5},
      {"5.", 5},
      {"+.5", 0.5},
      {"-.5e-3", -0.0005},
      {"5.e3", 5000},
      {".", kNaN},
      {".e3", kNaN},
      {"e3", kNaN},
      {"1e", kNaN},
      {"1e+", kNaN},
      {"+-1", kNaN},
      {"--1", kNaN},
      {"1 2", kNaN},
      {"00012", 12},
      {"-0", -0.0},
      {"+0", 0},
      {"1E3", 1000},
      {"1e999", kNaN},
      {"0.000001e-400", 0},
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", kNaN},
      {"0.00000000000000000000000000001e340", kNaN},
      {"2.4703282292062328e-324", 5e-324},
      {"2.4703282292062327e-324", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.1", 0.1},
      {"\xC2\xA0" "7\xE2\x80\xA8", 7},    // no-break space, line separator
      {"\xEF\xBB\xBF" "7", 7},             // byte order mark
      {"\xE3\x80\x80" "7\xE2\x80\x8A", 7},  // ideographic space, hair space
      {"\xC2\x85" "7", kNaN},              // NEL is not white space to the page
      {"\x0B\x0C" "7", 7},
      {"7\xC3", kNaN},                     // stray byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(SameNumber(c.want, StringToNumber(c.text)));
  }
}

// The two output forms part only where JSON has no spelling: NaN and the infinities are null in
// JSON and a word in text.
TEST(JsValueNumber, OutputTable) {
  struct Case {
    double x;
    std::string json, text;
  };
  // Digits are the fewest that read back to the same double. Plain notation covers 0.000001 up to
  // just below 1e21, so 0.0000001 becomes 1e-7. 999999999999999868928 is the last double before
  // 1e21 and prints as sixteen digits padded with zeros. 9007199254740993 has no double of its
  // own; the literal has already become 9007199254740992 before NumberJSON sees it.
  const Case cases[] = {
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e21, "1e+21", "1e+21"},
      {999999999999999868928.0, "999999999999999900000", "999999999999999900000"},
      {123456789012345680000.0, "123456789012345680000", "123456789012345680000"},
      {0.000001, "0.000001", "0.000001"},
      {0.0000001, "1e-7", "1e-7"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {-1.5e300, "-1.5e+300", "-1.5e+300"},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {3, "3", "3"},
      {-3.25, "-3.25", "-3.25"},
      {100, "100", "100"},
      {9007199254740993.0, "9007199254740992", "9007199254740992"},
      {5e-324, "5e-324", "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308", "2.2250738585072014e-308"},
      {kNaN, "null", "NaN"},
      {kInf, "null", "Infinity"},
      {-kInf, "null", "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.json, NumberJSON(c.x));
    EXPECT_EQ(c.text, NumberString(c.x));
  }
}

// Casting a double to int64_t is undefined in C++ when the value does not fit, so the function has
// to settle such input before it converts.
TEST(JsValueNumber, TruncToInt64NeverOverflows) {
  struct Case {
    double x;
    int64_t want;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // 9223372036854775808.0 is 2^63, one more than kMax, and is clamped; 9223372036854774784.0 is
  // the next double below it and converts exactly. -2^63 equals kMin and fits. Fractions are cut
  // toward zero, so -1.9 gives -1, and NaN gives 0.
  const Case cases[] = {
      {kNaN, 0},           {kInf, kMax},         {-kInf, kMin},
      {1e300, kMax},       {-1e300, kMin},       {9223372036854775808.0, kMax},
      {-9223372036854775808.0, kMin},            {9223372036854774784.0, 9223372036854774784LL},
      {1.9, 1},            {-1.9, -1},           {-0.0, 0},
      {1700000000123.0, 1700000000123LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.want, TruncToInt64(c.x));
  }
}

// ---------------------------------------------------------------- texts

TEST(JsValueText, StringJSONEscapesOnlyWhatJSONNeeds) {
  struct Case {
    std::string text, want;
  };
  // Quotes, backslashes and control characters below 0x20 are escaped; the slash, angle brackets
  // and 0x7f pass through. A byte that does not belong to valid UTF-8 is replaced by U+FFFD on its
  // own, so the three bytes of an encoded surrogate turn into three replacements. The control
  // character row gives its length because its text starts with a NUL, where a plain literal would
  // end.
  const Case cases[] = {
      {"", "\"\""},
      {"<a href=\"x\">&amp;</a>", "\"<a href=\\\"x\\\">&amp;</a>\""},
      {"back\\slash/", "\"back\\\\slash/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},  // line separator stays as is
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"a\xFF" "b\xC3", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},  // not UTF-8
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string got = StringJSON(c.text);
    EXPECT_EQ(c.want, got);
    // The reader rejects bad UTF-8 inside a literal, so this also shows that the mended rows were
    // mended completely.
    EXPECT_TRUE(CheckJSON(got).ok());
  }
}

TEST(JsValueText, DecodeJSONStringTable) {
  struct Case {
    std::string raw;
    // nullopt says that raw is not one complete string literal, which keeps a failure apart from a
    // literal that decodes to empty text.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"\"abc\"", "abc"},
      {" \"abc\"\n", "abc"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"\\u0041\\u00E9\\u20AC\"", "A\xC3\xA9\xE2\x82\xAC"},
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"\"\\uDE00\\uD83D\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\\uD83Dx\"", "\xEF\xBF\xBDx"},
      {"\"\\uD83D\\u0041\"", "\xEF\xBF\xBD" "A"},
      {"\"\\uD83D\\uD83D\\uDE00\"", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"abc", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"abc", std::nullopt},
      {"\"\\x\"", std::nullopt},
      {"\"\\u12\"", std::nullopt},
      {"\"\\u12G4\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {"\"\xC0\xAF\"", std::nullopt},          // overlong
      {"\"\xED\xA0\x80\"", std::nullopt},      // surrogate in UTF-8
      {"\"\xF4\x90\x80\x80\"", std::nullopt},  // beyond U+10FFFF
      {"\"\xE2\x82\"", std::nullopt},          // cut short
      {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(c.want, DecodeJSONString(c.raw));
  }
}

TEST(JsValueText, JsSliceCountsUTF16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string three = emoji + emoji + emoji;
  struct Case {
    std::string text;
    size_t n;
    std::string want;
  };
  // The emoji takes two UTF-16 units, so three of them make six. A cut at 3 splits the second one,
  // and its remaining half becomes U+FFFD; a cut at 2 falls between characters and leaves no
  // trace. The accented letter is two bytes but one unit. A stray byte is kept as it is, and a
  // count past the end returns the whole text.
  const Case cases[] = {
      {three, 3, emoji + "\xEF\xBF\xBD"},
      {three, 2, emoji},
      {three, 1, "\xEF\xBF\xBD"},
      {three, 6, three},
      {three, 100, three},
      {three, 0, ""},
      {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
      {"abc", 2, "ab"},
      {"", 0, ""},
      {"a\xFF" "bc", 2, "a\xFF"},  // a stray byte counts as one unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.want, JsSlice(c.text, c.n));
  }
}

// ---------------------------------------------------------------- reader

TEST(JsonReader, CheckJSONAcceptsValidText) {
  const char* valid[] = {
      "0", "-0", "-1.5e+10", "1E-2", "true", "false", "null", "\"\"", " [ ] ", "{}",
      "{\"a\":[1,{\"b\":null}],\"c\":\"\\u0000\"}", "\n\t\r [1 ,2\t]\n",
      "\"\xF0\x9F\x98\x80\"",
  };
  for (const char* t : valid) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(CheckJSON(t).ok()) << CheckJSON(t).message();
  }
}

// The first problem from left to right decides the message. A run of opening braces fails at the
// second one, where a name must stand, long before depth matters. The last row has no closing
// brace, yet it reports depth: the object is one level and the arrays inside already use up
// kMaxJSONDepth.
TEST(JsonReader, CheckJSONErrors) {
  struct Case {
    std::string text, error;
  };
  // Text that stops too early gives the same message wherever it stops, even inside a literal or a
  // number such as 1. with nothing after the point. A wrong character is named together with the
  // place it was found in. 01 reads as the complete value 0 followed by a stray 1, which is why
  // the complaint is about text after the top-level value.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"[1,2", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"tr", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"1.", "unexpected end of JSON input"},
      {"1.e3", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"\\q\"", "invalid character 'q' in string escape code"},
      {"\"\\u12x4\"", "invalid character 'x' in \\u hexadecimal character escape"},
      {"\"\xFF\"", "invalid UTF-8 in string literal"},
      {"\xEF\xBB\xBF{}", "invalid character '\\xef' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {Nested(kMaxJSONDepth + 1), "exceeded max depth"},
      {std::string(100000, '['), "exceeded max depth"},
      {std::string(100000, '{'), "invalid character '{' looking for beginning of object key string"},
      {"{\"a\":" + Nested(kMaxJSONDepth), "exceeded max depth"},
  };
  for (const Case& c : cases) {
    // Some rows are 100000 characters long, so the trace shows only the start.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(c.error, CheckJSON(c.text).message());
  }
  // The other side of the limit: one level fewer than the failing row passes, so kMaxJSONDepth
  // itself is allowed.
  EXPECT_TRUE(CheckJSON(Nested(kMaxJSONDepth)).ok());
}

TEST(JsonReader, ReadArrayKeepsElementBytes) {
  // White space around an element is dropped and white space inside it is kept, so the object
  // comes back with its blanks and -0.50 with its last zero. The marker is returned as plain
  // bytes, not interpreted. The body is a named string because the elements point into it.
  const std::string body = " [ 1 , \"a b\" ,{\"x\" : [ 2 ]},null,{\"__vornUndef__\":1}, -0.50 ] ";
  const auto elems = ReadArray(body);
  ASSERT_TRUE(elems.ok()) << elems.message();
  const std::vector<std::string_view> want = {"1", "\"a b\"", "{\"x\" : [ 2 ]}", "null",
                                              "{\"__vornUndef__\":1}", "-0.50"};
  EXPECT_EQ(want, *elems);
  // Views point into the body, not into copies.
  EXPECT_EQ(body.data() + body.find("{\"x\""), (*elems)[2].data());

  // White space between the brackets is not an element, so the result has size zero rather than
  // one empty view.
  auto empty = ReadArray("[\n]");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(JsonReader, ReadArrayErrors) {
  struct Case {
    std::string body, error;
  };
  // Valid JSON of another kind gets a message of its own, while broken text gets the reader's. A
  // body that is cut short is an error as a whole and hands over no elements, unlike ParseDoc,
  // which keeps what it has read. The outer brackets count toward the depth limit, so the last row
  // is one level too deep.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"{}", "JSON body is not an array"},
      {"\"[1]\"", "JSON body is not an array"},
      {"1", "JSON body is not an array"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,2", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"[1;2]", "invalid character ';' after array element"},
      {"[1] [2]", "invalid character '[' after top-level value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {"[" + Nested(kMaxJSONDepth) + "]", "exceeded max depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    const auto got = ReadArray(c.body);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(c.error, got.message());
  }
}

TEST(JsonReader, CompactJSONKeepsStringBytes) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {" { \"a b\" : [ 1 , 2 ] ,\n\"c\\\" d\" : \"x\\\\\" } ", "{\"a b\":[1,2],\"c\\\" d\":\"x\\\\\"}"},
      {"\"\\u0020 \\n\"", "\"\\u0020 \\n\""},
      {"[\t]", "[]"},
      {"{\"__vornUndef__\" : 1}", "{\"__vornUndef__\":1}"},
      {"{\"a b\":\" \\\" \"}", "{\"a b\":\" \\\" \"}"},  // nothing outside strings to drop
      {"[\"a\\\"\n]", "[\"a\\\"\n]"},                  // unterminated string: copied as it is
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, CompactJSON(c.text));
    // The in-place form overwrites its argument and has to give the same result, so it runs on a
    // copy of the row's text.
    std::string in_place = c.text;
    CompactJSONInPlace(in_place);
    EXPECT_EQ(c.want, in_place);
  }
}

// ---------------------------------------------------------------- documents

std::vector<std::string> Keys(const Doc& d) { return d.keys(); }

TEST(JsValueDoc, SetDeleteAndSpreadKeepOrder) {
  Doc d;
  d.Set("id", "\"p1\"");
  d.Set("a", "1");
  d.Set("b", "2");
  d.Set("a", "[ 3 ]");  // existing member keeps its place
  EXPECT_EQ((std::vector<std::string>{"id", "a", "b"}), Keys(d));
  EXPECT_EQ("[ 3 ]", d.Get("a").value());

  d.Set("zz", kUndefMarker);  // marker on an absent member: nothing
  d.Set("zz", std::nullopt);
  EXPECT_EQ(3u, d.size());

  d.Set("id", "{ \"__vornUndef__\" : 1 }");  // marker deletes
  EXPECT_FALSE(d.Has("id"));
  EXPECT_FALSE(d.Get("id").has_value());
  d.Set("id", "\"p2\"");  // and comes back at the end
  EXPECT_EQ((std::vector<std::string>{"a", "b", "id"}), Keys(d));

  d.Delete("b");
  d.Delete("missing");
  EXPECT_EQ("{\"a\":[ 3 ],\"id\":\"p2\"}", d.MarshalJSON());

  Doc patch;
  // The patch lists its members in another order than d on purpose: a and id are replaced where
  // they stand and only n is appended. Its null is an ordinary value and deletes nothing.
  patch.Set("n", "null");
  patch.Set("a", "4");
  patch.Set("id", "5");
  // ParseDoc keeps the marker as a member's value, whereas Set would treat it as a deletion, so
  // this document is parsed instead of being built with Set.
  auto withUndef = ParseDoc("{\"a\":{\"__vornUndef__\":1},\"q\":1}");
  ASSERT_TRUE(withUndef.ok());
  d.Spread(&patch);
  EXPECT_EQ("{\"a\":4,\"id\":5,\"n\":null}", d.MarshalJSON());
  d.Spread(&*withUndef);  // undefined members of the other delete
  EXPECT_EQ("{\"id\":5,\"n\":null,\"q\":1}", d.MarshalJSON());
  d.Spread(nullptr);
  // Source and target are the same object here, and neither the order nor the values may change.
  d.Spread(&d);
  EXPECT_EQ("{\"id\":5,\"n\":null,\"q\":1}", d.MarshalJSON());
  EXPECT_EQ("{}", Doc().MarshalJSON());
}

TEST(JsValueDoc, MarshalWritesNamesAsJSONStrings) {
  Doc d;
  // Names are held as plain text and escaped only on output, so the quote and the line break gain
  // a backslash while the angle brackets stay.
  d.Set("quote\"<&>\n", "1");
  d.Set("\xF0\x9F\x98\x80", "true");
  EXPECT_EQ("{\"quote\\\"<&>\\n\":1,\"\xF0\x9F\x98\x80\":true}", d.MarshalJSON());
}

// The first value decides between success and failure. Once an object has opened, damage further
// on is no error: a member counts when its value is complete, so in {"a":1,"b":[1,2 only a
// survives. Text after the closing brace is ignored.
TEST(JsValueDoc, ParseDocTable) {
  struct Case {
    std::string raw;
    std::string error;    // empty: success
    std::string marshal;  // on success
  };
  const Case cases[] = {
      {"{\"a\":1,\"b\":2,\"a\":3}", "", "{\"a\":3,\"b\":2}"},
      {" { \"a\" : [1, 2] , \"b\" : { \"c\" : \"d e\" } } ", "", "{\"a\":[1, 2],\"b\":{ \"c\" : \"d e\" }}"},
      {"{\"\\u0061\":1,\"a\":2}", "", "{\"a\":2}"},
      {"{\"u\":{\"__vornUndef__\":1}}", "", "{\"u\":{\"__vornUndef__\":1}}"},
      {"{}", "", "{}"},
      {"{\"a\":1} trailing garbage", "", "{\"a\":1}"},
      // Cut short: the members read so far.
      {"{\"a\":1,\"b\":", "", "{\"a\":1}"},
      {"{\"a\":1,\"b\":[1,2", "", "{\"a\":1}"},
      {"{\"a\":1", "", "{\"a\":1}"},
      {"{\"a\":1,}", "", "{\"a\":1}"},
      {"{\"a\":1 \"b\":2}", "", "{\"a\":1}"},
      {"{\"a\":tru}", "", "{}"},
      {"{", "", "{}"},
      {"[1]", "NOT_AN_OBJECT", ""},
      {"\"{}\"", "NOT_AN_OBJECT", ""},
      {"12", "NOT_AN_OBJECT", ""},
      {"null", "NOT_AN_OBJECT", ""},
      {"", "unexpected end of JSON input", ""},
      {"nul", "unexpected end of JSON input", ""},
      {"x{}", "invalid character 'x' looking for beginning of value", ""},
      {"\"abc", "unexpected end of JSON input", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto doc = ParseDoc(c.raw);
    if (c.error.empty()) {
      // ASSERT leaves the test here, because the next check dereferences doc and that needs a
      // success.
      ASSERT_TRUE(doc.ok()) << doc.message();
      EXPECT_EQ(c.marshal, doc->MarshalJSON());
    } else {
      ASSERT_FALSE(doc.ok());
      EXPECT_EQ(c.error, doc.message());
    }
  }
  const auto ordered = ParseDoc("{\"a\":1,\"b\":2,\"a\":3}");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Keys(*ordered));
}

TEST(JsValueDoc, AsDocTable) {
  struct Case {
    Raw raw;
    std::string error;
    std::string marshal;
  };
  // Only undefined and null are errors, worded as JavaScript words them, with the second argument
  // as the property name. Other values that are not objects give an empty document, much as
  // reading a property of a number in JavaScript gives undefined. The last row holds a bad escape,
  // so its only member is dropped as in ParseDoc.
  const Case cases[] = {
      {std::nullopt, "Cannot read properties of undefined (reading 'id')", ""},
      {"{\"__vornUndef__\":1}", "Cannot read properties of undefined (reading 'id')", ""},
      {" null ", "Cannot read properties of null (reading 'id')", ""},
      {"\"abc\"", "", "{}"},
      {"12", "", "{}"},
      {"true", "", "{}"},
      {"[1,2]", "", "{}"},
      {"{\"id\":\"x\"}", "", "{\"id\":\"x\"}"},
      {"{\"id\":\"x\\q\"}", "", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw ? std::string(*c.raw) : "<missing>");
    const auto doc = AsDoc(c.raw, "id");
    if (c.error.empty()) {
      ASSERT_TRUE(doc.ok()) << doc.message();
      EXPECT_EQ(c.marshal, doc->MarshalJSON());
    } else {
      ASSERT_FALSE(doc.ok());
      EXPECT_EQ(c.error, doc.message());
    }
  }
}

TEST(JsValueDoc, FieldTable) {
  struct Case {
    Raw raw;
    std::string name;
    Raw want;
  };
  // Raw refers to text it does not own, so this string has to stay alive as long as the rows built
  // from it and the answers that point into it.
  const std::string obj = " {\"a\": [1, 2] ,\"b\":\"x\",\"a\":{\"c\":1}} ";
  // A member that was read before the text breaks off is still found. A value that is not an
  // object gives nullopt and no error, even a string whose content looks like an object.
  const Case cases[] = {
      {obj, "a", "{\"c\":1}"},  // the later of a repeated name
      {obj, "b", "\"x\""},
      {obj, "c", std::nullopt},
      {"{\"a\":1,\"b\":", "a", "1"},
      {"[{\"a\":1}]", "a", std::nullopt},
      {"\"{\\\"a\\\":1}\"", "a", std::nullopt},
      {std::nullopt, "a", std::nullopt},
      {"null", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Field(c.raw, c.name));
  }
  // The answer is a view into the value, not a copy.
  const Raw b = Field(obj, "b");
  EXPECT_EQ(obj.data() + obj.find("\"x\""), b->data());
}

}  // namespace
}  // namespace kestrova
