// Emitter layer and cell records: the frame step's rules, property access
// by key path, copies, wire round trips and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/layers/emitter_layer.h"
#include "render/objects/key_path.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace LV::Render;

// The tests compare atoms with ==, which relies on equal names giving the same atom.
LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// An enabled cell with a speed of 10, full scale and all four colour components at 1. The tests
// add ranges or accelerations themselves, so what a test does not set here or later keeps the
// value new_cell gave it.
Ref<EmitterCell> cell(float rate, float lifetime, const char* name = nullptr) {
  Ref<EmitterCell> c = EmitterCell::new_cell();
  float* k = c->parameters();
  k[EmitterCell::kBirthRate] = rate;
  k[EmitterCell::kLifetime] = lifetime;
  k[EmitterCell::kVelocity] = 10;
  k[EmitterCell::kScale] = 1;
  for (int i = 0; i < 4; ++i) k[EmitterCell::kRed + i] = 1;
  c->set_flags(EmitterCell::kFlagEnabled);
  if (name) c->set_name(atom(name));
  return c;
}

// Takes bare pointers, so the caller's own references have to hold the objects until the array is
// built.
Ref<Array> array_of(std::vector<Object*> objects) {
  std::vector<const void*> p(objects.begin(), objects.end());
  return Array::new_array(uint32_t(p.size()), p.data(), true, 0);
}

// A layer of default multipliers (all 1) holding the cells, with its own
// state.
Ref<EmitterLayer> emitter(std::vector<Object*> cells, uint32_t seed = 0) {
  // The state is made directly with make_state, without a context or a commit. The seed is set
  // before that, since a new state takes its random number from the record's seed.
  Ref<EmitterLayer> e = EmitterLayer::new_emitter();
  float* p = e->parameters();
  p[EmitterLayer::kBirthRate] = p[EmitterLayer::kLifetime] = p[EmitterLayer::kVelocity] = 1;
  p[EmitterLayer::kScale] = p[EmitterLayer::kSpin] = 1;
  e->set_seed(seed);
  if (!cells.empty()) {
    Ref<Array> a = array_of(cells);
    EXPECT_TRUE(e->set_cells(a.get()));
  }
  EXPECT_TRUE(e->make_state());
  return e;
}

void run(EmitterLayer* e, double from, int frames, double step = 1.0 / 60) {
  // The last frame falls at from + (frames - 1) * step, not at from + frames * step. Tests that
  // continue the clock count on this: after ten frames from 1.0 the time is 1.0 + 9/60.
  for (int f = 0; f < frames; ++f) e->update(nullptr, from + f * step);
}

TEST(EmitterStep, RateTenLifetimeOneHoldsAboutTenAfterASecond) {
  Ref<EmitterCell> c = cell(10, 1);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1.0, 60);
  const uint64_t n = e->state()->cells.count;
  // Sixty frames span 59/60 of a second, so nearly ten births have fallen due and hardly any
  // particle has reached the age of one. The margin of one covers where the first and last birth
  // land.
  EXPECT_GE(n, 9u);
  EXPECT_LE(n, 11u);
}

TEST(EmitterStep, SameTimeTwiceKeepsResultAndRandomState) {
  Ref<EmitterCell> c = cell(30, 1);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1.0, 10);
  // This is the time of the last frame that run made, so the update sees no time pass. It still
  // reports activity, but draws no random numbers and adds no particles.
  const double t = 1.0 + 9 / 60.0;
  const uint32_t random = e->state()->random;
  const uint64_t count = e->state()->cells.count;
  EXPECT_TRUE(e->update(nullptr, t));
  EXPECT_EQ(e->state()->random, random);
  EXPECT_EQ(e->state()->cells.count, count);
}

TEST(EmitterStep, LongGapRestartsTheClockWithoutABurst) {
  Ref<EmitterCell> c = cell(60, 100);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1.0, 30);
  const uint64_t before = e->state()->cells.count;
  // The 30 frames ended at 1.0 + 29/60, so this leaves a gap of five seconds.
  const double later = 1.0 + 29 / 60.0 + 5;
  e->update(nullptr, later);
  EXPECT_EQ(e->state()->last_time, later);
  // One birth at most, not the 300 of the missed five seconds.
  EXPECT_LE(e->state()->cells.count, before + 1);
}

TEST(EmitterStep, SeedSevenTwiceGivesTheSameParticles) {
  Ref<EmitterCell> c = cell(50, 2);
  // The ranges make births depend on random numbers; without them two runs would agree whatever
  // the seed.
  c->parameters()[EmitterCell::kVelocityRange] = 20;
  c->parameters()[EmitterCell::kEmissionRange] = 1;
  Ref<EmitterLayer> a = emitter({c.get()}, 7), b = emitter({c.get()}, 7);
  run(a.get(), 1.0, 40);
  run(b.get(), 1.0, 40);
  const EmitterCellState &x = a->state()->cells.cells[0], &y = b->state()->cells.cells[0];
  ASSERT_EQ(x.count, y.count);
  ASSERT_GT(x.count, 0u);
  // The loop covers the capacity, not the count, because live particles may lie between free
  // slots. A lifetime of 0 marks a free slot, whose other fields are not compared.
  for (uint32_t i = 0; i < x.capacity; ++i) {
    EXPECT_EQ(x.particles[i].lifetime, y.particles[i].lifetime);
    if (x.particles[i].lifetime == 0) continue;
    EXPECT_EQ(0, std::memcmp(x.particles[i].position, y.particles[i].position, sizeof(float) * 4));
    EXPECT_EQ(0, std::memcmp(x.particles[i].velocity, y.particles[i].velocity, sizeof(float) * 4));
  }
}

TEST(EmitterStep, ActivityOfIdleAndStillbornCells) {
  struct Case {
    float rate, lifetime;
    bool active;
  } cases[] = {{0, 1, false}, {20, 0, true}};
  for (const Case& k : cases) {
    Ref<EmitterCell> c = cell(k.rate, k.lifetime);
    Ref<EmitterLayer> e = emitter({c.get()});
    bool last = false;
    for (int f = 0; f < 20; ++f) last = e->update(nullptr, 1.0 + f / 60.0);
    EXPECT_EQ(last, k.active) << k.rate << " " << k.lifetime;
    EXPECT_EQ(e->state()->cells.count, 0u);
  }
  Ref<EmitterLayer> none = emitter({});
  EXPECT_FALSE(none->update(nullptr, 1.0));
  Ref<EmitterLayer> stateless = EmitterLayer::new_emitter();
  // Without a state there is nothing to step, and update returns false instead of making one.
  EXPECT_FALSE(stateless->update(nullptr, 1.0));
  EXPECT_FALSE(stateless->is_active());
}

TEST(EmitterStep, BackwardsBirthsEndAtTheClock) {
  Ref<EmitterCell> c = cell(30, 1);
  Ref<EmitterLayer> e = emitter({c.get()});
  // The negative step runs the clock from 5.0 back to 5.0 - 19/60. Particles born later than the
  // current time must be gone, and those left must still be within their lifetime.
  run(e.get(), 5.0, 20, -1.0 / 60);
  const EmitterCellState& s = e->state()->cells.cells[0];
  ASSERT_GT(s.count, 0u);
  const double now = 5.0 - 19 / 60.0;
  for (uint32_t i = 0; i < s.capacity; ++i)
    if (s.particles[i].lifetime != 0) {
      EXPECT_LE(s.particles[i].birth_time, now);
      EXPECT_GT(s.particles[i].birth_time + s.particles[i].lifetime, now);
    }
}

TEST(EmitterStep, ListStopsAtItsCap) {
  // Twelve million births a second ask for 200,000 in each step of 1/60, and with a lifetime of
  // ten none die meanwhile. The count therefore ends exactly at the cap.
  Ref<EmitterCell> c = cell(12e6f, 10);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1.0, 3);
  EXPECT_EQ(e->state()->cells.cells[0].count, kMaxParticlesPerList);
}

TEST(EmitterStep, VolumeIsFlatWithoutPreservedDepth) {
  for (bool depth : {false, true}) {
    Ref<EmitterCell> c = cell(30, 2);
    // The acceleration and the latitude both move particles out of the plane, so a flat result
    // comes from the missing flag and not from flat motion.
    c->parameters()[EmitterCell::kZAcceleration] = 40;
    c->parameters()[EmitterCell::kEmissionLatitude] = 0.7f;
    Ref<EmitterLayer> e = emitter({c.get()});
    if (depth) e->set_flags(EmitterLayer::kFlagPreservesDepth);
    run(e.get(), 1.0, 30);
    EXPECT_EQ(e->has_depth(), depth);
    LV::Volume v;
    ASSERT_TRUE(e->get_volume(&v));
    if (depth) {
      EXPECT_LT(v.z0, v.z1);
    } else {
      EXPECT_EQ(v.z0, 0);
      EXPECT_EQ(v.z1, 0);
    }
    EXPECT_LT(v.x0, v.x1);
    DXRect r;
    ASSERT_TRUE(e->get_bounds(&r));
    // The bounds are the volume seen from the front and share its left edge.
    EXPECT_EQ(r.origin.x, v.x0);
  }
  Ref<EmitterLayer> idle = emitter({});
  LV::Volume v;
  EXPECT_FALSE(idle->get_volume(&v));
}

// Hostile values end the step and leave numbers the compositor can use.
TEST(EmitterStep, NonFiniteValuesAreHarmless) {
  struct Case {
    const char* what;
    int param;
    float value;
  } cases[] = {
      {"NaN rate", EmitterCell::kBirthRate, NAN},
      {"infinite rate", EmitterCell::kBirthRate, INFINITY},
      {"huge rate, lifetime 0", EmitterCell::kLifetime, 0},
      {"NaN lifetime", EmitterCell::kLifetime, NAN},
      {"infinite lifetime", EmitterCell::kLifetime, INFINITY},
      {"NaN velocity", EmitterCell::kVelocity, NAN},
      {"infinite velocity", EmitterCell::kVelocity, INFINITY},
  };
  for (const Case& k : cases) {
    // The base rate of a billion a second makes even the lifetime and velocity cases press on the
    // list limit; the case then overwrites one parameter, which may be the rate itself.
    Ref<EmitterCell> c = cell(1e9f, 1);
    c->parameters()[k.param] = k.value;
    Ref<EmitterLayer> e = emitter({c.get()});
    run(e.get(), 1.0, 3);
    EXPECT_LE(e->state()->cells.count, uint64_t(kMaxParticlesPerList)) << k.what;
    LV::Volume v;
    // A step may leave no volume at all, which is accepted. When there is one, infinite edges pass
    // but NaN does not.
    if (e->get_volume(&v)) {
      EXPECT_FALSE(std::isnan(v.x0) || std::isnan(v.x1)) << k.what;
    }
  }
  // A NaN rate counts as none.
  Ref<EmitterCell> c = cell(NAN, 1);
  Ref<EmitterLayer> e = emitter({c.get()});
  EXPECT_FALSE(e->update(nullptr, 1.0));
}

// At a time of 1e9 s an interval of 1e-9 s no longer moves the birth
// clock: the births stop instead of filling the list with one instant.
TEST(EmitterStep, BirthClockThatStopsAdvancingEndsTheBirths) {
  Ref<EmitterCell> c = cell(1, 10);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1e9, 3);
  // Near 1e9 neighbouring doubles lie about 1.2e-7 apart, so adding an interval of 1e-9 gives the
  // same time again. The three slow frames before this start the birth clock at the old rate.
  c->parameters()[EmitterCell::kBirthRate] = 1e9f;
  // The clock is up to a second ahead: step past it.
  run(e.get(), 1e9 + 3 / 60.0, 70);
  // Seventy frames with about one birth each, plus the few from before, stay under 80. A loop that
  // waited for the clock to move would fill the list instead.
  EXPECT_LE(e->state()->cells.count, 80u);
}

TEST(EmitterStep, NonFiniteFrameTimeRunsNoStep) {
  Ref<EmitterCell> c = cell(30, 1);
  Ref<EmitterLayer> e = emitter({c.get()});
  run(e.get(), 1.0, 10);
  const uint32_t random = e->state()->random;
  const double last = e->state()->last_time;
  for (double t : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    // The update still reports the layer as active, but neither the random number nor the last
    // time changes, so the next finite frame continues from a usable clock.
    EXPECT_TRUE(e->update(nullptr, t));
    EXPECT_EQ(e->state()->random, random);
    EXPECT_EQ(e->state()->last_time, last);
  }
}

// Sub-cells multiply the lists: the emitter's budget holds the total.
TEST(EmitterStep, NestedCellsStayWithinTheEmitterBudget) {
  // Each particle of an outer cell carries its own list for the inner cells. At 5000 a second
  // about 83 are born per frame and level, so the leaves grow with the product of the levels.
  Ref<EmitterCell> leaf = cell(5000, 10);
  Ref<EmitterCell> mid = cell(5000, 10);
  Ref<Array> leaves = array_of({leaf.get()});
  ASSERT_TRUE(mid->set_sub_cells(leaves.get()));
  Ref<EmitterCell> top = cell(5000, 10);
  Ref<Array> mids = array_of({mid.get()});
  ASSERT_TRUE(top->set_sub_cells(mids.get()));
  Ref<EmitterLayer> e = emitter({top.get()});
  run(e.get(), 1.0, 4);
  EXPECT_LE(e->state()->total, kMaxParticlesPerEmitter);
  // More than half the budget in use shows that the limit stopped the growth, and not a lack of
  // births.
  EXPECT_GT(e->state()->total, kMaxParticlesPerEmitter / 2);
}

TEST(EmitterCellTree, DepthAndSelfContainmentAreRefused) {
  Ref<EmitterCell> c = cell(1, 1);
  Ref<Array> self = array_of({c.get()});
  EXPECT_FALSE(c->set_sub_cells(self.get()));
  // A refused array leaves the cell as it was, here without sub-cells.
  EXPECT_EQ(c->sub_cells(), nullptr);
  // A chain of kMaxEmitterCellDepth cells is taken, one more is not.
  Ref<EmitterCell> chain = cell(1, 1);
  // One cell already has depth 1, so the loop starts at 1 and adds a parent until the chain is
  // exactly at the limit.
  for (int d = 1; d < kMaxEmitterCellDepth; ++d) {
    Ref<EmitterCell> parent = cell(1, 1);
    Ref<Array> a = array_of({chain.get()});
    ASSERT_TRUE(parent->set_sub_cells(a.get())) << d;
    chain = parent;
  }
  EXPECT_EQ(chain->depth(), kMaxEmitterCellDepth);
  Ref<EmitterCell> over = cell(1, 1);
  Ref<Array> a = array_of({chain.get()});
  EXPECT_FALSE(over->set_sub_cells(a.get()));
  Ref<EmitterLayer> e = EmitterLayer::new_emitter();
  // The layer does not count as a level: it takes the chain of full depth that another cell had to
  // refuse.
  EXPECT_TRUE(e->set_cells(a.get()));
}

TEST(EmitterProperties, LayerAndCellParametersByKeyPath) {
  Ref<EmitterCell> sub = cell(3, 1, "spark");
  Ref<EmitterCell> c = cell(5, 2, "fire");
  Ref<Array> subs = array_of({sub.get()});
  ASSERT_TRUE(c->set_sub_cells(subs.get()));
  Ref<EmitterLayer> e = emitter({c.get()});
  e->parameters()[EmitterLayer::kPositionY] = 7;
  double buffer[16], *result = nullptr;
  // Returns the number of values found and points result at them; 0 means the path leads nowhere,
  // and result is then not read.
  auto get = [&](std::vector<LVAtom> path) {
    return e->get_property(path.size(), path.data(), 16, buffer, &result);
  };
  const LVAtom cells = atom("emitterCells"), birth = atom("birthRate");
  ASSERT_EQ(get({cells, atom("fire"), birth}), 1u);
  EXPECT_EQ(result[0], 5);
  // A cell is reached by name or by index, and the path goes down through a further emitterCells
  // key to its sub-cells.
  ASSERT_EQ(get({cells, key_path_index_atom(0), cells, atom("spark"), birth}), 1u);
  EXPECT_EQ(result[0], 3);
  // The layer holds one cell, so index 1 is past the end.
  EXPECT_EQ(get({cells, key_path_index_atom(1), birth}), 0u);
  EXPECT_EQ(get({cells, atom("smoke"), birth}), 0u);
  EXPECT_EQ(get({cells, atom("fire"), atom("color")}), 0u);
  ASSERT_EQ(get({atom("emitterPosition")}), 2u);
  EXPECT_EQ(result[1], 7);
  ASSERT_EQ(get({atom("emitterPosition"), atom("y")}), 1u);
  EXPECT_EQ(result[0], 7);
  ASSERT_EQ(get({atom("spin")}), 1u);
  EXPECT_EQ(result[0], 1);

  const LVAtom path[] = {cells, atom("fire"), atom("velocityRange")};
  const double v = 2.5;
  e->set_property(3, path, false, 1, &v);
  EXPECT_EQ(c->parameters()[EmitterCell::kVelocityRange], 2.5f);
  // The third argument adds to the present value instead of replacing it: 2.5 + 2.5 = 5. The call
  // after it passes no values and leaves the 5 alone.
  e->set_property(3, path, true, 1, &v);
  EXPECT_EQ(c->parameters()[EmitterCell::kVelocityRange], 5.0f);
  e->set_property(3, path, false, 0, &v);
  EXPECT_EQ(c->parameters()[EmitterCell::kVelocityRange], 5.0f);

  LV::Render::KeyPath contents = 0;
  key_path_set_cstring(&contents, "emitterCells.fire.contents");
  EXPECT_TRUE(e->keypath_is_object(contents));
  Ref<Vector> thing = Vector::new_rect(DXRect{{0, 0}, {1, 1}});
  e->set_keypath_object(contents, thing.get());
  EXPECT_EQ(e->get_keypath_object(contents), thing.get());
  e->set_keypath_object(contents, nullptr);
  EXPECT_EQ(c->contents(), nullptr);
  // The path is freed before the variable is set again, and once more at the end.
  key_path_free(&contents);
  key_path_set_cstring(&contents, "emitterCells.smoke.contents");
  EXPECT_FALSE(e->keypath_is_object(contents));
  key_path_free(&contents);
}

TEST(EmitterRecords, CopiesShareTheStateAndCopyTheCells) {
  Ref<EmitterCell> c = cell(5, 2, "fire");
  Ref<EmitterLayer> e = emitter({c.get()}, 9);
  e->set_layer_id(42);
  Ref<LayerSubclass> copy = e->copy();
  auto* k = static_cast<EmitterLayer*>(copy.get());
  // The copy continues the same running particles because both records refer to one state, while
  // its cells are new objects that can be changed separately.
  EXPECT_EQ(k->state(), e->state());
  EXPECT_EQ(k->layer_id(), 42u);
  ASSERT_TRUE(k->cells());
  EXPECT_NE(k->cells()->object_at(0), c.get());
  EXPECT_EQ(static_cast<EmitterCell*>(k->cells()->object_at(0))->name(), atom("fire"));
  Ref<Array> empty = Array::new_array(0, nullptr, true, 0);
  // An empty array copies to no array, so null stands for no cells.
  EXPECT_EQ(emitter_cells_copy(empty.get()), nullptr);
}

TEST(EmitterRecords, CommitFindsTheStateOfTheSameLayerAndContext) {
  Ref<Context> ctx = render_layer_test::make_context();
  Ref<Context> other = render_layer_test::make_context();
  auto record = [](uint64_t id) {
    Ref<EmitterLayer> e = EmitterLayer::new_emitter();
    e->set_layer_id(id);
    e->set_seed(3);
    return e;
  };
  // A state belongs to a layer id together with a context. Records a and b agree in both and share
  // one; c differs in the context and d in the id.
  Ref<EmitterLayer> a = record(77), b = record(77), c = record(77), d = record(78);
  a->commit_layer(ctx.get(), nullptr, nullptr);
  b->commit_layer(ctx.get(), nullptr, nullptr);
  c->commit_layer(other.get(), nullptr, nullptr);
  d->commit_layer(ctx.get(), nullptr, nullptr);
  ASSERT_TRUE(a->state());
  EXPECT_EQ(a->state(), b->state());
  EXPECT_NE(a->state(), c->state());
  EXPECT_NE(a->state(), d->state());
  EXPECT_EQ(a->state()->random, 3u);
  // Before any frame has run the last time is -1.
  EXPECT_EQ(a->state()->last_time, -1);
  // When every record is gone the state leaves the list.
  a = nullptr;
  b = nullptr;
  Ref<EmitterLayer> again = record(77);
  again->commit_layer(ctx.get(), nullptr, nullptr);
  // The test looks the state up by id and context and does not compare it with the old pointer,
  // since a new state may be given the address of the freed one.
  EXPECT_EQ(EmitterState::find(77, ctx.get()).get(), again->state());
}

TEST(EmitterRecords, WireRoundTrip) {
  Ref<EmitterCell> sub = cell(3, 1, "spark");
  Ref<EmitterCell> c = cell(5, 2, "fire");
  // Every parameter gets its own value, so a swapped or skipped field shows up. Steps of one half
  // are exact in a float, which lets the result be compared byte for byte.
  for (int i = 0; i < EmitterCell::kParameterCount; ++i) c->parameters()[i] = float(i) * 0.5f - 3;
  // The minification filter sits from bit 1 and the magnification filter from bit 3; they are read
  // back below as 2 and 1.
  c->set_flags(EmitterCell::kFlagEnabled | (2 << 1) | (1 << 3));
  Ref<Vector> rect = Vector::new_rect(DXRect{{0, 0}, {0.5, 0.5}});
  c->set_contents_rect(rect.get());
  Ref<Array> subs = array_of({sub.get()});
  ASSERT_TRUE(c->set_sub_cells(subs.get()));
  // The seed uses the top bit and the layer id below needs more than 32 bits, so a signed or
  // narrowed field would not survive the trip.
  Ref<EmitterLayer> e = emitter({c.get()}, 0xDEADBEEF);
  e->set_layer_id(0x123456789ABCull);
  e->set_shape(atom("cuboid"));
  e->set_mode(atom("surface"));
  e->set_render_mode(atom("additive"));
  for (int i = 0; i < EmitterLayer::kParameterCount; ++i) e->parameters()[i] = float(i) + 0.25f;
  e->set_flags(EmitterLayer::kFlagPreservesDepth);
  Ref<Context> ctx = render_layer_test::make_context();
  // Starts as true, so the check passes only if the round trip clears it.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(ctx.get(), e.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeEmitter);
  auto* b = static_cast<EmitterLayer*>(back.get());
  // The running state does not travel. A decoded record has none until it is committed or
  // make_state is called.
  EXPECT_EQ(b->state(), nullptr);
  EXPECT_EQ(b->layer_id(), e->layer_id());
  EXPECT_EQ(b->seed(), 0xDEADBEEFu);
  EXPECT_EQ(b->shape(), atom("cuboid"));
  EXPECT_EQ(b->mode(), atom("surface"));
  EXPECT_EQ(b->render_mode(), atom("additive"));
  EXPECT_TRUE(b->has_depth());
  EXPECT_EQ(0, std::memcmp(b->parameters(), e->parameters(), sizeof(float) * EmitterLayer::kParameterCount));
  ASSERT_TRUE(b->cells() && b->cells()->count() == 1);
  auto* bc = static_cast<EmitterCell*>(b->cells()->object_at(0));
  EXPECT_EQ(bc->name(), atom("fire"));
  EXPECT_EQ(bc->minification_filter(), 2);
  EXPECT_EQ(bc->magnification_filter(), 1);
  EXPECT_TRUE(bc->enabled());
  EXPECT_EQ(0, std::memcmp(bc->parameters(), c->parameters(), sizeof(float) * EmitterCell::kParameterCount));
  ASSERT_TRUE(bc->contents_rect());
  EXPECT_EQ(bc->contents_rect()->rect().size.width, 0.5);
  ASSERT_TRUE(bc->sub_cells());
  EXPECT_EQ(static_cast<EmitterCell*>(bc->sub_cells()->object_at(0))->name(), atom("spark"));
  // The decoded cell knows its depth again: fire and its sub-cell spark make 2.
  EXPECT_EQ(bc->depth(), 2);

  // Seed 0 and no cells travel as such.
  Ref<EmitterLayer> plain = EmitterLayer::new_emitter();
  back = render_layer_test::round_trip(ctx.get(), plain.get(), &failed);
  ASSERT_TRUE(back && !failed);
  EXPECT_EQ(static_cast<EmitterLayer*>(back.get())->seed(), 0u);
  EXPECT_EQ(static_cast<EmitterLayer*>(back.get())->cells(), nullptr);
}

}  // namespace
