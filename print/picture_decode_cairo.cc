// Picture decoding on Linux: PNG through cairo, JPEG through libjpeg-turbo.
// Both end as blue-green-red-alpha rows painted over white.
#include <cairo.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "print/pages.h"

namespace kestrova {
namespace {

// A picture this large is not a page of ours; refusing it keeps one bad
// request from taking the till's memory.
constexpr int64_t kMaxPixels = int64_t{64} << 20;

bool TooLarge(int64_t w, int64_t h) { return w <= 0 || h <= 0 || w * h > kMaxPixels; }

struct Reader {
  std::string_view bytes;
  size_t at = 0;
};

cairo_status_t ReadChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

Result<Picture> DecodePng(std::string_view bytes) {
  Reader reader{bytes};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadChunk, &reader);
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(png));
    cairo_surface_destroy(png);
    return Status::Error("png: " + why);
  }
  Picture pic;
  pic.width = cairo_image_surface_get_width(png);
  pic.height = cairo_image_surface_get_height(png);
  if (TooLarge(pic.width, pic.height)) {
    cairo_surface_destroy(png);
    return Status::Error("png: picture too large");
  }
  // Painted over white: transparent parts of the page become paper.
  cairo_surface_t* white = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.width, pic.height);
  cairo_t* cr = cairo_create(white);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(white);
  cairo_surface_destroy(png);
  if (cairo_surface_status(white) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(white);
    return Status::Error("png: out of memory");
  }
  // RGB24 pixels are native-endian 32-bit words, so blue, green, red, unused
  // on the little-endian machines the till runs on.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel order assumes little endian");
  const unsigned char* src = cairo_image_surface_get_data(white);
  int stride = cairo_image_surface_get_stride(white);
  pic.bgra.resize(static_cast<size_t>(pic.width) * pic.height * 4);
  for (int y = 0; y < pic.height; ++y) {
    uint8_t* dst = pic.bgra.data() + static_cast<size_t>(y) * pic.width * 4;
    std::memcpy(dst, src + static_cast<size_t>(y) * stride, static_cast<size_t>(pic.width) * 4);
    for (int x = 0; x < pic.width; ++x) dst[x * 4 + 3] = 0xff;
  }
  cairo_surface_destroy(white);
  return pic;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

Result<Picture> DecodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // Warnings (a truncated file still decodes) are not the till's to print.
  err.mgr.output_message = [](j_common_ptr) {};
  err.message[0] = '\0';
  // Declared before the jump point so that a failure frees what was made.
  Picture* pic = new Picture();
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    delete pic;
    return Status::Error(std::string("jpeg: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (TooLarge(info.output_width, info.output_height)) {
    jpeg_destroy_decompress(&info);
    delete pic;
    return Status::Error("jpeg: picture too large");
  }
  pic->width = static_cast<int>(info.output_width);
  pic->height = static_cast<int>(info.output_height);
  pic->bgra.resize(static_cast<size_t>(pic->width) * pic->height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pic->bgra.data() + static_cast<size_t>(info.output_scanline) * pic->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  Picture out = std::move(*pic);
  delete pic;
  return out;
}

}  // namespace

Result<Picture> DecodePicture(std::string_view bytes) {
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) {
    return DecodePng(bytes);
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
      static_cast<unsigned char>(bytes[1]) == 0xd8 && static_cast<unsigned char>(bytes[2]) == 0xff) {
    return DecodeJpeg(bytes);
  }
  return Status::Error("image: unknown format");
}

}  // namespace kestrova
