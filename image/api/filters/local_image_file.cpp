/*
 * Turns a path string or file URL into one URL, checks that it names a regular file, and decodes
 * the first picture in it.
 */
#include "image/api/filters/local_image_file.h"

#include <filesystem>
#include <system_error>

#include "image/api/jx_image.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

Ref<JXImage> JXImageFromLocalFile(const MRObject* pathOrURL) {
  Ref<MRURL> url;
  if (auto* path = dynamic_cast<const MRString*>(pathOrURL)) {
    if (path->length() == 0) return Ref<JXImage>();
    url = MRURL::fileURLWithPath(path);
  } else if (auto* given = dynamic_cast<const MRURL*>(pathOrURL)) {
    if (!given->isFileURL()) return Ref<JXImage>();
    url = Ref<MRURL>(const_cast<MRURL*>(given));
  }
  // Still null here when the value was neither a string nor a URL, a null value included.
  if (!url) return Ref<JXImage>();
  const std::string file = url->fileSystemPath();
  std::error_code error;
  // The overload with an error code reports a missing or unreachable file as false instead of
  // throwing; folders fail here too.
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return Ref<JXImage>();
  Ref<DXImageSource> source = DXImageSourceCreateWithURL(url.get(), nullptr);
  // Of a file with several pictures only index 0 is used.
  if (!source || DXImageSourceGetCount(source.get()) == 0) return Ref<JXImage>();
  Ref<DXImage> picture = DXImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
  return picture ? JXImage::imageWithDXImage(picture.get()) : Ref<JXImage>();
}
