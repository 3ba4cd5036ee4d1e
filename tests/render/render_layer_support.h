// Helpers of the render-layer tests: contexts, layers with ids, encoding a
// layer and reading it back, and an animation kind whose behaviour the
// tests choose.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/animation/animation.h"
#include "render/objects/array.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/objects/vector.h"

namespace render_layer_test {

using namespace LV::Render;

inline Ref<Context> make_context() { return Ref<Context>::adopt(new Context); }

// An array of the layers (referenced).
inline Ref<Array> array_of(std::vector<Layer *> layers) {
  return Array::new_array(uint32_t(layers.size()), reinterpret_cast<const void *const *>(layers.data()), true, 0);
}

// An array of client ids.
inline Ref<Array> ids_of(std::vector<uint64_t> ids) {
  return Array::new_array(uint32_t(ids.size()), reinterpret_cast<const void *const *>(ids.data()), false,
                          Array::kFlagValues);
}

inline Ref<Vector> vector_of(std::vector<double> values) {
  return Vector::new_vector(uint32_t(values.size()), values.data());
}

// A layer as a client's render copy makes it: ids, not layers.
inline Ref<Layer> client_layer() {
  Ref<Layer> layer = Layer::new_layer();
  layer->change_flags(Layer::kFlagById, 0);
  return layer;
}

// The bytes a layer encodes to (after the stream header and the type
// byte).
inline std::vector<uint8_t> encoded(Layer *layer) {
  Encoder e(nullptr, 0, nullptr, 1);
  e.encode_object(layer);
  EXPECT_FALSE(e.error());
  EXPECT_EQ(e.bytes()[8], kTypeLayer);
  return std::vector<uint8_t>(e.bytes() + 9, e.bytes() + e.length());
}

// Writes an object into a stream for the context and reads it back; null
// (and *failed set) when the stream failed.
inline Ref<Object> round_trip(Context *context, Object *object, bool *failed = nullptr) {
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_object(object);
  Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
  Ref<Object> result = d.decode_object();
  if (failed) *failed = d.error() || !d.at_end();
  return result;
}

// Decodes raw record bytes of a layer (the type byte is added).
inline Ref<Object> decode_layer_bytes(Context *context, const std::vector<uint8_t> &record, bool *failed) {
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_int8(kTypeLayer);
  e.encode_bytes(record.data(), record.size());
  Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
  Ref<Object> result = d.decode_object();
  *failed = d.error();
  return result;
}

// An animation whose begin time, sequence number, key path, validity and
// flags the test sets; it records what it is told.
class TestAnimation : public Animation {
 public:
  static Ref<TestAnimation> make(double begin, uint32_t sequence, const char *key = nullptr, bool valid = true) {
    Ref<TestAnimation> a = Ref<TestAnimation>::adopt(new TestAnimation);
    Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
    timing->set_begin_time(begin);
    timing->set_duration(1);
    a->set_timing(timing.get());
    a->set_sequence_number(sequence);
    if (key) {
      KeyPath path = 0;
      key_path_set_cstring(&path, key);
      a->set_identifier(path);
    }
    a->valid = valid;
    return a;
  }

  bool validate(Layer *) override { return valid; }
  void was_added(Handle *, size_t position) override { added.push_back(position); }
  void was_removed(Handle *) override { ++removed; }
  void detach_source() override { ++detached; }
  bool is_time_dependent(double) override { return time_dependent; }
  Type type() const override { return kTypeBasicAnimation; }

  bool valid = true;
  bool time_dependent = true;
  std::vector<size_t> added;
  int removed = 0;
  int detached = 0;

 private:
  TestAnimation() : Animation(kTypeBasicAnimation, kFlagEnabled) {}
};

}  // namespace render_layer_test
