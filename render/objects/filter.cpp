// Built-in render filters: making, copying and the inputs.

#include "render/objects/filter.h"

#include <cstring>
#include <new>

#include "toolkit/allocator.h"

namespace LV::Render {

Ref<Filter> Filter::new_filter(LVAtom type, BQStringRef name, uint32_t count, const LVAtom *keys,
                               Object *const *values, bool reference) {
  Ref<Filter> filter = Ref<Filter>::adopt(new (std::nothrow) Filter);
  if (!filter) return nullptr;
  filter->type_ = type;
  filter->name_ = name ? static_cast<BQStringRef>(BQRetain(name)) : nullptr;
  if (count == 0) return filter;
  auto *k = static_cast<LVAtom *>(x_mem_alloc_size(count * sizeof(LVAtom)));
  auto *v = static_cast<Object **>(x_mem_alloc_size(count * sizeof(Object *)));
  if (!k || !v) {
    x_mem_dealloc_size(count * sizeof(LVAtom), k);
    x_mem_dealloc_size(count * sizeof(Object *), v);
    if (!reference)
      for (uint32_t i = 0; i < count; ++i)
        if (values[i]) values[i]->unref();
    return nullptr;
  }
  std::memcpy(k, keys, count * sizeof(LVAtom));
  for (uint32_t i = 0; i < count; ++i) {
    v[i] = values[i];
    if (reference && v[i]) v[i]->ref();
  }
  filter->keys_ = k;
  filter->values_ = v;
  filter->count_ = count;
  return filter;
}

Filter::~Filter() {
  if (name_) BQRelease(name_);
  for (uint32_t i = 0; i < count_; ++i)
    if (values_[i]) values_[i]->unref();
  if (count_) {
    x_mem_dealloc_size(count_ * sizeof(LVAtom), keys_);
    x_mem_dealloc_size(count_ * sizeof(Object *), values_);
  }
}

Ref<Filter> Filter::copy() const {
  Ref<Filter> filter = new_filter(type_, name_, count_, keys_, values_, true);
  if (!filter) return nullptr;
  filter->set_flags(flags());
  filter->cache_id_ = cache_id_;
  return filter;
}

Object *Filter::get_input(LVAtom key) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (keys_[i] == key) return values_[i];
  return nullptr;
}

bool Filter::set_input(LVAtom key, Ref<Object> value) {
  for (uint32_t i = 0; i < count_; ++i) {
    if (keys_[i] != key) continue;
    Object *old = values_[i];
    values_[i] = value.leak();
    if (old) old->unref();
    return true;
  }
  return false;
}

void Filter::foreach_shmem(ShmemFunction function, void *info) {
  for (uint32_t i = 0; i < count_; ++i)
    if (values_[i]) values_[i]->foreach_shmem(function, info);
}

}  // namespace LV::Render
