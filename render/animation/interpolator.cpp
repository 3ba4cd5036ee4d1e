// Interpolators: making, the wire record and the printout.

#include "render/animation/interpolator.h"

#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

// Holds two objects and a fraction between them in place of a blended value. new_interpolator
// builds one only for a fraction inside the range and otherwise hands back one of the two objects,
// which is why it returns a plain Object; encode and decode carry the pair and the factor in the
// same order.
Ref<Object> Interpolator::new_interpolator(Object *from, Object *to, float factor) {
  if (factor <= 0) return Ref<Object>(from);
  if (factor >= 1) return Ref<Object>(to);
  Ref<Interpolator> interpolator = Ref<Interpolator>::adopt(new Interpolator);
  interpolator->from_ = Ref<Object>(from);
  interpolator->to_ = Ref<Object>(to);
  interpolator->factor_ = factor;
  // This takes a second reference before the local one is released on return.
  return Ref<Object>(interpolator.get());
}

void Interpolator::encode(Encoder &e) {
  e.encode_object(from_.get());
  e.encode_object(to_.get());
  // The factor travels as its raw bits, so it comes back exactly as it was.
  e.encode_int32(float_to_bits(factor_));
}

Ref<Interpolator> Interpolator::decode(Decoder &d) {
  Ref<Interpolator> interpolator = Ref<Interpolator>::adopt(new Interpolator);
  interpolator->from_ = d.decode_object();
  interpolator->to_ = d.decode_object();
  interpolator->factor_ = bits_to_float(d.decode_int32());
  if (d.error()) return nullptr;
  // Only factors strictly inside make interpolators (the ends are the
  // objects themselves).
  if (!(interpolator->factor_ > 0 && interpolator->factor_ < 1)) d.drop("interpolator factor outside (0, 1)");
  return interpolator;
}

void Interpolator::show(int indent, uint32_t flags) const {
  x_log("(interpolator (factor %f)", double(factor_));
  show_newline(indent + 1);
  x_log("(from ");
  show_object(from_.get(), indent + 1, flags);
  x_log(")");
  show_newline(indent + 1);
  x_log("(to ");
  show_object(to_.get(), indent + 1, flags);
  x_log(")");
  x_log(")");
}

}  // namespace LV::Render
