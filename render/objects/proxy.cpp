/*
 * Carries a kind and a 64-bit id through the coder and turns them into a live object on demand:
 * encode writes the kind byte and then the id, decode reads them back in that order, and
 * copy_object does the lookup.
 */
#include "render/objects/proxy.h"

#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

Ref<Proxy> Proxy::new_proxy(uint16_t kind, uint64_t id) { return Ref<Proxy>::adopt(new Proxy(kind, id)); }

Ref<Object> Proxy::copy_object(Context *context) const {
  switch (kind()) {
    case kKindSlot:
      return Context::copy_slot(uint32_t(id_));
    case kKindContextObject:
      if (!context) return nullptr;
      return retain_object(context->lookup_object(id_, kTypeNil));
    default:
      return nullptr;
  }
}

void Proxy::encode(Encoder &encoder) {
  encoder.encode_int8(uint8_t(kind()));
  encoder.encode_int64(id_);
}

Ref<Proxy> Proxy::decode(Decoder &decoder) {
  const uint8_t kind = decoder.decode_int8();
  const uint64_t id = decoder.decode_int64();
  // One check covers both reads. The kind is not checked here, so an unknown one still makes a
  // proxy, whose copy_object gives null.
  if (decoder.error()) return nullptr;
  return new_proxy(kind, id);
}

void Proxy::show(int, uint32_t) const {
  x_log("(proxy %d 0x%llx)", int(kind()), static_cast<unsigned long long>(id_));
}

}  // namespace LV::Render
