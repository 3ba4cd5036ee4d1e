// Render paths: conversion from platform paths and the cache, bounds,
// lengths and points along a path, morphing, and the wire record with the
// checks a record from another process must pass.

#include "render/objects/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"
#include "render/animation/keyframe_animation.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_layer_support.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;

// A platform path from a small text: "m x y", "l x y", "q cx cy x y",
// "c x1 y1 x2 y2 x y", "h".
Ref<DXPath> dxpath(const char* text, bool immutable = true) {
  Ref<DXPath> p = DXPathCreateMutable();
  const char* s = text;
  auto next = [&s]() { return std::strtod(s, const_cast<char**>(&s)); };
  while (*s) {
    const char op = *s++;
    switch (op) {
      case 'm': {
        const double x = next(), y = next();
        DXPathMoveToPoint(p.get(), nullptr, x, y);
        break;
      }
      case 'l': {
        const double x = next(), y = next();
        DXPathAddLineToPoint(p.get(), nullptr, x, y);
        break;
      }
      case 'q': {
        const double a = next(), b = next(), x = next(), y = next();
        DXPathAddQuadCurveToPoint(p.get(), nullptr, a, b, x, y);
        break;
      }
      case 'c': {
        const double a = next(), b = next(), c = next(), d = next(), x = next(), y = next();
        DXPathAddCurveToPoint(p.get(), nullptr, a, b, c, d, x, y);
        break;
      }
      case 'h':
        DXPathCloseSubpath(p.get());
        break;
      default:
        break;
    }
  }
  return immutable ? DXPathCreateCopy(p.get()) : p;
}

Ref<Path> path(const char* text) { return Path::new_path(dxpath(text).get()); }

std::string shown(const Object* object) {
  return captured_log([&] { show_object(object); });
}

TEST(RenderPath, ConvertsElementsAndKeepsOnePathPerPlatformPath) {
  Ref<DXPath> dx = dxpath("m 0 0 l 10 0 q 10 10 0 10 c 0 5 -5 5 -5 0 h m 20 20");
  Ref<Path> a = Path::new_path(dx.get());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->element_count(), 6u);
  EXPECT_EQ(a->point_count(), 8u);
  EXPECT_EQ(a->segment_count(), 4u);
  const std::vector<uint8_t> codes(a->codes(), a->codes() + a->element_count() + 1);
  EXPECT_EQ(codes, (std::vector<uint8_t>{1, 2, 3, 4, 0, 1, 5}));
  EXPECT_EQ(shown(a.get()),
            "(path\n  0 0 m\n  10 0 l\n  10 10 0 10 q\n  0 5 -5 5 -5 0 c\n  h\n  20 20 m)\n");
  // The same immutable platform path gives the same path while it lives.
  Ref<Path> again = Path::new_path(dx.get());
  EXPECT_EQ(again.get(), a.get());
  EXPECT_EQ(a->dx_path(), dx.get());
  // A mutable one can change afterwards, so it is converted each time.
  Ref<DXPath> mutable_path = dxpath("m 0 0 l 1 1", false);
  Ref<Path> m1 = Path::new_path(mutable_path.get());
  Ref<Path> m2 = Path::new_path(mutable_path.get());
  EXPECT_NE(m1.get(), m2.get());
  // Once the path is gone the platform path converts anew.
  const int32_t live = instance_count(kTypePath);
  a = nullptr;
  again = nullptr;
  EXPECT_EQ(instance_count(kTypePath), live - 1);
  EXPECT_TRUE(Path::new_path(dx.get()));
}

TEST(RenderPath, BoundsAreWholeUnitsWithAMargin) {
  EXPECT_TRUE(DXRectIsNull(path("")->bounding_rect()));
  EXPECT_EQ(path("")->element_count(), 0u);
  EXPECT_TRUE(DXRectIsNull(path("m 0 5 l 10 5")->bounding_rect()));
  const DXRect r = path("m 0.5 1 c 3 -2 4 8 9.2 4")->bounding_rect();
  EXPECT_EQ(r.origin.x, -1);
  EXPECT_EQ(r.origin.y, -3);
  EXPECT_EQ(r.size.width, 12);
  EXPECT_EQ(r.size.height, 12);
}

TEST(RenderPath, KeyframeLengthsPerSegment) {
  // A straight cubic, a quarter circle of radius 10 (as a cubic), a line
  // and the closing line.
  const double k = 0.5522847498 * 10;
  std::string text = "m 0 0 c 3 0 6 0 9 0 c 9 " + std::to_string(k) + " " + std::to_string(19 - k) +
                     " 10 19 10 l 19 20 h";
  Ref<Path> p = path(text.c_str());
  const double* lengths = p->keyframe_lengths();
  ASSERT_TRUE(lengths);
  EXPECT_NEAR(lengths[0], 9, 1e-9);
  EXPECT_NEAR(lengths[1], M_PI * 5, 0.01);
  EXPECT_NEAR(lengths[2], 10, 1e-12);
  EXPECT_NEAR(lengths[3], std::hypot(19, 20), 1e-12);
  EXPECT_EQ(p->keyframe_lengths(), lengths);
  // A path that does not begin with a move has no lengths.
  const uint8_t codes[] = {Path::kCodeLine};
  const DXPoint points[] = {{1, 1}};
  EXPECT_FALSE(Path::new_path(1, codes, 1, points, 1)->keyframe_lengths());
}

TEST(RenderPath, PointsAlongSegments) {
  Ref<Path> p = path("m 0 0 l 10 0 m 5 5 c 5 15 15 15 15 5 l 15 0");
  DXPoint point, first, last;
  double angle = 1;
  ASSERT_TRUE(p->interpolate(0, 0, false, &point, &first, &last, &angle));
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(last.x, 15);
  EXPECT_EQ(last.y, 0);
  // The curve: a move before it is passed over; its middle by parameter.
  ASSERT_TRUE(p->interpolate(1, 0.5f, false, &point, nullptr, nullptr, &angle));
  EXPECT_DOUBLE_EQ(point.x, 10);
  EXPECT_DOUBLE_EQ(point.y, 12.5);
  EXPECT_NEAR(angle, 0, 1e-12);
  // By arc length, the symmetric curve's middle is the same point.
  ASSERT_TRUE(p->interpolate(1, 0.5f, true, &point, nullptr, nullptr, nullptr));
  EXPECT_NEAR(point.x, 10, 0.05);
  ASSERT_TRUE(p->interpolate(2, 1, false, &point, nullptr, nullptr, &angle));
  EXPECT_EQ(point.y, 0);
  EXPECT_DOUBLE_EQ(angle, -M_PI / 2);
  EXPECT_FALSE(p->interpolate(3, 0, false, &point, nullptr, nullptr, nullptr));
  EXPECT_FALSE(p->interpolate(100, 0, true, &point, nullptr, nullptr, nullptr));
}

TEST(RenderPath, PacedPointsFollowArcLength) {
  // A curve that is slow at its start: by parameter the quarter point is
  // far from a quarter of the length, by arc length it is a quarter.
  Ref<Path> p = path("m 0 0 c 0 0 0 0 30 0");
  DXPoint paced, plain;
  ASSERT_TRUE(p->interpolate(0, 0.25f, true, &paced, nullptr, nullptr, nullptr));
  ASSERT_TRUE(p->interpolate(0, 0.25f, false, &plain, nullptr, nullptr, nullptr));
  EXPECT_NEAR(paced.x, 7.5, 0.1);
  EXPECT_NEAR(plain.x, 30 * 0.25 * 0.25 * 0.25, 1e-9);
}

TEST(RenderPath, SplineCounts) {
  EXPECT_EQ(spline_count(path("").get()), 0u);
  // A close at the subpath start adds nothing, elsewhere a straight spline.
  EXPECT_EQ(spline_count(path("m 0 0 l 10 0 l 10 10 l 0 0 h").get()), 3u);
  EXPECT_EQ(spline_count(path("m 0 0 l 10 0 l 10 10 h").get()), 3u);
  EXPECT_EQ(spline_count(path("m 0 0 l 10 0 h h m 5 5 q 1 1 2 2").get()), 3u);
}

TEST(RenderPath, MorphEndsAreThePathsThemselves) {
  Ref<Path> a = path("m 0 0 l 10 0");
  Ref<Path> b = path("m 0 0 l 0 10 l 5 5");
  EXPECT_EQ(morph_paths(a.get(), b.get(), 0.000005f).get(), a.get());
  EXPECT_EQ(morph_paths(a.get(), b.get(), 0.999995f).get(), b.get());
  EXPECT_EQ(morph_paths(a.get(), b.get(), NAN).get(), a.get());
  EXPECT_EQ(mix_objects(a.get(), b.get(), 0.5f)->type(), kTypePath);
  EXPECT_DOUBLE_EQ(mix_angle(3, -3, 0.5), -M_PI);
  EXPECT_DOUBLE_EQ(mix_angle(1, 2, 0.5), 1.5);
  EXPECT_DOUBLE_EQ(mix_angle(-3, 3, 0.5), -M_PI);
}

TEST(RenderPath, MorphingBlendsPointsAndGrowsSurplusSplines) {
  // Three lines against five: the two extra grow out of A's last point.
  Ref<Path> a = path("m 0 0 l 10 0 l 10 10 l 0 10");
  Ref<Path> b = path("m 0 0 l 20 0 l 20 20 l 0 20 l 0 30 c 5 40 10 40 15 30");
  for (float t : {0.001f, 0.5f, 0.999f}) {
    Ref<Path> m = morph_paths(a.get(), b.get(), t);
    ASSERT_TRUE(m);
    EXPECT_EQ(spline_count(m.get()), 5u);
    DXPoint p;
    ASSERT_TRUE(m->interpolate(1, 1, false, &p, nullptr, nullptr, nullptr));
    EXPECT_NEAR(p.x, 10 + 10 * t, 1e-4);
    EXPECT_NEAR(p.y, 10 + 10 * t, 1e-4);
    // The surplus cubic starts and ends between A's last point and B's.
    ASSERT_TRUE(m->interpolate(4, 1, false, &p, nullptr, nullptr, nullptr));
    EXPECT_NEAR(p.x, 0 + 15 * t, 1e-4);
    EXPECT_NEAR(p.y, 10 + 20 * t, 1e-4);
    ASSERT_TRUE(m->interpolate(4, 0.5f, false, &p, nullptr, nullptr, nullptr));
    // Its handles grow with t: at t near 0 the curve is a point.
    if (t < 0.01f) {
      EXPECT_NEAR(p.y, 10, 0.1);
    }
    if (t > 0.99f) {
      EXPECT_NEAR(p.y, 30 + 7.5, 0.1);
    }
  }
}

TEST(RenderPath, MorphingEmptyPaths) {
  Ref<Path> empty = path("");
  Ref<Path> other = path("m 1 1 l 4 5 c 1 2 3 4 5 6");
  Ref<Path> both = morph_paths(empty.get(), empty.get(), 0.5f);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->element_count(), 0u);
  for (float t : {0.25f, 0.75f}) {
    Ref<Path> m = morph_paths(empty.get(), other.get(), t);
    ASSERT_TRUE(m);
    EXPECT_EQ(shown(m.get()), shown(other.get()));
  }
}

TEST(RenderPath, MorphingClosedShapesKeepsThemClosed) {
  Ref<Path> a = path("m 0 0 l 10 0 l 10 10 l 0 10 h");
  Ref<Path> b = path("m 0 0 l 20 0 l 20 20 l 0 20 h");
  Ref<Path> m = morph_paths(a.get(), b.get(), 0.5f);
  EXPECT_EQ(shown(m.get()), "(path\n  0 0 m\n  15 0 l\n  15 15 l\n  0 15 l\n  0 0 l\n  h)\n");
}

TEST(RenderPath, CurvedPointMotion) {
  DXPoint p;
  point_interpolate(&p, {0, 0}, {10, 0}, 0.5f, 0.5f, -0.5f);
  EXPECT_NEAR(p.x, 5, 1e-5);
  EXPECT_GT(p.y, 1);
  // Without turning the motion stays on the chord.
  point_interpolate(&p, {0, 0}, {10, 0}, 0.25f, 0, 0);
  EXPECT_NEAR(p.x, 2.5, 1e-5);
  EXPECT_EQ(p.y, 0);
}

TEST(RenderPath, StrokedOutlines) {
  Ref<Path> p = path("m 0 0 l 10 0");
  Ref<Path> solid = p->stroke(2, 10, 0, 0, 0, 0, nullptr, 5);
  ASSERT_TRUE(solid);
  EXPECT_TRUE(solid->contains({5, 0.5}, 0));
  EXPECT_FALSE(solid->contains({5, 1.5}, 0));
  const double dashes[] = {2, 2};
  Ref<Path> dashed = p->stroke(2, 10, 0, 0, 0, 2, dashes, 5);
  ASSERT_TRUE(dashed);
  EXPECT_TRUE(dashed->contains({1, 0.5}, 0));
  EXPECT_FALSE(dashed->contains({3, 0.5}, 0));
  EXPECT_TRUE(dashed->contains({5, -0.5}, 0));
}

TEST(RenderPath, TravelsWhole) {
  Ref<Context> context = render_layer_test::make_context();
  Ref<Path> p = path("m 0 0 l 10 0 q 10 10 0 10 c 0 5 -5 5 -5 0 h");
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), p.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypePath);
  auto* q = static_cast<Path*>(back.get());
  EXPECT_EQ(q->segment_count(), 4u);
  EXPECT_EQ(shown(q), shown(p.get()));
  ASSERT_TRUE(q->dx_path());
  EXPECT_TRUE(DXPathEqualToPath(q->dx_path(), p->dx_path()));
  EXPECT_TRUE(q->contains({5, 1}, 0));
}

// Raw path records as another process could send them.
struct RawPath {
  int32_t elements, points, segments;
  std::vector<uint8_t> codes;
  std::vector<double> xy;
};

std::vector<uint8_t> record_of(const RawPath& raw, uint32_t context_id) {
  Encoder e(nullptr, 0, nullptr, context_id);
  e.encode_int8(kTypePath);
  e.encode_int32(uint32_t(raw.elements));
  e.encode_int32(uint32_t(raw.points));
  e.encode_int32(uint32_t(raw.segments));
  e.encode_bytes(raw.codes.data(), raw.codes.size());
  for (size_t i = 0; i + 1 < raw.xy.size(); i += 2) e.encode_point({raw.xy[i], raw.xy[i + 1]});
  return std::vector<uint8_t>(e.bytes(), e.bytes() + e.length());
}

TEST(RenderPath, RecordsThatDoNotMatchTheirCountsAreDropped) {
  Ref<Context> context = render_layer_test::make_context();
  const std::string prefix = "Lumavis: dropping path from context " + std::to_string(context->id()) + ": ";
  struct Case {
    const char* reason;
    RawPath raw;
  } cases[] = {
      {"path element code is unknown", {2, 1, 1, {1, 7}, {0, 0}}},
      {"path element codes do not match the point count", {2, 1, 1, {1, 4}, {0, 0}}},
      {"path element codes do not match the point count", {2, 3, 1, {1, 2}, {0, 0, 1, 1, 2, 2}}},
      {"path segment count does not match the element codes", {2, 2, 5, {1, 2}, {0, 0, 1, 1}}},
      {"path point is infinite or NaN", {2, 2, 1, {1, 2}, {0, 0, NAN, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = record_of(c.raw, context->id());
    Ref<Object> result;
    bool failed = false;
    const std::string log = captured_log([&] {
      Decoder d(nullptr, context->server_port(), bytes.data(), bytes.size(), nullptr, 0);
      result = d.decode_object();
      failed = d.error() || !d.at_end();
    });
    EXPECT_FALSE(result) << c.reason;
    EXPECT_FALSE(failed) << c.reason;
    EXPECT_EQ(log, prefix + c.reason + "\n");
  }
  // Counts larger than the bytes that follow fail the stream at once.
  const std::vector<uint8_t> bytes = record_of({1 << 30, 1 << 28, 0, {1}, {0, 0}}, context->id());
  Decoder d(nullptr, context->server_port(), bytes.data(), bytes.size(), nullptr, 0);
  EXPECT_FALSE(d.decode_object());
  EXPECT_TRUE(d.error());
}

TEST(RenderPath, AKeyframeAnimationWithABadPathIsDroppedWithIt) {
  using namespace render_animation_test;
  Ref<Context> context = render_layer_test::make_context();
  auto animation = keyframes("position", {});
  animation->set_values(nullptr);
  // The whole record, then its path's segment count made wrong.
  Encoder whole(nullptr, 0, nullptr, context->id());
  Ref<Path> good = path("m 0 0 l 1 1");
  animation->set_path(good.get());
  whole.encode_object(animation.get());
  std::vector<uint8_t> bytes(whole.bytes(), whole.bytes() + whole.length());
  // The path record is found by its counts (2 elements, 2 points, 1
  // segment).
  const uint8_t pattern[] = {kTypePath, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
  ASSERT_NE(at, bytes.end());
  at[9] = 3;
  Ref<Object> result;
  bool failed = true;
  const std::string log = captured_log([&] {
    Decoder d(nullptr, context->server_port(), bytes.data(), bytes.size(), nullptr, 0);
    result = d.decode_object();
    failed = d.error() || !d.at_end();
  });
  EXPECT_FALSE(result);
  EXPECT_FALSE(failed);
  EXPECT_EQ(log, "Lumavis: dropping keyframe-animation from context " + std::to_string(context->id()) +
                     ": path segment count does not match the element codes\n");
}

TEST(RenderPath, KeyframesAlongAPathOnTheRenderSide) {
  using namespace render_animation_test;
  auto animation = keyframes("position", {});
  animation->set_values(nullptr);
  animation->set_path(path("m 0 0 l 10 0 l 10 10").get());
  animation->change_flags(KeyframeAnimation::kFlagRotateAutoReverse, 0);
  Ref<Layer> layer = layer_with({animation.get()});
  Ref<Layer> copy = evaluate(layer.get(), 0.75);
  ASSERT_TRUE(copy);
  const std::vector<double> position = read(copy.get(), "position");
  ASSERT_GE(position.size(), 2u);
  EXPECT_EQ(position[0], 10);
  EXPECT_EQ(position[1], 5);
  // The tangent points down the y axis; reversed it turns by pi more.
  const std::vector<double> m = read(copy.get(), "transform");
  ASSERT_EQ(m.size(), 16u);
  EXPECT_NEAR(m[0], std::cos(M_PI / 2 + M_PI), 1e-12);
  EXPECT_NEAR(m[1], std::sin(M_PI / 2 + M_PI), 1e-12);
  // Paced key times come from the segment lengths.
  animation->set_path(path("m 0 0 l 10 0 l 10 30").get());
  animation->set_calculation_mode(kCalculationPaced);
  animation->update_paced_key_times();
  ASSERT_TRUE(animation->times());
  EXPECT_EQ(std::vector<double>(animation->times()->values(), animation->times()->values() + 3),
            (std::vector<double>{0, 0.25, 1}));
}

}  // namespace
