// Feeds arbitrary command streams to a real render context: layers are
// installed behind their handles, ids resolved, partial commits merged,
// layer hosts linked; then the installed tree is read back.

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/coding/command_stream.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"

namespace {

using namespace LV::Render;

// Walks the sublayers and the mask below a layer, reading and writing values on the way. Depths 0
// to 40 are visited and 41 returns, so a very deep or looping tree still ends.
void visit(Layer *layer, int depth) {
  if (!layer || depth > 40) return;
  double buffer[16];
  double *result = nullptr;
  static const char *const keys[] = {"position", "bounds", "transform.rotation.z", "sublayers.@index(0).opacity",
                                     "filters.@index(0).enabled", "contentsTransform.scale"};
  for (const char *key : keys) {
    KeyPath path = 0;
    key_path_set_cstring(&path, key);
    layer->get_keypath_value(path, 16, buffer, &result);
    // Written after the read, so each get sees the value the layer held before this write, and
    // whatever follows runs on the changed layer.
    const double v[4] = {1, 2, 3, 4};
    layer->set_keypath_value(path, true, 1, v);
    key_path_free(&path);
  }
  LVTransform3D m;
  layer->compute_frame_transform(nullptr, &m, nullptr, nullptr);
  double next = 0;
  layer->is_animating(0, 1, 0, 1, &next);
  if (Array *sublayers = layer->sublayers())
    for (uint32_t i = 0; i < sublayers->count(); ++i) visit(layer->sublayer_at(i), depth + 1);
  visit(layer->mask(), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Ref<Context> context = Ref<Context>::adopt(new Context);
  Ref<Context> other = Ref<Context>::adopt(new Context);
  // Eight header bytes go before the input: flags in byte 0, the context id in bytes 4 to 7, zeros
  // between. Five input bytes make a stream of 13.
  std::vector<uint8_t> stream(8 + size);
  const uint32_t id = context->id();
  stream[0] = 1;
  std::memcpy(stream.data() + 4, &id, 4);
  if (size) std::memcpy(stream.data() + 8, data, size);
  {
    // The inner scope ends the decoder before the tree is read.
    Decoder decoder(nullptr, context->server_port(), stream.data(), stream.size(), nullptr, 0);
    run_command_stream(decoder);
  }
  if (Layer *root = context->root_layer()) {
    visit(root, 0);
    Encoder encoder(nullptr, 0, nullptr, id);
    encoder.encode_set_object(1, root, 0);
  }
  context->destroy();
  other->destroy();
  return 0;
}
