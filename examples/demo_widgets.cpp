// Second-generation widgets composed from their recipes: every shape type
// with its outside shadow, gradient, stripes, outline and figure on, at 100
// and 200 ppi, beside the material-ball previews of the inlay, the button
// and the highlight on the checkerboard.
#include <cmath>

#include "demo_support.h"
#include "uibundle/bundle2.h"
#include "widget_recipe.h"

namespace {

// The eight shape types and the custom outline (type 8), which lies where
// its file puts it: its cell is centred on the widget's extent.
constexpr int kTypes = 9, kCustomOutline = 8, kCell = 144, kBall = 112;

Ref<JXUIBundle2> widgetBundle() {
  const float ppis[5] = {100, 125, 150, 200, 400};
  Ref<JXUIBundle2> b = MRMake<JXUIBundle2>();
  b->initialize(ppis);
  b->setBundlePath(MRString::stringWithUTF8String(HELVIN_SOURCE_DIR "/tests/data/uibundle/widgets.bundle").get());
  return b;
}

}  // namespace

bool widgetsDemo() {
  MRAutoreleasePool pool;
  const int w = kTypes * kCell + 3 * kBall, h = 56 + 112;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  Ref<JXUIBundle2> b = widgetBundle();
  for (int type = 0; type < kTypes; ++type) {
    widget_recipe::make(b.get(), type);
    for (int row = 0; row < 2; ++row) {
      const float ppi = row ? 200 : 100, s = ppi / 100;
      const DXPoint centre{widget_recipe::kCenterX * s, widget_recipe::kCenterY * s};
      Ref<JXImage> widget =
          b->buttonResultForPPI_centerX_Y(ppi, float(centre.x), float(centre.y));
      // The widget's own cell, which starts at the origin (the widget's
      // centre is the cell's), in the middle of the picture's cell.
      const int cw = int(72 * s), ch = int(56 * s);
      DXPoint middle = centre;
      if (widget && type == kCustomOutline) {
        const DXRect e = widget->extent();
        middle = {std::round(e.origin.x + e.size.width / 2), std::round(e.origin.y + e.size.height / 2)};
      }
      const DXRect shown{{middle.x - cw / 2.0, middle.y - ch / 2.0}, {double(cw), double(ch)}};
      uint32_t* at = words.data() + size_t(row ? 56 : 0) * w + type * kCell + (kCell - cw) / 2;
      if (!widget || !renderWords(widget.get(), shown, at, w)) return false;
    }
  }
  // The balls of the last recipe's three materials, cut to the ball.
  int k = 0;
  for (int32_t section : {0, 2, 7}) {
    Ref<JXImage> ball = b->eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
        section, DXPoint{kBall / 2.0, kBall / 2.0}, 100, true, false, 0, 1, 1);
    uint32_t* at = words.data() + size_t(56) * w + kTypes * kCell + k++ * kBall;
    if (!ball || !renderWords(ball.get(), DXRect{{0, 0}, {double(kBall), double(kBall)}}, at, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-widgets.png",
                       "Second-generation widgets composed from a new recipe with outside shadow, gradient, "
                       "stripes, outline and a PDF figure turned on: circle, lozenge, rounded rectangle, rectangle, "
                       "scroll cap, pointer, pane, pole and a custom outline, at 100 ppi (top) and 200 ppi (below); "
                       "right, the material-ball previews of the inlay, button and highlight lights on the "
                       "checkerboard (UI-element bundles, CPU back end)");
}
