// Frames of a layer in a built-in transition, drawn by the server's
// renderers: the transition pass of the frame update turns the layer into
// copies of its old and new states, which every renderer draws as layers.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/string.h"
#include "render/animation/transition_animation.h"
#include "render/objects/filter.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kWidth = 200, kHeight = 100;
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu;  // packed RGBA

// The layer (id 2, 100 x 50 at (20, 20)) red, then a transition of the
// type to blue that runs for two seconds, begun so that the frame shows it
// at the progress.
Tree transition_tree(const char *type, const char *subtype, double progress = 0.5, Filter *filter = nullptr) {
  Tree tree;
  auto plan = [](uint32_t color) { return LayerPlan{DXRectMake(20, 20, 100, 50), color, {}, nullptr}; };
  tree.commit(2, plan(kRed));
  tree.commit(1, {DXRectMake(0, 0, kWidth, kHeight), 0, {2}, nullptr});
  tree.set_root(1);
  Ref<TransitionAnimation> a = Ref<TransitionAnimation>::adopt(new TransitionAnimation);
  a->change_flags(Animation::kFlagEnabled | Animation::kFlagBuiltinProperty, 0);
  a->set_transition_type(LVInternAtomWithCString(type, true));
  a->set_subtype(subtype ? LVInternAtomWithCString(subtype, true) : 0);
  if (filter) a->set_filter(filter);
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_begin_time(-2 * progress);
  timing->set_duration(2);
  a->set_timing(timing.get());
  tree.context->will_commit();
  tree.context->add_animation(2, Ref<Object>(a.get()));
  tree.context->did_commit(true);
  tree.commit(2, plan(kBlue));
  return tree;
}

// The pixel at x of the picture's middle row of the layer, as 0xAARRGGBB.
uint32_t at(const Picture &p, int x) { return p[size_t(45) * kWidth + size_t(x)]; }

// With HELVIN_WRITE_PICTURES set, the picture goes to that folder.
void write_picture(Picture p, const std::string &name) {
  const char *folder = std::getenv("HELVIN_WRITE_PICTURES");
  if (!folder || p.empty()) return;
  cairo_surface_t *s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(p.data()),
                                                           CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_surface_write_to_png(s, (std::string(folder) + "/" + name + ".png").c_str());
  cairo_surface_destroy(s);
}

int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int s = 0; s < 32; s += 8) gap = std::max(gap, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return gap;
}

// Both pictures (OpenGL's when there is one) show the mixed colour across
// the layer's middle row and nothing beside the layer.
void expect_mixed_states(const Picture &sw, const Picture &gl, uint32_t expected) {
  for (const Picture *p : {&sw, &gl}) {
    if (p->empty()) continue;
    SCOPED_TRACE(p == &sw ? "software" : "OpenGL");
    for (int x : {25, 70, 115}) EXPECT_LE(channel_gap(at(*p, x), expected), 3) << std::hex << at(*p, x);
    EXPECT_EQ(at(*p, 10), 0u);
    EXPECT_EQ(at(*p, 125), 0u);
  }
}

TEST(TransitionFrames, PushFromTheLeftHalfWay) {
  Tree tree = transition_tree("push", "fromLeft");
  const Picture sw = scene_renderers::draw_software(tree.context.get(), kWidth, kHeight);
  ASSERT_FALSE(sw.empty());
  const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kWidth, kHeight);
  // 25 px into the layer the new state, 75 px in the old one, pushed out
  // beyond the layer's right edge.
  for (const Picture *p : {&sw, &gl}) {
    if (p->empty()) continue;
    SCOPED_TRACE(p == &sw ? "software" : "OpenGL");
    EXPECT_EQ(at(*p, 20 + 25), 0xFF0000FFu);
    EXPECT_EQ(at(*p, 20 + 75), 0xFFFF0000u);
    EXPECT_EQ(at(*p, 20 + 125), 0xFFFF0000u);
    EXPECT_EQ(at(*p, 10), 0xFF0000FFu);
    EXPECT_EQ(at(*p, 190), 0u);
  }
}

// A "fade" is a Transition object: the compositor cross-fades the old
// state's image into the new one's by the progress.
TEST(TransitionFrames, AFadeCrossFadesTheStates) {
  for (double progress : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(progress);
    Tree tree = transition_tree("fade", nullptr, progress);
    const Picture sw = scene_renderers::draw_software(tree.context.get(), kWidth, kHeight);
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kWidth, kHeight);
    ASSERT_FALSE(sw.empty());
    const uint32_t red = uint32_t(std::lround(255 * (1 - progress))), blue = uint32_t(std::lround(255 * progress));
    const uint32_t expected = 0xFF000000u | red << 16 | blue;
    expect_mixed_states(sw, gl, expected);
  }
}

TEST(TransitionFrames, BothBackEndsDrawTheSameTransitions) {
  struct Case {
    const char *type, *subtype;
    double progress;
  } cases[] = {{"push", "fromTop", 0.5},  {"moveIn", "fromRight", 0.25}, {"reveal", "fromBottom", 0.75},
               {"cube", "fromLeft", 0.5}, {"flip", "fromTop", 0.25},     {"alignedCube", nullptr, 0.375}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.type) + " " + (k.subtype ? k.subtype : ""));
    Tree tree = transition_tree(k.type, k.subtype, k.progress);
    const Picture sw = scene_renderers::draw_software(tree.context.get(), kWidth, kHeight);
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kWidth, kHeight);
    write_picture(sw, std::string("transition-") + k.type + "-software");
    write_picture(gl, std::string("transition-") + k.type + "-opengl");
    ASSERT_FALSE(sw.empty());
    if (gl.empty()) continue;
    int drawn = 0, apart = 0;
    for (size_t i = 0; i < sw.size(); ++i) {
      drawn += sw[i] != 0;
      // Edges of turned faces are anti-aliased by each back end its own
      // way; inside, the two agree.
      if (channel_gap(sw[i], gl[i]) > 3) ++apart;
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_LT(apart, 400) << apart << " pixels apart";
  }
}

// Frames drawn one after another, which make the last frame's layers and
// nodes over in place, show what a first frame at the same progress shows.
TEST(TransitionFrames, FramesInARowDrawWhatFirstFramesDraw) {
  for (const char *type : {"cube", "alignedCube", "flip", "push"}) {
    SCOPED_TRACE(type);
    Tree running = transition_tree(type, "fromLeft", 0);
    for (double progress : {0.2, 0.45, 0.8}) {
      SCOPED_TRACE(progress);
      const Picture in_a_row = scene_renderers::draw_software(running.context.get(), kWidth, kHeight, 2 * progress);
      Tree first = transition_tree(type, "fromLeft", progress);
      const Picture alone = scene_renderers::draw_software(first.context.get(), kWidth, kHeight);
      ASSERT_FALSE(alone.empty());
      EXPECT_TRUE(in_a_row == alone);
    }
  }
}

// A transition through an image filter: the dissolve mixes the old state
// (its input image) into the new one (its target image) by the progress,
// on both back ends through the image-filter bridge. The image API mixes
// in its linear working space, so the shown levels are the weights
// encoded by the display's sRGB curve.
TEST(TransitionFrames, AnImageFilterTransitionRunsThroughTheBridge) {
  static const int defined = JXBuiltinFiltersDefine();
  (void)defined;
  Ref<JXFilter> dissolve = JXFilter::filterWithName(MRString::stringWithUTF8String("JXDissolveTransition").get());
  ASSERT_TRUE(dissolve);
  dissolve->setDefaults();
  Ref<Filter> filter = Filter::new_image_filter(dissolve.get());
  for (double progress : {0.25, 0.75}) {
    SCOPED_TRACE(progress);
    Tree tree = transition_tree("filter", nullptr, progress, filter.get());
    const Picture sw = scene_renderers::draw_software(tree.context.get(), kWidth, kHeight);
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kWidth, kHeight);
    ASSERT_FALSE(sw.empty());
    auto encoded = [](double v) { return uint32_t(std::lround(255 * (1.055 * std::pow(v, 1 / 2.4) - 0.055))); };
    const uint32_t red = encoded(1 - progress), blue = encoded(progress);
    const uint32_t expected = 0xFF000000u | red << 16 | blue;
    expect_mixed_states(sw, gl, expected);
  }
}

}  // namespace
