// The composition of a second-generation widget: which layers a section
// list draws and in which order (read from the kernels the composed image
// applies), the subindex messages, the opacities of the last step, the
// shading height factor, and records whose counts, types or derived images
// are out of the ordinary.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "examples/widget_recipe.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/recorded_filters.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/gen2/object_fields.h"

namespace {

// The kernels that show a layer, and what each shows. Kernels of
// intermediate images (blurs of height fields, inversions, coverage
// layers) are left out; source-over and constant colours apply none.
const std::pair<const char*, const char*> kLayerKernels[] = {
    {"roundalphatransparency", "inlay"},  // shaded with transparency
    {"roundlayer", "button"},             // shaded, map without alpha
    {"roundalphalayer", "highlight"},     // shaded, map with alpha
    {"makeshadowmask", "shadow"},
    {"cubicGradient2", "gradient"},
    {"cubicGradient3", "gradient"},
    {"cubicGradient4", "gradient"},
    {"cubicGradient5", "gradient"},
    {"uistripes", "stripes"},
    {"sourceOut", "knockout"},
    {"colorAxialShading", "fade"},
    {"burnOpacity", "burn"},
    {"darkerOpacity", "darker"},
    {"gelOpacity", "gel"},
    {"multiplyOpacity", "opacity"},
    {"sourceIn", "in"},
    {"patternRepeat3", "pattern"},
    {"Multiply", "multiply"},
};

// A blur shows only right after a shadow: the other blurs belong to height
// fields.
std::string layerOf(const std::string& kernel, const std::string& last) {
  if (kernel.rfind("JXGaussianBlur", 0) == 0) return last == "shadow" || last == "blur" ? "blur" : "";
  for (const auto& [name, layer] : kLayerKernels)
    if (kernel == name) return layer;
  return "";
}

struct Composed {
  std::string layers;  // the layers shown, a repeat of one kernel once
  bool image = false;
  std::string said;  // the bundle code's diagnostics
  std::vector<JXFilterApplication> applications;
};

std::string g_said;

Composed compose(JXUIBundle2* b, WidgetResolutionData* r) {
  Composed out;
  g_said.clear();
  bundle_report::Sink previous = bundle_report::setSink([](const std::string& text) { g_said += text; });
  {
    JXFilterApplyRecorder recorder;
    out.image = b->buttonResultForResolutionData(r) != nullptr;
    out.applications = recorder.applications();
  }
  bundle_report::setSink(previous);
  out.said = g_said;
  std::string last;
  for (const JXFilterApplication& a : out.applications) {
    const std::string layer = layerOf(a.kernelName, last);
    const bool blurPass = a.kernelName.rfind("JXGaussian", 0) == 0 || a.kernelName.rfind("JXCubic", 0) == 0;
    if (layer.empty() && !blurPass) last.clear();
    if (layer.empty() || layer == last) continue;
    out.layers += (out.layers.empty() ? "" : " ") + layer;
    last = layer;
  }
  return out;
}

// A bundle over the widgets bundle whose level 0 holds the showcase circle
// with every section's group 0 enabled and all derived images made.
struct Widget {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  WidgetResolutionData* r = nullptr;
  Widget() {
    b->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/widgets.bundle").get());
    widget_recipe::make(b.get(), 0);
    r = b->record(0);
    r->inlay.Enabled = 1;
    r->insideShadow[0].Enabled = 1;
    r->insideColoring[0].Enabled = 1;
    r->insideColoring[0].Opacity = 0.3f;
    r->button.MaterialName = MRString::stringWithUTF8String("tile").leak();
    b->recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFEu, nullptr);
  }
  void sections(std::initializer_list<std::pair<int32_t, int32_t>> list) {
    r->SectionCount = static_cast<int32_t>(list.size());
    int k = 0;
    for (const auto& [type, index] : list) r->Section[k] = type, r->SectionIndex[k++] = index;
  }
};

std::string kernels(const Composed& c) {
  std::string out = "; kernels:";
  for (const JXFilterApplication& a : c.applications) out += " " + a.kernelName;
  return out;
}

struct Row {
  const char* what;
  std::initializer_list<std::pair<int32_t, int32_t>> sections;
  std::function<void(WidgetResolutionData&)> change;
  const char* layers;  // nullptr: the call gives nil
};

// The row's sections composed after its change, against its layers.
void expectRow(const Row& row) {
  Widget w;
  w.sections(row.sections);
  row.change(*w.r);
  const Composed c = compose(w.b.get(), w.r);
  EXPECT_EQ(c.image, row.layers != nullptr) << row.what;
  if (row.layers) {
    EXPECT_EQ(c.layers, row.layers) << row.what << kernels(c);
  }
  EXPECT_EQ(c.said, "") << row.what;
}

TEST(JXUIBundle2Composition, LayersDrawnAndTheirOrder) {
  auto none = [](WidgetResolutionData&) {};
  const Row rows[] = {
      // Phases and the order of the list.
      {"the showcase list", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}, none,
       "inlay shadow blur button shadow blur gradient stripes highlight in opacity"},
      {"no sections", {}, none, nullptr},
      {"inside coloring, then a button never drawn", {{4, 0}, {2, 0}}, none, "in"},
      {"button, then an outside shadow never drawn", {{2, 0}, {1, 0}}, none, "button in"},
      {"stripes before the gradient", {{6, 0}, {5, 0}}, none, "stripes gradient in"},
      {"gradient before the stripes", {{5, 0}, {6, 0}}, none, "gradient stripes in"},
      {"a figure ends the walk", {{9, 0}, {6, 0}}, none, "opacity"},
      // Sections that do not draw.
      {"disabled stripes", {{6, 0}}, [](WidgetResolutionData& r) { r.stripes[0].Enabled = 0; }, nullptr},
      {"stripes of opacity 0", {{6, 0}}, [](WidgetResolutionData& r) { r.stripes[0].Opacity = 0; }, nullptr},
      {"stripes of opacity NaN draw", {{6, 0}}, [](WidgetResolutionData& r) { r.stripes[0].Opacity = NAN; },
       "stripes in"},
      // The blur threshold.
      {"outside shadow blur 0.1 is not applied", {{1, 0}},
       [](WidgetResolutionData& r) { r.outsideShadow[0].Blur = 0.1f; }, "shadow"},
      {"outside shadow blur 0.5 is", {{1, 0}},
       [](WidgetResolutionData& r) { r.outsideShadow[0].Blur = 0.5f; }, "shadow blur"},
      {"inside shadow blur 0.1 is not applied", {{3, 0}},
       [](WidgetResolutionData& r) { r.insideShadow[0].Blur = 0.1f; }, "shadow in"},
      // Knockout and the two-colour shadow.
      {"knockout", {{1, 0}}, [](WidgetResolutionData& r) { r.outsideShadow[0].Knockout = 1; },
       "shadow blur knockout"},
      {"two-colour shadow", {{1, 0}}, [](WidgetResolutionData& r) { r.outsideShadow[0].GradientColor = 1; },
       "gradient shadow in"},
      // Material types.
      {"material 1, the pattern", {{2, 0}, {4, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 1; }, "pattern in"},
      {"material 2, the picture itself", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 2; }, "stripes in"},
      {"material 3 empties: the stripes start anew", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 3; }, "stripes in"},
      {"material 9 leaves the widget image", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 9; }, "stripes in"},
      // Blends and the outline's fade.
      {"stripes multiplied over the button", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.stripes[0].BlendMode = 3; }, "button stripes multiply in"},
      {"an unknown blend mode leaves the layer out", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.stripes[0].BlendMode = 99; }, "button stripes in"},
      {"outline fade", {{8, 0}}, [](WidgetResolutionData& r) { r.outline[0].Fade = 1; }, "fade in in"},
      // Figure modes.
      {"figure 1 over the button burns", {{2, 0}, {9, 0}},
       [](WidgetResolutionData& r) { r.figure[0].BlendMode = 1; }, "button in burn"},
      {"figure 2 over the button", {{2, 0}, {9, 0}},
       [](WidgetResolutionData& r) { r.figure[0].BlendMode = 2; }, "button in darker"},
      {"figure 3 over the button", {{2, 0}, {9, 0}},
       [](WidgetResolutionData& r) { r.figure[0].BlendMode = 3; }, "button in gel"},
      {"figure 3 alone: its opacity, no gel", {{9, 0}},
       [](WidgetResolutionData& r) { r.figure[0].BlendMode = 3; }, "opacity"},
      {"figure 4 raised", {{9, 0}}, [](WidgetResolutionData& r) { r.figure[0].BlendMode = 4; }, "in opacity"},
      {"figure 0 at full opacity", {{9, 0}},
       [](WidgetResolutionData& r) { r.figure[0].Opacity = 1; }, ""},
      // The last step's opacities.
      {"under and master opacity", {{1, 0}},
       [](WidgetResolutionData& r) { r.UnderOpacity = 0.5f, r.MasterOpacity = 0.5f; }, "shadow blur opacity"},
      {"master opacity over the widget", {{6, 0}},
       [](WidgetResolutionData& r) { r.MasterOpacity = 0.5f; }, "stripes in opacity"},
  };
  for (const Row& row : rows) expectRow(row);
}

TEST(JXUIBundle2Composition, SubindexOutOfRangeSaysSoAndGivesNil) {
  struct Case {
    int32_t type;
    int32_t index;
    const char* said;
  };
  // Each behind sections that drew, at position 5.
  const Case cases[] = {
      {1, 4, "the outside shadow subindex for section 5 is out of range (value: 4)\n"},
      {3, -1, "the inside shadow subindex for section 5 is out of range (value: -1)\n"},
      {4, 7, "the inside coloring subindex for section 5 is out of range (value: 7)\n"},
      {5, INT32_MIN, "the gradient subindex for section 5 is out of range (value: -2147483648)\n"},
      {6, 4, "the stripes subindex for section 5 is out of range (value: 4)\n"},
      {8, 4, "the outline subindex for section 5 is out of range (value: 4)\n"},
      {9, 4, "the figure subindex for section 5 is out of range (value: 4)\n"},
  };
  for (const Case& c : cases) {
    Widget w;
    // The class of the bad section decides which sections may precede it.
    if (c.type == 1)
      w.sections({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {c.type, c.index}});
    else if (c.type == 9)
      w.sections({{2, 0}, {6, 0}, {5, 0}, {6, 0}, {9, 0}, {c.type, c.index}});
    else
      w.sections({{1, 0}, {2, 0}, {6, 0}, {5, 0}, {6, 0}, {c.type, c.index}});
    const Composed drawn = compose(w.b.get(), w.r);
    EXPECT_FALSE(drawn.image) << c.said;
    EXPECT_EQ(drawn.said, c.said);
  }
  // A disabled section is checked all the same; the subindex of a section of
  // one group is not read.
  Widget w;
  w.r->outline[0].Enabled = 0;
  w.sections({{2, 0}, {8, 4}});
  EXPECT_FALSE(compose(w.b.get(), w.r).image);
  w.sections({{0, 9}, {2, -3}, {7, 1000}});
  const Composed lit = compose(w.b.get(), w.r);
  EXPECT_EQ(lit.layers, "inlay button highlight in");
  EXPECT_EQ(lit.said, "");
}

TEST(JXUIBundle2Composition, CountsAndTypesOutsideTheTables) {
  // Inside colorings all through; the first names group 3 (disabled) and
  // so holds 3, the inside shadow's type, where a 25th section's type would
  // be read.
  Widget w;
  w.r->SectionCount = 24;
  for (int k = 0; k < 24; ++k) w.r->Section[k] = 4, w.r->SectionIndex[k] = 0;
  w.r->SectionIndex[0] = 3;
  const Composed all = compose(w.b.get(), w.r);
  EXPECT_EQ(all.layers, "in");
  for (int32_t count : {25, 1000, INT32_MAX}) {
    w.r->SectionCount = count;
    const Composed c = compose(w.b.get(), w.r);
    EXPECT_EQ(c.layers, all.layers) << count;
    EXPECT_EQ(c.said, "") << count;
  }
  for (int32_t count : {-1, INT32_MIN}) {
    w.r->SectionCount = count;
    EXPECT_FALSE(compose(w.b.get(), w.r).image) << count;
  }
  // A type outside 0-9 ends the walk where it stands.
  for (int32_t type : {10, -1, 1000, INT32_MIN}) {
    Widget t;
    t.sections({{type, 0}, {2, 0}});
    EXPECT_FALSE(compose(t.b.get(), t.r).image) << type;
    t.sections({{2, 0}, {type, 0}, {6, 0}});
    EXPECT_EQ(compose(t.b.get(), t.r).layers, "button in") << type;
  }
}

TEST(JXUIBundle2Composition, GradientOpacityFadesItsPointsOnly) {
  // The gradient made with the group's first points' alpha times the
  // opacity, next to what the composition gave.
  auto gradientOf = [](const Composed& c) {
    for (const JXFilterApplication& a : c.applications)
      if (a.kernelName.rfind("cubicGradient", 0) == 0) {
        std::string out;
        for (const Ref<MRObject>& argument : a.arguments) out += recorded_filters::describe(argument.get()) + " ";
        return out;
      }
    return std::string("none");
  };
  struct Case {
    int32_t points;
    int faded;  // how many of the five points the opacity fades
  };
  for (const Case& c : {Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{6, 5}, Case{1000, 5}, Case{1, 1}, Case{0, 0},
                        Case{-3, 0}, Case{INT32_MIN, 0}}) {
    Widget w;
    w.sections({{5, 1}});
    WidgetGradient& g = w.r->gradient[1];
    g = w.r->gradient[0];
    g.Opacity = 0.5f;
    g.NPoints = c.points;
    for (int k = 0; k < 5; ++k) g.points[k] = {0.2f * k, 0.5f, 1, 0.8f, 0.25f * k, 1};
    const Composed drawn = compose(w.b.get(), w.r);
    WidgetGradient want = g;
    for (int k = 0; k < c.faded; ++k) want.points[k].Alpha = 0.4f;
    Composed made;
    {
      JXFilterApplyRecorder recorder;
      EXPECT_TRUE(JXUIBundle2::gradientWithParameters_inRect(&want, JXUIBundle2::widgetRectangleForResolutionData(w.r)));
      made.applications = recorder.applications();
    }
    EXPECT_EQ(gradientOf(drawn), gradientOf(made)) << c.points;
    EXPECT_NE(gradientOf(drawn), "none") << c.points;
  }
}

TEST(JXUIBundle2Composition, MissingDerivedImagesLeaveTheirLayerOut) {
  using uibundle::gen2::releaseField;
  const Row cases[] = {
      {"outside shadow image", {{1, 0}, {0, 0}}, [](WidgetResolutionData& r) { releaseField(r.outsideShadow[0].image); },
       "inlay"},
      {"inside shadow image", {{2, 0}, {3, 0}, {6, 0}},
       [](WidgetResolutionData& r) { releaseField(r.insideShadow[0].image); }, "button stripes in"},
      {"outline layer", {{8, 0}, {6, 0}}, [](WidgetResolutionData& r) { releaseField(r.outline[0].image); },
       "stripes in"},
      {"button map", {{2, 0}, {6, 0}}, [](WidgetResolutionData& r) { releaseField(r.button.eMap); }, "stripes in"},
      {"inlay map", {{0, 0}, {1, 0}}, [](WidgetResolutionData& r) { releaseField(r.inlay.eMap); }, "shadow blur"},
      {"highlight map", {{7, 0}, {6, 0}}, [](WidgetResolutionData& r) { releaseField(r.highlight.eMap); },
       "stripes in"},
      {"material image, pattern", {{2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 1, releaseField(r.button.materialImage); }, "stripes in"},
      {"material image itself", {{2, 0}},
       [](WidgetResolutionData& r) { r.button.MaterialType = 2, releaseField(r.button.materialImage); }, nullptr},
      {"figure image", {{2, 0}, {9, 0}}, [](WidgetResolutionData& r) { releaseField(r.figure[0].image); },
       "button in"},
      // Without the mask: the inlay and highlight are skipped, the walk ends
      // at the first drawn button, inside layers have nothing to be clipped
      // to.
      {"mask, under the button", {{0, 0}, {1, 0}, {2, 0}, {6, 0}},
       [](WidgetResolutionData& r) { releaseField(r.mask); }, "shadow blur"},
      {"mask, inside only", {{6, 0}, {7, 0}}, [](WidgetResolutionData& r) { releaseField(r.mask); }, nullptr},
      {"mask and knockout", {{1, 0}}, [](WidgetResolutionData& r) { r.outsideShadow[0].Knockout = 1, releaseField(r.mask); },
       nullptr},
  };
  for (const Row& row : cases) expectRow(row);
}

TEST(JXUIBundle2Composition, NumbersThatAreNotNumbers) {
  // Each composes and draws; a gradient whose geometry is not a number is
  // left out.
  const Row rows[] = {
      {"ratio", {{0, 0}, {1, 0}, {2, 0}, {7, 0}}, [](WidgetResolutionData& r) { r.ratio = NAN; },
       "inlay shadow blur button highlight in"},
      {"blurs", {{1, 0}, {2, 0}, {3, 0}},
       [](WidgetResolutionData& r) { r.outsideShadow[0].Blur = r.insideShadow[0].Blur = r.button.Blur = NAN; },
       "shadow button shadow in"},
      {"gradient angle", {{2, 0}, {5, 0}, {6, 0}}, [](WidgetResolutionData& r) { r.gradient[0].Angle = NAN; },
       "button stripes in"},
      {"gradient size", {{5, 0}}, [](WidgetResolutionData& r) { r.gradient[0].Size = INFINITY; }, nullptr},
      {"stripes and fade", {{6, 0}, {8, 0}},
       [](WidgetResolutionData& r) {
         r.stripes[0].Width = NAN, r.outline[0].Fade = 1, r.outline[0].FadeWidth = NAN;
       },
       "stripes in in"},
      {"relief", {{2, 0}}, [](WidgetResolutionData& r) { r.button.Roundness = NAN, r.button.ThreeDScale = NAN; },
       "button in"},
      {"opacities", {{1, 0}, {6, 0}}, [](WidgetResolutionData& r) { r.UnderOpacity = r.MasterOpacity = NAN; },
       "shadow blur stripes in"},
  };
  for (const Row& row : rows) {
    expectRow(row);
    Widget w;
    w.sections(row.sections);
    row.change(*w.r);
    Ref<JXImage> image = w.b->buttonResultForResolutionData(w.r);
    if (image) {
      EXPECT_FALSE(generator_test::render(image.get(), 16, 16).empty()) << row.what;
    }
  }
}

TEST(JXUIBundle2Composition, ShadingHeightGrowsWithTheDensity) {
  // The shading kernels take ten to the height factor, the factor being
  // -(3D scale + log10(ratio)).
  struct Case {
    float ratio, scale;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{4, 0.5f}, Case{1.25f, -2}}) {
    Widget w;
    w.sections({{0, 0}, {2, 0}, {7, 0}});
    w.r->ratio = c.ratio;
    w.r->inlay.ThreeDScale = c.scale;
    w.r->button.ThreeDScale = c.scale;
    const Composed drawn = compose(w.b.get(), w.r);
    const float k = -static_cast<float>(static_cast<double>(c.scale) + std::log10(static_cast<double>(c.ratio)));
    const float want = static_cast<float>(std::pow(10.0, static_cast<double>(k)));
    int shaded = 0;
    for (const JXFilterApplication& a : drawn.applications) {
      // The factor follows the height field and the map, and the layer
      // where there is one.
      size_t at = a.kernelName == "roundalphatransparency" ? 2
                  : a.kernelName == "roundlayer" || a.kernelName == "roundalphalayer" ? 3
                                                                                      : 0;
      if (!at) continue;
      ++shaded;
      EXPECT_FLOAT_EQ(static_cast<float>(generator_test::number(a, at)), want) << a.kernelName << " " << c.ratio;
    }
    EXPECT_EQ(shaded, 3) << drawn.layers;
  }
}

}  // namespace
