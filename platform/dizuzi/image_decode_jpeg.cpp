// JPEG pictures through libjpeg, its errors caught instead of ending the
// process and its messages kept quiet.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/dizuzi/image_decode.h"

namespace dx {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// Decodes into out; separate from the caller so that no object with a
// destructor lives in the frame that longjmp leaves.
bool readInto(jpeg_decompress_struct* info, ErrorManager* errors, DecodedPixels* out) {
  if (setjmp(errors->jump)) return false;
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_EXT_RGBA;
  if (!imageSizeAllowed(info->image_width, info->image_height)) return false;
  jpeg_start_decompress(info);
  if (info->output_components != 4 || !allocatePixels(out, info->output_width, info->output_height)) return false;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->rgba.data() + static_cast<size_t>(info->output_scanline) * out->width * 4;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

bool decodeJPEG(const void* bytes, size_t length, DecodedPixels* out) {
  if (!bytes || length < 3) return false;
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(length));
  bool ok = readInto(&info, &errors, out);
  jpeg_destroy_decompress(&info);
  return ok;  // JPEG has no alpha: nothing to premultiply
}

}  // namespace dx
