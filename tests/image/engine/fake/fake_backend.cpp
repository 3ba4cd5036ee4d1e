/*
 * Implements a context back end on the CPU that records engine calls in a FakeLog and draws real
 * pixels, so tests can check both the requests and the result. fake_context_new attaches the log,
 * the class record routes calls to the functions here, and these share state through fake_log.
 * Drawing needs an order: buffer_activate chooses the target, bind_texture on unit 0 the source
 * and set_blend the mode, and quad then combines them. Tests steer the answers through fields of
 * the log, such as switching off the cache or blending.
 */
#include "tests/image/engine/fake/fake_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "platform/dizuzi/geometry.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context_slots.h"
#include "image/engine/kernel_table.h"
#include "image/engine/shape.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"

namespace {

void fake_finalize(fe_object_struct *object) {
  auto *context = static_cast<fake_context_struct *>(object);
  // The common part purges first (the context's own finalize runs first, so
  // purge here through the engine before the log goes).
  fe_context_purge(context);
  // The log owns one reference to the cache and one to the null texture, as well as the kernel
  // table. They are dropped here, after the purge, which still writes to the log.
  FakeLog *log = context->log;
  fe_release(log->cache);
  fe_release(log->null_texture);
  fe_kernel_table_free(log->kernel_table);
  delete log;
  context->log = nullptr;
}

void *current_context(fe_context_struct *context) { return fake_log(context).gl_context; }

void buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *) {
  FakeLog &log = fake_log(context);
  log.activations.push_back(buffer);
  // quad draws into this buffer. Activating null is allowed and makes later quads be recorded
  // without drawing.
  log.current = buffer;
  // Quads are drawn on the CPU: the buffer needs its pixels.
  if (buffer != nullptr) fe_buffer_ensure_bitmap(buffer, FE_BUFFER_MODE_PRESERVE);
}

bool buffer_format_p(fe_context_struct *context, uint32_t format) {
  // Bit n allows format n. The range test must come first, since shifting by the full width of the
  // type or more is undefined.
  return format < 64 && (fake_log(context).buffer_formats >> format) & 1;
}

fe_texture_object_struct *load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, const DXRect *rect,
                                       int target, int wrap, int filter) {
  fake_log(context).loads++;
  // The rectangle is logged unrounded, while the texture size below drops fractions: a width of
  // 10.7 gives 10.
  fake_log(context).load_rects.push_back(*rect);
  return fake_texture_new(context, bitmap, static_cast<uint32_t>(rect->size.width),
                          static_cast<uint32_t>(rect->size.height), target, wrap, filter, bitmap->format);
}

bool texture_tilable(fe_context_struct *context, fe_tiled_bitmap_struct *, int) { return fake_log(context).tilable; }

void texture_tile_map(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, const fe_shape *shape, int target,
                      int filter, fe_texture_tile_fn routine, void *info, const DXAffineTransform *) {
  // A region takes precedence over the rectangle, but only its bounds count, so tiles lying in a
  // hole of the region are still visited.
  DXRect area = shape->rect;
  if (shape->region != nullptr) DXSGetRegionBounds(shape->region, &area);
  fake_log(context).tile_map_shapes.push_back(area);
  const uint64_t tw = bitmap->tile_width, th = bitmap->tile_height;
  // Cells at the right and bottom edges are cut to the bitmap: a width of 100 with tiles of 64
  // gives cells of 64 and 36. Tile sizes must be above 0 or the loops would not advance.
  for (uint64_t y = 0; y < bitmap->height; y += th)
    for (uint64_t x = 0; x < bitmap->width; x += tw) {
      const DXRect cell = DXRectMake(static_cast<double>(x), static_cast<double>(y),
                                     static_cast<double>(std::min(tw, bitmap->width - x)),
                                     static_cast<double>(std::min(th, bitmap->height - y)));
      if (DXRectIsEmpty(DXRectIntersection(cell, area))) continue;
      fe_texture_object_struct *texture =
          fake_texture_new(context, bitmap, static_cast<uint32_t>(cell.size.width),
                           static_cast<uint32_t>(cell.size.height), target, 2, filter, bitmap->format);
      // The routine only borrows the texture, which is released right after the call; it must
      // retain it to keep it.
      routine(texture, info, &cell);
      fe_release(texture);
    }
}

fe_texture_object_struct *null_texture(fe_context_struct *context, int) {
  FakeLog &log = fake_log(context);
  // Made on first use and then shared. The log keeps its own reference, and each caller gets
  // another one to release.
  if (log.null_texture == nullptr) log.null_texture = fake_texture_new(context, nullptr, 0, 0, 1, 1, 1, 0);
  return fe_retain(log.null_texture);
}

void set_texture_modes(fe_context_struct *, fe_texture_object_struct *, int, uint32_t, int, int) {}

fe_texture_cache_struct *texture_cache(fe_context_struct *context, bool create) {
  FakeLog &log = fake_log(context);
  log.events.push_back("texture_cache");
  // A cache is made only when the caller asks for creation and the log permits it; otherwise the
  // answer stays null. The scheme settings are read just once, at creation, so a test must set
  // them before that.
  if (log.cache == nullptr && create && log.with_cache)
    log.cache = fe_texture_cache_new_with_scheme(log.cache_reuse_across_wrap, log.cache_new_scheme);
  // Handed out without a retain, unlike the null texture.
  return log.cache;
}

void texture_limits(fe_context_struct *context, double size[2], uint64_t *bytes) {
  size[0] = size[1] = fake_log(context).max_size;
  *bytes = fake_log(context).max_bytes;
}

void bind_texture(fe_context_struct *context, fe_texture_object_struct *texture, int unit) {
  FakeLog &log = fake_log(context);
  log.binds.emplace_back(texture, unit);
  // Only unit 0 is sampled by quad; bindings of other units are just recorded.
  if (unit == 0) log.bound = texture;
}

void unbind_texture(fe_context_struct *context, int unit, int) {
  FakeLog &log = fake_log(context);
  log.unbinds++;
  if (unit == 0) log.bound = nullptr;
}

void kernel_target(fe_context_struct *context, const fe_kernel_request *request, fe_kernel_target *target) {
  // Only the first sampler is kept, and a request without samplers adds no entry.
  if (request->n_samplers > 0) fake_log(context).kernel_samplers.push_back(request->samplers[0]);
  target->hoist_texcoords = fake_log(context).hoist_texcoords;
}

bool load_kernel(fe_context_struct *context, fe_kernel_struct *, const fe_kernel_target *target, bool) {
  // The last parameter is ignored, so trial loads and real loads are recorded alike, including
  // those that are then refused.
  fake_log(context).kernels.push_back(*target);
  return fake_log(context).accept_kernels;
}

fe_kernel_table_struct *kernel_table(fe_context_struct *context) {
  FakeLog &log = fake_log(context);
  if (!log.with_kernel_table) return nullptr;
  if (log.kernel_table == nullptr) log.kernel_table = fe_kernel_table_new();
  return log.kernel_table;
}

const int32_t *program_limits(fe_context_struct *context, int) {
  FakeLog &log = fake_log(context);
  // The result carries no length, so a list of fewer than 10 values is answered with null instead
  // of a short array.
  return log.program_limits.size() >= 10 ? log.program_limits.data() : nullptr;
}

void begin(fe_context_struct *context) { fake_log(context).events.push_back("begin"); }
void end(fe_context_struct *context) { fake_log(context).events.push_back("end"); }
void purge(fe_context_struct *context) {
  // The pointer is tested directly because a purge can still arrive after fake_finalize has
  // deleted the log and set it to null.
  if (static_cast<fake_context_struct *>(context)->log != nullptr) fake_log(context).events.push_back("purge");
}
void collect(fe_context_struct *context) { fake_log(context).events.push_back("collect"); }

bool set_blend(fe_context_struct *context, int mode, int *previous) {
  FakeLog &log = fake_log(context);
  // Written before any refusal, so the caller learns the current mode even when the call returns
  // false.
  if (previous != nullptr) *previous = log.blend;
  // Without blending, mode 0 is accepted as already in force and nothing is recorded.
  if (!log.with_blending) return mode == 0;
  log.blend = mode;
  log.blend_modes.push_back(mode);
  return true;
}

// Premultiplied source over destination, per 8-bit channel.
uint32_t source_over(uint32_t source, uint32_t destination) {
  // The top byte is alpha. For example, 0x80800000 over 0xFF0000FF keeps 127/255 of the
  // destination: blue becomes (255 * 127 + 127) / 255 = 127, alpha 128 + 127 = 255, and the result
  // is 0xFF80007F. Adding 127 rounds to nearest.
  const uint32_t keep = 255 - (source >> 24);
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
    const uint32_t c = s + (d * keep + 127) / 255;
    // A colour larger than its alpha can push the sum past 255; without the cap it would spill
    // into the next channel.
    result |= (c > 255 ? 255 : c) << shift;
  }
  return result;
}

// The source bitmap of a fake texture, or null.
fe_bitmap_struct *source_bitmap(fe_texture_object_struct *texture) {
  // Null makes quad use the log's fill value instead of sampling.
  if (texture == nullptr || !fe_is_a(texture->source, fe_tiled_bitmap_type_id())) return nullptr;
  auto *tiled = static_cast<fe_tiled_bitmap_struct *>(texture->source);
  return tiled->bitmap;
}

void quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  FakeLog &log = fake_log(context);
  FakeQuad record;
  // The size comes from the record because the array parameter is really a pointer. Recording
  // happens before the early returns, so a quad that draws nothing is still seen.
  std::memcpy(record.vertices.data(), vertices, sizeof record.vertices);
  record.target = log.current;
  log.quads.push_back(record);
  if (log.current == nullptr || log.current->bitmap == nullptr) return;

  fe_bitmap_struct *destination = log.current->bitmap->bitmap;
  if (!fe_bitmap_ensure_data(destination)) return;
  fe_bitmap_struct *source = source_bitmap(log.bound);
  // A source whose pixels can't be provided leaves the target untouched, whereas having no source
  // fills it.
  if (source != nullptr && !fe_bitmap_ensure_data(source)) return;
  const DXRect bounds = log.current->bounds;
  // Only vertices 0 and 2 are read, as opposite corners of an upright rectangle. Vertex 0 must
  // have the smaller x and y, or the loops below run zero times.
  const float x0 = vertices[0].position[0], y0 = vertices[0].position[1];
  const float x1 = vertices[2].position[0], y1 = vertices[2].position[1];
  const float s0 = vertices[0].texcoord[0][0], t0 = vertices[0].texcoord[0][1];
  const float s1 = vertices[2].texcoord[0][0], t1 = vertices[2].texcoord[0][1];
  // Texture coordinates per unit of position along each axis.
  const double ds = x1 != x0 ? (static_cast<double>(s1) - s0) / (x1 - x0) : 0;
  // The guard avoids dividing by zero for a quad without height.
  const double dt = y1 != y0 ? (static_cast<double>(t1) - t0) / (y1 - y0) : 0;
  // Pixels that are only partly covered are written in full: from 1.5 to 3.2 the rows 1, 2 and 3
  // are drawn.
  for (float y = std::floor(y0); y < y1; y++) {
    for (float x = std::floor(x0); x < x1; x++) {
      // Positions are turned into buffer coordinates: with an origin of 10, x = 12 is column 2.
      // Pixels outside the buffer are skipped, which the unchecked pixel writes rely on.
      const double dx = x - bounds.origin.x, dy = y - bounds.origin.y;
      if (dx < 0 || dy < 0 || dx >= bounds.size.width || dy >= bounds.size.height) continue;
      uint32_t value = log.fill;
      // Nearest-pixel sampling: if positions 0 to 10 map to coordinates 0 to 20, ds is 2, and x =
      // 3 reads column floor(3.5 * 2) = 7.
      if (source != nullptr) {
        // At the pixel's centre.
        const double s = std::floor(s0 + (x + 0.5 - x0) * ds), t = std::floor(t0 + (y + 0.5 - y0) * dt);
        // A sample outside the source leaves the target pixel as it was; there is no wrapping or
        // clamping, whatever the texture's wrap value says.
        if (s < 0 || t < 0 || s >= static_cast<double>(source->width) || t >= static_cast<double>(source->height))
          continue;
        value = fake_pixel(source, static_cast<uint64_t>(s), static_cast<uint64_t>(t));
      }
      // Mode 1 blends with the pixel already there; any other mode overwrites it.
      if (log.blend == 1)
        value = source_over(value, fake_pixel(destination, static_cast<uint64_t>(dx), static_cast<uint64_t>(dy)));
      fake_set_pixel(destination, static_cast<uint64_t>(dx), static_cast<uint64_t>(dy), value);
    }
  }
  // The pixels were changed directly in memory, so the bitmap is told once, after the last write.
  fe_bitmap_mark_dirty(destination);
}

const fe_context_class_struct kFakeClass = [] {
  // Operations not assigned below stay null.
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-fake", sizeof(fe_context_class_struct), sizeof(fake_context_struct), fake_finalize,
                nullptr,           nullptr,                          nullptr,                     0,
                nullptr};
  klass.current_context = current_context;
  klass.buffer_activate = buffer_activate;
  klass.buffer_format_p = buffer_format_p;
  klass.load_texture = load_texture;
  // This slot has a generic function type. The engine must cast it back to the exact signature
  // before the call, so a change to the parameters here has to be matched there.
  klass.texture_tilable_p = reinterpret_cast<fe_context_gl_op_fn>(texture_tilable);
  klass.texture_tile_map = reinterpret_cast<fe_context_gl_op_fn>(texture_tile_map);
  klass.null_texture = null_texture;
  klass.set_texture_modes = set_texture_modes;
  klass.texture_cache = texture_cache;
  klass.texture_limits = texture_limits;
  klass.bind_texture = bind_texture;
  klass.unbind_texture = unbind_texture;
  klass.kernel_target = kernel_target;
  klass.load_kernel = load_kernel;
  klass.kernel_table = kernel_table;
  klass.program_limits = program_limits;
  klass.set_blend = set_blend;
  klass.begin = begin;
  klass.end = end;
  klass.quad = quad;
  klass.purge = purge;
  klass.collect = collect;
  return klass;
}();

const fe_class_struct kFakeTextureClass = {
    "fe-fake-texture", sizeof(fe_class_struct), sizeof(fe_texture_object_struct), nullptr, nullptr,
    nullptr,           nullptr,                 0,                                nullptr,
};

FE_DEFINE_TYPE_ID(fake_texture_type_id, kFakeTextureClass, fe_texture_object_type_id())

// An image kind whose texture is a tiled bitmap of known pixels.
struct pixel_image_struct : fe_image_struct {
  // Owned by the image: set by fake_pixel_image and released in the finalizer.
  fe_tiled_bitmap_struct *pixels;
};
void pixel_image_finalize(fe_object_struct *object) { fe_release(static_cast<pixel_image_struct *>(object)->pixels); }
fe_texture_object_struct *pixel_image_texture(fe_context_struct *context, fe_image_struct *image, DXRect *rect,
                                              int target, int wrap, int filter, void **) {
  auto *self = static_cast<pixel_image_struct *>(image);
  // Only the size of the rectangle is used. The source is the whole bitmap and the rectangle is
  // left unchanged, so coordinates refer to the full image.
  return fake_texture_new(context, self->pixels, static_cast<uint32_t>(rect->size.width),
                          static_cast<uint32_t>(rect->size.height), target, wrap, filter, FE_FORMAT_BGRA_8);
}
const fe_image_class_struct kPixelImageClass = [] {
  fe_image_class_struct klass = {};
  klass.base = {"test-pixel-image", sizeof(fe_image_class_struct), sizeof(pixel_image_struct), pixel_image_finalize,
                nullptr, nullptr, fe_image_hash, 0, nullptr};
  klass.texture_ref = pixel_image_texture;
  return klass;
}();
FE_DEFINE_TYPE_ID(pixel_image_type_id, kPixelImageClass.base, fe_image_type_id())

}  // namespace

FE_DEFINE_TYPE_ID(fake_context_type_id, kFakeClass.base, fe_context_type_id())

fake_context_struct *fake_context_new(FakeLog *log) {
  auto *context = static_cast<fake_context_struct *>(fe_new(fake_context_type_id()));
  // The context takes over the log and deletes it when finalised, so a caller's log must come from
  // new and can't be read after the last release. It is attached before construction so that
  // operations called from there can find it.
  context->log = log != nullptr ? log : new FakeLog;
  fe_context_construct(context, nullptr);
  return context;
}

fe_texture_object_struct *fake_texture_new(fe_context_struct *context, fe_object_struct *source, uint32_t width,
                                           uint32_t height, int target, int wrap, int filter, uint32_t format) {
  auto *texture = static_cast<fe_texture_object_struct *>(fe_new(fake_texture_type_id()));
  // The context is stored without a retain, so a texture doesn't keep it alive. The source below
  // is retained.
  texture->context = context;
  texture->source = fe_retain(source);
  texture->width = width;
  texture->height = height;
  texture->target = static_cast<uint8_t>(target);
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
  // Only the format bits are set; the other flags start as zero.
  texture->flags = static_cast<uint8_t>(format & FE_TEXTURE_OBJECT_FORMAT_MASK);
  return texture;
}

uint32_t fake_pixel(fe_bitmap_struct *bitmap, uint64_t x, uint64_t y) {
  uint32_t value;
  // Assumes 4 bytes per pixel whatever the bitmap's format, and doesn't check the range. With
  // rowbytes 64, pixel (3, 2) is at byte 2 * 64 + 3 * 4 = 140.
  std::memcpy(&value, static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes + x * 4, 4);
  return value;
}

void fake_set_pixel(fe_bitmap_struct *bitmap, uint64_t x, uint64_t y, uint32_t value) {
  std::memcpy(static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes + x * 4, &value, 4);
}

fe_image_struct *fake_pixel_image(uint64_t w, uint64_t h, uint32_t base) {
  fe_bitmap_struct bitmap{};
  fe_bitmap_init(&bitmap, w, h, 1, FE_FORMAT_BGRA_8);
  fe_bitmap_ensure_data(&bitmap);
  // Each value encodes its position: with base 0xFF000000, pixel (3, 2) is 0xFF000203. Values
  // repeat once the width exceeds 256, since x = 256 in row 0 equals x = 0 in row 1.
  for (uint64_t y = 0; y < h; y++)
    for (uint64_t x = 0; x < w; x++) fake_set_pixel(&bitmap, x, y, static_cast<uint32_t>(base + y * 256 + x));
  auto *image = static_cast<pixel_image_struct *>(fe_new(pixel_image_type_id()));
  image->extent = DXRectMake(0, 0, static_cast<double>(w), static_cast<double>(h));
  image->format = FE_FORMAT_BGRA_8;
  // The free routine goes along with the bitmap, so the pixels are not freed here.
  image->pixels = fe_tiled_bitmap_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr);
  return image;
}
