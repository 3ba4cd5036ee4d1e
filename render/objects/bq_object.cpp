/*
 * Lets a base-library value travel in the render tree: each object owns one reference, retained at
 * creation or passed on by the decoder, and gives it up in its destructor.
 */
#include "render/objects/bq_object.h"

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

Ref<BQObject> BQObject::new_bqobject(BQTypeRef value) {
  if (value && value != kBQMarkerValue) BQRetain(value);
  return Ref<BQObject>::adopt(new BQObject(value));
}

BQObject::~BQObject() { release_bqobject(value_); }

void BQObject::encode(Encoder &encoder) { encoder.encode_bqobject(value_); }

Ref<BQObject> BQObject::decode(Decoder &decoder) {
  BQTypeRef value = decoder.decode_bqobject();
  // A value may arrive together with an error.
  if (!value || decoder.error()) {
    release_bqobject(value);
    decoder.set_error();
    return nullptr;
  }
  return Ref<BQObject>::adopt(new BQObject(value));
}

void BQObject::show(int, uint32_t) const { x_log("(bqobject %p)", value_); }

}  // namespace LV::Render
