// The composition of the passes' layers: the kernel sequence under the
// show flags, the figure modes and the master opacity; and what unset or
// out-of-range inputs give.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/full_button/full_button_test_support.h"
#include "uibundle/filters/full_button/full_button.h"

namespace {

using namespace full_button_test;

// The kernels of the composition, leaving out the blurs that samplers
// make and the built-in filters' kernels.
std::vector<std::string> composed(const Output& out) {
  // rfind with position 0 is a prefix test, so names that begin with JX are dropped, and sourceIn
  // with them. Order and repeats are kept, which lets the tests compare whole sequences.
  std::vector<std::string> names;
  for (const std::string& k : out.kernels())
    if (k.rfind("JX", 0) != 0 && k != "sourceIn") names.push_back(k);
  return names;
}

// Gives the first application of the kernel, or null if it was not applied. The pointer goes into
// out.applications, so it must be looked up again once out is assigned anew.
const JXFilterApplication* find(const Output& out, const char* kernel) {
  for (const JXFilterApplication& a : out.applications)
    if (a.kernelName == kernel) return &a;
  return nullptr;
}

using Names = std::vector<std::string>;

// Pins the whole sequence, so an extra, missing or reordered pass fails. The outline brings
// roundOutline and an sOver to lay it on; an inlay together with an outside shadow brings an sOver
// before roundButton, which a shadow alone does not need. A master opacity of 0 still runs
// sOpacity, just as 0.5 does.
TEST(FullButtonComposition, KernelSequenceUnderTheFlags) {
  struct Case {
    const char* what;
    Inputs inputs;
    Names kernels;
  } cases[] = {
      {"body alone",
       {},
       {"roundButton", "roundAlpha", "insideShadow", "roundOutline", "sOver", "roundAlpha"}},
      {"every layer",
       {{"inputShowInlay", n(1)}, {"inputInlayRadius", n(22)}, {"inputShowOutsideShadow", n(1)},
        {"inputShowHighlight", n(1)}, {"inputHighlightOpacity", n(0.5)}},
       {"roundInlay", "roundAlpha", "sOver", "roundButton", "roundAlpha", "insideShadow", "roundHighlight", "sOver",
        "roundOutline", "sOver", "roundAlpha", "sOver"}},
      {"outside shadow alone under the body",
       {{"inputShowOutsideShadow", n(1)}, {"inputShowOutline", n(0)}},
       {"roundAlpha", "roundButton", "roundAlpha", "insideShadow", "roundAlpha", "sOver"}},
      {"master opacity 0", {{"inputShowOutline", n(0)}, {"inputMasterOpacity", n(0)}},
       {"roundButton", "roundAlpha", "insideShadow", "roundAlpha", "sOpacity"}},
      {"master opacity 0.5", {{"inputShowOutline", n(0)}, {"inputMasterOpacity", n(0.5)}},
       {"roundButton", "roundAlpha", "insideShadow", "roundAlpha", "sOpacity"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two set calls that follow depend on their order: the inlay is switched off as the common
    // base, and the row's inputs come last, so that "every layer" can switch it on again.
    Ref<JXFilter> f = button(geometryOf(0));
    set(f.get(), {{"inputShowInlay", n(0)}});
    set(f.get(), c.inputs);
    Output out = read(f.get());
    ASSERT_TRUE(out.image());
    EXPECT_EQ(composed(out), c.kernels);
  }
}

// Modes 0 to 4 select the figure's kernels, with 4 running the engraving first and then the plain
// sOverOpacity. The modes 5 and −1, and opacity 0, add no kernel, yet the button itself is still
// drawn.
TEST(FullButtonComposition, FigureModes) {
  Picture figure = picture(8, 8, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  struct Case {
    double mode, opacity;
    Names figureKernels;
  } cases[] = {
      {0, 1, {"sOverOpacity"}},  {1, 1, {"sBurnOpacity"}}, {2, 1, {"sDarkerOpacity"}}, {3, 0.5, {"sGelOpacity"}},
      {4, 1, {"sOverOpacityEngraved", "sOverOpacity"}},    {5, 1, {}},                  {-1, 1, {}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Ref<JXFilter> f = button(geometryOf(0));
    set(f.get(), {{"inputShowInlay", n(0)}, {"inputShowOutline", n(0)}, {"inputShowFigure", n(1)}, {"inputFigure", Ref<MRObject>(figure.image)},
                  {"inputFigureBlendMode", n(c.mode)}, {"inputFigureOpacity", n(c.opacity)}});
    Output out = read(f.get());
    ASSERT_TRUE(out.image());
    Names names = composed(out);
    // With inlay and outline off the body takes the first four names: roundButton, roundAlpha,
    // insideShadow, roundAlpha. What follows belongs to the figure; begin() + 4 needs those four
    // to be there.
    Names tail(names.begin() + 4, names.end());
    EXPECT_EQ(tail, c.figureKernels);
  }
}

TEST(FullButtonComposition, BodyLayerArguments) {
  // Hidden body: layer opacity 0; hidden inside shadow: transparent colour
  // and no blur.
  Ref<JXFilter> f = button(geometryOf(0));
  set(f.get(), {{"inputShowButton", n(0)}, {"inputShowInsideShadow", n(0)}, {"inputShowInsideColoring", n(1)},
                {"inputInsideColoringColor", c(1, 0, 0)}, {"inputInsideColoringOpacity", n(0.25)}});
  Output out = read(f.get());
  const JXFilterApplication* a = find(out, "insideShadow");
  ASSERT_TRUE(a);
  EXPECT_EQ(number(*a, 4), 0);
  auto* coloring = dynamic_cast<JXColor*>(a->arguments[2].get());
  auto* shadow = dynamic_cast<JXColor*>(a->arguments[3].get());
  ASSERT_TRUE(coloring && shadow);
  EXPECT_EQ(coloring->red(), 1);
  // The opacity input lands in the colour's alpha; red stays 1 and is not scaled to 0.25.
  EXPECT_EQ(coloring->alpha(), 0.25);
  EXPECT_EQ(shadow->alpha(), 0);
  // Looks at the unfiltered kernel list, because composed() drops names that begin with JX and
  // would hide a blur.
  for (const std::string& k : out.kernels()) EXPECT_EQ(k.find("JXGaussianBlur"), std::string::npos) << k;
  // Shown, with the defaults: the layer opacity object and a blurred source.
  set(f.get(), {{"inputShowButton", n(1)}, {"inputShowInsideShadow", n(1)}});
  out = read(f.get());
  a = find(out, "insideShadow");
  ASSERT_TRUE(a);
  // Compares object identity, not value: a shown body passes on the very object set as
  // inputLayerOpacity, where the hidden one got a 0.
  EXPECT_EQ(a->arguments[4].get(), f->valueForKey(S("inputLayerOpacity").get()).get());
  EXPECT_EQ(dynamic_cast<JXColor*>(a->arguments[3].get())->alpha(), 1);
}

TEST(FullButtonComposition, ButtonTypesWithoutAShapeGiveNil) {
  for (double type : {7.0, 8.0, -1.0}) {
    SCOPED_TRACE(type);
    Ref<JXFilter> f = button({{"inputButtonType", n(type)}});
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), nullptr);
    // An empty application list on top of the null result means that the type is turned down
    // before any kernel is applied.
    EXPECT_TRUE(out.applications.empty());
  }
}

TEST(FullButtonComposition, UnsetInputsGiveNilOrZeroNotAnException) {
  // Each row unsets one input; the button is drawn without raising, with
  // the layer the row names left out or nothing at all.
  struct Case {
    const char* key;
    bool drawn;             // outputImage gives an image
    const char* missing;    // a kernel then not applied (or null)
  } cases[] = {
      {"inputLayerOpacity", true, nullptr},          {"inputFigureOpacity", true, "sOverOpacity"},
      {"inputMasterOpacity", true, nullptr},         {"inputOutlineOpacity", true, "roundOutline"},
      {"inputHighlightOpacity", true, "roundHighlight"}, {"inputInlayOpacity", true, "roundInlay"},
      {"inputOutsideShadowOpacity", true, nullptr},  {"inputOutsideShadowColor", true, nullptr},
      {"inputOutlineColor", true, nullptr},          {"inputInlayMaterialMap", true, "roundInlay"},
      {"inputHighlightMaterialMap", true, "roundHighlight"}, {"inputFigure", true, "sOverOpacity"},
      {"inputButtonMaterialMap", false, nullptr},    {"inputRoundButtonCenter", true, nullptr},
      {"inputButtonRadius", true, nullptr},          {"inputLayerOffset", true, nullptr},
  };
  Picture figure = picture(8, 8, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Shadow, highlight and figure are switched on first, so that a kernel absent from the result
    // is down to the one input unset afterwards.
    Ref<JXFilter> f = button(geometryOf(0));
    set(f.get(), {{"inputInlayRadius", n(22)}, {"inputShowOutsideShadow", n(1)}, {"inputShowHighlight", n(1)},
                  {"inputHighlightOpacity", n(0.5)}, {"inputShowFigure", n(1)},
                  {"inputFigure", Ref<MRObject>(figure.image)}});
    f->setValue_forKey(nullptr, S(c.key).get());
    Output out;
    ASSERT_NO_THROW(out = read(f.get()));
    EXPECT_EQ(out.image() != nullptr, c.drawn);
    // A null name makes no claim about kernels. The outside shadow rows are of this kind: its
    // roundAlpha is also a kernel of the body, so a search by name would tell nothing.
    if (c.missing) {
      EXPECT_EQ(find(out, c.missing), nullptr);
    }
    if (out.image()) {
      EXPECT_TRUE(clean(render(out.image(), 96, 48)));
    }
  }
  // An unset layer or master opacity is handed on as the number 0.
  Ref<JXFilter> f = button(geometryOf(0));
  f->setValue_forKey(nullptr, S("inputLayerOpacity").get());
  f->setValue_forKey(nullptr, S("inputMasterOpacity").get());
  Output out = read(f.get());
  // sOpacity runs here because the unset master opacity counts as 0, not as full. Both lookups
  // must succeed before the lines below dereference them.
  ASSERT_TRUE(find(out, "insideShadow") && find(out, "sOpacity"));
  EXPECT_EQ(number(*find(out, "insideShadow"), 4), 0);
  EXPECT_EQ(number(*find(out, "sOpacity"), 1), 0);
}

TEST(FullButtonComposition, DegenerateShapesAndBands) {
  struct Case {
    const char* what;
    Inputs inputs;
    const char* missing;  // the layer left out
  } cases[] = {
      {"outline thickness 0", {{"inputOutlineThickness", n(0)}}, "roundOutline"},
      {"inlay thickness 0", {{"inputInlayThickness", n(0)}}, "roundInlay"},
      {"inlay radius 0", {{"inputInlayRadius", n(0)}}, "roundInlay"},
      {"outside shadow scale 0", {{"inputOutsideShadowScale", n(0)}}, nullptr},
      {"outside shadow scale -1", {{"inputOutsideShadowScale", n(-1)}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<JXFilter> f = button(geometryOf(0));
    set(f.get(), {{"inputInlayRadius", n(22)}, {"inputShowOutsideShadow", n(1)}});
    set(f.get(), c.inputs);
    Output out = read(f.get());
    ASSERT_TRUE(out.image());
    if (c.missing) {
      EXPECT_EQ(find(out, c.missing), nullptr);
    } else {
      // No outside shadow: the body comes right after the inlay.
      const Names names = composed(out);
      // With a shadow the sequence would open roundInlay, roundAlpha, sOver; without it
      // roundButton moves up to index 1. The size check keeps that index in range.
      ASSERT_GE(names.size(), 2u);
      EXPECT_EQ(names[1], "roundButton");
    }
  }
  // A fade of width 0 is no fade: W is 1 and the ramp finite.
  Ref<JXFilter> f = button(geometryOf(0));
  set(f.get(), {{"inputOutlineFade", n(1)}, {"inputOutlineFadeWidth", n(0)}});
  Output out = read(f.get());
  const JXFilterApplication* a = find(out, "roundOutline");
  ASSERT_TRUE(a);
  JXVector* F = vector(*a, 6);
  ASSERT_TRUE(F);
  EXPECT_EQ(F->W(), 1);
  for (size_t i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(F->valueAtIndex(i)));
}

// The region method goes from the stretched result back to the source map. The map is 10 wide and
// the point 0.5, so the band starts at x = 5 and, at amount 1, spans 10. The rectangle from 6 to 8
// lies inside it and shrinks to width 0 at x = 5; the one from 0 to 30 loses the band and becomes
// 0 to 20.
TEST(FullButtonComposition, StretchRegionMapsTheBandBack) {
  Ref<JXFilter> f = button(geometryOf(2));
  auto* b = dynamic_cast<JXFullButton*>(f.get());
  Picture map = picture(10, 4, [](double x, double) { return Pixel{x / 10, 0, 0, 1}; });
  Ref<JXSampler> source = JXSampler::samplerWithImage(map.image.get());
  // Same order as the stretch's user_info: sampler, point, amount. The num() temporaries live only
  // until the call is done, after which the array must hold the objects itself.
  auto info = [&](double p, double a) {
    return MRArray::arrayWithObjects({source.get(), num(p).get(), num(a).get()});
  };
  struct Case {
    double point, amount;
    DXRect in, out;
  } cases[] = {
      {0.5, 0, {{2, 1}, {6, 3}}, {{2, 1}, {6, 3}}},    // no stretch: unchanged
      {0.5, 1, {{6, 0}, {2, 4}}, {{5, 0}, {0, 4}}},    // inside the band: at the stretch point
      {0.5, 1, {{0, 0}, {30, 4}}, {{0, 0}, {20, 4}}},  // across: the band taken out
  };
  for (const Case& c : cases) {
    Ref<MRArray> i = info(c.point, c.amount);
    const DXRect r = b->stretchImageHorizontalROI(0, c.in, i.get());
    expectRect(r, c.out.origin.x, c.out.origin.y, c.out.size.width, c.out.size.height);
  }
  // A rectangle that is not made of finite numbers maps to no region.
  Ref<MRArray> half = info(0.5, 1);
  // One NaN coordinate is enough, even with the other three numbers finite.
  EXPECT_TRUE(DXRectIsNull(b->stretchImageHorizontalROI(0, DXRect{{0, NAN}, {30, 4}}, half.get())));
  // The stretch's user info holds numbers even for unset inputs.
  set(f.get(), {{"inputButtonMaterialType", n(3)}, {"inputButtonMaterialMap", Ref<MRObject>(map.image)}});
  f->setValue_forKey(nullptr, S("inputButtonStretchPoint").get());
  // Has to exist before computeButton() runs, so that the body's passes are recorded; that method
  // is called directly here and not through read().
  JXFilterApplyRecorder recorder;
  Ref<JXImage> body = b->computeButton();
  ASSERT_TRUE(body);
  const JXFilterApplication* stretch = nullptr;
  for (const JXFilterApplication& a : recorder.applications())
    if (a.kernelName == "stretchImageHorizontal") stretch = &a;
  ASSERT_TRUE(stretch);
  auto* userInfo = dynamic_cast<MRArray*>(option(*stretch, "user_info"));
  ASSERT_TRUE(userInfo);
  ASSERT_EQ(userInfo->count(), 3u);
  // Index 1 is the stretch point, which reads 0 when unset rather than leaving a gap in the array.
  EXPECT_EQ(dynamic_cast<MRNumber*>(userInfo->objectAtIndex(1))->floatValue(), 0);
}

}  // namespace
