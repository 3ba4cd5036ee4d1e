#ifndef HELVIN_IMAGE_ENGINE_IMAGE_H
#define HELVIN_IMAGE_ENGINE_IMAGE_H

#include <cstdint>

#include "platform/dizuzi/color_space.h"
#include "image/engine/object.h"
#include "helvin/DXGeometry.h"

// The head shared by every image node ("fe-image" and its subclasses), and
// the image family's class record.

class MRMutableDictionary;
struct fe_context_struct;
struct fe_shape;
struct fe_texture_object_struct;
struct fe_tree_node_struct;

// Bits of the format byte.
enum : uint8_t {
  FE_IMAGE_FORMAT_MASK = 0x3F,
  FE_IMAGE_FLIPPED = 0x40,
  FE_IMAGE_NOT_PREMULTIPLIED = 0x80,
};

// Bits of the flags byte; bits 3 to 5 hold the node kind.
enum : uint8_t {
  FE_IMAGE_INFINITE_ROI = 0x01,
  FE_IMAGE_HAS_DECODE = 0x02,
  FE_IMAGE_OPAQUE = 0x04,
  FE_IMAGE_KIND_SHIFT = 3,
  FE_IMAGE_KIND_MASK = 0x38,
  FE_IMAGE_NO_CACHING = 0x40,
};

enum : uint8_t {
  FE_IMAGE_KIND_LEAF = 0,
  FE_IMAGE_KIND_PROMISE = 1,
  FE_IMAGE_KIND_OPERATOR = 2,
  FE_IMAGE_KIND_CLOSURE = 3,
  FE_IMAGE_KIND_SWITCH = 4,
};

struct fe_image_struct : fe_object_struct {
  DXRect extent;
  MRMutableDictionary *metadata;  // made on demand; released at finalisation
  uint32_t uid;                   // 0 until the image is first hashed
  fe_tree_node_struct *cached_node;  // the render-graph node last built for the image
  uint32_t cached_seed;              // the seed of the tree context that built it
  uint8_t format;
  uint8_t flags;
};

// Operations of the image family, looked up in the image's own class record.
using fe_image_gl_op_fn = void (*)();
struct fe_image_class_struct {
  fe_class_struct base;
  fe_texture_object_struct *(*texture_ref)(fe_context_struct *context, fe_image_struct *image, DXRect *rect,
                                           int target, int wrap_mode, int filter_mode, void **handle);
  void *(*get_DXImage)(fe_context_struct *context, fe_image_struct *image, const DXRect *rect);
  void (*get_shape)(fe_image_struct *image, int kind, fe_shape *shape);
  DXColorSpaceRef (*get_color_space)(fe_context_struct *context, fe_image_struct *image);
  bool (*get_decode)(fe_image_struct *image, float decode[8]);
  fe_image_gl_op_fn wait_dma;
  fe_image_gl_op_fn test_dma;
  void (*invalidate)(fe_image_struct *image, const fe_shape *shape);
  bool (*texture_tilable_p)(fe_context_struct *context, fe_image_struct *image, int target);
  fe_image_gl_op_fn texture_tile_map;
  void (*set_shape)(fe_image_struct *image, int kind, const fe_shape *shape);
  fe_image_gl_op_fn get_bitmap;
};

// The image operations of an image's own class record, or null.
const fe_image_class_struct *fe_image_class(const fe_image_struct *image);

fe_type_struct *fe_image_type_id();

// Bytes reserved in front of every image node for the image API's object.
constexpr size_t FE_IMAGE_RESERVE = 24;

// The identity hash of an image: word 0 its unique id (assigned on first
// hash, from 1) with the format code in bits 24 to 29, words 1 and 2 the
// halves of its address, word 3 the tag 0x696D6167.
void fe_image_hash(fe_object_struct *image, uint32_t digest[4]);

#endif
