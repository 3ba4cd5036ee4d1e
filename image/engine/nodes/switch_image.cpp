// Switch images: alternatives of one content, each with the flags that say
// on which contexts it may be used.

#include "image/engine/nodes/switch_image.h"

#include "image/engine/context_kind.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/object.h"
#include "platform/libsystem/log.h"

namespace {

// Releases exactly the count children that were added; the slots beyond it hold no reference.
void switch_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_switch_struct *>(object);
  for (uint32_t i = 0; i < image->count; i++) fe_release(image->children[i]);
  if (image->object != nullptr) image->object->release();
  DXSReleaseRegion(image->domain_region);
  DXSReleaseRegion(image->opaque_region);
  if (image->color_space != nullptr) image->color_space->release();
}

// The first alternative speaks for the whole switch, whichever one a render later keeps. An empty
// switch, or a first child whose class has no such operation, gets the context's working space.
DXColorSpaceRef switch_get_color_space(fe_context_struct *context, fe_image_struct *object) {
  auto *image = static_cast<fe_switch_struct *>(object);
  if (context == nullptr) return nullptr;
  if (image->count == 0) return context->working_color_space;
  fe_image_struct *first = image->children[0];
  const fe_image_class_struct *ops = fe_image_class(first);
  if (ops != nullptr && ops->get_color_space != nullptr) return ops->get_color_space(context, first);
  return context->working_color_space;
}

const fe_image_class_struct kSwitchClass = {
    {"fe-switch", sizeof(fe_image_class_struct), sizeof(fe_switch_struct), switch_finalize, nullptr, nullptr,
     nullptr, 0, nullptr},
    nullptr, nullptr, nullptr, switch_get_color_space, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,                nullptr, nullptr,
};

}  // namespace

FE_DEFINE_TYPE_ID(fe_switch_type_id, kSwitchClass.base, fe_image_type_id())

fe_switch_struct *fe_switch_new() {
  auto *image = static_cast<fe_switch_struct *>(fe_new(fe_switch_type_id()));
  if (image == nullptr) return nullptr;
  // The kind stored in the flag bits marks the image as a switch without a look at its class.
  image->flags = FE_IMAGE_KIND_SWITCH << FE_IMAGE_KIND_SHIFT;
  image->extent = DXRectNull;
  return image;
}

void fe_switch_add_image(fe_switch_struct *image, fe_image_struct *child, uint32_t flags) {
  if (child == nullptr || image->count >= FE_SWITCH_MAX_CHILDREN) return;
  // Each pair excludes the other, so an alternative with both bits could never be used: flags 6 (2
  // + 4) are refused here and 24 (8 + 16) below. Both checks come before the count and references
  // change, so a refusal leaves the switch as it was.
  if ((flags & FE_SWITCH_CPU_ONLY) && (flags & FE_SWITCH_GPU_ONLY)) {
    x_log("unable to add image marked as both CPU and GPU only\n");
    return;
  }
  if ((flags & FE_SWITCH_CL_ONLY) && (flags & FE_SWITCH_JX_ONLY)) {
    x_log("unable to add image marked as both JX and CL only\n");
    return;
  }
  uint32_t index = image->count++;
  image->children[index] = fe_retain(child);
  image->child_flags[index] = flags;
  // The first child replaces the null extent and sets the format bits, leaving the other bits of
  // the field alone; later children never change the format. Extents then grow by union: (0, 0,
  // 10, 10) and (5, 5, 10, 10) give (0, 0, 15, 15). An infinite later child is left out, so it
  // does not make a finite switch infinite.
  if (index == 0) {
    image->extent = child->extent;
    image->format =
        static_cast<uint8_t>((image->format & ~FE_IMAGE_FORMAT_MASK) | (child->format & FE_IMAGE_FORMAT_MASK));
  } else if (!DXRectIsInfinite(child->extent)) {
    image->extent = DXRectUnion(image->extent, child->extent);
  }
}

uint32_t fe_switch_get_count(const fe_switch_struct *image) { return image->count; }

fe_image_struct *fe_switch_get_image(const fe_switch_struct *image, uint32_t index) {
  return index < image->count ? image->children[index] : nullptr;
}

// 0 is the answer both for an unrestricted alternative and for an index past the end; only the
// count tells them apart.
uint32_t fe_switch_get_flag(const fe_switch_struct *image, uint32_t index) {
  return index < image->count ? image->child_flags[index] : 0;
}

bool fe_switch_image_valid_for_context(const fe_switch_struct *image, uint32_t index, fe_context_struct *context) {
  uint32_t f = fe_switch_get_flag(image, index);
  bool opencl = fe_context_opencl_p(context);
  bool gpu = fe_context_gpu_p(context);
  // Restrictions add up, and the first that does not fit rejects. Flags 20 (4 + 16) fail on an
  // OpenCL context here, and on another one they pass only if it is a GPU context, decided by the
  // last test.
  if ((f & FE_SWITCH_JX_ONLY) && opencl) return false;
  if ((f & FE_SWITCH_CL_ONLY) && !opencl) return false;
  if ((f & FE_SWITCH_CPU_ONLY) && gpu) return false;
  if (f & FE_SWITCH_GPU_ONLY) return gpu;
  return true;
}
