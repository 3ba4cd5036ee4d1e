/*
 * Makes and ends the objects that hand out an image's bytes. Each factory sets up one of three
 * sources: borrowed data with an optional release routine, an owned copy, or a table of callbacks.
 * bytes() and the destructor tell the sources apart by whether direct_ and release_ are set, so a
 * provider must not have both.
 */
#include "platform/dizuzi/data_provider.h"

#include <cstring>
#include <new>

MR_DEFINE_CLASS(DXDataProvider, MRObject)

DXDataProvider::~DXDataProvider() {
  // An owned copy leaves release_ null; copy_ frees those bytes itself after this body.
  if (release_ != nullptr) release_(info_, data_, size_);
  // Members are destroyed after this body, so a carried image is still held while releaseInfo
  // runs.
  if (direct_ != nullptr && direct_->releaseInfo != nullptr) direct_->releaseInfo(info_);
}

const void *DXDataProvider::bytes() const {
  if (direct_ == nullptr) return data_;
  // The bytes stay put while the provider lives; the pointer's use ends
  // at once, as readers keep no lock across their reads.
  const void *pointer = direct_->getBytePointer(info_);
  if (direct_->releaseBytePointer != nullptr) direct_->releaseBytePointer(info_, pointer);
  return pointer;
}

Ref<DXDataProvider> DXDataProviderCreateDirectAccess(void *info, size_t size,
                                               const DXDataProviderDirectCallbacks *callbacks) {
  // On a null return no provider exists to call releaseInfo, so info stays the caller's to free.
  if (callbacks == nullptr || callbacks->getBytePointer == nullptr) return Ref<DXDataProvider>();
  Ref<DXDataProvider> provider = MRMake<DXDataProvider>();
  provider->info_ = info;
  provider->size_ = size;
  provider->direct_ = callbacks;
  return provider;
}

Ref<DXDataProvider> DXDataProviderCreateDirectAccessJXImage(void *info, size_t size,
                                                            const DXDataProviderDirectCallbacks *callbacks,
                                                            MRObject *image, const double *rect) {
  Ref<DXDataProvider> provider = DXDataProviderCreateDirectAccess(info, size, callbacks);
  if (!provider) return provider;
  provider->carried_ = Ref<MRObject>(image);
  if (rect != nullptr)
    for (int i = 0; i < 4; i++) provider->carried_rect_[i] = rect[i];
  return provider;
}

Ref<DXDataProvider> DXDataProviderCreateWithData(void *info, const void *data, size_t size,
                                                 DXDataProviderReleaseDataCallback release) {
  if (data == nullptr) return Ref<DXDataProvider>();
  Ref<DXDataProvider> provider = MRMake<DXDataProvider>();
  provider->info_ = info;
  provider->data_ = data;
  provider->size_ = size;
  provider->release_ = release;
  return provider;
}

Ref<DXDataProvider> DXDataProviderCreateWithCopyOfData(const void *data, size_t size) {
  if (data == nullptr && size != 0) return Ref<DXDataProvider>();
  Ref<DXDataProvider> provider = MRMake<DXDataProvider>();
  // A size of 0 still allocates one byte, so bytes() is not null for an empty copy.
  provider->copy_.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
  if (!provider->copy_) return Ref<DXDataProvider>();
  if (size != 0) std::memcpy(provider->copy_.get(), data, size);
  provider->data_ = provider->copy_.get();
  provider->size_ = size;
  return provider;
}
