#include "platform/dizuzi/data_provider.h"

#include <cstring>
#include <new>

MR_DEFINE_CLASS(DXDataProvider, MRObject)

DXDataProvider::~DXDataProvider() {
  if (release_ != nullptr) release_(info_, data_, size_);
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
  provider->copy_.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
  if (!provider->copy_) return Ref<DXDataProvider>();
  if (size != 0) std::memcpy(provider->copy_.get(), data, size);
  provider->data_ = provider->copy_.get();
  provider->size_ = size;
  return provider;
}
