// Reading a print request: the page pictures and the print width that the
// page's HTML text asks for. The shell never renders HTML; the page draws
// every page itself and only these two things are taken from the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestrova {

// A decoded page picture: 4 bytes per pixel in the order blue, green, red,
// alpha, rows from the top down, painted over white so nothing is
// transparent.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // width * height * 4

  const uint8_t* Row(int y) const { return bgra.data() + static_cast<size_t>(y) * width * 4; }
};

// The base64 texts of the embedded pictures, in order of appearance: every
// `<img ...src="data:image/png;base64,..."` (or jpeg) with the src in double
// quotes. A picture repeated in the text (copies) is listed as often.
std::vector<std::string_view> PictureTexts(std::string_view html);

// The print width in millimetres from the first `img { ... width: N mm }`
// rule, or 0 when there is none or its number cannot be read.
double PrintWidthMm(std::string_view html);

// Standard base64 with padding. The error names the first bad input byte.
Result<std::string> DecodeBase64(std::string_view text);

// PNG or JPEG bytes (told apart by content) to a Picture.
Result<Picture> DecodePicture(std::string_view bytes);

struct PrintRequest {
  std::vector<Picture> pages;
  double width_mm = 0;  // 0: the full printable width
};

// Every picture decoded before anything is printed, so a bad picture never
// leaves a half-printed document. No picture: "PRINT_NO_PAGES".
Result<PrintRequest> PagesFrom(std::string_view html);

}  // namespace kestrova
