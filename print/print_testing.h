// Pictures for print tests, made with cairo the way the page's PNGs look.
#pragma once

#include <cairo.h>

#include <string>

namespace kestrova::testing {

inline cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PNG `w` x `h`: transparent, with a black bar across rows [bar_y, bar_y + bar_h).
inline std::string PngBytes(int w, int h, int bar_y = 0, int bar_h = 0) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_rectangle(cr, 0, bar_y, w, bar_h);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(s, AppendBytes, &out);
  cairo_surface_destroy(s);
  return out;
}

inline std::string Base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], k[n & 63]};
  }
  if (in.size() - i == 1) {
    uint32_t n = uint8_t(in[i]) << 16;
    out += {k[n >> 18], k[(n >> 12) & 63], '=', '='};
  } else if (in.size() - i == 2) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], '='};
  }
  return out;
}

// The HTML the page sends: one img per copy and the width rule.
inline std::string ReceiptHtml(const std::string& png, double width_mm, int copies = 1) {
  std::string html =
      "<!doctype html><html><head><title>receipt</title><style>@page{size:" + std::to_string(width_mm) +
      "mm auto;margin:0}body{margin:0}img{display:block;width:" + std::to_string(width_mm) +
      "mm;margin:0 auto;image-rendering:pixelated}img+img{break-before:page}</style></head><body>";
  for (int i = 0; i < copies; ++i) html += "<img src=\"data:image/png;base64," + Base64(png) + "\">";
  return html + "</body></html>";
}

}  // namespace kestrova::testing
