// The queued render commands of a transaction, applied to the commit in
// progress: written into a remote context's stream, or applied to a local
// context's render context.

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/model/render_value.h"
#include "platform/razador/array.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/encoder.h"
#include "render/objects/key_path.h"

namespace LV {
namespace {

// Command kinds.
enum : int32_t {
  kRemoveAllAnimations = 3,
  kRemoveAnimation = 4,
  kSetRootLayer = Context::kCommandSetRootLayer,
  kSetSlot = 9,
  kDeleteSlot = 10,
  kShmemIsVolatile = 11,
  kFlushImageQueue = 12,
  kImageProviderCreate = 13,
  kImageProviderSetImageSize = 14,
  kImageProviderSetSubimage = 15,
  kImageProviderInvalidate = 16,
};

// The value as an array, or null when it is none.
const MRArray* asArray(const MRObject* value) {
  return value && value->isKindOfClass(MRArray::classRecord()) ? static_cast<const MRArray*>(value) : nullptr;
}

// The 32-bit integer at the index of a command's value array; 0 for a
// missing array, a short one, or an element that is not a number.
int32_t array_int(const MRArray* array, size_t index) {
  if (!array || index >= array->count()) return 0;
  const MRObject* element = array->objectAtIndex(index);
  if (!element || !element->isKindOfClass(MRNumber::classRecord())) return 0;
  return static_cast<const MRNumber*>(element)->intValue();
}

// The render value of an element, shared memory first on a remote commit.
Ref<Render::Object> renderValueForStream(MRObject* value, CommitState* state) {
  if (!value || value == MRNull::null()) return nullptr;
  Ref<Render::Object> object = LV_copyRenderValue(value);
  if (object && state->encoder) object->foreach_shmem(&LVCommitShmem, state);
  return object;
}

// Kind 4: the key string as a key path.
void removeAnimation(uint64_t object, MRObject* value, CommitState* state) {
  const char* text = value && value->isKindOfClass(MRString::classRecord())
                         ? static_cast<MRString*>(value)->UTF8String()
                         : nullptr;
  Render::KeyPath path = 0;
  Render::key_path_set_cstring(&path, text);
  if (state->encoder) state->encoder->encode_remove_animation(object, path);
  if (state->render_context) state->render_context->remove_animation(object, path);
  Render::key_path_free(&path);
}

// Kinds 13 to 16: written into a remote context's stream, or applied to a
// local context's render context.
void imageProviderCommand(int32_t kind, uint64_t object, MRObject* value, CommitState* state) {
  Render::Encoder* e = state->encoder;
  Render::Context* render = state->render_context.get();
  if (!e && !render) return;
  const MRArray* array = asArray(value);
  switch (kind) {
    case kImageProviderCreate: {
      int32_t parameters[6];
      for (size_t i = 0; i < 6; ++i) parameters[i] = array_int(array, i);
      // The fade duration travels as 16.16 fixed point.
      const float fade = float(array_int(array, 6)) / 65536.0f;
      if (e) e->encode_image_provider_create(object, parameters, fade);
      if (render) render->image_provider_create(object, parameters, fade);
      break;
    }
    case kImageProviderSetImageSize:
      if (e) e->encode_image_provider_set_image_size(object, array_int(array, 0), array_int(array, 1));
      if (render) render->image_provider_set_image_size(object, array_int(array, 0), array_int(array, 1));
      break;
    case kImageProviderSetSubimage: {
      MRObject* image = array && array->count() > 3 ? array->objectAtIndex(3) : nullptr;
      Ref<Render::Object> tile = renderValueForStream(image, state);
      if (!tile || tile->type() != Render::kTypeImage) break;
      if (e)
        e->encode_image_provider_set_subimage(object, array_int(array, 0), array_int(array, 1), array_int(array, 2),
                                              tile.get(), array_int(array, 4), array_int(array, 5));
      if (render)
        render->image_provider_set_subimage(object, array_int(array, 0), array_int(array, 1), array_int(array, 2),
                                            tile, array_int(array, 4), array_int(array, 5));
      break;
    }
    case kImageProviderInvalidate:
      if (e)
        e->encode_image_provider_invalidate(object, array_int(array, 0), array_int(array, 1), array_int(array, 2),
                                            array_int(array, 3));
      if (render)
        render->image_provider_invalidate(object, array_int(array, 0), array_int(array, 1), array_int(array, 2),
                                          array_int(array, 3));
      break;
    default:
      break;
  }
}

}  // namespace

void LVCommitCommand(int32_t kind, uint64_t object, MRObject* value, CommitState* state) {
  if (kind < kRemoveAllAnimations || kind > kImageProviderInvalidate) return;
  state->changed = true;
  Render::Encoder* e = state->encoder;
  Render::Context* render = state->render_context.get();
  switch (kind) {
    case kRemoveAllAnimations:
      if (e) e->encode_remove_all_animations(object);
      if (render) render->remove_all_animations(object);
      break;
    case kRemoveAnimation:
      removeAnimation(object, value, state);
      break;
    case kSetRootLayer: {
      // The command carries the root layer itself; its id is its address.
      const uint64_t id = value ? LVRenderObjectId(value) : object;
      if (e) e->encode_set_layer_id(id);
      if (render) render->set_layer_id(id);
      break;
    }
    case kSetSlot: {
      Ref<Render::Object> slotValue = renderValueForStream(value, state);
      if (e) e->encode_set_slot(uint32_t(object), slotValue.get());
      if (render) render->set_slot(uint32_t(object), std::move(slotValue));
      break;
    }
    case kDeleteSlot:
      if (e) e->encode_delete_slot(uint32_t(object));
      if (render) render->delete_slot(uint32_t(object));
      break;
    case kShmemIsVolatile:
      // Only a render server in another process maps the block anew.
      if (e) e->encode_shmem_is_volatile(object);
      break;
    case kFlushImageQueue:
      if (e) e->encode_flush_image_queue(object);
      if (render) render->flush_image_queue(object);
      break;
    case kImageProviderCreate:
    case kImageProviderSetImageSize:
    case kImageProviderSetSubimage:
    case kImageProviderInvalidate:
      imageProviderCommand(kind, object, value, state);
      break;
    default:
      // 6 to 8 carry nothing to either side.
      break;
  }
}

void commit_command(Context* context, int32_t kind, uint64_t object, MRObject* value) {
  if (!context) return;
  if (CommitState* state = context->commit()) LVCommitCommand(kind, object, value, state);
}

}  // namespace LV
