// The demo's picture of an image accumulator: soft round dabs painted along
// three curves, each dab composited over what was accumulated so far (as the
// accumulator renders updates) and committed every 16 dabs; the result is also blurred and written with
// writeToTIFF (build/helvin-demo.tiff).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_gallery.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_image_accumulator.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

// Callers write T("...").get() inside one expression, where the temporary Ref lives until that
// whole expression ends; a raw pointer kept past it would not be held by this Ref.
Ref<MRString> T(const char* text) { return MRString::stringWithUTF8String(text); }

// A d x d dab of the colour (0-255 components) fading out from its centre,
// premultiplied BGRA.
Ref<JXImage> dab(int d, uint32_t r, uint32_t g, uint32_t b, const MRDictionary* options) {
  std::vector<uint32_t> px(size_t(d) * d);
  for (int y = 0; y < d; y++)
    for (int x = 0; x < d; x++) {
      // Distances run from pixel centres in units of the radius: with d = 28, column 0 gives (0.5
      // - 14) / 14 = -0.96. Pixels beyond distance 1 get t = 0 and stay transparent.
      const double dx = (x + 0.5 - d / 2.0) / (d / 2.0), dy = (y + 0.5 - d / 2.0) / (d / 2.0);
      const double t = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy));
      // The square softens the rim. The four middle pixels of a 28-pixel dab have t = 0.95, so
      // their alpha is 255 * 0.6 * 0.90 = 138.
      const uint32_t a = uint32_t(std::lround(255 * 0.6 * t * t));
      // Integer division rounds down, which keeps each component at or below alpha, as
      // premultiplied pixels need: red 230 at alpha 138 gives 124.
      px[size_t(y) * d + x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
  Ref<MRData> data = MRData::dataWithBytes(px.data(), px.size() * 4);
  return JXImage::imageWithBitmapData(data.get(), size_t(d) * 4, DXSize{double(d), double(d)}, kJXFormatBGRA8, options);
}

}  // namespace

// Returns false when the accumulator, the target context or the painted image is missing, or when
// the gallery refuses the PNG. The blur and the TIFF at the end do not affect the result.
bool accumulatorDemo(DemoGallery& gallery) {
  MRAutoreleasePool pool;
  constexpr int W = 512, H = 320, D = 28;
  // One dictionary serves the accumulator, the brushes and the paper, so all of them get the same
  // colour space setting.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{T("color_space").get(), MRNull::null()}});
  Ref<JXImageAccumulator> accum =
      JXImageAccumulator::imageAccumulatorWithExtent(DXRect{{0, 0}, {double(W), double(H)}}, kJXFormatBGRA8, unmatched.get());
  if (!accum) return false;
  Ref<JXContext> context = JXContext::contextWithOptions(MRDictionary::dictionaryWithPairs(
      {{T("output_color_space").get(), MRNull::null()}, {T("working_color_space").get(), MRNull::null()}}).get());
  const Ref<JXImage> brushes[3] = {dab(D, 230, 80, 40, unmatched.get()), dab(D, 40, 160, 230, unmatched.get()),
                                   dab(D, 250, 210, 60, unmatched.get())};
  int count = 0;
  for (int stroke = 0; stroke < 3; stroke++)
    for (int i = 0; i < 160; i++) {
      const double t = i / 159.0;
      // x runs from 20 to 20 + 444 = 464, so the last dab ends at 492, 20 pixels short of the
      // right edge. Rounding down to whole pixels lets a dab move without being resampled.
      const double x = std::floor(20 + t * (W - 40 - D));
      // The strokes swing by 53, 75 and 96 pixels around y = 146, over a half, one and one and a
      // half waves. The widest stays between 50 and 242, so its 28-pixel dabs fit the height of
      // 320.
      const double y = std::floor(H / 2.0 - D / 2.0) + std::floor((H / 3.0) * std::sin(t * 6.28 * (stroke + 1) / 2 + stroke) * (0.5 + stroke * 0.2));
      Ref<JXImage> placed = brushes[stroke]->imageByApplyingTransform(DXAffineTransform{1, 0, 0, 1, x, y});
      // Updates are composited over what the accumulator holds.
      accum->setImage_dirtyRect(placed.get(), DXRect{{x, y}, {double(D), double(D)}});
      if (++count % 16 == 0) accum->commitUpdates(context.get());
    }
  // The 480 dabs divide evenly by 16, so the loop's thirtieth commit already takes the last ones.
  // This call matters once the number of dabs is no longer a multiple of 16.
  accum->commitUpdates(context.get());

  // White paper under the paint.
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFFFFFFFFu);
  Ref<JXImage> painted = accum->image();
  Ref<JXBitmapContext> target = JXBitmapContext::contextWithBitmap(
      pixels.data(), W * 4, DXRect{{0, 0}, {double(W), double(H)}}, kJXFormatBGRA8,
      MRDictionary::dictionaryWithPairs({{T("output_color_space").get(), MRNull::null()},
                                         {T("working_color_space").get(), MRNull::null()}}).get());
  if (!target || !painted) return false;
  // The paper is made from pixels before render draws into that same buffer, while each word is
  // still opaque white.
  Ref<JXImage> paper = JXImage::imageWithBitmapData(
      MRData::dataWithBytes(pixels.data(), pixels.size() * 4).get(), W * 4, DXSize{double(W), double(H)}, kJXFormatBGRA8,
      unmatched.get());
  target->render(painted->imageByCompositingOverImage(paper.get()).get());
  const bool added = gallery.add(pixels.data(), W, H, "helvin-demo-accum.png",
                                 "480 soft dabs along three curves queued into an image accumulator, which composites "
                                 "each over what it holds, committed every 16");

  // Keys and values alternate and the nullptr ends the list. The input is the paint alone, so the
  // TIFF has no white paper under it.
  Ref<JXFilter> blur = JXFilter::filterWithName_keysAndValues(
      T("JXGaussianBlur").get(),
      {T("inputImage").get(), painted.get(), T("inputRadius").get(), MRNumber::numberWithDouble(3).get(), nullptr});
  if (blur) {
    Ref<MRObject> out = blur->valueForKey(T("outputImage").get());
    if (auto* blurred = dynamic_cast<JXImage*>(out.get())) {
      const std::string path = gallery.folder() + "/../helvin-demo.tiff";
      // A blur spreads past the edges of its input; the crop brings the picture back to the 512 x
      // 320 canvas.
      blurred->imageByCroppingToRect(DXRect{{0, 0}, {double(W), double(H)}})->writeToTIFF(T(path.c_str()).get());
    }
  }
  return added;
}
