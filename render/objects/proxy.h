// A reference to an object that the render side looks up when the proxy is
// used: kind 0 names a process-wide slot, kind 1 an object stored under an
// id in the using context. The kind is the object's flags.
#pragma once

#include <cstdint>

#include "render/objects/object.h"

namespace LV::Render {

class Context;
class Decoder;

class Proxy : public Object {
 public:
  enum : uint16_t { kKindSlot = 0, kKindContextObject = 1 };

  static Ref<Proxy> new_proxy(uint16_t kind, uint64_t id);
  static Ref<Proxy> decode(Decoder &decoder);

  uint16_t kind() const { return flags(); }
  uint64_t id() const { return id_; }
  // A new reference to the object the proxy names, or null (no context
  // for kind 1, an id not stored, another kind).
  Ref<Object> copy_object(Context *context) const;

  Type type() const override { return kTypeProxy; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  Proxy(uint16_t kind, uint64_t id) : Object(kTypeProxy, kind), id_(id) {}

  uint64_t id_;
};

}  // namespace LV::Render
