// The JSON reader: one iterative scanner shared by ReadArray, CheckJSON,
// DecodeJSONString and the document reader.
#include "store/json_reader.h"

#include "base/hex.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "store/jsvalue.h"

namespace kestrova {
namespace json {

Status EndOfInput() { return Status::Error("unexpected end of JSON input"); }

// The offending byte is shown so that the message stays printable: x as 'x', a newline as '\x0a'.
// The unsigned copy keeps bytes from 0x80 up from being sign-extended into more than two hex
// digits.
Status InvalidChar(char c, std::string_view context) {
  const auto b = static_cast<unsigned char>(c);
  std::string shown;
  if (b == '\'') {
    shown = "'\\''";
  } else if (b >= 0x20 && b < 0x7f) {
    shown = std::string("'") + c + "'";
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "'\\x%02x'", b);
    shown = buf;
  }
  std::string msg = "invalid character " + shown;
  if (!context.empty()) {
    msg += ' ';
    msg += context;
  }
  return Status::Error(std::move(msg));
}

// Running out of text is reported as such before Peek, which needs a byte to look at.
Status Scanner::Unexpected(std::string_view context) const {
  if (AtEnd()) return EndOfInput();
  return InvalidChar(Peek(), context);
}

// Each continuation byte carries six bits: 0x20AC becomes E2 82 AC. Surrogates are not checked
// here; ReadEscape replaces lone ones with U+FFFD before calling.
void AppendUTF8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Measures only the sequence at the front of `s` and answers 0 when it is empty, malformed or cut
// short. Lead bytes 0x80 to 0xC1 and those above 0xF4 land in the last branch, since no valid
// sequence starts with them.
size_t UTF8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // Must come before s[1] is read: a lead byte may be the last one of the text.
  if (s.size() < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// On failure the position stays at the byte that is no hex digit, or at the end, so that
// ReadEscape can name it in its error. `value` is written only after all four digits: "00e9" gives
// 0xE9.
bool Scanner::ReadHex4(unsigned* value) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    if (AtEnd()) return false;
    const int h = HexValue(Peek());
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
    Advance();
  }
  *value = v;
  return true;
}

// At the byte after a backslash.
Status Scanner::ReadEscape(std::string* out) {
  if (AtEnd()) return EndOfInput();
  const char c = Peek();
  char decoded = 0;
  switch (c) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': break;
    default: return InvalidChar(c, "in string escape code");
  }
  Advance();
  if (c != 'u') {
    // A null `out` means the string is only being checked; the position moves the same way in both
    // modes.
    if (out) out->push_back(decoded);
    return Status::OK();
  }
  unsigned cp;
  if (!ReadHex4(&cp)) return Unexpected("in \\u hexadecimal character escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate pairs only with an immediately following low one;
    // otherwise it stands alone and the next escape is read on its own.
    const size_t save = pos_;
    unsigned lo;
    if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
      pos_ += 2;
      if (ReadHex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
        if (out) AppendUTF8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
        return Status::OK();
      }
    }
    pos_ = save;
    cp = 0xFFFD;
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    cp = 0xFFFD;
  }
  if (out) AppendUTF8(out, cp);
  return Status::OK();
}

// Valid bytes are copied unchanged, and the position moves only when the whole sequence is valid.
Status Scanner::ReadUTF8(std::string* out) {
  const size_t len = UTF8SequenceLength(text_.substr(pos_));
  if (len == 0) return Status::Error("invalid UTF-8 in string literal");
  if (out) out->append(text_.substr(pos_, len));
  pos_ += len;
  return Status::OK();
}

// Reads from the opening quote to just past the closing one, appending the decoded text to `out`
// when given. After an error `out` may hold the part decoded so far.
Status Scanner::ReadString(std::string* out) {
  if (AtEnd()) return EndOfInput();
  if (Peek() != '"') return Unexpected("looking for beginning of string");
  Advance();
  for (;;) {
    // Copy the plain run in one go.
    const size_t run = pos_;
    while (pos_ < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[pos_]);
      // These four cases are the bytes that need a decision: the closing quote, an escape, a raw
      // control character, which JSON forbids, and the start of a multi-byte sequence. Each is
      // handled below before the next run begins.
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++pos_;
    }
    if (out) out->append(text_.substr(run, pos_ - run));
    if (AtEnd()) return EndOfInput();
    const auto b = static_cast<unsigned char>(Peek());
    if (b == '"') {
      Advance();
      return Status::OK();
    }
    if (b == '\\') {
      Advance();
      KV_RETURN_IF_ERROR(ReadEscape(out));
    } else if (b < 0x20) {
      return InvalidChar(Peek(), "in string literal");
    } else {
      KV_RETURN_IF_ERROR(ReadUTF8(out));
    }
  }
}

// Checks the grammar without computing a value, so 1e999 passes. It stops at the first byte that
// cannot continue the number and leaves that byte to the caller.
Status Scanner::ReadNumber() {
  if (!AtEnd() && Peek() == '-') Advance();
  if (AtEnd()) return EndOfInput();
  // A leading zero ends the integer part: in "01" the number is 0, and CheckJSON then rejects the
  // 1 as trailing text.
  if (Peek() == '0') {
    Advance();
  } else if (IsDigit(Peek())) {
    while (!AtEnd() && IsDigit(Peek())) Advance();
  } else {
    return InvalidChar(Peek(), "in numeric literal");
  }
  if (!AtEnd() && Peek() == '.') {
    Advance();
    if (AtEnd()) return EndOfInput();
    if (!IsDigit(Peek())) return InvalidChar(Peek(), "after decimal point in numeric literal");
    while (!AtEnd() && IsDigit(Peek())) Advance();
  }
  if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
    Advance();
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) Advance();
    if (AtEnd()) return EndOfInput();
    if (!IsDigit(Peek())) return InvalidChar(Peek(), "in exponent of numeric literal");
    while (!AtEnd() && IsDigit(Peek())) Advance();
  }
  return Status::OK();
}

// Compares byte by byte so the error points at the first mismatch: "trux" fails on x expecting
// 'e', while "tru" is an end of input. What follows the word is left to the caller.
Status Scanner::ReadLiteral(std::string_view word) {
  for (char want : word) {
    if (AtEnd()) return EndOfInput();
    if (Peek() != want) {
      return InvalidChar(Peek(), "in literal " + std::string(word) + " (expecting '" + want + "')");
    }
    Advance();
  }
  return Status::OK();
}

// For a container only the opening bracket is consumed. ReadValue deals with brackets itself
// before calling this, while the probe in ReadArray relies on that case to recognise an object
// without reading it.
Status Scanner::ReadToken() {
  if (AtEnd()) return EndOfInput();
  switch (Peek()) {
    case '{':
    case '[':
      Advance();
      return Status::OK();
    case '"': return ReadString();
    case 't': return ReadLiteral("true");
    case 'f': return ReadLiteral("false");
    case 'n': return ReadLiteral("null");
    default:
      if (Peek() == '-' || IsDigit(Peek())) return ReadNumber();
      return InvalidChar(Peek(), "looking for beginning of value");
  }
}

// Nesting is held in `stack` instead of recursion, so deep input cannot exhaust the call stack.
// `outer` is the number of containers the caller has already opened. `raw` is set only on success,
// as a view into the scanned text without the white space around the value.
Status Scanner::ReadValue(std::string_view* raw, size_t outer) {
  SkipSpace();
  const size_t start = pos_;
  // One byte per open container: '[' or '{'.
  std::string stack;
  // {"a":[1]} passes through kValue for the brace, kKey, kValue for the bracket, kValue for 1,
  // then kAfter three times: close the array, close the object, return.
  enum { kValue, kKey, kAfter } state = kValue;
  for (;;) {
    switch (state) {
      case kValue: {
        SkipSpace();
        if (AtEnd()) return EndOfInput();
        const char c = Peek();
        if (c == '[' || c == '{') {
          // Tested before the bracket is consumed, so an empty container one level too deep is
          // refused as well.
          if (outer + stack.size() >= kMaxJSONDepth) return Status::Error("exceeded max depth");
          Advance();
          SkipSpace();
          const char close = c == '[' ? ']' : '}';
          // An empty container has to be closed here, because kValue and kKey both insist on an
          // item. That same insistence is what rejects the trailing comma in [1,] and {"a":1,}.
          if (!AtEnd() && Peek() == close) {
            Advance();
            state = kAfter;
          } else {
            stack.push_back(c);
            state = c == '[' ? kValue : kKey;
          }
          break;
        }
        KV_RETURN_IF_ERROR(ReadToken());
        state = kAfter;
        break;
      }
      case kKey:
        SkipSpace();
        if (AtEnd()) return EndOfInput();
        if (Peek() != '"') return InvalidChar(Peek(), "looking for beginning of object key string");
        KV_RETURN_IF_ERROR(ReadString());
        SkipSpace();
        if (AtEnd()) return EndOfInput();
        if (Peek() != ':') return InvalidChar(Peek(), "after object key");
        Advance();
        state = kValue;
        break;
      case kAfter:
        // With nothing open the outermost value has just ended. Returning before SkipSpace keeps
        // trailing white space out of `raw`.
        if (stack.empty()) {
          if (raw) *raw = text_.substr(start, pos_ - start);
          return Status::OK();
        }
        SkipSpace();
        if (AtEnd()) return EndOfInput();
        if (stack.back() == '[') {
          if (Peek() == ',') {
            Advance();
            state = kValue;
          } else if (Peek() == ']') {
            Advance();
            // The state stays kAfter, since the closed container is itself a finished element or
            // member of the one around it.
            stack.pop_back();
          } else {
            return InvalidChar(Peek(), "after array element");
          }
        } else {
          if (Peek() == ',') {
            Advance();
            state = kKey;
          } else if (Peek() == '}') {
            Advance();
            stack.pop_back();
          } else {
            return InvalidChar(Peek(), "after object key:value pair");
          }
        }
        break;
    }
  }
}

}  // namespace json

// The result is a view into `text`; input that is all white space gives an empty view.
std::string_view TrimJSON(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && json::IsSpace(text[b])) ++b;
  while (e > b && json::IsSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Accepts exactly one value with optional white space around it: "1 2" fails at the 2, and empty
// text is an end of input.
Status CheckJSON(std::string_view text) {
  json::Scanner s(text);
  KV_RETURN_IF_ERROR(s.ReadValue());
  s.SkipSpace();
  if (!s.AtEnd()) return s.Unexpected("after top-level value");
  return Status::OK();
}

Result<std::vector<std::string_view>> ReadArray(std::string_view body) {
  return ReadArray(body, SIZE_MAX, nullptr);
}

// The elements are views into `body`, which must outlive them. With a limit of 2, [1,2,3] returns
// 1 and 2 and sets the flag, but a syntax error further on still fails the whole call.
Result<std::vector<std::string_view>> ReadArray(std::string_view body, size_t max_elems, bool* too_many) {
  if (too_many != nullptr) *too_many = false;
  json::Scanner s(body);
  s.SkipSpace();
  if (s.AtEnd()) return json::EndOfInput();
  if (s.Peek() != '[') {
    // Name what was sent when it is a value at all; otherwise the reader's
    // own complaint about the first byte.
    json::Scanner probe(body);
    probe.SkipSpace();
    // Only the first token is read, so {"a": is reported as not being an array although the object
    // is incomplete.
    KV_RETURN_IF_ERROR(probe.ReadToken());
    return Status::Error("JSON body is not an array");
  }
  s.Advance();
  std::vector<std::string_view> elems;
  s.SkipSpace();
  if (!s.AtEnd() && s.Peek() == ']') {
    s.Advance();
  } else {
    for (;;) {
      std::string_view raw;
      // The 1 counts the bracket consumed above, so the depth limit falls at the same level as
      // when CheckJSON reads the whole body.
      KV_RETURN_IF_ERROR(s.ReadValue(&raw, 1));
      if (elems.size() < max_elems) {
        elems.push_back(raw);
      } else if (too_many != nullptr) {
        *too_many = true;  // the rest is still read, only to check it
      }
      s.SkipSpace();
      if (s.AtEnd()) return json::EndOfInput();
      if (s.Peek() == ']') {
        s.Advance();
        break;
      }
      if (s.Peek() != ',') return s.Unexpected("after array element");
      s.Advance();
    }
  }
  s.SkipSpace();
  if (!s.AtEnd()) return s.Unexpected("after top-level value");
  return elems;
}

std::string CompactJSON(std::string_view text) {
  // A lexical pass: white space outside strings goes, everything else is
  // copied byte for byte. Safe on any input; exact on valid JSON.
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      // An escape is copied as a pair, so the quote in \" does not end the string and spaces after
      // it survive.
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
    } else if (!json::IsSpace(c)) {
      out.push_back(c);
      if (c == '"') in_string = true;
    }
  }
  return out;
}

// Gives the same result as CompactJSON without a second buffer. The first loop only looks, so text
// that is already compact is never written to.
void CompactJSONInPlace(std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  bool in_string = false;
  // Find the first white space outside a string; most answers have none.
  for (; i < n; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (json::IsSpace(c)) {
      break;
    } else if (c == '"') {
      in_string = true;
    }
  }
  // A backslash as the last byte inside a string pushes `i` to n + 1, so the test cannot be for
  // equality.
  if (i >= n) return;
  // The search stops only outside a string, so `in_string` is false here. `out` never gets ahead
  // of `i`, which means no byte is overwritten before it has been read.
  size_t out = i;
  for (; i < n; ++i) {
    const char c = text[i];
    if (in_string) {
      text[out++] = c;
      if (c == '\\' && i + 1 < n) {
        text[out++] = text[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (!json::IsSpace(c)) {
      text[out++] = c;
      if (c == '"') in_string = true;
    }
  }
  text.resize(out);
}

std::optional<std::string> DecodeJSONString(std::string_view raw) {
  const std::string_view t = TrimJSON(raw);
  json::Scanner s(t);
  std::string out;
  // The text was trimmed first, so anything left after the closing quote is real content, and "a"
  // "b" gives nullopt just as a non-string does.
  if (!s.ReadString(&out).ok() || !s.AtEnd()) return std::nullopt;
  return out;
}

}  // namespace kestrova
