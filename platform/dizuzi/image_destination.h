#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DESTINATION_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DESTINATION_H

// Image destinations: pictures written as image files into mutable data.
// The types are "public.png" (libpng) and "public.tiff" (libtiff); each
// writes the images as 8-bit RGBA with unassociated alpha. A destination
// holds as many images as it was made for and writes them all when it is
// finalised (a TIFF as pages, a PNG its first image only), into its data
// or, made with a file URL, into that file.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/url.h"

class DXImageDestination : public MRObject {
  MR_DECLARE_CLASS(DXImageDestination, MRObject)

 public:
  DXImageDestination() = default;

 private:
  friend Ref<DXImageDestination> DXImageDestinationCreateWithData(MRMutableData *, const char *, size_t,
                                                                  const MRDictionary *);
  friend Ref<DXImageDestination> DXImageDestinationCreateWithURL(const MRURL *, const char *, size_t,
                                                                 const MRDictionary *);
  friend void DXImageDestinationAddImage(DXImageDestination *, DXImageRef, const MRDictionary *);
  friend bool DXImageDestinationFinalize(DXImageDestination *);
  Ref<MRMutableData> data_;
  bool tiff_ = false;
  size_t capacity_ = 0;
  bool finalized_ = false;
  std::string path_;  // the file written at finalising, when made with a URL
  std::vector<Ref<DXImage>> images_;
};

// A destination of the type into data, or null for an unknown type, no
// data or a count of 0.
Ref<DXImageDestination> DXImageDestinationCreateWithData(MRMutableData *data, const char *type, size_t count,
                                                         const MRDictionary *options);
// A destination of the type into the file of a file URL (written, through a
// temporary file beside it renamed in, when finalised), or null for a URL
// without a file path, an unknown type or a count of 0.
Ref<DXImageDestination> DXImageDestinationCreateWithURL(const MRURL *url, const char *type, size_t count,
                                                        const MRDictionary *options);
// Adds an image (ignored beyond the count or after finalising).
void DXImageDestinationAddImage(DXImageDestination *destination, DXImageRef image, const MRDictionary *properties);
// Writes the file; false when there is no image, an image's pixels cannot
// be read or the encoder fails (the data is then left as it was).
bool DXImageDestinationFinalize(DXImageDestination *destination);

#endif
