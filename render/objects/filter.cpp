// Render filters: making, copying, the inputs and the compositor's
// questions to built-in filters.

#include "render/objects/filter.h"

#include <cstring>

#include "platform/razador/log.h"
#include "render/objects/array.h"
#include "render/objects/color_pack.h"
#include "render/objects/vector.h"
#include "toolkit/allocator.h"

namespace LV::Render {

namespace {

// Compares by text, so a type atom without a string matches no name.
bool type_is(LVAtom type, const char *name) {
  const char *text = LVAtomGetCString(type);
  return text && std::strcmp(text, name) == 0;
}

// Gives null for an absent key, a null value and a value of another type alike, so the typed
// getters below need only one test before they use their fallback.
const Vector *vector_input(const Filter *filter, LVAtom key) {
  const Object *value = filter->get_input(key);
  return value && value->type() == kTypeVector ? static_cast<const Vector *>(value) : nullptr;
}

// Compositing codes of the built-in types.
struct BuiltinCode {
  const char *type;
  int code;
};
// Searched in order by compositing_dod. A built-in type not listed, such as "lighting", ends up as
// kCompositingNone.
constexpr BuiltinCode kBuiltinCodes[] = {
    {"clear", kCompositingEmpty},           {"copy", kCompositingSource},
    {"destAtop", kCompositingSource},       {"sourceOut", kCompositingSource},
    {"destOut", kCompositingDestination},   {"sourceAtop", kCompositingDestination},
    {"destOver", kCompositingUnion},        {"plusL", kCompositingUnion},
    {"sourceOver", kCompositingUnion},      {"xor", kCompositingUnion},
    {"destIn", kCompositingIntersection},   {"multiply", kCompositingIntersection},
    {"sourceIn", kCompositingIntersection},
};

}  // namespace

void log_ignored_exception(const char *reason) { MRLog("Lumavis: ignoring exception: %s", reason ? reason : ""); }

static_assert(sizeof(Filter) <= kXMemMaxSmallSize, "a filter fits a class of the small-object allocator");

// Being noexcept, it may return null: the new expression then skips the constructor and yields
// null, which new_filter tests for.
void *Filter::operator new(size_t size) noexcept { return x_mem_alloc_size(size); }

void Filter::operator delete(void *block, size_t size) noexcept { x_mem_dealloc_size(size, block); }

Ref<Filter> Filter::new_filter(LVAtom type, BQStringRef name, uint32_t count, const LVAtom *keys,
                               Object *const *values, bool reference) {
  Ref<Filter> filter = Ref<Filter>::adopt(new Filter);
  // Without reference, the caller's references belong to this function from the call on, so every
  // failure path has to drop them. Filter::decode counts on this and forgets its references
  // whatever the result.
  if (!filter) {
    if (!reference)
      for (uint32_t i = 0; i < count; ++i)
        if (values[i]) values[i]->unref();
    return nullptr;
  }
  filter->type_ = type;
  filter->name_ = name ? static_cast<BQStringRef>(BQRetain(name)) : nullptr;
  filter->callbacks_ = lookup_filter(type);
  if (count == 0) return filter;
  auto *k = static_cast<LVAtom *>(x_mem_alloc_size(count * sizeof(LVAtom)));
  auto *v = static_cast<Object **>(x_mem_alloc_size(count * sizeof(Object *)));
  // count_ is still 0 here, so the destructor of the half-made filter releases the name but
  // touches no inputs; releasing them below therefore happens only once.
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

// The sizes given back must equal those allocated. That holds because count_ stays as new_filter
// set it; set_input swaps values but never adds or removes an input.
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
  if (image_filter_) {
    // The image filter's inputs change while a renderer asks its extent.
    std::lock_guard<std::mutex> guard(image_lock_);
    return new_image_filter(image_filter_.get());
  }
  // The key and value arrays are new but the value objects are shared, each with one more
  // reference. A later set_input on the copy leaves the source filter's inputs alone.
  Ref<Filter> filter = new_filter(type_, name_, count_, keys_, values_, true);
  if (!filter) return nullptr;
  filter->set_flags(flags());
  filter->cache_id_ = cache_id_;
  return filter;
}

// The result is borrowed and lasts only while the filter keeps that input. Null can also mean that
// the key exists with a null value.
Object *Filter::get_input(LVAtom key) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (keys_[i] == key) return values_[i];
  return nullptr;
}

double Filter::get_float_input(LVAtom key, double fallback) const {
  const Vector *v = vector_input(this, key);
  return v && v->count() >= 1 ? v->values()[0] : fallback;
}

// For example, the elements 1, 0.5, 0, 1 become 255, 128, 0, 255, packed as 0xFF8000FF.
uint32_t Filter::get_color_input(LVAtom key, uint32_t fallback) const {
  const Vector *v = vector_input(this, key);
  return v && v->count() >= 4 ? pixel_color(v->values(), false) : fallback;
}

void Filter::get_point_input(LVAtom key, DXPoint *point) const {
  const Vector *v = vector_input(this, key);
  if (v && v->count() >= 2) {
    point->x = v->values()[0];
    point->y = v->values()[1];
  } else {
    point->x = 0;
    point->y = 0;
  }
}

bool Filter::set_input(LVAtom key, Ref<Object> value) {
  for (uint32_t i = 0; i < count_; ++i) {
    if (keys_[i] != key) continue;
    Object *old = values_[i];
    // The new value goes in before the old one is released, so the slot never points to a
    // destroyed object, and setting the value already there is harmless because the argument holds
    // its own reference.
    values_[i] = value.leak();
    if (old) old->unref();
    return true;
  }
  return false;
}

bool Filter::is_source_over() const { return !image_filter_ && type_is(type_, "sourceOver"); }

bool Filter::compositing_is_direct() const {
  if (!image_filter_) return true;
  return compositing_filters().code(image_filter_->isa()) != kCompositingNone;
}

int Filter::compositing_dod() const {
  if (image_filter_) return compositing_filters().code(image_filter_->isa());
  const char *text = LVAtomGetCString(type_);
  if (!text) return kCompositingNone;
  for (const BuiltinCode &c : kBuiltinCodes)
    if (std::strcmp(c.type, text) == 0) return c.code;
  return kCompositingNone;
}

bool Filter::compositing_preserves_opacity() const {
  if (image_filter_) return false;
  return type_is(type_, "plusL") || type_is(type_, "sourceOver") || type_is(type_, "copy");
}

// Tests the same condition under which apply_dod leaves the rectangle as it is, so the two must
// change together. A registered table without a dod function counts as identity too.
bool Filter::identity_dod() const {
  if (image_filter_) return false;
  return !callbacks_ || !callbacks_->dod;
}

void Filter::apply_dod(const Layer *layer, DXRect *rect) const {
  if (image_filter_) {
    apply_image_dod(rect);
    return;
  }
  if (callbacks_ && callbacks_->dod) callbacks_->dod(this, layer, rect);
}

void Filter::foreach_shmem(ShmemFunction function, void *info) {
  for (uint32_t i = 0; i < count_; ++i)
    if (values_[i]) values_[i]->foreach_shmem(function, info);
}

template <>
bool TypedArray<Filter>::is_empty(const Array *array) {
  // Empty here means without an enabled filter: an array of disabled filters, null elements or
  // other objects is also empty, whatever its count.
  if (!array || array->holds_values()) return true;
  for (uint32_t i = 0; i < array->count(); ++i) {
    const Object *element = array->object_at(i);
    if (element && element->type() == kTypeFilter && (element->flags() & Filter::kFlagEnabled)) return false;
  }
  return true;
}

}  // namespace LV::Render
