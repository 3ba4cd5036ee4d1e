// Emitter particles drawn as textured quads, cell by cell.

#include "compositor/primitives/particles.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVAtom.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/libsystem/log.h"
#include "render/images/image_texture.h"
#include "render/layers/emitter_layer.h"
#include "render/objects/vector.h"
#include "toolkit/radix_sort.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Draws an emitter's particles as textured quads, one cell of the emitter at a time.
// render_emitter locks the emitter state and walks the cell tree through draw_cells, which draws a
// cell's own particles and then descends into the cells nested in each particle. For each cell the
// image is bound, a Gstate is installed, the particles are put in order and their quads appended,
// and then the Gstate is restored. prepare_emitter works on the layer's flags instead, deciding
// whether the result needs an offscreen group.
constexpr uint8_t kFunctionColorTimesImage = 2;
constexpr uint8_t kBlendPlus = 11;
// Sort items up to this many bytes (with their scratch) live on the stack.
constexpr size_t kStackSortBytes = 4096;

// kArray needs no sorting; the other orders become float keys in ParticleOrder::build.
enum class Order { kArray, kDepth, kOldestFirst, kOldestLast };

struct Mode {
  Order order = Order::kArray;
  bool adds = false;  // particles add up (plus blending)
};

LVAtom atom_of(char const *name) { return LVInternAtomWithCString(name, true); }

// Additive modes keep array order, as a sum does not depend on order. An unrecognised mode gives
// array order with source-over blending.
Mode mode_of(LVAtom mode) {
  Mode m;
  if (mode == atom_of("backToFront")) m.order = Order::kDepth;
  else if (mode == atom_of("oldestFirst")) m.order = Order::kOldestFirst;
  else if (mode == atom_of("oldestLast")) m.order = Order::kOldestLast;
  else if (mode == atom_of("additive") || mode == atom_of("cheapAdditive")) m.adds = true;
  return m;
}

// A lifetime of zero marks an unused slot. draw_cells tests only the lifetime when it descends, so
// an expired particle's nested cells are still drawn.
bool live(LV::Render::Particle const &p) { return p.lifetime != 0 && p.age < p.lifetime; }

// Rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The negated test sends not-a-number to 0
// before the cast.
uint8_t unit_byte(float v) {
  float const b = v * 255.0f + 0.5f;
  if (!(b > 0)) return 0;
  return b >= 255.0f ? 255 : uint8_t(b);
}

float unit_clamp(float v) {
  if (!(v > 0)) return 0;  // not a number as well
  return v > 1 ? 1 : v;
}

// Each byte of c scaled by the matching byte of tint.
uint32_t tint_color(uint32_t c, uint32_t tint) {
  if (tint == 0xffffffffu) return c;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t const v = (c >> shift) & 0xff, t = (tint >> shift) & 0xff;
    // Using t + 1 makes a tint byte of 255 an exact identity (v * 256 >> 8) and 0 still gives 0; v
    // = 200 with t = 127 gives 100.
    out |= ((v * (t + 1)) >> 8) << shift;
  }
  return out;
}

void report_depth_once() {
  static std::atomic<bool> reported{false};
  // The exchange lets just one caller log, even with several threads drawing.
  if (!reported.exchange(true))
    x_log_warn("Lumavis: emitter cells nested deeper than %d levels are not drawn\n",
               kMaxParticleDrawDepth);
}

// The particles of one cell in drawing order: the array's order, or
// sorted by key in a buffer on the stack or the heap.
class ParticleOrder {
 public:
  // Keeps a reference to the cell state, which must outlive this object and stay unchanged between
  // build and each.
  ParticleOrder(LV::Render::EmitterCellState const &cs, Order order) : cs_(cs), order_(order) {}
  ~ParticleOrder() {
    if (heap_) std::free(heap_);
  }
  ParticleOrder(ParticleOrder const &) = delete;
  ParticleOrder &operator=(ParticleOrder const &) = delete;

  // False when the sort buffer cannot be had.
  bool build() {
    if (order_ == Order::kArray) {
      // Here count_ is only a flag for empty(): the scan stops at the first live particle, and
      // items_ stays null.
      for (uint32_t i = 0; i < cs_.capacity && !count_; i++) count_ += live(cs_.particles[i]);
      return true;
    }
    uint64_t bytes = 0;
    // The size covers cs_.count items plus as much scratch, which the sort takes from items_ +
    // cs_.count.
    if (!particle_sort_bytes(cs_.count, &bytes) || bytes > SIZE_MAX) return false;
    void *block = stack_;
    if (bytes > kStackSortBytes) {
      block = heap_ = std::malloc(size_t(bytes));
      if (!heap_) return false;
    }
    items_ = static_cast<LVRadixSortItem *>(block);
    // Never more items than the cell state counts, whatever its slots hold.
    for (uint32_t i = 0; i < cs_.capacity && count_ < cs_.count; i++) {
      LV::Render::Particle const &p = cs_.particles[i];
      if (!live(p)) continue;
      // Negating the birth time reverses the order, so one sort serves both oldestFirst and
      // oldestLast.
      float const key = order_ == Order::kDepth         ? p.position[2]
                        : order_ == Order::kOldestFirst ? float(p.birth_time)
                                                        : -float(p.birth_time);
      items_[count_].key = particle_sort_key(key);
      items_[count_].unused = 0;
      items_[count_].value = i;
      count_++;
    }
    LVRadixSort(count_, items_, items_ + cs_.count);
    return true;
  }
  bool empty() const { return count_ == 0; }
  // Calls f with every particle in order.
  template <class F>
  void each(F f) const {
    // A null items_ means build chose array order, so dead slots must be skipped here; sorted
    // items were filtered already.
    if (!items_) {
      for (uint32_t i = 0; i < cs_.capacity; i++)
        if (live(cs_.particles[i])) f(cs_.particles[i]);
      return;
    }
    for (uint32_t k = 0; k < count_; k++) f(cs_.particles[items_[k].value]);
  }

 private:
  LV::Render::EmitterCellState const &cs_;
  Order order_;
  uint32_t count_ = 0;
  LVRadixSortItem *items_ = nullptr;
  // Set only when the items do not fit in stack_; the destructor frees it.
  void *heap_ = nullptr;
  alignas(16) unsigned char stack_[kStackSortBytes];
};

struct Sprite {
  float w = 0, h = 0;          // the image's size in layer units at scale 1
  float tex[4] = {0, 0, 1, 1};  // s0, t0, s1, t1
};

// Appends the quad of one particle; false when it has no finite corners.
bool emit_particle(Context &c, LV::Render::Particle const &p, Sprite const &sprite, bool depth,
                   bool device_space, Gstate const &g) {
  LVPoint centre{p.position[0], p.position[1], p.position[2], p.position[3]};
  // Particles keep depth by being placed in device space, facing the viewer.
  if (device_space) LVPointApplyTransform_(&centre, &gstate_transform(g));
  // Half the scale, since the corners lie half a size either side of the centre.
  double const h = double(p.scale) * 0.5;
  double const hw = h * sprite.w, hh = h * sprite.h;
  double const cx = centre.x, cy = centre.y;
  // Corners run round the perimeter from min x, min y; ss and ts below follow the same order.
  double xs[4] = {cx - hw, cx + hw, cx + hw, cx - hw};
  double ys[4] = {cy - hh, cy - hh, cy + hh, cy + hh};
  if (p.angle != 0) {
    float s, co;
    spin_sin_cos(reduce_spin(p.angle), &s, &co);
    for (int i = 0; i < 4; i++) {
      double const dx = xs[i] - cx, dy = ys[i] - cy;
      // Rotates the offset about the centre: a quarter turn takes (1, 0) to (0, 1). dx and dy are
      // saved first because xs[i] is overwritten before ys[i] is computed.
      xs[i] = co * dx + cx - s * dy;
      ys[i] = co * dy + cy + s * dx;
    }
  }
  // Without depth the quad is flattened to z = 0, whatever the particle's own z.
  double const z = depth ? centre.z : 0.0;
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
  if (!std::isfinite(z) || !std::isfinite(centre.w)) return false;

  uint32_t const color = tint_color(particle_color(p.color), g.color);
  c.array_check(1);
  // Checked after array_check and before any write, so the four vertices below fit. A particle
  // that does not fit is skipped, as the caller ignores the result.
  if (c.vertex_count_ + 4 > c.vertex_capacity_) return false;
  unsigned const first = c.vertex_count_;
  Vertex *v = c.vertices_ + first;
  float const ss[4] = {sprite.tex[0], sprite.tex[2], sprite.tex[2], sprite.tex[0]};
  float const ts[4] = {sprite.tex[1], sprite.tex[1], sprite.tex[3], sprite.tex[3]};
  for (int i = 0; i < 4; i++) {
    v[i] = Vertex{};
    v[i].x = xs[i], v[i].y = ys[i], v[i].z = z, v[i].w = centre.w;
    v[i].s0 = ss[i], v[i].t0 = ts[i];
    v[i].color = color;
  }
  if (c.index_capacity_) c.array_indices(first);
  c.vertex_count_ += 4;
  return true;
}

// Binds the cell's image to slot 0 under a plain Gstate of the image's
// size; the bound record (null when it cannot be) and the sprite.
Image *bind_cell_image(Context &c, LV::Render::EmitterCell const &cell, LV::Render::Texture *texture,
                       Sprite &sprite) {
  float w = float(texture->width()), h = float(texture->height());
  unsigned flags = 0x3f;
  float rect[4] = {0, 0, 1, 1};
  if (LV::Render::Vector const *r = cell.contents_rect(); r && r->count() >= 4) {
    double const *k = r->values();
    for (int i = 0; i < 4; i++) rect[i] = float(k[i]);
    // The four values are read as two corners: a 64-pixel-wide image with x from 0.25 to 0.75
    // gives a sprite 32 wide.
    w = (rect[2] - rect[0]) * w;
    h = (rect[3] - rect[1]) * h;
    flags |= kBindSubRect;
  }
  if (!(std::isfinite(w) && std::isfinite(h))) return nullptr;
  sprite.w = w, sprite.h = h;
  // The clip only bounds what a tiled image binds; the quad's own size.
  float const cw = std::fabs(w) < 1e6f ? std::ceil(std::fabs(w)) : 1e6f;
  // The cap at 1e6 keeps the conversion to int32_t in range.
  float const ch = std::fabs(h) < 1e6f ? std::ceil(std::fabs(h)) : 1e6f;
  LV::Shape clip(LV::Bounds{0, 0, int32_t(cw), int32_t(ch)});
  LVTransform3D const identity = LVTransform3DIdentity;
  Gstate plain;
  init_gstate(plain, nullptr);
  plain.clip = &clip;
  plain.transform = &identity;
  plain.translation_only = true;
  plain.blend_function = kBlendSourceOver;
  plain.previous = c.gstate();
  Gstate const *previous = c.set_gstate(&plain);
  Image *bound = c.bind_image(0, texture, flags, texture_filter(cell.minification_filter()),
                              texture_filter(cell.magnification_filter()),
                              cell.parameter(LV::Render::EmitterCell::kMinificationFilterBias),
                              nullptr, rect);
  // plain, clip and identity are locals, so the previous Gstate has to be back before returning.
  c.set_gstate(previous);
  // Copied after the bind, so the sprite uses the rectangle as bind_image left it.
  for (int i = 0; i < 4; i++) sprite.tex[i] = rect[i];
  return bound;
}

// The particles of one cell with an image.
void draw_cell_particles(Context &c, LV::Render::EmitterLayer *emitter, LV::Render::EmitterCell const &cell,
                         LV::Render::Texture *texture, LV::Render::EmitterCellState const &cs) {
  Sprite sprite;
  Image *bound = bind_cell_image(c, cell, texture, sprite);
  // Nothing has been changed yet at this point, so there is nothing to restore.
  if (!bound) return;
  Gstate const &parent = *c.gstate();
  Mode const mode = mode_of(emitter->render_mode());
  Gstate g;
  copy_gstate(g, parent);
  g.previous = &parent;
  // The cell's blend function replaces the parent's in this copy; the tint colour and transform
  // still come from the parent.
  g.blend_function = mode.adds ? kBlendPlus : uint8_t(kBlendSourceOver);
  Gstate const *previous = c.set_gstate(&g);

  ParticleOrder order(cs, mode.order);
  if (order.build() && !order.empty()) {
    ContextState &st = c.pending_state();
    if (c.need_blending(false)) set_blending(c, true);
    bool const depth = emitter->has_depth();
    // With depth and a transform beyond translation, emit_particle transforms the centre itself,
    // so the vertex transform is left alone. A translation cannot tilt a quad, so that case takes
    // the back-end path and still keeps z.
    bool const device_space = depth && !g.translation_only;
    LVTransform3D const *saved_transform = c.vertex_transform_;
    uint8_t const saved_flags = c.render_flags_;
    if (!device_space) {
      // Flat particles: the back end applies the layer's transform.
      c.vertex_transform_ = &gstate_transform(g);
      c.render_flags_ = uint8_t(g.translation_only ? c.render_flags_ | kRenderTranslationOnly
                                                   : c.render_flags_ & ~kRenderTranslationOnly);
      // Bumped at every change of vertex transform or render flags, here and on restoring, so that
      // the change is noticed.
      c.state_generation_++;
    }
    st.function = kFunctionColorTimesImage;
    // Particles are replayed for each clip rectangle; each() leaves the order intact, so a single
    // build is enough.
    Context::ClippedArray loop(c, false, true);
    LV::Bounds clip;
    while (loop.next_rect(clip))
      order.each([&](LV::Render::Particle const &p) { emit_particle(c, p, sprite, depth, device_space, g); });
    if (!device_space) {
      c.vertex_transform_ = saved_transform;
      // Only the translation-only bit goes back to its saved value; the other flags keep any
      // change made while drawing.
      c.render_flags_ = uint8_t((c.render_flags_ & ~kRenderTranslationOnly) |
                                (saved_flags & kRenderTranslationOnly));
      c.state_generation_++;
    }
    set_blending(c, false);
  }
  // Runs even when the sort buffer could not be had, because g is a local that the context must
  // not keep pointing to.
  c.set_gstate(previous);
  c.unbind_image(bound, 0);
}

void draw_cells(Context &c, LV::Render::EmitterLayer *emitter, LV::Render::Array *cells,
                LV::Render::EmitterCellsState const *state, int depth) {
  // Cells and their states are paired by index, so differing counts mean they do not belong
  // together and nothing is drawn.
  if (!cells || !state || cells->count() != state->cell_count || !state->cells) return;
  if (depth > kMaxParticleDrawDepth) {
    report_depth_once();
    return;
  }
  ContextState &st = c.pending_state();
  for (uint32_t i = 0; i < cells->count(); i++) {
    LV::Render::Object *o = cells->object_at(i);
    if (!o || o->type() != LV::Render::kTypeEmitterCell) continue;
    auto const &cell = *static_cast<LV::Render::EmitterCell const *>(o);
    LV::Render::EmitterCellState const &cs = state->cells[i];
    if (!cell.enabled()) continue;
    LV::Render::Texture *texture = cell.contents() ? cell.contents()->texture_cast() : nullptr;
    // A cell without a texture draws nothing itself, but its nested cells are still visited below.
    if (texture && cs.particles) draw_cell_particles(c, emitter, cell, texture, cs);
    if (LV::Render::Array *sub = cell.sub_cells(); sub && cs.particles) {
      for (uint32_t j = 0; j < cs.capacity; j++)
        if (cs.particles[j].lifetime != 0) draw_cells(c, emitter, sub, &cs.particles[j].cells, depth + 1);
    }
  }
  // Nested calls clear this too; draw_cell_particles sets the function again for each cell it
  // draws.
  st.function = 0;
}

}  // namespace

// Brings an angle into -pi..pi, the range spin_sin_cos is fitted for, by keeping the fraction of a
// turn. For 4, t is about 1.137, the fraction 0.137, and the result about -2.283, which is 4 - 2
// pi.
float reduce_spin(float angle) {
  constexpr float kPi = 3.14159265f;
  if (angle >= -kPi && angle <= kPi) return angle;
  float const t = angle * (1.0f / (2.0f * kPi)) + 0.5f;
  return (t - std::floor(t)) * (2.0f * kPi) - kPi;
}

// Polynomial approximations that drift quickly outside -pi..pi, so reduce the angle first. They
// are not exact even at 0, where the cosine comes out as 0.9986; emit_particle skips the rotation
// for a zero angle and keeps exact corners.
void spin_sin_cos(float a, float *sin_out, float *cos_out) {
  float const a2 = a * a;
  *sin_out = a * ((0.0054653967f * a2 - 0.1534627f) * a2 + 0.9844168f);
  *cos_out = ((-0.000969668f * a2 + 0.03922769f) * a2 - 0.4953497f) * a2 + 0.99860674f;
}

// Colour is multiplied by alpha and packed with red in the lowest byte. (1, 0.5, 0, 0.5) gives
// bytes 128, 64, 0, 128, or 0x80004080.
uint32_t particle_color(float const rgba[4]) {
  float const a = unit_clamp(rgba[3]);
  uint32_t const r = unit_byte(unit_clamp(rgba[0]) * a), g = unit_byte(unit_clamp(rgba[1]) * a);
  uint32_t const b = unit_byte(unit_clamp(rgba[2]) * a), al = unit_byte(a);
  return r | g << 8 | b << 16 | al << 24;
}

// Maps floats to unsigned integers that compare in the same order. Positive values gain the top
// bit; negative ones are inverted, since their bits grow as the value falls. -2 gives 0x3fffffff,
// -1 gives 0x407fffff and 1 gives 0xbf800000.
uint32_t particle_sort_key(float f) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  __builtin_memcpy(&bits, &f, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Room for the items and an equal scratch area; false when the product overflows 64 bits.
bool particle_sort_bytes(uint64_t count, uint64_t *bytes) {
  return !__builtin_mul_overflow(count, uint64_t(2 * sizeof(LVRadixSortItem)), bytes);
}

void prepare_emitter(Context &c, Layer *layer, LV::Render::EmitterLayer *emitter) {
  // Set before the activity test, so an inactive emitter keeps this flag too.
  if (emitter->has_depth()) layer->flags |= kLayerKeepDepth;
  if (!emitter->is_active()) return;
  layer->flags |= kLayerSubclassContent;
  LVAtom const mode = emitter->render_mode();
  if (mode == atom_of("additive")) {
    // The particles add up among themselves, not onto what lies below.
    layer->flags |= kLayerOffscreenGroup;
  } else if (mode != atom_of("cheapAdditive")) {
    // Overlapping particles would show through one another if a layer's opacity were applied to
    // each, so the group is flattened first.
    bool const group_opacity =
        (layer->flags & kLayerTranslucent) && !(c.feature_flags() & kFeatureNoGroupOpacity);
    if (group_opacity || (layer->flags & kLayerNonDefaultCompositing))
      layer->flags |= kLayerOffscreenGroup;
  }
}

void render_emitter(Context &c, Layer const *, LV::Render::EmitterLayer *emitter) {
  LV::Render::EmitterState *state = emitter ? emitter->state() : nullptr;
  if (!state || !c.gstate()) return;
  // Held for the whole draw, since the particle arrays are read throughout; the cells pointer is
  // tested under it as well.
  std::lock_guard<std::mutex> hold(state->lock);
  if (!state->cells.cells) return;
  render_emitter_cells(c, emitter, emitter->cells(), &state->cells);
}

// Takes no lock: the caller must keep the state from changing meanwhile, as render_emitter does.
// Top-level cells count as depth 1.
void render_emitter_cells(Context &c, LV::Render::EmitterLayer *emitter, LV::Render::Array *cells,
                          LV::Render::EmitterCellsState const *state) {
  if (!emitter || !c.gstate()) return;
  draw_cells(c, emitter, cells, state, 1);
}

}  // namespace LV::OGL
