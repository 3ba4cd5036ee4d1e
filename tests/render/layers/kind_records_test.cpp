// The render records of gradient, replicator and shape layers: the colour
// ramp against a double-precision reference, property access by atom,
// copies, wire round trips and records from another process.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "render/images/pixel_format.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/replicator_layer.h"
#include "render/layers/shape_layer.h"
#include "render/objects/key_path.h"
#include "render/objects/path.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace LV::Render;

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// Rows need at least four channels, and there may be no more locations than colours. With an empty
// list the gradient is made without stored locations.
Ref<GradientLayer> gradient(std::vector<std::vector<float>> colors, std::vector<float> locations = {}) {
  Ref<GradientLayer> g = GradientLayer::new_gradient(uint32_t(colors.size()), !locations.empty());
  for (size_t i = 0; i < colors.size(); ++i)
    for (int j = 0; j < 4; ++j) g->colors()[4 * i + j] = colors[i][j];
  for (size_t i = 0; i < locations.size(); ++i) g->locations()[i] = locations[i];
  return g;
}

// The ramp's pixel i in double precision: the colour at t = (i + 0.5)/512
// between the stops around it, channels held to 0-1.
uint32_t reference_pixel(const GradientLayer& g, int i) {
  const uint32_t n = g.count();
  const double t = (i + 0.5) / 512.0;
  // Without stored locations the stops are spread evenly from 0 to 1, which needs at least two
  // colours or the division is by zero.
  auto loc = [&](uint32_t k) { return g.locations() ? double(g.locations()[k]) : double(k) / double(n - 1); };
  double c[4];
  const float* cs = g.colors();
  if (t <= loc(0)) {
    for (int j = 0; j < 4; ++j) c[j] = cs[j];
  } else if (t >= loc(n - 1)) {
    for (int j = 0; j < 4; ++j) c[j] = cs[4 * (n - 1) + j];
  } else {
    // The search ends within the stops because t is already known to lie between the first and
    // last. It leaves loc(k - 1) < t <= loc(k), so the divisor below is above zero.
    uint32_t k = 1;
    while (loc(k) < t) ++k;
    const double f = (t - loc(k - 1)) / (loc(k) - loc(k - 1));
    for (int j = 0; j < 4; ++j) c[j] = cs[4 * (k - 1) + j] + (cs[4 * k + j] - cs[4 * (k - 1) + j]) * f;
  }
  // NaN fails the first comparison and becomes 0.
  auto unit = [](double v) { return v > 0 ? (v < 1 ? v : 1) : 0; };
  // Colours are premultiplied by the unrounded alpha and then truncated. The 255.99 lets 1 reach
  // 255: alpha 0.5 gives 127.995, stored as 127, and full red under it is 127 as well.
  const double a = unit(c[3]) * 255.99;
  return (uint32_t(a) << 24) | (uint32_t(unit(c[0]) * a) << 16) | (uint32_t(unit(c[1]) * a) << 8) |
         uint32_t(unit(c[2]) * a);
}

// Takes the worst of the four bytes, not their sum, so being off by one in every channel still
// counts as 1.
int channel_difference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return worst;
}

TEST(GradientRecord, RampMatchesTheDoublePrecisionReference) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> colors;
    std::vector<float> locations;
  };
  // The out-of-range case shows that channels are clamped after interpolation. Its red goes from 2
  // to 0 and so stays full until halfway; clamping the stops first would make it fall from the
  // start.
  const Case cases[] = {
      {"red to blue", {{1, 0, 0, 1}, {0, 0, 1, 1}}, {}},
      {"three stops", {{1, 1, 0, 1}, {0, 1, 1, 0.5f}, {1, 0, 1, 1}}, {}},
      {"inner locations", {{0, 0, 0, 1}, {1, 1, 1, 1}}, {0.2f, 0.8f}},
      {"transparent", {{1, 1, 1, 0}, {1, 0, 0, 0}}, {}},
      {"out-of-range channels", {{2, -1, 0.5f, 1}, {0, 3, 0, 1}}, {}},
  };
  for (const Case& c : cases) {
    Ref<GradientLayer> g = gradient(c.colors, c.locations);
    Image* ramp = g->image();
    ASSERT_TRUE(ramp) << c.name;
    EXPECT_EQ(ramp->width(), 512u);
    EXPECT_EQ(ramp->height(), 1u);
    EXPECT_EQ(ramp->format(), uint32_t(kFormatBGRA8888));
    const auto* px = reinterpret_cast<const uint32_t*>(ramp->data(0));
    for (int i = 0; i < 512; ++i)
      ASSERT_LE(channel_difference(px[i], reference_pixel(*g, i)), 1) << c.name << " pixel " << i;
  }
}

// The first pixel's centre is at t = 0.5/512, about 0.001. Red is then about 255.7 and truncates
// to 255, and blue is about 0.25 and truncates to 0, so the end pixels are pure although they are
// interpolated.
TEST(GradientRecord, RedToBlueEndsExactly) {
  Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 0, 1, 1}});
  const auto* px = reinterpret_cast<const uint32_t*>(g->image()->data(0));
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[511], 0xFF0000FFu);
}

TEST(GradientRecord, LocationsHoldTheEndColoursOutside) {
  Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 1, 0, 1}}, {0.2f, 0.8f});
  const auto* px = reinterpret_cast<const uint32_t*>(g->image()->data(0));
  // Pixel 99 has its centre at about 0.194, before the stop at 0.2, and pixel 412 at about 0.806,
  // past 0.8. The pixels between, where the blend starts and ends, are left out.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(px[i], 0xFFFF0000u) << i;
  for (int i = 412; i < 512; ++i) EXPECT_EQ(px[i], 0xFF00FF00u) << i;
}

// Alpha above 1 used to spill into the red byte, and NaN converted to an
// undefined byte.
TEST(GradientRecord, AlphaIsHeldToItsByte) {
  Ref<GradientLayer> over = gradient({{0, 0, 1, 1.5f}, {0, 0, 1, 1.5f}});
  const auto* px = reinterpret_cast<const uint32_t*>(over->image()->data(0));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(px[i], 0xFF0000FFu) << i;
  // NaN alpha counts as 0, and premultiplying then clears the colour bytes too, hence a whole
  // pixel of 0.
  Ref<GradientLayer> nan = gradient({{1, 1, 1, NAN}, {1, 1, 1, NAN}});
  px = reinterpret_cast<const uint32_t*>(nan->image()->data(0));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(px[i], 0u) << i;
}

// Two threads drawing a gradient for the first time install one ramp and
// both use it.
TEST(GradientRecord, ConcurrentFirstDrawsInstallOneRamp) {
  constexpr int kThreads = 8;
  // A race may not show in one try, so it is repeated with a fresh gradient, and the barrier lets
  // the threads go together.
  for (int round = 0; round < 50; ++round) {
    Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 0, 1, 1}});
    const int32_t before = instance_count(kTypeImage);
    std::barrier start(kThreads);
    std::vector<Image*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Threads write to separate elements and the vector is read after the joins, so seen needs
        // no lock.
        seen[t] = g->image();
      });
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t], seen[0]);
    // Equal pointers alone would not show a ramp that lost the race and leaked; the image count
    // has to rise by exactly one.
    EXPECT_EQ(instance_count(kTypeImage), before + 1);
  }
}

TEST(GradientRecord, PropertyAccess) {
  Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 0, 1, 1}});
  g->set_start_point({0.25, 0.5});
  double buffer[8];
  double* result = nullptr;
  const LVAtom start[] = {atom("startPoint")};
  // Values are read through result and not from buffer, here and in the calls below.
  ASSERT_EQ(g->get_property(1, start, 8, buffer, &result), 2u);
  EXPECT_EQ(result[0], 0.25);
  const LVAtom start_y[] = {atom("startPoint"), atom("y")};
  ASSERT_EQ(g->get_property(2, start_y, 8, buffer, &result), 1u);
  EXPECT_EQ(result[0], 0.5);
  // Below four doubles of room nothing is read.
  EXPECT_EQ(g->get_property(1, start, 3, buffer, &result), 0u);

  const LVAtom colors[] = {atom("colors")};
  ASSERT_EQ(g->get_property(1, colors, 8, buffer, &result), 8u);
  EXPECT_EQ(result[4 + 2], 1.0);
  // An index after "colors" narrows the answer to one colour's four channels; result[2] is the
  // second colour's blue.
  const LVAtom second[] = {atom("colors"), key_path_index_atom(1)};
  ASSERT_EQ(g->get_property(2, second, 8, buffer, &result), 4u);
  EXPECT_EQ(result[2], 1.0);
  const LVAtom locations[] = {atom("locations")};
  ASSERT_EQ(g->get_property(1, locations, 8, buffer, &result), 2u);
  EXPECT_EQ(result[1], 0.5);  // i / n without stored locations
}

TEST(GradientRecord, ColourWritesAndTheRamp) {
  Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 0, 1, 1}});
  g->change_flags(GradientLayer::kFlagOpaque, 0);
  const LVAtom colors[] = {atom("colors")};
  // Makes the ramp exist before the writes, so that the checks below can tell a rebuilt ramp from
  // a stale one.
  ASSERT_TRUE(g->image());
  // 4n − 1 values: the colours stay, the ramp goes all the same.
  const double seven[7] = {0, 1, 0, 1, 0, 1, 0};
  g->set_property(1, colors, false, 7, seven);
  EXPECT_EQ(g->colors()[1], 0.0f);
  const auto* px = reinterpret_cast<const uint32_t*>(g->image()->data(0));
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // Eight values: copied, and a translucent one clears the opaque flag.
  const double eight[8] = {0, 1, 0, 1, 0, 1, 0, 0.5};
  g->set_property(1, colors, false, 8, eight);
  EXPECT_EQ(g->colors()[1], 1.0f);
  EXPECT_FALSE(g->opaque());
  px = reinterpret_cast<const uint32_t*>(g->image()->data(0));
  // The mask checks full alpha and green at the first pixel. The second colour's alpha of 0.5 has
  // hardly any weight there.
  EXPECT_EQ(px[0] & 0xFF00FF00u, 0xFF00FF00u);
  // Locations need stored locations.
  const LVAtom locations[] = {atom("locations")};
  const double two[2] = {0.1, 0.9};
  g->set_property(1, locations, false, 2, two);
  EXPECT_EQ(g->locations(), nullptr);
}

TEST(GradientRecord, CopiesAndRoundTrips) {
  Ref<GradientLayer> g = gradient({{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}}, {0, 0.3f, 1});
  g->set_start_point({0.1, 0.2});
  g->set_end_point({0.9, 0.8});
  g->set_gradient_type(atom("radial"));
  g->change_flags(GradientLayer::kFlagOpaque, 0);
  Image* ramp = g->image();
  Ref<LayerSubclass> copied = g->copy();
  auto* c = static_cast<GradientLayer*>(copied.get());
  // The same pointer, so a copy made after the ramp was drawn does not draw it again.
  EXPECT_EQ(c->image(), ramp);  // shared
  Ref<Context> context = render_layer_test::make_context();
  // Starts as true, so a round trip that never reports its outcome fails the test.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), g.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeGradient);
  // The copy and the decoded layer go through the same checks, so a field lost on either way is
  // caught. The 12 floats compared are three colours of four channels.
  for (auto* r : {c, static_cast<GradientLayer*>(back.get())}) {
    ASSERT_EQ(r->count(), 3u);
    ASSERT_TRUE(r->locations());
    EXPECT_EQ(r->locations()[1], 0.3f);
    EXPECT_EQ(std::memcmp(r->colors(), g->colors(), 12 * sizeof(float)), 0);
    EXPECT_EQ(r->start_point().y, 0.2);
    EXPECT_EQ(r->end_point().x, 0.9);
    EXPECT_EQ(r->gradient_type(), atom("radial"));
    EXPECT_TRUE(r->opaque());
  }
}

// A peer's colour count is checked against the bytes that follow before
// anything is allocated for it.
TEST(GradientRecord, CountsPastTheStreamFail) {
  Ref<Context> context = render_layer_test::make_context();
  // Three colours are one more than the floats written. The two large counts overflow 32 bits when
  // multiplied by four channels, and 0xFFFFFFFF is -1 if read as signed, so a careless size check
  // would let them through.
  for (uint32_t count : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    Encoder e(nullptr, 0, nullptr, context->id());
    // The record is written by hand, so a change to the gradient's wire layout has to be made here
    // too, or decoding would fail for a reason other than the count.
    e.encode_int8(kTypeGradient);
    e.encode_int16(0);
    e.encode_int32(count);
    e.encode_int8(1);
    e.encode_point({0, 0});
    e.encode_point({0, 1});
    e.encode_atom(0);
    for (int i = 0; i < 8; ++i) e.encode_float32(1);  // two colours' worth
    Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
    EXPECT_FALSE(d.decode_object()) << count;
    EXPECT_TRUE(d.error()) << count;
    // An absolute count, so it also needs gradients from earlier tests to be gone. It shows that
    // the failed decode left no half-built layer behind.
    EXPECT_EQ(instance_count(kTypeGradient), 0) << count;
  }
}

TEST(ReplicatorRecord, DefaultsPropertiesAndCopies) {
  Ref<ReplicatorLayer> r = ReplicatorLayer::new_replicator();
  EXPECT_EQ(r->instance_count(), 1);
  EXPECT_EQ(r->instance_transform(), nullptr);
  EXPECT_EQ(r->instance_delay(), 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->instance_color()[i], 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->color_offsets()[i], 0.0f);

  struct CountCase {
    double written;
    int32_t stored;
  };
  const LVAtom count[] = {atom("instanceCount")};
  // Fractions are cut towards zero, so -1.2 gives -1 and not -2. Values outside the 32-bit range
  // stop at its ends and NaN gives 0; a plain cast has no defined result for those.
  for (CountCase c : {CountCase{2.7, 2}, {-0.5, 0}, {-1.2, -1}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {NAN, 0}}) {
    r->set_property(1, count, false, 1, &c.written);
    EXPECT_EQ(r->instance_count(), c.stored) << c.written;
  }

  double buffer[16];
  double* result = nullptr;
  const LVAtom transform[] = {atom("instanceTransform")};
  EXPECT_EQ(r->get_property(1, transform, 8, buffer, &result), 0u);  // needs 16
  // No transform is stored yet, but reading the property gives the identity.
  ASSERT_EQ(r->get_property(1, transform, 16, buffer, &result), 16u);
  EXPECT_EQ(result[0], 1.0);
  double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  // The first write replaces the transform and the second, with true, is combined with it: two
  // shifts of 5 add up to the 10 expected in element 12.
  r->set_property(1, transform, false, 16, shift);
  r->set_property(1, transform, true, 16, shift);  // concatenated
  ASSERT_TRUE(r->instance_transform());
  EXPECT_EQ(r->instance_transform()->values()[12], 10.0);
  const LVAtom red[] = {atom("instanceRedOffset")};
  const double minus = -0.25;
  r->set_property(1, red, false, 1, &minus);
  EXPECT_EQ(r->color_offsets()[0], -0.25f);

  Ref<LayerSubclass> copy = r->copy();
  auto* c = static_cast<ReplicatorLayer*>(copy.get());
  // The copy points to the same transform object; the decoded layer further down is compared by
  // value.
  EXPECT_EQ(c->instance_transform(), r->instance_transform());
  EXPECT_EQ(c->color_offsets()[0], -0.25f);
  Ref<Context> context = render_layer_test::make_context();
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), r.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeReplicator);
  auto* b = static_cast<ReplicatorLayer*>(back.get());
  EXPECT_EQ(b->instance_count(), r->instance_count());
  ASSERT_TRUE(b->instance_transform());
  EXPECT_EQ(b->instance_transform()->values()[12], 10.0);
  EXPECT_EQ(b->color_offsets()[0], -0.25f);
}

// Five codes go with four points because the close code takes none.
Ref<Path> square_path(double x, double y, double side) {
  const uint8_t codes[] = {Path::kCodeMove, Path::kCodeLine, Path::kCodeLine, Path::kCodeLine, Path::kCodeClose};
  const DXPoint points[] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  return Path::new_path(5, codes, 4, points, 4);
}

TEST(ShapeRecord, BoundsAndHitTests) {
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  DXRect b;
  EXPECT_FALSE(s->hit_test(nullptr, {5, 5}));
  // The path's temporary reference ends with this statement, so the later hit tests also depend on
  // the layer keeping its own.
  s->set_path(square_path(0, 0, 10).get());
  // No fill and a zero-width stroke: null bounds, never hit.
  s->set_stroke_color(0xFF0000FF);
  s->set_line_width(0);
  // The call succeeds with a null rectangle: the bounds are known and empty, which is not the same
  // as having no answer.
  ASSERT_TRUE(s->get_bounds(&b));
  EXPECT_TRUE(DXRectIsNull(b));
  EXPECT_FALSE(s->hit_test(nullptr, {5, 5}));
  // Colours are packed with alpha in the low byte, so this is opaque black, while 0 further down
  // means no fill.
  s->set_fill_color(0x000000FF);
  EXPECT_TRUE(s->hit_test(nullptr, {5, 5}));
  EXPECT_FALSE(s->hit_test(nullptr, {12, 5}));
  s->set_fill_color(0);
  s->set_line_width(4);
  EXPECT_TRUE(s->hit_test(nullptr, {11, 5}));   // on the stroke
  EXPECT_FALSE(s->hit_test(nullptr, {5, 5}));   // inside, not filled
  ASSERT_TRUE(s->get_bounds(&b));
  // Half the line width lies outside the path, so the left side is at -2 or beyond. The bounds may
  // be looser than that, but not tighter.
  EXPECT_LE(b.origin.x, -2);
}

TEST(ShapeRecord, CopiesShareTheOutlineUntilTheStrokeChanges) {
  Ref<ShapeLayer> model = ShapeLayer::new_shape();
  model->set_path(square_path(0, 0, 10).get());
  model->set_stroke_color(0xFF);
  Ref<LayerSubclass> copied = model->copy();
  auto* anim = static_cast<ShapeLayer*>(copied.get());
  // The copy's outline is stored in the model too.
  Path* outline = anim->stroke_path();
  ASSERT_TRUE(outline);
  EXPECT_EQ(model->stroke_path(), outline);
  const LVAtom width[] = {atom("lineWidth")};
  const double w = 6;
  anim->set_property(1, width, false, 1, &w);
  // Comparing pointers is sound here: the model still holds the old outline, so the new one cannot
  // have been given the same address.
  EXPECT_NE(anim->stroke_path(), outline);
  EXPECT_EQ(model->stroke_path(), outline);
}

TEST(ShapeRecord, PropertiesAndObjectKeyPaths) {
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  const LVAtom fill[] = {atom("fillColor")};
  const double rgba[4] = {1, 0.5, 0, 1};
  s->set_property(1, fill, false, 4, rgba);
  // 0.5 × 255 is 127.5 and is stored as 0x80, so reading the property back gives 128/255, about
  // 0.502, and not the 0.5 written.
  EXPECT_EQ(s->fill_color(), 0xFF8000FFu);  // packed as given
  double buffer[4];
  double* result = nullptr;
  ASSERT_EQ(s->get_property(1, fill, 4, buffer, &result), 4u);
  EXPECT_NEAR(result[1], 128.0 / 255.0, 1e-6);

  KeyPath path = 0, dash = 0, other = 0;
  key_path_set_cstring(&path, "path");
  key_path_set_cstring(&dash, "lineDashPattern");
  key_path_set_cstring(&other, "lineWidth");
  EXPECT_TRUE(s->keypath_is_object(path));
  EXPECT_TRUE(s->keypath_is_object(dash));
  EXPECT_FALSE(s->keypath_is_object(other));
  Ref<Path> p = square_path(0, 0, 4);
  s->set_keypath_object(path, p.get());
  EXPECT_EQ(s->get_keypath_object(path), p.get());
  // Objects of another kind are ignored.
  Ref<Vector> v = Vector::new_vector(2, nullptr);
  s->set_keypath_object(path, v.get());
  EXPECT_EQ(s->path(), p.get());
  s->set_keypath_object(dash, v.get());
  EXPECT_EQ(s->get_keypath_object(dash), v.get());
  key_path_free(&path);
  key_path_free(&dash);
  key_path_free(&other);
}

TEST(ShapeRecord, WireRecordStartsWithThePath) {
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  s->set_path(square_path(1, 2, 3).get());
  // The bytes of both colours all differ, so a swapped channel, or fill and stroke exchanged,
  // would show after the round trip. Join 1 and cap 2 differ for the same reason.
  s->set_fill_color(0x11223344);
  s->set_stroke_color(0x55667788);
  s->set_line_width(2.5);
  s->set_line_join(1);
  s->set_line_cap(2);
  s->set_fill_rule(1);
  s->set_dash_pattern(render_layer_test::vector_of({5, 3}).get());
  Encoder e(nullptr, 0, nullptr, 1);
  e.encode_object(s.get());
  ASSERT_FALSE(e.error());
  // The object starts after eight bytes of the encoder's own. The layer's type byte is followed at
  // once by the path's, with no field between them.
  EXPECT_EQ(e.bytes()[8], kTypeShape);
  EXPECT_EQ(e.bytes()[9], kTypePath);

  Ref<Context> context = render_layer_test::make_context();
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), s.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeShape);
  auto* b = static_cast<ShapeLayer*>(back.get());
  ASSERT_TRUE(b->path());
  EXPECT_EQ(b->path()->point_count(), 4u);
  EXPECT_EQ(b->fill_color(), 0x11223344u);
  EXPECT_EQ(b->stroke_color(), 0x55667788u);
  EXPECT_EQ(b->line_width(), 2.5);
  // The miter limit was not set above, so this checks that the default survives the trip.
  EXPECT_EQ(b->miter_limit(), 10.0);
  EXPECT_EQ(b->fill_rule(), 1);
  EXPECT_EQ(b->line_join(), 1);
  EXPECT_EQ(b->line_cap(), 2);
  ASSERT_TRUE(b->dash_pattern());
  EXPECT_EQ(b->dash_pattern()->count(), 2u);
  EXPECT_EQ(b->source(), nullptr);
}

TEST(ShapeRecord, AnObjectOfTheWrongTypeFailsTheStream) {
  Ref<Context> context = render_layer_test::make_context();
  Encoder e(nullptr, 0, nullptr, context->id());
  // A shape's type byte followed by a vector where the path belongs. The object itself is well
  // formed, so what has to fail is the check of its type, and the decoder must report an error as
  // well as return nothing.
  e.encode_int8(kTypeShape);
  e.encode_object(render_layer_test::vector_of({1}).get());  // not a path
  Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
  EXPECT_FALSE(d.decode_object());
  EXPECT_TRUE(d.error());
}

}  // namespace
