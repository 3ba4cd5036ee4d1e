// Image destinations: images written to a file of one type. The type this
// platform writes is "public.tiff": 8-bit RGBA with associated
// (premultiplied) alpha, rows top first, one directory per image.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/dizuzi/image.h"
#include "platform/runtime/ref.h"

class MRURL;
class MRDictionary;

struct DXImageDestination {
  std::string path;
  size_t capacity = 0;
  std::vector<Ref<DXImage>> images;
};
using DXImageDestinationRef = DXImageDestination*;

// Null for a URL without a file path, a type other than "public.tiff" or
// a count of 0. The destination is freed with DXImageDestinationRelease.
DXImageDestinationRef DXImageDestinationCreateWithURL(const MRURL* url, const char* type, size_t count,
                                                      const MRDictionary* options);
// Keeps the image (properties are not written); nothing beyond the count.
void DXImageDestinationAddImage(DXImageDestinationRef destination, DXImageRef image, const MRDictionary* properties);
// Writes the file; false when nothing was added, the file cannot be made or
// an image's pixels cannot be read.
bool DXImageDestinationFinalize(DXImageDestinationRef destination);
void DXImageDestinationRelease(DXImageDestinationRef destination);
