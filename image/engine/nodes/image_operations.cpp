/*
 * Passes requests on an image to the operation table of its class and gives a fixed answer where
 * the class or the slot is absent: null, no action, or true for the upload test. Slots kept under
 * a generic function type are cast back to their typed form before the call, so a kind must store
 * a function of exactly that signature. Measuring instead builds a short-lived tree on a heap that
 * starts in stack memory.
 */
#include "image/engine/nodes/image_operations.h"

#include "image/engine/context.h"
#include "image/engine/graph/measure.h"
#include "image/engine/graph/tree.h"
#include "platform/razador/dictionary.h"
#include "toolkit/heap.h"

namespace {

constexpr size_t kMeasureBlocks = 8192;

}  // namespace

fe_bitmap_struct *fe_image_get_static_bitmap(fe_image_struct *image) {
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops == nullptr || ops->get_bitmap == nullptr) return nullptr;
  return reinterpret_cast<fe_image_get_bitmap_fn>(ops->get_bitmap)(image);
}

void fe_image_wait_dma(fe_context_struct *context, fe_image_struct *image) {
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops != nullptr && ops->wait_dma != nullptr)
    reinterpret_cast<fe_image_wait_dma_fn>(ops->wait_dma)(context, image);
}

bool fe_image_test_dma(fe_context_struct *context, fe_image_struct *image) {
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops == nullptr || ops->test_dma == nullptr) return true;
  return reinterpret_cast<fe_image_test_dma_fn>(ops->test_dma)(context, image);
}

void fe_image_set_opaque_shape(fe_image_struct *image, const fe_shape *shape) {
  const fe_image_class_struct *ops = fe_image_class(image);
  // Shape kind 1 is the opaque area; kind 0 would replace the domain of definition.
  if (ops != nullptr && ops->set_shape != nullptr) ops->set_shape(image, 1, shape);
}

MRObject *fe_image_get_metadata_for_key(fe_image_struct *image, MRObject *key) {
  if (image->metadata == nullptr || key == nullptr) return nullptr;
  return image->metadata->objectForKey(key);
}

void fe_image_invalidate_shape(fe_image_struct *image, const fe_shape *shape) {
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops != nullptr && ops->invalidate != nullptr) ops->invalidate(image, shape);
  // Runs even for a class without an invalidate operation, because contexts keep textures made
  // from the image independently of its kind.
  fe_context_image_finalized(image);
}

bool fe_image_measure(fe_context_struct *context, fe_image_struct *image, int32_t count,
                      fe_image_struct *const *images, DXRect *rects, const DXRect *rect,
                      const DXAffineTransform *transform) {
  alignas(16) unsigned char buffer[kMeasureBlocks];
  x_heap *heap = x_heap_new_with_ptr(kMeasureBlocks, buffer, sizeof buffer);
  // A failure here or in making the tree returns false with the rectangles untouched. The context
  // is read without a check, so it must not be null.
  if (heap == nullptr) return false;
  bool measured = false;
  if (fe_tree_context_struct *tree = fe_tree_context_new(context, 0, heap)) {
    measured = fe_tree_measure_image(tree, image, context->output_color_space, count, images, rects, rect, transform);
    // The tree was made on the heap, so it goes first; the reverse order would free it from memory
    // already given up.
    fe_tree_context_free(tree);
  }
  x_heap_free(heap);
  return measured;
}
