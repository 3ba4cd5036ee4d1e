#ifndef HELVIN_TESTS_IMAGE_ENGINE_FAKE_FAKE_BACKEND_H
#define HELVIN_TESTS_IMAGE_ENGINE_FAKE_FAKE_BACKEND_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/engine/context.h"
#include "image/engine/texture/texture.h"

// A back end for the engine's tests. It records what the engine asks of it
// (quads, buffer activations, texture binds, kernel loads, purges) and draws
// quads on the CPU into the render buffer it was given: nearest samples of
// the texture bound to unit 0 (by its texture coordinates, in texels,
// interpolated across the quad's corners), or a solid fill colour when none
// is bound. Pixels are 4 bytes wide (the tests use "BGRA_8", premultiplied);
// with blending on, blend mode 1 composites source over what is there.

struct FakeQuad {
  std::array<fe_vertex_struct, 4> vertices;
  fe_buffer_struct *target;  // the buffer drawn into, null for the destination
};

struct FakeLog {
  // Configuration.
  double max_size = 32768;
  uint64_t max_bytes = 1ull << 40;
  uint64_t buffer_formats = ~0ull;  // bit f: buffers of format f are accepted
  bool with_cache = true;
  bool cache_new_scheme = true;
  bool cache_reuse_across_wrap = false;
  uint32_t fill = 0xFF0000FF;
  bool with_kernel_table = false;  // answer a kernel table (made on first use)
  std::vector<int32_t> program_limits;  // ten entries, or none
  bool accept_kernels = true;  // what load_kernel answers
  bool tilable = false;        // what texture_tilable_p answers
  void *gl_context = nullptr;  // what current_context answers (an OpenGL context of the tests)
  bool with_blending = false;  // answer set_blend (mode 1: source over)
  uint8_t hoist_texcoords = 0;  // what kernel_target names as hoisted texture coordinates

  // Records.
  std::vector<FakeQuad> quads;
  std::vector<fe_buffer_struct *> activations;  // null: the back end's destination
  std::vector<std::pair<fe_texture_object_struct *, int>> binds;
  int unbinds = 0;
  std::vector<fe_kernel_target> kernels;
  std::vector<fe_kernel_request_entry> kernel_samplers;  // the first sampler of each kernel-target request
  std::vector<std::string> events;  // "begin", "end", "purge", "collect", "texture_cache"
  int loads = 0;  // load_texture calls
  std::vector<DXRect> load_rects;  // the rectangle of each load_texture call
  // texture_tile_map: the bounds of each shape asked for (in the tiled
  // bitmap's space). The routine is called with a texture of the fake for
  // every tile of the bitmap's grid that meets those bounds.
  std::vector<DXRect> tile_map_shapes;
  std::vector<int> blend_modes;  // the modes set, in order

  // State.
  fe_buffer_struct *current = nullptr;
  fe_texture_object_struct *bound = nullptr;
  int blend = 0;
  fe_texture_cache_struct *cache = nullptr;
  fe_texture_object_struct *null_texture = nullptr;
  struct fe_kernel_table_struct *kernel_table = nullptr;
};

struct fake_context_struct : fe_context_struct {
  FakeLog *log;
};

fe_type_struct *fake_context_type_id();

// A constructed fake context; its log is freed with it.
fake_context_struct *fake_context_new(FakeLog *log = nullptr);
inline FakeLog &fake_log(fe_context_struct *context) { return *static_cast<fake_context_struct *>(context)->log; }

// A back-end texture of the fake over a source object (retained).
fe_texture_object_struct *fake_texture_new(fe_context_struct *context, fe_object_struct *source, uint32_t width,
                                           uint32_t height, int target, int wrap, int filter, uint32_t format);

// A w × h "BGRA_8" image whose pixel (x, y) is base + y × 256 + x; its
// texture is the whole of its pixels, whatever rectangle is asked for.
fe_image_struct *fake_pixel_image(uint64_t w, uint64_t h, uint32_t base = 0xFF000000u);

// The pixel at (x, y) of a bitmap of 4-byte pixels.
uint32_t fake_pixel(fe_bitmap_struct *bitmap, uint64_t x, uint64_t y);
void fake_set_pixel(fe_bitmap_struct *bitmap, uint64_t x, uint64_t y, uint32_t value);

#endif
