#ifndef HELVIN_PLATFORM_DIZUZI_DATA_PROVIDER_H
#define HELVIN_PLATFORM_DIZUZI_DATA_PROVIDER_H

// Data providers: the bytes behind an image. A provider either wraps the
// caller's bytes and calls a release routine when it dies, or owns a copy.

#include <cstddef>
#include <memory>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// Called once with (info, data, size) when a provider over the caller's
// bytes is finalised.
using DXDataProviderReleaseDataCallback = void (*)(void *info, const void *data, size_t size);

class HELVIN_EXPORT DXDataProvider : public MRObject {
  MR_DECLARE_CLASS(DXDataProvider, MRObject)

 public:
  DXDataProvider() = default;
  ~DXDataProvider() override;

  const void *bytes() const { return data_; }
  size_t size() const { return size_; }

 private:
  friend Ref<DXDataProvider> DXDataProviderCreateWithData(void *, const void *, size_t,
                                                          DXDataProviderReleaseDataCallback);
  friend Ref<DXDataProvider> DXDataProviderCreateWithCopyOfData(const void *, size_t);

  void *info_ = nullptr;
  const void *data_ = nullptr;
  size_t size_ = 0;
  DXDataProviderReleaseDataCallback release_ = nullptr;
  std::unique_ptr<unsigned char[]> copy_;
};

using DXDataProviderRef = DXDataProvider *;

// A provider over the caller's bytes; null for null data (the release
// routine is then not called).
Ref<DXDataProvider> DXDataProviderCreateWithData(void *info, const void *data, size_t size,
                                                 DXDataProviderReleaseDataCallback release);
// A provider owning a copy of the bytes; null for null data with a non-zero
// size or when memory ran out.
Ref<DXDataProvider> DXDataProviderCreateWithCopyOfData(const void *data, size_t size);

#endif
