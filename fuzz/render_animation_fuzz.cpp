// Feeds arbitrary bytes to the command-stream decoder as render animations
// arrive from a client, then runs what decoded: each animation is
// validated against a layer, evaluated in both passes at times around and
// far outside its active interval, asked for its next frame time and
// printed.
//
// Input: byte 0 is the low byte of the header flags; the rest is the
// stream after its header.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/animation/animation.h"
#include "render/animation/evaluator.h"
#include "render/objects/array.h"
#include "render/coding/command_stream.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/layers/layer.h"

namespace {

using namespace LV::Render;

class FuzzContext : public Context {
 public:
  std::vector<Ref<Object>> kept;
  void set_object(uint64_t, Ref<Object> object, uint32_t) override { kept.push_back(std::move(object)); }
  void add_animation(uint64_t, Ref<Object> animation) override { kept.push_back(std::move(animation)); }
  void set_slot(uint32_t, Ref<Object> object) override { kept.push_back(std::move(object)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static FuzzContext *context = new FuzzContext;
  std::vector<uint8_t> stream(8 + size - 1);
  const uint32_t id = context->id();
  stream[0] = data[0];
  std::memcpy(stream.data() + 4, &id, 4);
  if (size > 1) std::memcpy(stream.data() + 8, data + 1, size - 1);
  {
    Decoder decoder(nullptr, context->server_port(), stream.data(), stream.size(), nullptr, 0);
    run_command_stream(decoder);
  }

  Ref<Layer> model = Layer::new_layer();
  std::vector<Object *> animations;
  for (Ref<Object> &object : context->kept) {
    if (!object || !is_animation_type(object->type())) continue;
    auto *animation = static_cast<Animation *>(object.get());
    animation->validate(model.get());
    animations.push_back(animation);
  }
  if (!animations.empty()) {
    model->set_animations(Array::new_array(uint32_t(animations.size()),
                                           reinterpret_cast<const void *const *>(animations.data()), true, 0)
                              .get());
    for (double time : {-1e300, -1.0, 0.0, 0.5, 1.0, 2.5, 1e9, 1e300, double(INFINITY), double(NAN)}) {
      AnimationEvaluator e(time, model.get());
      e.first_pass();
      e.second_pass();
      double next = INFINITY;
      model->is_animating(time, 1, time, 1, &next);
      for (Object *a : animations) static_cast<Animation *>(a)->next_time(time, &next);
    }
    show_object(model.get());
  }
  context->kept.clear();
  return 0;
}
