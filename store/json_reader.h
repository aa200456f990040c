// The hand-written JSON scanner behind the reader functions of jsvalue.h. It
// keeps raw bytes (values are returned as views into the input), never
// recurses, refuses nesting deeper than kMaxJSONDepth, validates UTF-8 inside
// strings, and never reads past the end of its input.
//
// Internal to the store library: callers outside it use jsvalue.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"

namespace kestrova::json {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Requires !AtEnd().
  char Peek() const { return text_[pos_]; }
  void Advance() { ++pos_; }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  // Reads one complete value starting at the current position (white space
  // first is skipped). On success the position is just past the value and
  // `*raw` (when given) is a view of the value's bytes. `outer` is the number
  // of containers already open around it, counted against kMaxJSONDepth.
  Status ReadValue(std::string_view* raw = nullptr, size_t outer = 0);
  // Reads one string literal starting at the current position (which must
  // hold the opening quote); appends the decoded text to `*out` when given.
  // Lone surrogate escapes decode to U+FFFD.
  Status ReadString(std::string* out = nullptr);
  // Reads the first token of a value at the current position without
  // entering containers: "{" and "[" are consumed alone; scalars whole.
  Status ReadToken();

  // The error for an unexpected byte at the current position (or end).
  Status Unexpected(std::string_view context) const;

 private:
  Status ReadNumber();
  Status ReadLiteral(std::string_view word);
  Status ReadEscape(std::string* out);
  Status ReadUTF8(std::string* out);
  bool ReadHex4(unsigned* value);

  std::string_view text_;
  size_t pos_ = 0;
};

// "invalid character 'x' <context>", with bytes outside printable ASCII
// shown as escapes so the message itself stays valid text.
Status InvalidChar(char c, std::string_view context);
Status EndOfInput();

// Appends the UTF-8 form of a code point (must be a scalar value).
void AppendUTF8(std::string* out, unsigned cp);
// Length of the well-formed UTF-8 sequence at the start of `s` (1-4), or 0
// when it is not well formed (overlong, surrogate, beyond U+10FFFF, cut).
size_t UTF8SequenceLength(std::string_view s);

// Walks the members of an object the way a document is read: stops quietly
// at the closing brace, at the end of input, or where the input cannot be
// read further, keeping what was read so far. `on_member(name, raw)` is
// called for each complete member in input order (repeats included).
// Errors only when the first token cannot be read, and "NOT_AN_OBJECT" when
// that token is not "{".
template <typename F>
Status ScanMembers(std::string_view raw, F&& on_member) {
  Scanner s(raw);
  s.SkipSpace();
  if (s.AtEnd()) return EndOfInput();
  if (s.Peek() != '{') {
    KV_RETURN_IF_ERROR(s.ReadToken());
    return Status::Error("NOT_AN_OBJECT");
  }
  s.Advance();
  bool first = true;
  std::string name;
  for (;;) {
    s.SkipSpace();
    if (s.AtEnd() || s.Peek() == '}') break;
    if (!first) {
      if (s.Peek() != ',') break;
      s.Advance();
      s.SkipSpace();
      if (s.AtEnd()) break;
    }
    if (s.Peek() != '"') break;
    name.clear();
    if (!s.ReadString(&name).ok()) break;
    s.SkipSpace();
    if (s.AtEnd() || s.Peek() != ':') break;
    s.Advance();
    std::string_view value;
    if (!s.ReadValue(&value, 1).ok()) break;
    on_member(std::string_view(name), value);
    first = false;
  }
  return Status::OK();
}

}  // namespace kestrova::json
