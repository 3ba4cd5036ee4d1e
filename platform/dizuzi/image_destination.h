#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DESTINATION_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DESTINATION_H

// Image destinations: pictures written as image files into mutable data.
// The types are "public.png" (libpng) and "public.tiff" (libtiff); each
// writes the images as 8-bit RGBA with unassociated alpha. A destination
// holds as many images as it was made for and writes them all when it is
// finalised (a TIFF as pages, a PNG its first image only).

#include <cstddef>
#include <vector>

#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"

class DXImageDestination : public MRObject {
  MR_DECLARE_CLASS(DXImageDestination, MRObject)

 public:
  DXImageDestination() = default;

 private:
  friend Ref<DXImageDestination> DXImageDestinationCreateWithData(MRMutableData *, const char *, size_t,
                                                                  const MRDictionary *);
  friend void DXImageDestinationAddImage(DXImageDestination *, DXImageRef, const MRDictionary *);
  friend bool DXImageDestinationFinalize(DXImageDestination *);
  Ref<MRMutableData> data_;
  bool tiff_ = false;
  size_t capacity_ = 0;
  bool finalized_ = false;
  std::vector<Ref<DXImage>> images_;
};

// A destination of the type into data, or null for an unknown type, no
// data or a count of 0.
Ref<DXImageDestination> DXImageDestinationCreateWithData(MRMutableData *data, const char *type, size_t count,
                                                         const MRDictionary *options);
// Adds an image (ignored beyond the count or after finalising).
void DXImageDestinationAddImage(DXImageDestination *destination, DXImageRef image, const MRDictionary *properties);
// Writes the file; false when there is no image, an image's pixels cannot
// be read or the encoder fails (the data is then left as it was).
bool DXImageDestinationFinalize(DXImageDestination *destination);

#endif
