#include "print/pages.h"

#include <cstdlib>
#include <string>

namespace kestrova {
namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The picture text of a src starting at `at` (just after `src="`), or npos
// when the attribute is not a PNG or JPEG data address closed by a quote.
// On success *end is one past the closing quote.
bool MatchDataSrc(std::string_view html, size_t at, std::string_view* data, size_t* end) {
  constexpr std::string_view kData = "data:image/";
  if (html.substr(at, kData.size()) != kData) return false;
  size_t p = at + kData.size();
  if (html.substr(p, 3) == "png") {
    p += 3;
  } else if (html.substr(p, 4) == "jpeg") {
    p += 4;
  } else {
    return false;
  }
  constexpr std::string_view kB64 = ";base64,";
  if (html.substr(p, kB64.size()) != kB64) return false;
  p += kB64.size();
  size_t q = p;
  while (q < html.size() && IsBase64Char(html[q])) ++q;
  if (q == p || q >= html.size() || html[q] != '"') return false;
  *data = html.substr(p, q - p);
  *end = q + 1;
  return true;
}

}  // namespace

std::vector<std::string_view> PictureTexts(std::string_view html) {
  std::vector<std::string_view> out;
  constexpr std::string_view kSrc = "src=\"";
  size_t from = 0;
  while (true) {
    size_t tag = html.find("<img", from);
    if (tag == std::string_view::npos) break;
    // "<img", at least one character other than ">", then the src: the
    // attribute may sit anywhere before the tag's first ">". Like a greedy
    // pattern, the last such src in that stretch wins.
    size_t close = html.find('>', tag + 4);
    size_t limit = close == std::string_view::npos ? html.size() : close;
    std::string_view best;
    size_t best_end = 0;
    for (size_t s = html.find(kSrc, tag + 5); s != std::string_view::npos && s < limit;
         s = html.find(kSrc, s + 1)) {
      std::string_view data;
      size_t end;
      if (MatchDataSrc(html, s + kSrc.size(), &data, &end)) {
        best = data;
        best_end = end;
      }
    }
    if (best_end) {
      out.push_back(best);
      from = best_end;
    } else {
      from = tag + 4;
    }
  }
  return out;
}

double PrintWidthMm(std::string_view html) {
  for (size_t at = html.find("img"); at != std::string_view::npos; at = html.find("img", at + 1)) {
    size_t p = at + 3;
    while (p < html.size() && IsSpace(html[p])) ++p;
    if (p >= html.size() || html[p] != '{') continue;
    size_t rule_end = html.find('}', p + 1);
    if (rule_end == std::string_view::npos) rule_end = html.size();
    // The first "width:" in the rule that is followed by a number in mm.
    for (size_t w = html.find("width:", p + 1); w != std::string_view::npos && w < rule_end;
         w = html.find("width:", w + 1)) {
      size_t n = w + 6;
      while (n < html.size() && IsSpace(html[n])) ++n;
      size_t digits = n;
      while (n < html.size() && IsDigitOrPoint(html[n])) ++n;
      if (n == digits || html.substr(n, 2) != "mm") continue;
      std::string number(html.substr(digits, n - digits));
      char* stop = nullptr;
      double v = std::strtod(number.c_str(), &stop);
      if (stop != number.c_str() + number.size() || !(v >= 0) || v > 1e9) return 0;
      return v;
    }
  }
  return 0;
}

Result<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto illegal = [](size_t at) {
    return Status::Error("illegal base64 data at input byte " + std::to_string(at));
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i < 4) return illegal(i);
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only in the last two places of the last quantum.
        if (k < 2 || i + 4 != text.size()) return illegal(i + k);
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return illegal(i + k);
        v[k] = value(c);
        if (v[k] < 0) return illegal(i + k);
      }
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
    i += 4;
  }
  return out;
}

Result<PrintRequest> PagesFrom(std::string_view html) {
  PrintRequest req;
  for (std::string_view text : PictureTexts(html)) {
    Result<std::string> bytes = DecodeBase64(text);
    if (!bytes.ok()) return bytes.status();
    Result<Picture> pic = DecodePicture(*bytes);
    if (!pic.ok()) return pic.status();
    req.pages.push_back(std::move(*pic));
  }
  if (req.pages.empty()) return Status::Error("PRINT_NO_PAGES");
  req.width_mm = PrintWidthMm(html);
  return req;
}

}  // namespace kestrova
