// The stream interpreter.

#include "render/coding/command_stream.h"

#include "render/context/context.h"
#include "render/coding/encoder.h"
#include "render/objects/notification.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Applies one command; false at the end of the stream.
bool run_command(Decoder &d, Context *context, uint8_t opcode) {
  // The cases read their operands first and test the error flag once, which works because the flag
  // stays set. They return true even after a failed read; the caller's loop sees the flag and
  // stops.
  switch (opcode) {
    case kOpDeleteObject: {
      const uint64_t id = d.decode_size();
      if (!d.error()) context->delete_object(id);
      return true;
    }
    case kOpSetObject: {
      const uint64_t id = d.decode_size();
      Ref<Object> object = d.decode_object();
      const uint32_t flags = d.decode_int32();
      // The reference moves into the context. After a failed read the local one lets go of the
      // object on return.
      if (!d.error()) context->set_object(id, std::move(object), flags);
      return true;
    }
    case kOpAddAnimation: {
      const uint64_t layer_id = d.decode_size();
      Ref<Object> animation = d.decode_object();
      if (!d.error()) context->add_animation(layer_id, std::move(animation));
      return true;
    }
    case kOpRemoveAllAnimations: {
      const uint64_t layer_id = d.decode_size();
      if (!d.error()) context->remove_all_animations(layer_id);
      return true;
    }
    case kOpRemoveAnimation: {
      const uint64_t layer_id = d.decode_size();
      KeyPath key_path = d.decode_keypath();
      if (!d.error()) context->remove_animation(layer_id, key_path);
      // Freed on both paths, since the decoded key path still belongs to this function when the
      // command is not applied.
      key_path_free(&key_path);
      return true;
    }
    case kOpSetLayerId: {
      const uint64_t layer_id = d.decode_size();
      if (!d.error()) context->set_layer_id(layer_id);
      return true;
    }
    case kOpIgnoredSize1:
    case kOpIgnoredSize2:
      // The operand is read and dropped so that the next opcode is found at its right place in the
      // stream.
      d.decode_size();
      return true;
    case kOpIgnoredInt32:
      d.decode_int32();
      return true;
    case kOpSetSlot: {
      const uint32_t slot = d.decode_int32();
      Ref<Object> object = d.decode_object();
      if (!d.error()) context->set_slot(slot, std::move(object));
      return true;
    }
    case kOpDeleteSlot: {
      const uint32_t slot = d.decode_int32();
      if (!d.error()) context->delete_slot(slot);
      return true;
    }
    case kOpShmemIsVolatile: {
      const uint64_t id = d.decode_size();
      if (d.error()) return true;
      // When the lookup yields null, nothing is posted and the stream goes on without an error.
      if (Object *shmem = context->lookup_object(id, kTypeShmem))
        post_notification(kNotificationShmemVolatilityChanged, shmem, nullptr, false);
      return true;
    }
    case kOpFlushImageQueue: {
      const uint64_t layer_id = d.decode_size();
      if (!d.error()) context->flush_image_queue(layer_id);
      return true;
    }
    case kOpImageProviderCreate: {
      const uint64_t id = d.decode_size();
      int32_t parameters[6];
      for (int32_t &p : parameters) p = int32_t(d.decode_int32());
      const float fade = d.decode_float32();
      if (!d.error()) context->image_provider_create(id, parameters, fade);
      return true;
    }
    case kOpImageProviderSetImageSize: {
      const uint64_t id = d.decode_size();
      const int32_t width = int32_t(d.decode_int32());
      const int32_t height = int32_t(d.decode_int32());
      if (!d.error()) context->image_provider_set_image_size(id, width, height);
      return true;
    }
    case kOpImageProviderSetSubimage: {
      const uint64_t id = d.decode_size();
      const int32_t level = int32_t(d.decode_int32());
      const int32_t x = int32_t(d.decode_int32());
      const int32_t y = int32_t(d.decode_int32());
      Ref<Object> image = d.decode_object(kTypeImage);
      const int32_t flags = int32_t(d.decode_int32());
      const int32_t seed = int32_t(d.decode_int32());
      if (!d.error()) context->image_provider_set_subimage(id, level, x, y, std::move(image), flags, seed);
      return true;
    }
    case kOpImageProviderInvalidate: {
      const uint64_t id = d.decode_size();
      int32_t r[4];
      // Reading into an array fixes the order of the four reads; written as call arguments they
      // could be evaluated in any order.
      for (int32_t &v : r) v = int32_t(d.decode_int32());
      if (!d.error()) context->image_provider_invalidate(id, r[0], r[1], r[2], r[3]);
      return true;
    }
    default:
      // 0 and every opcode above the last end the stream.
      return false;
  }
}

}  // namespace

// The commands act on the decoder's own context; without one no opcode is read and the call ends
// as an error.
bool run_command_stream(Decoder &decoder) {
  Context *context = decoder.context();
  while (!decoder.error() && context) {
    // A failed read yields 0, which is also the end opcode, so the flag and not the opcode tells a
    // broken stream from a finished one.
    const uint8_t opcode = decoder.decode_int8();
    if (decoder.error() || !run_command(decoder, context, opcode)) break;
  }
  // Reached after the end opcode as well as after an error. Bytes behind the end opcode are not
  // looked at.
  if (!decoder.error() && context) return true;
  x_log_warn("Lumavis: serialization error from context %d\n", int(decoder.context_id()));
  return false;
}

}  // namespace LV::Render
