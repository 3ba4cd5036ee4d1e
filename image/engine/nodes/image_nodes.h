#ifndef HELVIN_IMAGE_ENGINE_NODES_IMAGE_NODES_H
#define HELVIN_IMAGE_ENGINE_NODES_IMAGE_NODES_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/image.h"
#include "image/engine/shape.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"

// The records of the image nodes: buffer images over 2D-graphics images,
// operator images (a fixed operation on an input) and promises (a kernel
// applied to arguments). Every node begins with the image head of image.h.

class MRObject;
struct fe_kernel_struct;
struct fe_params_struct;
struct fe_bitmap_struct;
struct fe_tiled_bitmap_struct;

// ---- Buffer images ("fe-image-buffer").

struct fe_image_buffer_struct : fe_image_struct {
  DXImage *dximage;                // retained; null for an image over a tiled bitmap
  DXSRegionRef opaque_region;      // from "opaque_shape" or set_shape kind 1, or null
  pthread_mutex_t cache_mutex;     // guards the tiled bitmap and the conversion count
  fe_tiled_bitmap_struct *cache;   // the pixels (retained), or null until made; written atomically
  uint32_t use_count;              // non-zero while the pixels are being made or converted
  DXColorSpace *color_space;       // retained, or null
  double last_use;                 // seconds of fe_read_timer of the last texture or bitmap request; atomic
  float gc_delay;                  // seconds; 0 or less: never collected
};

fe_type_struct *fe_image_buffer_type_id();

// A buffer image over a 2D-graphics image with one reference, or null. Its
// pixels are made on first request and dropped again when idle.
fe_image_struct *fe_image_new(DXImage *image, const fe_params_struct *options);

// A buffer image over a tiled bitmap (retained), with its extent
// (0, 0, width, height), its format and the flipped bit, then the common
// options; null when memory runs out.
fe_image_struct *fe_image_new_with_tiled_bitmap(fe_tiled_bitmap_struct *tiled, const fe_params_struct *options);
// The same over one bitmap, which the image holds through a single-bitmap
// tiled bitmap with the free routine and info; null (the free routine not
// called) when memory runs out.
fe_image_struct *fe_image_new_with_bitmap(const fe_bitmap_struct *bitmap, void (*free_routine)(void *info),
                                          void *info, const fe_params_struct *options);

// The image's pixels (retained; the caller releases them) in a format of
// the accepted mask (bit n for format n; 0 accepts every format), made
// first when needed. A single-tile image in another format is converted to
// the first format of its raise chain that the mask holds; an image that
// cannot be converted comes back as it is. Null without pixels.
fe_tiled_bitmap_struct *image_buffer_get_data(fe_image_buffer_struct *image, uint64_t accepted);
// The bitmap of an image whose pixels are one bitmap (null for tiled
// pixels or none); the image keeps it.
fe_bitmap_struct *image_buffer_get_bitmap(fe_image_struct *image);

// Drops the pixels of buffer images made from 2D-graphics images that were
// not used for their collection delay; never waits for a lock.
void fe_context_gc_image_buffers(fe_context_struct *context);

// The options every buffer image reads: "color_space", "flipped",
// "gc_delay", "infinite_roi", "opaque", "opaque_shape", "origin",
// "premultiplied"; the collection delay starts at 60 seconds.
void get_common_options(fe_image_buffer_struct *image, const fe_params_struct *options);

// The number of live buffer images (on the global buffer list).
int32_t fe_image_buffer_count();

// The engine format whose layout is the image's own, or 0; the flag (when
// the pointer is not null, and not for a masked image or an unsupported
// colour space) tells whether the pixels are premultiplied.
uint32_t direct_image_format(DXImage *image, bool *premultiplied);

// ---- Operator images ("fe-image-operator").

enum : int32_t {
  FE_OPERATOR_MATRIX = 0,
  FE_OPERATOR_CROP = 1,
  FE_OPERATOR_CROP_REGION = 2,  // a request only: the node is a crop
  FE_OPERATOR_PROMOTE = 3,
  FE_OPERATOR_SOURCE_OVER = 4,
  FE_OPERATOR_BLACK = 5,
  FE_OPERATOR_FILL = 6,
};

struct fe_image_operator_struct : fe_image_struct {
  int32_t kind;
  fe_image_struct *input;  // retained; null for black and fill
  union {
    DXAffineTransform matrix;  // matrix
    DXSRegionRef region;       // crop
    uint32_t format;           // promote
    fe_image_struct *image;    // source-over: the image underneath, retained
    DXColor *color;            // fill, retained
  } operand;
  DXSRegionRef domain_region;  // the domain when it is not the whole extent, or null
  DXSRegionRef opaque_region;  // the opaque area, or null
};

fe_type_struct *fe_image_operator_type_id();

// A retained node for the request (see FE_OPERATOR_*), which may be the
// input itself or the shared black image; null for an unknown request. The
// operand: a DXAffineTransform* (matrix), a DXRect* (crop), a DXSRegionRef
// (crop to a region), the format code cast to a pointer (promote), the
// image underneath (source-over), a DXColor* (fill).
fe_image_struct *fe_image_operator_new(fe_image_struct *input, int32_t request, const void *operand);

// ---- Promises ("fe-promise").

enum : uint8_t {
  FE_PROMISE_FORMAT_DERIVED = 1,
  FE_PROMISE_PRESERVE_FORMAT = 2,
  FE_PROMISE_NO_COLOR_SPACE = 4,
};

struct fe_promise_struct : fe_image_struct {
  fe_kernel_struct *kernel;  // retained
  void **arguments;          // one word per kernel parameter, stored at the end of the node
  MRObject *roi_callback;    // not retained
  MRObject *delegate;        // retained
  MRObject *user_info;       // retained
  DXColorSpace *color_space;  // retained, or null
  DXSRegionRef definition;
  DXSRegionRef opaque_region;
  uint8_t promise_flags;
};

fe_type_struct *fe_promise_type_id();

// A promise of the kernel over the arguments (one per parameter: a sampler,
// a pointer to four 32-bit values, or a DXColor*), or null.
fe_image_struct *fe_promise_new(fe_kernel_struct *kernel, const fe_params_struct *options, void *const *arguments);
fe_image_struct *fe_kernel_applyv(fe_kernel_struct *kernel, const fe_params_struct *options, void *const *arguments);

// ---- Closures ("fe-closure"): images produced at render time by a callback.
// The apply callback returns a new reference to the image to render (or
// null) and may change the transform under which it is placed.

struct fe_closure_struct;
using fe_closure_apply_fn = fe_image_struct *(*)(fe_closure_struct *closure, fe_context_struct *context,
                                                 DXAffineTransform *transform, void *info);
using fe_closure_release_fn = void (*)(void *info);

struct fe_closure_struct : fe_image_struct {
  DXSRegionRef definition;
  DXSRegionRef opaque_region;
  fe_closure_apply_fn apply;
  fe_closure_release_fn release;
  void *info;
};

fe_type_struct *fe_closure_type_id();
// Format "ARGB_8"; the options "extent", "definition", "opaque_shape" and "format".
fe_image_struct *fe_closure_new(fe_closure_apply_fn apply, fe_closure_release_fn release, void *info,
                                const fe_params_struct *options);
// A new reference to the image the callback yields (null without a callback
// or result); on success the transform the callback left is written back.
fe_image_struct *fe_closure_apply(fe_closure_struct *closure, fe_context_struct *context,
                                  DXAffineTransform *transform);

// ---- Access common to every image.

DXRect fe_image_get_extent(const fe_image_struct *image);
uint32_t fe_image_get_format(const fe_image_struct *image);
void fe_image_set_metadata_for_key(fe_image_struct *image, MRObject *value, MRObject *key);
// The metadata value under the key (borrowed from the image), or null.
MRObject *fe_image_get_metadata_for_key(const fe_image_struct *image, MRObject *key);
void fe_image_set_cache_hint(fe_image_struct *image, bool flag);
bool fe_image_get_cache_hint(const fe_image_struct *image);
inline uint8_t fe_image_kind(const fe_image_struct *image) {
  return static_cast<uint8_t>((image->flags & FE_IMAGE_KIND_MASK) >> FE_IMAGE_KIND_SHIFT);
}

// The shape of a kind (0 domain of definition, 1 opaque area); a region in
// the answer is borrowed from the image.
void fe_image_get_shape(fe_image_struct *image, int kind, fe_shape *out);
// For image kinds that keep their shapes as two stored regions (the domain
// of definition, kind 0, and the opaque area): the stored region of the
// kind, or, where none is stored, the extent for the domain and the null
// rectangle for the opaque area; and replacing a stored region.
void fe_stored_shape_get(DXSRegionRef domain, DXSRegionRef opaque, DXRect extent, int kind, fe_shape *out);
void fe_stored_shape_set(DXSRegionRef *domain, DXSRegionRef *opaque, int kind, const fe_shape *shape);
// Sets or clears a flag bit in a byte of an image record.
void fe_set_flag_bit(uint8_t *byte, uint8_t bit, bool on);
// The decode array as four (minimum, maximum) pairs; false when the image has none.
bool fe_image_get_decode(fe_image_struct *image, float decode[8]);
// The class's colour space, else the context's working colour space.
DXColorSpace *fe_image_get_color_space(fe_context_struct *context, fe_image_struct *image);

#endif
