#ifndef HELVIN_PLATFORM_DIZUZI_DATA_PROVIDER_H
#define HELVIN_PLATFORM_DIZUZI_DATA_PROVIDER_H

// Data providers: the bytes behind an image. A provider either wraps the
// caller's bytes and calls a release routine when it dies, owns a copy, or
// (direct access) asks the caller for a pointer to its bytes each time they
// are read.

#include <cstddef>
#include <memory>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// Called once with (info, data, size) when a provider over the caller's
// bytes is finalised.
using DXDataProviderReleaseDataCallback = void (*)(void *info, const void *data, size_t size);

// The callbacks of a direct-access provider: a pointer to the bytes (which
// stay readable until the provider is released), the end of one use of that
// pointer, a copy of bytes at an offset (unused here, may be null), and the
// provider's end, called once.
struct DXDataProviderDirectCallbacks {
  unsigned version;  // 0
  const void *(*getBytePointer)(void *info);
  void (*releaseBytePointer)(void *info, const void *pointer);
  size_t (*getBytesAtPosition)(void *info, void *buffer, size_t position, size_t count);
  void (*releaseInfo)(void *info);
};

class HELVIN_EXPORT DXDataProvider : public MRObject {
  MR_DECLARE_CLASS(DXDataProvider, MRObject)

 public:
  DXDataProvider() = default;
  ~DXDataProvider() override;

  const void *bytes() const;
  size_t size() const { return size_; }
  // The image object a direct-access provider of an image-engine image
  // carries (retained), and the rectangle of it the bytes hold; null for
  // other providers.
  MRObject *carriedImage() const { return carried_.get(); }
  const double *carriedRect() const { return carried_rect_; }

 private:
  friend Ref<DXDataProvider> DXDataProviderCreateWithData(void *, const void *, size_t,
                                                          DXDataProviderReleaseDataCallback);
  friend Ref<DXDataProvider> DXDataProviderCreateWithCopyOfData(const void *, size_t);
  friend Ref<DXDataProvider> DXDataProviderCreateDirectAccess(void *, size_t, const DXDataProviderDirectCallbacks *);

  void *info_ = nullptr;
  const void *data_ = nullptr;
  size_t size_ = 0;
  DXDataProviderReleaseDataCallback release_ = nullptr;
  std::unique_ptr<unsigned char[]> copy_;
  const DXDataProviderDirectCallbacks *direct_ = nullptr;
  Ref<MRObject> carried_;
  double carried_rect_[4] = {};
  friend Ref<DXDataProvider> DXDataProviderCreateDirectAccessJXImage(void *, size_t,
                                                                     const DXDataProviderDirectCallbacks *,
                                                                     MRObject *, const double *);
};

using DXDataProviderRef = DXDataProvider *;

// A provider over the caller's bytes; null for null data (the release
// routine is then not called).
Ref<DXDataProvider> DXDataProviderCreateWithData(void *info, const void *data, size_t size,
                                                 DXDataProviderReleaseDataCallback release);
// A provider owning a copy of the bytes; null for null data with a non-zero
// size or when memory ran out.
Ref<DXDataProvider> DXDataProviderCreateWithCopyOfData(const void *data, size_t size);

// A direct-access provider of size bytes; null without a byte-pointer
// getter. The callbacks must outlive the provider.
Ref<DXDataProvider> DXDataProviderCreateDirectAccess(void *info, size_t size,
                                               const DXDataProviderDirectCallbacks *callbacks);

// A direct-access provider that also carries the image-engine image whose
// rendering its bytes are, and the rectangle (x, y, width, height) of it.
Ref<DXDataProvider> DXDataProviderCreateDirectAccessJXImage(void *info, size_t size,
                                                            const DXDataProviderDirectCallbacks *callbacks,
                                                            MRObject *image, const double *rect);

#endif
