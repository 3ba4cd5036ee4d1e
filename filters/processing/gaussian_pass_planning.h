// Planners of one Gaussian pass: from a variance (or the standard deviation
// of a reduction) to the weight of each tap pair and its offset. Passes are
// symmetric, so one side is planned; two adjacent pixels become one
// linearly filtered sample between them, placed in proportion to their
// weights. The offsets are distances along the pass's axis: a kernel
// argument is (offset, 0) for a horizontal pass and (0, offset) for a
// vertical one; weights are never transposed.
#pragma once

namespace gaussian_planning {

// A narrow full-resolution pass: the centre pair at ±centre with weight
// weights[0] (the centre pixel split in half between the two sides), then
// pairs k = 1 … at ±offsets[k - 1] with weights[k]. The weights sum to ½.
struct NarrowPass {
  double centre = 0;
  double offsets[4] = {0, 0, 0, 0};
  double weights[5] = {0, 0, 0, 0, 0};
  int halfWidth = 3;  // 3, 5, 7 (or 9 for the large planner)
};

// The mass below which a pixel's tap is dropped (its mass going to the
// outermost taps kept) when the pass's width is to follow the variance.
inline constexpr double kNarrowMassCutoff = 0.0015;

// Over the pixels −7 … 7: three outer pairs at most. With a cut-off of 0
// every pixel of the span keeps its own mass and only the Gaussian's tail
// beyond the span is handed to the outermost taps; pairs whose weight is
// below 1e−5 are left out either way.
NarrowPass narrowBlurParameters_v1(float variance, double cutoff = kNarrowMassCutoff);
// Over the pixels −9 … 9: four outer pairs at most.
NarrowPass narrowBlurParametersLarge_v1(float variance, double cutoff = kNarrowMassCutoff);

// A pass that also halves (or quarters) the image: weights[0] weighs one
// sample at the centre, which falls between two source pixels, and each
// further pair k = 1 … two samples at ±offsets[k - 1]:
// weights[0] + 2 (weights[1] + …) = 1.
struct ReductionPass {
  double offsets[6] = {0, 0, 0, 0, 0, 0};
  double weights[7] = {0, 0, 0, 0, 0, 0, 0};
};

// For a reduction by 2 (used with sigma 3): three pairs.
ReductionPass downsampleBlurParameters_v1(double sigma);
// For a reduction by 4 (used with sigma 4): six pairs.
ReductionPass downsampleBlurParametersLarge_v1(double sigma);

// The part of a Gaussian of standard deviation sigma between a and b.
double mass(double a, double b, double sigma);

// The first release's planners sample the Gaussian density at pixel
// centres instead of integrating it over each pixel.
double normalDistribution(double x, double variance);
// Over the pixels −7 … 7, normalised to sum 1, with no cut-off: a pair
// whose weight is below 1e−5 is left out (weight and offset 0).
NarrowPass narrowBlurParameters(float variance);
// For a reduction by 2 (used with variance 10.24): the seven one-sided
// pixel centres −0.5 … −6.5, normalised to sum ½; three pairs.
ReductionPass downsampleBlurParameters(double variance);

}  // namespace gaussian_planning
