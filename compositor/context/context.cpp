// LV::OGL::Context: construction, the base behaviour of the back-end
// slots, the frame scope, Gstate and state stacking, bound buffers.

#include "compositor/context/context.h"

#include <cstring>

#include "compositor/clip/clip_primitives.h"
#include "compositor/color/color_program_cache.h"
#include "compositor/filters/render_filter_hooks.h"
#include "compositor/jx/jx_bridge.h"
#include "helvin/LVDebug.h"
#include "render/context/collect.h"
#include "render/images/tile_cache.h"
#include "toolkit/color.h"
#include "toolkit/shape.h"

namespace LV::OGL {

// Keeps the renderer's frame state and supplies the defaults that back ends override. A FrameScope
// lends the context its vertex arrays, state records and heap; inside it, set_gstate turns the
// current Gstate into blend bits and scissor flags, and context states stack through previous
// links in records the callers provide. The pending state is null outside a frame, so pushing a
// state needs an open scope. Drawing with clip planes comes back through the plain draw call as
// triangles.
void init_gstate(Gstate &g, Gstate const *parent) {
  g.color_gradient = nullptr;
  g.color = 0xffffffff;
  g.brightness = 255;
  g.blend_function = kBlendCopy;
  if (parent) {
    g.clip = parent->clip;
    g.clip_planes = parent->clip_planes;
    g.transform = parent->transform;
    g.translation_only = parent->translation_only;
    g.culling_allowed = parent->culling_allowed;
  }
}

// Keeps dst's own previous link, so copying the values does not relink the stack dst stands in.
void copy_gstate(Gstate &dst, Gstate const &src) {
  Gstate const *previous = dst.previous;
  dst = src;
  dst.previous = previous;
}

bool Buffer::vertex_byte_offset(Vertex const *v, size_t *offset) const {
  auto const p = reinterpret_cast<uintptr_t>(v);
  auto const start = reinterpret_cast<uintptr_t>(vertex_data);
  // The start gives offset 0; the address just past the end is refused, and offset stays unwritten
  // on failure.
  if (!vertex_data || p < start || p - start >= vertex_bytes) return false;
  *offset = p - start;
  return true;
}

Context::Context()
    : feature_flags_(LVRenderGetGlobalFeatureFlags()), color_space_(LVGetColorSpace(kLVColorSpaceDisplayRGB)) {
  install_render_filter_hooks();
  watch_images();
}

Context::~Context() {
  drop_jxcontext();
  // The observers go before the image table is dropped. Virtual calls made from here on run the
  // base versions, as the back end's part is already destroyed.
  unwatch_images();
  drop_images();
  for (CacheItem *item = cache_oldest_, *next; item; item = next) {
    next = item->newer;
    delete item;
  }
}

// The cube size needs a value other than 0, since the program cache makes no cube programs at size
// 0.
uint32_t Context::get(ContextProperty p) { return p == kPropertyColorCubeSize ? 32 : 0; }

bool Context::update() { return true; }

void Context::purge() {
  drop_jxcontext();
  {
    std::lock_guard<std::mutex> hold(images_lock_);
    for (auto const &e : images_) deleted_images_.push_back(e.second);
    images_.clear();
  }
  collect(nullptr);
  // Cube images and lookup tables lost their textures with the images;
  // the programs are made again on their next use.
  if (color_programs_) color_programs_->flush();
  update_color_program_cache();
}

void Context::bind_square(unsigned unit, float *range) {
  if (unit < 3) {
    pending_->image_kind[unit] = kImageSquare;
    pending_->texcoord_scale[unit][0] = 1;
    pending_->texcoord_scale[unit][1] = 1;
  }
  range[0] = -1;
  range[1] = 1;
}

void Context::bind_circle(unsigned unit, float *range) {
  bind_square(unit, range);
  if (unit < 3) pending_->image_kind[unit] = kImageCircle;
}

void Context::bind_surface(Surface *s, unsigned unit, TextureFilter, TextureFilter) {
  if (unit < 3 && pending_) pending_->image_kind[unit] = s ? s->image_kind : uint8_t(kImageNull);
}

namespace {

void draw_triangles(Vertex *v, unsigned n, void *info) {
  static_cast<Context *>(info)->draw_elements(kPrimitiveTriangles, n, nullptr, v, 0, n);
}

}  // namespace

void Context::draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                            Vertex const *vertices, unsigned first, unsigned last,
                            ClipPlane const *planes) {
  if (!planes) {
    draw_elements(mode, count, indices, vertices, first, last);
    return;
  }
  LVTransform3D const *t = vertex_transform_;
  bool const translation_only = (render_flags_ & kRenderTranslationOnly) != 0;
  // clip_primitives is given the transform, so it is taken off the context while the pieces are
  // drawn; otherwise they would be transformed twice.
  if (t) {
    vertex_transform_ = nullptr;
    state_generation_++;
  }
  clip_primitives(mode, count, indices, vertices, nullptr, planes, t, translation_only, nullptr,
                  0, &draw_triangles, this);
  if (t) {
    vertex_transform_ = t;
    if (translation_only) render_flags_ |= kRenderTranslationOnly;
    state_generation_++;
  }
}

Gstate const *Context::set_gstate(Gstate const *g) {
  Gstate const *previous = gstate_;
  // Setting the same pointer again does nothing, so edits made to the current Gstate are not
  // picked up here.
  if (g == gstate_) return previous;
  bool const one_rect = g && g->clip && g->clip->is_rect();
  // Replaces only the low four bits: 0x35 with function 2 becomes 0x32.
  if (g && pending_) pending_->blend = uint8_t((pending_->blend & ~0xf) | (g->blend_function & 0xf));
  if (one_rect && gstate_ && gstate_->clip && g->clip->equal(gstate_->clip)) {
    // The scissor loaded for the same rectangle stays valid.
    render_flags_ |= kRenderClipOneRect;
  } else {
    pending_scissor_enabled_ = false;
    render_flags_ &= static_cast<uint8_t>(~(kRenderClipOneRect | kRenderLoadScissor));
    if (one_rect) render_flags_ |= kRenderClipOneRect | kRenderLoadScissor;
  }
  gstate_ = g;
  return previous;
}

void Context::push_context_state(ContextState *s) {
  *s = *pending_;
  // Set after the copy, which would overwrite it. The record must stay alive until it is popped.
  s->previous = pending_;
  pending_ = s;
}

void Context::pop_context_state(ContextState *s) { pending_ = s->previous; }

Context::FrameScope::FrameScope(Context &c, Gstate const *root) : c_(c) {
  c.vertices_ = vertices_;
  c.vertex_capacity_ = kPassVertexCapacity;
  c.indices_ = indices_;
  c.index_capacity_ = kPassIndexCapacity;
  c.vertex_count_ = c.index_count_ = 0;
  c.mode_ = c.get(kPropertyQuads) ? kPrimitiveQuads : kPrimitiveTriangles;
  c.pending_ = &pending_;
  c.committed_ = &committed_;
  c.render_flags_ = 0;
  c.debug_flags_ = LVGetDebugFlags();
  c.heap_ = x_heap_new_with_ptr(0, heap_block_, sizeof heap_block_);
  c.node_free_ = c.layer_free_ = nullptr;
  // Comes after pending_ is set, which receives the blend, and after render_flags_ is cleared,
  // which would wipe the scissor bits set here.
  c.set_gstate(root);
}

Context::FrameScope::~FrameScope() {
  c_.vertices_ = nullptr;
  c_.indices_ = nullptr;
  c_.vertex_capacity_ = c_.index_capacity_ = 0;
  c_.vertex_count_ = c_.index_count_ = 0;
  c_.pending_ = c_.committed_ = nullptr;
  // With no Gstate left, the next frame cannot match an old rectangle and asks for its scissor
  // anew.
  c_.gstate_ = nullptr;
  x_heap_free(c_.heap_);
  c_.heap_ = nullptr;
  c_.node_free_ = c_.layer_free_ = nullptr;
}

}  // namespace LV::OGL
