// Emitter particles on the recording back end: which particles are drawn,
// in which order, with which corners, texture coordinates, colours and
// state, and the layer flags an emitter asks for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/particles.h"
#include "compositor_fixture.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/emitter_layer.h"

namespace LV::OGL {
namespace {

using LV::Render::EmitterCell;
using LV::Render::EmitterCellsState;
using LV::Render::EmitterLayer;
using LV::Render::Particle;

constexpr float kPi = 3.14159265f;

LVAtom atom(char const *name) { return LVInternAtomWithCString(name, true); }

using test::image_of;

// A live white particle at (x, y), 0.5 s into a life of 1 s.
Particle particle(float x, float y, double birth = 0, float z = 0) {
  Particle p{};
  p.birth_time = birth;
  p.age = 0.5f;
  p.lifetime = 1;
  p.position[0] = x, p.position[1] = y, p.position[2] = z, p.position[3] = 1;
  for (float &c : p.color) c = 1;
  p.scale = 1;
  return p;
}

// Per cell, its particle slots (lifetime 0 marks a free one).
EmitterCellsState cells_state(std::vector<std::vector<Particle>> const &lists) {
  EmitterCellsState s;
  s.cell_count = lists.size();
  s.cells = static_cast<LV::Render::EmitterCellState *>(
      std::calloc(lists.size(), sizeof(LV::Render::EmitterCellState)));
  for (size_t i = 0; i < lists.size(); i++) {
    auto &cs = s.cells[i];
    cs.capacity = uint32_t(lists[i].size());
    cs.particles = static_cast<Particle *>(std::calloc(lists[i].size() + 1, sizeof(Particle)));
    for (size_t j = 0; j < lists[i].size(); j++) {
      cs.particles[j] = lists[i][j];
      if (lists[i][j].lifetime != 0) cs.count++, s.count++;
    }
  }
  return s;
}

Ref<EmitterCell> cell(LV::Render::Texture *contents) {
  Ref<EmitterCell> c = EmitterCell::new_cell();
  c->set_flags(EmitterCell::kFlagEnabled);
  if (contents) c->set_contents(contents);
  return c;
}

Ref<LV::Render::Array> array_of(std::vector<LV::Render::Object *> objects) {
  std::vector<void const *> p(objects.begin(), objects.end());
  return LV::Render::Array::new_array(uint32_t(p.size()), p.data(), true, 0);
}

// An emitter of the cells in the render mode, its state holding lists.
Ref<EmitterLayer> emitter(std::vector<LV::Render::Object *> cells, char const *mode,
                          std::vector<std::vector<Particle>> const &lists) {
  Ref<EmitterLayer> e = EmitterLayer::new_emitter();
  e->set_render_mode(atom(mode));
  Ref<LV::Render::Array> a = array_of(cells);
  EXPECT_TRUE(e->set_cells(a.get()));
  EXPECT_TRUE(e->make_state());
  e->state()->cells = cells_state(lists);
  return e;
}

struct Drawing {
  Drawing() : clip(LV::Bounds{0, 0, 400, 400}) {
    g.clip = &clip;
    g.transform = &transform;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    record.layer = layer.get();
    scope.emplace(c, &g);
  }
  // Every quad drawn, four vertices each, in drawing order.
  std::vector<Vertex> quads() const {
    std::vector<Vertex> out;
    for (auto const &d : c.draws) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
    return out;
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D transform = LVTransform3DIdentity;
  Gstate g;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {400, 400}});
  Layer record;
  std::optional<Context::FrameScope> scope;
};

TEST(EmitterParticles, LiveParticlesBecomeTexturedQuads) {
  Drawing d;
  Ref<LV::Render::Image> image = image_of(8, 4);
  Ref<EmitterCell> c = cell(image.get());
  Particle at_end = particle(50, 50);
  at_end.age = at_end.lifetime;  // its age has reached its lifetime
  Particle p = particle(100, 200);
  p.scale = 2;
  Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{at_end, Particle{}, p}});
  d.transform.m41 = 10;  // the layer's offset, applied by the back end
  render_emitter(d.c, &d.record, e.get());

  std::vector<Vertex> v = d.quads();
  ASSERT_EQ(v.size(), 4u);
  // Centre (100, 200), half size scale · (8, 4) / 2, corners clockwise
  // from the top left, with the texture's corners and z 0.
  double const xs[4] = {92, 108, 108, 92}, ys[4] = {196, 196, 204, 204};
  float const ss[4] = {0, 1, 1, 0}, ts[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(v[size_t(i)].x, xs[i]);
    EXPECT_EQ(v[size_t(i)].y, ys[i]);
    EXPECT_EQ(v[size_t(i)].z, 0);
    EXPECT_EQ(v[size_t(i)].w, 1);
    EXPECT_EQ(v[size_t(i)].s0, ss[i]);
    EXPECT_EQ(v[size_t(i)].t0, ts[i]);
    EXPECT_EQ(v[size_t(i)].color, 0xffffffffu);
  }
  auto const &draw = d.c.draws.back();
  EXPECT_EQ(draw.state.function, 2);  // colour times the image
  EXPECT_EQ(draw.state.blend_function(), kBlendSourceOver);
  EXPECT_EQ(draw.vertex_transform, &d.transform);
  ASSERT_EQ(d.c.bound_images.size(), 1u);
  EXPECT_EQ(d.c.bound_images[0].flags, 0x3fu);
  // Afterwards the state is as before and the lock is free.
  EXPECT_EQ(d.c.pending_state().function, 0);
  EXPECT_FALSE(d.c.pending_state().blending());
  EXPECT_EQ(d.c.vertex_transform_, nullptr);
  EXPECT_EQ(d.c.gstate(), &d.g);
  EXPECT_TRUE(e->state()->lock.try_lock());
  e->state()->lock.unlock();
}

TEST(EmitterParticles, ContentsRectangleSizesTheQuad) {
  Drawing d;
  Ref<LV::Render::Image> image = image_of(8, 4);
  Ref<EmitterCell> c = cell(image.get());
  double const r[4] = {0, 0, 0.5, 0.5};
  Ref<LV::Render::Vector> rect = LV::Render::Vector::new_vector(4, r);
  c->set_contents_rect(rect.get());
  Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{particle(20, 20)}});
  render_emitter(d.c, &d.record, e.get());
  std::vector<Vertex> v = d.quads();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 18);  // half of 4 wide
  EXPECT_EQ(v[0].y, 19);  // half of 2 high
  ASSERT_EQ(d.c.bound_images.size(), 1u);
  EXPECT_EQ(d.c.bound_images[0].flags, 0xbfu);  // marks the sub-rectangle
}

// The x of each quad's centre, in drawing order.
std::vector<double> centres(std::vector<Vertex> const &v) {
  std::vector<double> out;
  for (size_t i = 0; i + 3 < v.size(); i += 4) out.push_back((v[i].x + v[i + 1].x) / 2);
  return out;
}

TEST(EmitterParticles, RenderModesOrderTheParticles) {
  // Particle k sits at x = k; its birth time and depth put it elsewhere in
  // the orders. 200 particles sort in a buffer of 6400 bytes from the heap,
  // 5 on the stack.
  for (int n : {5, 200}) {
    std::vector<Particle> list;
    for (int k = 0; k < n; k++) {
      double const birth = double((k * 7) % n);
      float const z = float((k * 3) % n) - float(n) / 2;
      list.push_back(particle(float(k), 10, birth, z));
    }
    struct Case {
      char const *mode;
      // The particle drawn at place i, from its x.
      double (*key)(Particle const &);
    } cases[] = {
        {"unordered", nullptr},
        {"oldestFirst", [](Particle const &p) { return p.birth_time; }},
        {"oldestLast", [](Particle const &p) { return -p.birth_time; }},
        {"backToFront", [](Particle const &p) { return double(p.position[2]); }},
    };
    for (Case const &k : cases) {
      SCOPED_TRACE(std::string(k.mode) + " " + std::to_string(n));
      Drawing d;
      Ref<LV::Render::Image> image = image_of(2, 2);
      Ref<EmitterCell> c = cell(image.get());
      Ref<EmitterLayer> e = emitter({c.get()}, k.mode, {list});
      render_emitter(d.c, &d.record, e.get());
      std::vector<Particle> want = list;
      if (k.key)
        std::stable_sort(want.begin(), want.end(),
                         [&](Particle const &a, Particle const &b) { return k.key(a) < k.key(b); });
      std::vector<double> got = centres(d.quads());
      ASSERT_EQ(got.size(), size_t(n));
      for (int i = 0; i < n; i++) EXPECT_EQ(got[size_t(i)], want[size_t(i)].position[0]) << i;
    }
  }
  uint64_t bytes = 0;
  EXPECT_TRUE(particle_sort_bytes(200, &bytes));
  EXPECT_EQ(bytes, 6400u);
  EXPECT_FALSE(particle_sort_bytes(uint64_t(1) << 60, &bytes));
}

TEST(EmitterParticles, SortKeysKeepTheFloatOrder) {
  float const values[] = {-INFINITY, -1e30f, -2, -0.5f, -0.0f, 0, 1e-30f, 0.5f, 3, 1e30f, INFINITY};
  for (size_t i = 0; i + 1 < std::size(values); i++)
    EXPECT_LE(particle_sort_key(values[i]), particle_sort_key(values[i + 1])) << values[i];
  EXPECT_LT(particle_sort_key(-2), particle_sort_key(-0.5f));
  EXPECT_LT(particle_sort_key(0.5f), particle_sort_key(3));
}

TEST(EmitterParticles, SpinIsReducedAndApproximated) {
  // Within [-pi, pi] an angle enters unchanged; beyond, (t - floor t)·2π - π
  // with t = angle / 2π + 1/2: 3π becomes -π, the same turn as π.
  EXPECT_EQ(reduce_spin(kPi), kPi);
  EXPECT_EQ(reduce_spin(-kPi), -kPi);
  EXPECT_EQ(reduce_spin(1), 1);
  EXPECT_NEAR(reduce_spin(3 * kPi), -kPi, 1e-5);
  EXPECT_NEAR(reduce_spin(2.5f * kPi), 0.5f * kPi, 1e-5);
  EXPECT_NEAR(reduce_spin(-1.5f * kPi), 0.5f * kPi, 1e-5);
  for (float a = -kPi; a <= kPi; a += 0.01f) {
    float s, c;
    spin_sin_cos(a, &s, &c);
    EXPECT_NEAR(s, std::sin(a), 0.02) << a;
    EXPECT_NEAR(c, std::cos(a), 0.02) << a;
  }
}

TEST(EmitterParticles, SpunParticlesTurnTheirCorners) {
  Drawing d;
  Ref<LV::Render::Image> image = image_of(8, 4);
  Ref<EmitterCell> c = cell(image.get());
  Particle p = particle(100, 100);
  p.angle = 0.5f * kPi;
  Particle q = particle(200, 100);
  q.angle = 3 * kPi;  // as -π
  Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{p, q}});
  render_emitter(d.c, &d.record, e.get());
  std::vector<Vertex> v = d.quads();
  ASSERT_EQ(v.size(), 8u);
  float s, co;
  spin_sin_cos(0.5f * kPi, &s, &co);
  // The top-left corner (-4, -2) from the centre turned by a quarter.
  EXPECT_DOUBLE_EQ(v[0].x, co * -4.0 + 100 - s * -2.0);
  EXPECT_DOUBLE_EQ(v[0].y, co * -2.0 + 100 + s * -4.0);
  EXPECT_NEAR(v[0].x, 102, 0.1);
  EXPECT_NEAR(v[0].y, 96, 0.1);
  // Half a turn: the top-left corner lands near the bottom right.
  EXPECT_NEAR(v[4].x, 204, 0.1);
  EXPECT_NEAR(v[4].y, 102, 0.1);
}

TEST(EmitterParticles, ColoursClampPremultiplyAndTint) {
  struct Case {
    float rgba[4];
    uint32_t want;  // red in the low byte
  } cases[] = {
      {{2, 0.5f, -1, 0.5f}, 0x80004080u},
      {{1, 1, 1, 1}, 0xffffffffu},
      {{NAN, 1, INFINITY, NAN}, 0},
      {{NAN, 1, 1, 1}, 0xffffff00u},
      {{0.2f, 0.4f, 0.6f, -INFINITY}, 0},
  };
  for (Case const &k : cases) EXPECT_EQ(particle_color(k.rgba), k.want) << k.rgba[0];

  Drawing d;
  d.g.color = 0x80ff40ffu;  // alpha 0x80, blue 0xff, green 0x40, red 0xff
  Ref<LV::Render::Image> image = image_of(2, 2);
  Ref<EmitterCell> c = cell(image.get());
  Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{particle(10, 10)}});
  render_emitter(d.c, &d.record, e.get());
  std::vector<Vertex> v = d.quads();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].color, 0x80ff40ffu);  // 255 · (g + 1) >> 8 is g
}

TEST(EmitterParticles, NonFiniteParticlesDrawNothing) {
  Drawing d;
  Ref<LV::Render::Image> image = image_of(2, 2);
  Ref<EmitterCell> c = cell(image.get());
  Particle nan_x = particle(NAN, 10), inf_y = particle(10, INFINITY), huge = particle(10, 10);
  huge.scale = INFINITY;
  Particle spun = particle(10, 10);
  spun.angle = NAN;
  Ref<EmitterLayer> e = emitter({c.get()}, "backToFront", {{nan_x, inf_y, huge, spun, particle(30, 30)}});
  render_emitter(d.c, &d.record, e.get());
  EXPECT_EQ(centres(d.quads()), std::vector<double>{30});
}

TEST(EmitterParticles, SubCellsDrawForEveryParticleOfTheirCell) {
  Ref<LV::Render::Image> image = image_of(2, 2);
  Ref<EmitterCell> child = cell(image.get());
  Ref<EmitterCell> parent = cell(nullptr);  // draws only its sub-cells
  Ref<LV::Render::Array> subs = array_of({child.get()});
  ASSERT_TRUE(parent->set_sub_cells(subs.get()));
  Ref<EmitterCell> sibling = cell(image.get());

  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Drawing d;
    if (!enabled) parent->set_flags(0);
    Particle a = particle(1, 1), b = particle(2, 2);
    a.cells = cells_state({{particle(11, 0), particle(12, 0)}});
    b.cells = cells_state({{particle(13, 0)}});
    Ref<EmitterLayer> e = emitter({parent.get(), sibling.get()}, "unordered", {{a, b}, {particle(50, 0)}});
    render_emitter(d.c, &d.record, e.get());
    // A disabled cell draws neither itself nor its sub-cells.
    std::vector<double> const want = enabled ? std::vector<double>{11, 12, 13, 50} : std::vector<double>{50};
    EXPECT_EQ(centres(d.quads()), want);
    // The sibling after the sub-cells is still drawn with its image.
    EXPECT_EQ(d.c.draws.back().state.function, 2);
  }
}

TEST(EmitterParticles, MismatchedStateOrMissingImageDrawsNothing) {
  Ref<LV::Render::Image> image = image_of(2, 2);
  Ref<EmitterCell> c = cell(image.get());
  {
    Drawing d;  // two lists for one cell
    Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{particle(1, 1)}, {particle(2, 2)}});
    render_emitter(d.c, &d.record, e.get());
    EXPECT_TRUE(d.c.draws.empty());
  }
  {
    Drawing d;  // a cell without contents
    Ref<EmitterCell> bare = cell(nullptr);
    Ref<EmitterLayer> e = emitter({bare.get()}, "unordered", {{particle(1, 1)}});
    render_emitter(d.c, &d.record, e.get());
    EXPECT_TRUE(d.c.draws.empty());
    EXPECT_TRUE(d.c.bound_images.empty());
  }
}

TEST(EmitterParticles, AddingModesBlendWithPlus) {
  for (char const *mode : {"additive", "cheapAdditive", "oldestFirst"}) {
    SCOPED_TRACE(mode);
    Drawing d;
    Ref<LV::Render::Image> image = image_of(2, 2);
    Ref<EmitterCell> c = cell(image.get());
    Ref<EmitterLayer> e = emitter({c.get()}, mode, {{particle(1, 1)}});
    render_emitter(d.c, &d.record, e.get());
    ASSERT_FALSE(d.c.draws.empty());
    bool const adds = std::strcmp(mode, "oldestFirst") != 0;
    EXPECT_EQ(d.c.draws[0].state.blend_function(), adds ? 11u : unsigned(kBlendSourceOver));
    EXPECT_TRUE(d.c.draws[0].state.blending());
  }
}

TEST(EmitterParticles, DepthPreservingParticlesFaceTheViewer) {
  Drawing d;
  // Turned about y by 60 degrees: the quads are built around the
  // transformed centre in device space and stay upright and unsquashed.
  LVTransform3DMakeRotation_(&d.transform, M_PI / 3, 0, 1, 0);
  d.transform.m41 = 100, d.transform.m42 = 50;
  d.g.translation_only = false;
  Ref<LV::Render::Image> image = image_of(8, 4);
  Ref<EmitterCell> c = cell(image.get());
  Ref<EmitterLayer> e = emitter({c.get()}, "unordered", {{particle(20, 10, 0, 6)}});
  e->set_flags(EmitterLayer::kFlagPreservesDepth);
  render_emitter(d.c, &d.record, e.get());
  std::vector<Vertex> v = d.quads();
  ASSERT_EQ(v.size(), 4u);
  LVPoint centre{20, 10, 6, 1};
  LVPointApplyTransform_(&centre, &d.transform);
  EXPECT_DOUBLE_EQ(v[0].x, centre.x - 4);
  EXPECT_DOUBLE_EQ(v[1].x, centre.x + 4);
  EXPECT_DOUBLE_EQ(v[0].y, centre.y - 2);
  EXPECT_DOUBLE_EQ(v[2].y, centre.y + 2);
  for (Vertex const &k : v) EXPECT_DOUBLE_EQ(k.z, centre.z);
  EXPECT_EQ(d.c.draws.back().vertex_transform, nullptr);
}

TEST(EmitterPreparation, FlagsFollowActivityModeAndOpacity) {
  Ref<LV::Render::Image> image = image_of(2, 2);
  Ref<EmitterCell> c = cell(image.get());
  struct Case {
    char const *mode;
    bool active, depth;
    uint32_t layer_flags, features;
    uint32_t want;  // of 0x800, 0x200000 and 0x1000000
  } cases[] = {
      {"additive", true, false, 0, 0, kLayerSubclassContent | kLayerOffscreenGroup},
      {"cheapAdditive", true, false, kLayerTranslucent | kLayerNonDefaultCompositing, 0,
       kLayerSubclassContent},
      {"unordered", true, false, 0, 0, kLayerSubclassContent},
      {"unordered", true, false, kLayerTranslucent, 0, kLayerSubclassContent | kLayerOffscreenGroup},
      {"oldestFirst", true, false, kLayerTranslucent, kFeatureNoGroupOpacity, kLayerSubclassContent},
      {"backToFront", true, false, kLayerNonDefaultCompositing, kFeatureNoGroupOpacity,
       kLayerSubclassContent | kLayerOffscreenGroup},
      {"additive", false, true, 0, 0, kLayerKeepDepth},
      {"additive", true, true, 0, 0, kLayerKeepDepth | kLayerSubclassContent | kLayerOffscreenGroup},
  };
  for (Case const &k : cases) {
    SCOPED_TRACE(std::string(k.mode) + (k.active ? " active" : " idle"));
    test::SurfaceRecordingContext ctx;
    ctx.set_feature_flags(k.features);
    Ref<EmitterLayer> e = emitter({c.get()}, k.mode,
                                  {k.active ? std::vector<Particle>{particle(1, 1)} : std::vector<Particle>{}});
    if (k.depth) e->set_flags(EmitterLayer::kFlagPreservesDepth);
    Layer l;
    l.flags = k.layer_flags;
    prepare_emitter(ctx, &l, e.get());
    uint32_t const mask = kLayerSubclassContent | kLayerOffscreenGroup | kLayerKeepDepth;
    EXPECT_EQ(l.flags & mask, k.want);
  }
}

}  // namespace
}  // namespace LV::OGL
