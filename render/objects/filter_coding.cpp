// The wire record and the printing of render filters.
//
// After the type byte: the object flags (int16) and the kind (int8: 1 a
// built-in filter, 0 a wrapping one). A built-in filter follows with its
// type atom, its name (a base-library string or null), the input count and
// that many (atom key, object value) pairs. A wrapping filter follows with
// a data object holding the keyed archive of its image filter, or null when
// archiving failed.


#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/filter.h"
#include "toolkit/allocator.h"

namespace LV::Render {

namespace {

constexpr uint8_t kKindImageFilter = 0;
constexpr uint8_t kKindBuiltin = 1;

// The archive of an image filter, or null.
Ref<MRData> archive_image_filter(MRObject *image_filter) {
  MRAutoreleasePool pool;
  try {
    return MRKeyedArchiver::archivedDataWithRootObject(image_filter);
  } catch (const MRException &e) {
    log_ignored_exception(e.reason());
    return nullptr;
  }
}

// The image filter of an archive, made only of the classes the hooks allow;
// null (logged) for anything else.
Ref<MRObject> unarchive_image_filter(const MRData *data, uint32_t context_id) {
  Ref<MRArray> (*classes)() = filter_hooks().archive_classes;
  if (!classes) {
    x_log_warn("Lumavis: no image filters can be decoded in this process (context %u)\n", context_id);
    return nullptr;
  }
  MRAutoreleasePool pool;
  try {
    Ref<MRArray> allowed = classes();
    Ref<MRKeyedUnarchiver> u = MRKeyedUnarchiver::unarchiverForReadingWithData(data, allowed.get());
    if (!u) {
      x_log_warn("Lumavis: unreadable image filter archive from context %u\n", context_id);
      return nullptr;
    }
    Ref<MRObject> object = u->decodeObjectForKey(MRSTR("root").get());
    // The root must be a filter, not one of the value classes it may hold.
    if (object && object->respondsToSelector(MR_SELECTOR("inputKeys"))) return object;
    const std::vector<std::string> &refused = u->refusedClassNames();
    x_log_warn("Lumavis: image filter archive from context %u names %s\n", context_id,
               refused.empty() ? "no image filter" : refused.front().c_str());
    return nullptr;
  } catch (const MRException &e) {
    log_ignored_exception(e.reason());
    return nullptr;
  }
}

}  // namespace

void Filter::encode(Encoder &encoder) {
  encoder.encode_int16(flags());
  if (image_filter_) {
    encoder.encode_int8(kKindImageFilter);
    Ref<MRData> data;
    {
      std::lock_guard<std::mutex> guard(image_lock_);
      data = archive_image_filter(image_filter_.get());
    }
    encoder.encode_bqobject(data ? static_cast<BQTypeRef>(static_cast<const MRObject *>(data.get())) : nullptr);
    return;
  }
  encoder.encode_int8(kKindBuiltin);
  encoder.encode_atom(type_);
  encoder.encode_bqobject(name_);
  encoder.encode_int32(count_);
  for (uint32_t i = 0; i < count_; ++i) {
    encoder.encode_atom(keys_[i]);
    encoder.encode_object(values_[i]);
  }
}

Ref<Filter> Filter::decode(Decoder &decoder) {
  const uint16_t flags = decoder.decode_int16();
  const uint8_t kind = decoder.decode_int8();
  if (decoder.error()) return nullptr;
  if (kind == kKindImageFilter) {
    BQTypeRef value = decoder.decode_bqobject();
    if (decoder.error()) {
      release_bqobject(value);
      return nullptr;
    }
    if (value && (value == kBQMarkerValue || BQGetTypeID(value) != BQDataGetTypeID())) {
      release_bqobject(value);
      decoder.set_error();
      return nullptr;
    }
    Ref<MRData> data = Ref<MRData>::adopt(const_cast<MRData *>(static_cast<const MRData *>(value)));
    Ref<MRObject> image_filter = data ? unarchive_image_filter(data.get(), decoder.context_id()) : nullptr;
    if (!image_filter) {
      decoder.drop("image filter not decoded");
      return nullptr;
    }
    Ref<Filter> filter = Ref<Filter>::adopt(new Filter);
    if (!filter) {
      decoder.set_error();
      return nullptr;
    }
    // The decoded object is the filter's own: nothing else holds it.
    filter->image_filter_ = image_filter;
    {
      MRAutoreleasePool pool;
      try {
        if (auto *name = dynamic_cast<MRString *>(MRSend<MRObject *>(image_filter.get(), MR_SELECTOR("name"))))
          filter->name_ = static_cast<BQStringRef>(BQRetain(static_cast<BQStringRef>(name)));
      } catch (const MRException &e) {
        log_ignored_exception(e.reason());
      }
    }
    filter->change_flags(flags, 0);
    return filter;
  }
  if (kind != kKindBuiltin) {
    // The record's length is unknown: the stream cannot go on.
    decoder.set_error();
    return nullptr;
  }
  const LVAtom type = decoder.decode_atom();
  BQTypeRef name = decoder.decode_bqobject();
  if (name && (name == kBQMarkerValue || BQGetTypeID(name) != BQStringGetTypeID())) {
    release_bqobject(name);
    decoder.set_error();
    return nullptr;
  }
  const uint32_t count = decoder.decode_int32();
  // Each input takes at least an atom and an object byte.
  if (decoder.error() || !decoder.check_count(count, 2)) {
    release_bqobject(name);
    return nullptr;
  }
  LVAtom *keys = count ? static_cast<LVAtom *>(x_mem_alloc_size(count * sizeof(LVAtom))) : nullptr;
  Object **values = count ? static_cast<Object **>(x_mem_alloc_size(count * sizeof(Object *))) : nullptr;
  const bool stored = count == 0 || (keys && values);
  uint32_t read = 0;
  for (uint32_t i = 0; i < count && !decoder.error(); ++i) {
    const LVAtom key = decoder.decode_atom();
    Ref<Object> value = decoder.decode_object();
    if (!stored) continue;  // read and dropped
    keys[i] = key;
    values[i] = value.leak();
    read = i + 1;
  }
  Ref<Filter> filter;
  if (!decoder.error()) {
    filter = new_filter(type, static_cast<BQStringRef>(name), stored ? count : 0, keys, values, false);
    read = 0;  // the references passed to the filter (or were released)
  }
  for (uint32_t i = 0; i < read; ++i)
    if (values[i]) values[i]->unref();
  if (keys) x_mem_dealloc_size(count * sizeof(LVAtom), keys);
  if (values) x_mem_dealloc_size(count * sizeof(Object *), values);
  release_bqobject(name);
  if (decoder.error()) return nullptr;
  if (!filter) {
    decoder.set_error();
    return nullptr;
  }
  filter->change_flags(flags, 0);
  return filter;
}

void Filter::show(int indent, uint32_t flags) const {
  if (image_filter_) {
    show_image_filter(indent);
    return;
  }
  const char *type = LVAtomGetCString(type_);
  x_log("(filter %s", type ? type : "");
  for (uint32_t i = 0; i < count_; ++i) {
    show_newline(indent + 1);
    const char *key = LVAtomGetCString(keys_[i]);
    x_log("(%s ", key ? key : "");
    if (values_[i]) show_object(values_[i], indent + 1, flags);
    x_log(")");
  }
  x_log(")");
}

}  // namespace LV::Render
