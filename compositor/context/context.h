#ifndef HELVIN_COMPOSITOR_CONTEXT_CONTEXT_H
#define HELVIN_COMPOSITOR_CONTEXT_CONTEXT_H

// LV::OGL::Context: the renderer behind every LVRenderOGL handle. It is
// abstract; its virtual member functions are the interface the back ends
// (OpenGL, software, recording) implement. docs/compositor.md describes
// the shape and the ownership rules.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "compositor/context/gstate.h"
#include "compositor/context/image.h"
#include "compositor/context/resources.h"
#include "compositor/context/vertex.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3D.h"
#include "platform/dizuzi/color_space.h"
#include "toolkit/bounds.h"
#include "toolkit/heap.h"

namespace LV::Render {
class Update;
class Texture;
class Image;
class TileCache;
}  // namespace LV::Render

namespace LV::ColorProgram {
class Cache;
struct Program;
}  // namespace LV::ColorProgram

namespace LV::OGL {

struct Image;
struct ContentsGeometry;

// Vertex and index storage on the destination.
struct Buffer {
  Buffer *previous = nullptr;
  Buffer *next = nullptr;  // also the bound-stack link
  uint64_t index_bytes = 0;
  void *index_data = nullptr;
  uint64_t vertex_bytes = 0;
  void *vertex_data = nullptr;
  uint32_t unmap_seed = 0;
  uint16_t countdown = 0;
  bool index_mapped = false;
  bool vertex_mapped = false;
  uint32_t index_name = 0;
  uint32_t vertex_name = 0;

  // The byte offset of a vertex pointer inside the mapped vertex storage,
  // the value the attribute-pointer calls of a bound buffer take; false
  // when the pointer lies outside the storage.
  bool vertex_byte_offset(Vertex const *v, size_t *offset) const;
};

enum ContextProperty : unsigned {
  kPropertyError = 0,
  kPropertyMaxIndices = 1,
  kPropertyMaxVertices = 2,
  kPropertyTextureUnits = 3,
  kPropertyQuads = 4,
  kPropertyHardwareScissor = 5,
  kPropertyColorLookupTables = 12,  // colour programs may use lookup tables
  kPropertyColorCubesOnly = 13,     // colour programs must use colour cubes
  kPropertyColorCubeSize = 14,
};

// GL filter enums; kFilterBest asks for the best filter available.
enum TextureFilter : unsigned {
  kFilterNearest = 0x2600,
  kFilterLinear = 0x2601,
  kFilterLinearMipmapLinear = 0x2703,
  kFilterBest = 0xffff,
};

enum SurfaceVolatility : uint8_t {
  kSurfaceNotVolatile = 0,
  kSurfaceVolatileKeep = 1,
  kSurfaceVolatileDiscard = 2,
};

// Feature-flag bits the context itself reads.
enum : uint32_t {
  kFeatureNoGroupOpacity = 0x4,      // translucent layers are not flattened into a group
  kFeatureWorkingSpace = 0x20,        // image filters work in the output space, 8-bit RGBA
  kFeatureNoColorMatching = 0x80,     // images are not colour-matched
  kFeatureAlwaysColorCubes = 0x200,  // colour programs are always colour cubes
};

// The render-texture flag that asks for the cube form of its colour
// program.
inline constexpr uint16_t kTextureFlagForceCube = 0x20;

// The GL filter of a layer's filter choice (0 nearest, 1 linear, 2
// trilinear, 3 best); others are linear.
TextureFilter texture_filter(unsigned layer_filter);

// Render-flag bits.
enum : uint8_t {
  kRenderClipOneRect = 0x01,
  kRenderLoadScissor = 0x02,
  kRenderOverflowed = 0x04,
  kRenderClipRectTest = 0x08,
  kRenderTranslationOnly = 0x20,
};

// The capacities of a pass's vertex array.
inline constexpr unsigned kPassVertexCapacity = 128;
inline constexpr unsigned kPassIndexCapacity = 384;

class Context {
 public:
  Context();
  virtual ~Context();
  Context(Context const &) = delete;
  Context &operator=(Context const &) = delete;

  // --- Back-end interface, in slot order ---
  virtual uint32_t get(ContextProperty p);
  virtual bool update();
  // Frees what the destination has finished with; without an update,
  // everything pooled.
  virtual void collect(LV::Render::Update *update);
  virtual void purge();
  virtual void init_state() {}
  virtual void restore_state() {}
  // With clip planes: clips in software (clip_primitives) and draws the
  // pieces as triangles through the plain slot; without planes, forwards.
  virtual void draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                             Vertex const *vertices, unsigned first, unsigned last,
                             ClipPlane const *planes);
  // The plain slot every back end draws with.
  virtual void draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                             Vertex const *vertices, unsigned first, unsigned last) = 0;
  virtual void draw_lines(unsigned /*first*/, unsigned /*count*/, LineVertex const *) {}
  virtual void flush(bool /*wait*/) {}
  virtual void finish() {}
  virtual void bind_square(unsigned unit, float *range);
  virtual void bind_circle(unsigned unit, float *range);
  virtual void bind_color_cube(unsigned /*unit*/, LV::Render::Image *) {}
  virtual void unbind_color_cube(unsigned /*unit*/) {}
  virtual bool should_tile_image(LV::Render::Texture *) { return false; }
  // Binds the texture on GL unit `unit`; the record, or null when nothing
  // can be drawn. rect receives the texture-coordinate rectangle.
  virtual Image *bind_image_impl(unsigned /*unit*/, LV::Render::Texture *, unsigned /*flags*/,
                                 TextureFilter, TextureFilter, float /*bias*/, float * /*rect*/) {
    return nullptr;
  }
  virtual Image *new_image();
  // Waits until the destination has finished with the record's texture.
  virtual void finish_image(Image *) {}
  // Frees the record's texture; the record stays usable.
  virtual void delete_image(Image *) {}
  virtual void bind_surface(Surface *s, unsigned unit, TextureFilter min, TextureFilter mag);
  virtual void unbind_surface(Surface *, unsigned unit) { unbind_image(nullptr, unit); }
  // Surfaces: made and freed by the back end (null when it has none).
  virtual Surface *create_surface(LV::Bounds const *) { return nullptr; }
  virtual Surface *create_null_surface() { return nullptr; }
  virtual void finalize_surface(Surface *s) { delete s; }
  virtual void set_surface(Surface *) {}
  // Whether the contents were kept.
  virtual bool set_surface_volatile(Surface *, SurfaceVolatility) { return true; }
  // Draws the surface blurred by size, moved by offset, through the
  // pending state (base: nothing).
  virtual void blur_surface(Surface *, DXSize const * /*size*/, DXSize const * /*offset*/) {}
  // Composites one prepared frame update into the destination (base: the
  // render pass).
  virtual void render(LV::Render::Update *update);

  // --- Image-filter bridge (compositor/jx/jx_bridge.h): images and image
  // contexts are opaque retained objects of the image API ---
  // A new image context for this back end, or null.
  virtual void const *create_jxcontext() { return nullptr; }
  // An image of the surface's pixels in the layer space m maps to device
  // space; null for a null surface.
  virtual void const *create_jximage(Surface * /*s*/, DXAffineTransform const * /*m*/) { return nullptr; }
  // Draws the image through m into the current destination within
  // bounds; releases the image when asked.
  virtual void render_jximage(void const *ctx, void const *image, DXAffineTransform const *m,
                              LV::Bounds const *bounds, bool release);
  // The cached image context, made on first use; dropped when the colour
  // space or the working-space feature changes, on purge and at the end.
  void const *jxcontext();
  void drop_jxcontext();
  virtual bool function_supported(unsigned /*function*/) { return true; }
  // Sets a parameter of the function being drawn (the blur functions'
  // offsets and weights); base: nothing.
  virtual void function_uniform(unsigned /*index*/, unsigned long /*components*/, float const * /*values*/) {}
  virtual bool set_destination(void * /*data*/, long /*rowbytes*/, unsigned long /*format*/,
                               void *, long, int, int, int, int) {
    return false;
  }
  virtual void invalidate_backend_ctx() {}
  virtual Buffer *allocate_buffer(unsigned long /*index_bytes*/, unsigned long /*vertex_bytes*/) {
    return nullptr;
  }
  virtual void finalize_buffer(Buffer *) {}
  virtual void set_buffer(Buffer *) {}

  // --- Renderer settings ---
  void set_feature_flags(uint32_t flags);
  uint32_t feature_flags() const { return feature_flags_; }
  void set_backend_ctx(void *ctx);
  void *backend_ctx() const { return backend_ctx_; }

  // --- Colour programs ---
  // The output colour space (display RGB unless set).
  DXColorSpace *color_space() const { return color_space_.get(); }
  // A new output space hands the colour-program cache the transform into
  // it, or deletes the cache when there is none.
  void set_colorspace(DXColorSpace *space);
  // The program that colour-matches contents of the source space into the
  // output space; null when none is needed or none can be made. The cache
  // is made on first use.
  LV::ColorProgram::Program *lookup_color_program(DXColorSpace *source, bool opaque, bool force_cube);
  // Hands the cache the back end's lookup-table, cube and cube-size
  // settings (a change flushes its programs).
  void update_color_program_cache();
  // Null before the first colour-matched image.
  LV::ColorProgram::Cache *color_program_cache() const { return color_programs_.get(); }

  // --- Resources kept across frames ---
  Surface *retain_null_surface();
  void release_surface(Surface *s);
  void push_surface(Surface *s, bool clear);
  void pop_surface();
  Buffer *create_buffer(unsigned long index_bytes, unsigned long vertex_bytes);
  void delete_buffer(Buffer *b);
  CacheItem *cache_fetch(uint32_t key);
  void cache_write(CacheItem *item, Surface *s);
  bool cache_validate(CacheItem *item);
  uint64_t cache_bytes() const { return cache_bytes_; }
  uint64_t cache_limit_ = 8u << 20;
  // The current update's seed (all ones outside a render).
  uint32_t update_seed_ = 0xffffffff;

  // --- Images (images.cpp, bind_image.cpp) ---
  // The record of the texture's key; with create, made when missing.
  Image *lookup_image(LV::Render::Texture *texture, bool create);
  // Binds the texture to image slot `unit` of the pending state; the record
  // or null. rect receives the texture-coordinate rectangle (with flag
  // kBindSubRect it holds, on entry, the fractions of it to show).
  Image *bind_image(unsigned unit, LV::Render::Texture *texture, unsigned flags, TextureFilter min,
                    TextureFilter mag, float bias, ContentsGeometry const *geometry, float *rect);
  void unbind_image(Image *image, unsigned unit);
  void color_program(unsigned unit, LV::ColorProgram::Program const *program);
  void add_buffered_image(Image *image);
  // Render-notification observers (object deleted, shared memory volatile).
  void image_deleted(void *object);
  void shmem_volatile(void *object);
  // Made on first use.
  LV::Render::TileCache *tile_cache();
  // Records in the table (tests, diagnostics).
  size_t image_count();
  // Bytes uploaded to textures during the current render.
  uint64_t uploaded_bytes_ = 0;
  LV::Render::Update *update_ = nullptr;  // set only inside a render

  // --- Frame state ---
  ContextState &pending_state() { return *pending_; }
  ContextState const *committed_state() const { return committed_; }
  Gstate const *gstate() const { return gstate_; }
  // Makes g current; returns the previous Gstate.
  Gstate const *set_gstate(Gstate const *g);
  void push_context_state(ContextState *s);
  void pop_context_state(ContextState *s);

  // --- Vertex array ---
  void array_check(unsigned quads);
  void array_rect(double x0, double y0, double x1, double y1);
  void array_quad(LVPoint const &p0, LVPoint const &p1, LVPoint const &p2, LVPoint const &p3);
  void array_quad2d(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3);
  void array_indices(unsigned first);
  void array_indices_vec(uint16_t const idx[4]);
  void array_tex_rect(unsigned slot, double s0, double t0, double s1, double t1);
  void array_color(uint32_t color);
  void array_flush();
  void array_empty() { vertex_count_ = index_count_ = 0; }

  // Whether drawing opaque (or not) content with the pending blend needs
  // blending; whether a transparent source still changes the destination.
  bool need_blending(bool opaque) const;
  bool need_transparent_source() const;
  void texture_function_image();

  // Installs a pass's vertex array, state records and root Gstate for the
  // duration of one frame; render() and tests open one.
  class FrameScope {
   public:
    FrameScope(Context &c, Gstate const *root);
    ~FrameScope();
    FrameScope(FrameScope const &) = delete;
    FrameScope &operator=(FrameScope const &) = delete;

   private:
    Context &c_;
    Vertex vertices_[kPassVertexCapacity];
    uint16_t indices_[kPassIndexCapacity];
    ContextState pending_, committed_;
    alignas(8) unsigned char heap_block_[8192];
  };

  // The per-clip-rectangle loop of a primitive.
  class ClippedArray;

  // --- Per-render memory (inside a frame only) ---
  // Arena of the frame: imaging nodes, prepared layers, clip planes,
  // transform copies. Null outside a frame.
  x_heap *heap_ = nullptr;
  void *node_free_ = nullptr;   // free list of imaging nodes
  void *layer_free_ = nullptr;  // free list of prepared-layer records
  uint32_t texture_units_ = 0;
  // Bracket the drawing of a render.
  void begin_rendering(Gstate const &g);
  void end_rendering(Gstate const &g);
  // The texture to draw for contents drawn minified: a pre-scaled copy
  // from the tile cache, with the geometry adjusted to it, else texture.
  LV::Render::Texture *tile_cache_load(ContentsGeometry &geometry,
                                       LV::Render::Texture *texture);

  // Fields read and written by the primitives and the back ends.
  Vertex *vertices_ = nullptr;
  unsigned vertex_count_ = 0, vertex_capacity_ = 0;
  uint16_t *indices_ = nullptr;
  unsigned index_count_ = 0, index_capacity_ = 0;
  PrimitiveMode mode_ = kPrimitiveTriangles;
  uint8_t render_flags_ = 0;
  LV::Bounds pending_scissor_, committed_scissor_;
  bool pending_scissor_enabled_ = false, committed_scissor_enabled_ = false;
  double large_area_threshold_ = 0;
  LVTransform3D const *vertex_transform_ = nullptr;
  uint32_t state_generation_ = 0;
  uint32_t debug_flags_ = 0;
  uint32_t own_feature_flags_ = 0, feature_flags_ = 0;
  int32_t scissor_offset_x_ = 0, scissor_offset_y_ = 0;
  uint32_t last_collect_id_ = 0;
  Surface *surface_pool_ = nullptr;
  Surface *surface_top_ = nullptr;
  Surface *surface_set_ = nullptr;
  Surface *null_surface_ = nullptr;
  Buffer *free_buffers_ = nullptr;  // circular ring
  CacheItem *cache_oldest_ = nullptr, *cache_newest_ = nullptr;
  uint64_t cache_bytes_ = 0;
  void *backend_ctx_ = nullptr;
  void const *jxcontext_ = nullptr;  // retained
  bool has_surface_ = false;        // a surface is on the surface stack
  bool surface_is_clear_ = false;   // and nothing was drawn on it since its clear

 private:
  ContextState *pending_ = nullptr;
  ContextState *committed_ = nullptr;
  Gstate const *gstate_ = nullptr;
  Ref<DXColorSpace> color_space_;
  std::unique_ptr<LV::ColorProgram::Cache> color_programs_;

  // The image table and the lists it feeds, under images_lock_; the
  // buffered list belongs to the rendering thread.
  void collect_images(LV::Render::Update *update, uint32_t seed);
  void watch_images();
  void unwatch_images();
  void drop_images();
  std::mutex images_lock_;
  std::unordered_map<void const *, Image *> images_;
  std::vector<Image *> deleted_images_, released_images_;
  std::vector<Image *> buffered_images_;
  std::unique_ptr<LV::Render::TileCache> tile_cache_;
};

class Context::ClippedArray {
 public:
  ClippedArray(Context &c, bool software_clip, bool one_batch_per_rect);
  void start();
  // Whether the caller emits its geometry once more, for clip rectangle r.
  bool next_rect(LV::Bounds &r);

 private:
  Context &c_;
  LV::Shape const *clip_;
  uint32_t offset_ = 0, index_ = 0;
  bool software_clip_;
  bool one_batch_;
  bool started_ = false;
  bool take(LV::Bounds &r);
};

}  // namespace LV::OGL

#endif
