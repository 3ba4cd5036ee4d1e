// A render object that wraps one retained base-library value (string,
// number, boolean, data, array, dictionary, colour space) or the constant
// marker value, which is not retained.
#pragma once

#include "helvin/Boquel.h"
#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

class BQObject : public Object {
 public:
  // Retains the value (null is allowed).
  static Ref<BQObject> new_bqobject(BQTypeRef value);
  // Reads the record (after its type byte); a null value fails.
  static Ref<BQObject> decode(Decoder &decoder);

  BQTypeRef value() const { return value_; }

  Type type() const override { return kTypeBQObject; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  // Takes over one reference to the value.
  explicit BQObject(BQTypeRef value) : Object(kTypeBQObject), value_(value) {}
  ~BQObject() override;

  BQTypeRef value_;
};

}  // namespace LV::Render
