/*
 * Averages an image over a disc, choosing between two ways of summing the same weights, which both
 * come from disc(). outputImage picks the variant by radius. The direct one hands a point list to
 * convolve; the other builds a weight grid, subtracts a box of ones, compresses what is left into
 * points and adds the box blur back in a kernel. Both box and residual must carry the same factor
 * f, or the total weight would drift from 1.
 */
#include "filters/processing/sample_area/jx_disc_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/blur/jx_box_blur.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/processing/sample_area/point_lists.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXDiscBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDiscBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDiscBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDiscBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("outputImageOriginal"), MRImplementation<&JXDiscBlur::outputImageOriginal>());
  cls->addMethod(MR_SELECTOR("outputImageEnhanced"), MRImplementation<&JXDiscBlur::outputImageEnhanced>());
})

namespace {

// One flag for both variants: each passes it to clampRadius along with its own limit.
std::atomic<bool> radiusLogged{false};

// The box mean times side * side * f (area.x = side * side, area.y = f)
// plus the residual restores the normalised disc average.
const char kCombineResults[] =
    "kernel vec4 combine_results(sampler box, sampler residual, float area, float f) {\n"
    "  return sample(box, samplerCoord(box)) * (area * f) + sample(residual, samplerCoord(residual));\n"
    "}\n";
std::atomic<JXKernel*> combineSlot{nullptr};

}  // namespace

// Rotates (x, y) by a, divides the cross axis by q, and compares the resulting length e with r.
// Both callers here pass a = 0 and q = 1, which leaves a plain circle with e = d and a coverage of
// r - d + 0.5 before clamping. q must not be 0.
double JXDiscBlur::disc(double x, double y, double r, double a, double q) {
  const double d = std::sqrt(x * x + y * y);
  // At the centre e / d below would be 0 / 0, so full coverage is returned first.
  if (d == 0) return 1.0;
  const double u = (y * std::cos(a) - x * std::sin(a)) / q;
  const double v = x * std::cos(a) + y * std::sin(a);
  const double e = std::sqrt(u * u + v * v);
  // e / d converts the gap r - e back into real pixels along this direction, which keeps the soft
  // rim one pixel wide when stretched. With r = 10, a = 0 and q = 2, the point (0, 20.25) has e =
  // 10.125 and e / d = 0.5, so t = -0.25 + 0.5 = 0.25.
  const double t = (r - e) / (e / d) + 0.5;
  return std::clamp(t, 0.0, 1.0);
}

Ref<MRDictionary> JXDiscBlur::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 8},
                                                                                            {kJXAttributeMin, 0},
                                                                                            {kJXAttributeSliderMin, 0},
                                                                                            {kJXAttributeSliderMax, 100}})
                                    .get()}});
}

MRObject* JXDiscBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Both variants are also registered as methods that can be called on their own, so each repeats
  // the checks for non-finite numbers and a zero radius.
  return filter_support::floatOf(inputRadius.get()) < 5 ? outputImageOriginal() : outputImageEnhanced();
}

// Identity: a radius of 0 (nil reads as 0).
MRObject* JXDiscBlur::outputImageOriginal() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  float r = filter_support::floatOf(inputRadius.get());
  if (r == 0) return filter_support::autoreleased(inputImage);
  r = sample_area::clampRadius(r, kPointByPointLimit, "JXDiscBlur", &radiusLogged);
  const double rd = r;
  const sample_area::PointList list =
      sample_area::circlePoints(r, [rd](int32_t x, int32_t y) { return disc(x, y, rd, 0, 1); });
  return sample_area::convolve(inputImage.get(), list, false);
}

MRObject* JXDiscBlur::outputImageEnhanced() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  float r = filter_support::floatOf(inputRadius.get());
  if (r == 0) return filter_support::autoreleased(inputImage);
  r = sample_area::clampRadius(r, kRadiusLimit, "JXDiscBlur", &radiusLogged);
  const double rd = r;
  const int32_t R = filter_support::saturatingInt32(std::ceil(std::fabs(r)));
  // Half the box side, rounded down. A radius of 10 gives m = 8 and side = 17, so the box holds
  // 289 cells against a disc area of about 314. m stays below R, so the box fits inside the grid.
  const int32_t m =
      filter_support::saturatingInt32(std::floor(std::fabs(static_cast<float>(rd * 0.8862269254527579))));
  const int32_t side = 2 * m + 1;

  // The weight grid: row i holds y = i - R, column j holds x = j - R.
  const size_t width = static_cast<size_t>(2 * R + 1);
  std::vector<float> grid(width * width, 0.0f);
  auto cell = [&](int32_t x, int32_t y) -> float& {
    return grid[static_cast<size_t>(y + R) * width + static_cast<size_t>(x + R)];
  };
  const float rr = r * r;
  double total = 0;
  // The comparison is strict and R is at least r, which is what leaves the outermost rows and
  // columns empty: with r = 5, the cell (5, 0) fails 25 > 25. The clamped radius keeps x * x + y *
  // y at 500,000 or less, exact in a float.
  for (int32_t y = -R; y <= R; y++)
    for (int32_t x = -R; x <= R; x++)
      if (rr > static_cast<float>(x * x + y * y)) {
        const float w = static_cast<float>(disc(x, y, rd, 0, 1));
        cell(x, y) = w;
        total += w;
      }
  // Where the disc has full weight the cell becomes exactly 0 and costs no point later. What
  // remains is positive for disc cells outside the box and negative for box cells that the disc
  // covers partly or not at all.
  for (int32_t y = -m; y <= m; y++)
    for (int32_t x = -m; x <= m; x++) cell(x, y) -= 1.0f;
  // total is the sum of the disc weights alone, gathered before the box was subtracted. The box
  // then contributes side * side * f and the residual (total - side * side) * f, which add up to
  // 1.
  const float f = static_cast<float>(1 / total);

  // The residual: cells with |x| = R or |y| = R are never set, so rows and
  // columns 0 to 2R - 1 cover it; a 2 x 2 block, a pair across or a pair
  // down of equal values becomes one point between them.
  sample_area::PointList residual{MRMutableArray::array(), MRMutableArray::array()};
  auto emit = [&](double x, double y, float weight) {
    residual.points->addObject(JXVector::vectorWithX(x, y).get());
    residual.weights->addObject(MRNumber::numberWithFloat(weight).get());
  };
  // Stopping one short of width lets right, below and diagonal be read without bounds checks.
  // Merged cells are set to 0, so the scan skips them when it arrives and no weight is emitted
  // twice.
  for (size_t i = 0; i + 1 < width; i++)
    for (size_t j = 0; j + 1 < width; j++) {
      float& here = grid[i * width + j];
      const float v = here;
      if (v == 0) continue;
      float& right = grid[i * width + j + 1];
      float& below = grid[(i + 1) * width + j];
      float& diagonal = grid[(i + 1) * width + j + 1];
      const double x = static_cast<double>(j) - R, y = static_cast<double>(i) - R;
      // The block is tried before the pairs because it saves the most points. A linear sample at
      // the shared corner is the average of four pixels, so the weight 4 * v restores v for each:
      // four cells of -1 become one point of weight -4 * f. The y of each point is negated, which
      // is harmless because the disc and the box are symmetric about y = 0.
      if (right == v && below == v && diagonal == v) {
        emit(x + 0.5, -(y + 0.5), (4 * v) * f);
        right = below = diagonal = 0;
      } else if (right == v) {
        emit(x + 0.5, -y, (v + v) * f);
        right = 0;
      } else if (below == v) {
        emit(x, -(y + 0.5), (v + v) * f);
        below = 0;
      } else {
        emit(x, -y, f * v);
      }
      here = 0;
    }
  grid = {};

  Ref<JXBoxBlur> box = MRMake<JXBoxBlur>();
  box->setValue_forKey(inputImage.get(), S("inputImage").get());
  // JXBoxBlur takes the full side of its window under the key inputRadius, so this is 2 * m + 1
  // and not m.
  box->setValue_forKey(MRNumber::numberWithInt(side).get(), S("inputRadius").get());
  Ref<MRObject> b = box->valueForKey(S("outputImage").get());
  auto* B = dynamic_cast<JXImage*>(b.get());
  // No residual: the box is the disc, and side * side * f is 1.
  if (residual.points->count() == 0) return B ? b.leak()->autorelease() : nullptr;
  // Merged points lie halfway between pixels, so they depend on linear sampling; the direct
  // variant has whole-pixel points and passes false.
  Ref<MRObject> c(sample_area::convolve(inputImage.get(), residual, true));
  auto* C = dynamic_cast<JXImage*>(c.get());
  if (!B || !C) return nullptr;
  Ref<JXSampler> sb = sample_area::samplerWithMode(B, kJXSamplerFilterNearest);
  Ref<JXSampler> sc = sample_area::samplerWithMode(C, kJXSamplerFilterNearest);
  // Either image can reach beyond the other, the residual where the disc bulges past the box sides
  // and the box at its corners, so the result covers both.
  Ref<JXFilterShape> domain = sb->definition()->unionWith(sc->definition().get());
  Ref<MRNumber> area = MRNumber::numberWithFloat(static_cast<float>(side) * static_cast<float>(side));
  Ref<MRNumber> factor = MRNumber::numberWithFloat(f);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kCombineResults, &combineSlot),
                                            {sb.get(), sc.get(), area.get(), factor.get(),
                                             S(kJXApplyOptionDefinition).get(), domain.get(),
                                             S("preserve_format").get(), S("yes").get(), nullptr}));
}
