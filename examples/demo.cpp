// A small program that uses the library as an application would: each
// function draws one of the pictures of the gallery.
#include "demo_support.h"

// The tiles, halftones and generators, one cell each: the fourteen tiles
// and the kaleidoscope of a colour wheel, the five halftone screens, then
// the generators without an input image (shapes, patterns, gradients,
// lights and the sum of conics).
bool generatorsDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto C = [](double r, double g, double b) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, 1)); };
  const int tw = 120, th = 90;
  Ref<JXImage> wheel = wheelImage(tw, th, 40);
  Ref<MRAffineTransform> turn = MRAffineTransform::transform();
  turn->rotateByDegrees(20);
  turn->scaleBy(0.5);
  struct Cell {
    const char* filter;
    bool image;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Ref<MRObject> centre = V(60, 45);
  const Cell cells[] = {
      {"JXAffineClamp", true, {{"inputTransform", Ref<MRObject>(turn.get())}}},
      {"JXAffineTile", true, {{"inputTransform", Ref<MRObject>(turn.get())}}},
      {"JXOpTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}, {"inputScale", N(1.5)}}},
      {"JXPerspectiveTile", true,
       {{"inputTopLeft", V(10, 70)}, {"inputTopRight", V(70, 80)}, {"inputBottomRight", V(60, 10)},
        {"inputBottomLeft", V(5, 20)}}},
      {"JXParallelogramTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}, {"inputAcuteAngle", N(1.1)}}},
      {"JXFourfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXFourfoldTranslatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXGlideReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXFourfoldRotatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXEightfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXTriangleTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXSixfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}, {"inputAngle", N(0.4)}}},
      {"JXTwelvefoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(50)}}},
      {"JXSixfoldRotatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXKaleidoscope", true, {{"inputCenter", centre}, {"inputCount", N(6)}}},
      {"JXCircularScreen", true, {{"inputCenter", centre}}},
      {"JXDotScreen", true, {{"inputCenter", centre}, {"inputAngle", N(0.3)}}},
      {"JXHatchedScreen", true, {{"inputCenter", centre}}},
      {"JXLineScreen", true, {{"inputCenter", centre}, {"inputAngle", N(0.6)}}},
      {"JXCMYKHalftone", true, {{"inputCenter", centre}, {"inputWidth", N(5)}}},
      {"JXConstantColorGenerator", false, {{"inputColor", C(0.2, 0.5, 0.8)}}},
      {"JXCheckerboardGenerator", false, {{"inputCenter", centre}, {"inputWidth", N(15)}}},
      {"JXStripesGenerator", false, {{"inputCenter", centre}, {"inputWidth", N(10)}, {"inputSharpness", N(0.5)}}},
      {"JXCircleGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(35)}, {"inputEdgeBlur", N(8)}, {"inputColor", C(1, 0.5, 0)}}},
      {"JXRectangleGenerator", false,
       {{"inputRectangle", Ref<MRObject>(JXVector::vectorWithX(20, 15, 80, 60))}, {"inputEdgeBlur", N(6)}, {"inputColor", C(0.2, 0.3, 0.9)}}},
      {"JXColorWheelGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(42)}}},
      {"JXRandomGenerator", false, {}},
      {"JXLinearGradient", false, {{"inputPoint0", V(10, 10)}, {"inputPoint1", V(110, 80)}}},
      {"JXRadialGradient", false, {{"inputCenter", centre}, {"inputRadius0", N(5)}, {"inputRadius1", N(45)}}},
      {"JXGaussianGradient", false, {{"inputCenter", centre}, {"inputRadius", N(45)}, {"inputColor0", C(0.8, 0, 0.4)}}},
      {"JXLenticularHaloGenerator", false,
       {{"inputCenter", centre}, {"inputHaloRadius", N(20)}, {"inputHaloWidth", N(20)}}},
      {"JXStarShineGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(8)}, {"inputCrossScale", N(5)}}},
      {"JXSunbeamsGenerator", false, {{"inputCenter", centre}, {"inputSunRadius", N(12)}}},
      {"JXSumOf8Conics", false,
       {{"inputScreenScaling", V(0.01, 0.01)}, {"inputCenter1", V(0.5, 0.45)}, {"inputFocus1", V(0.8, 0.45)},
        {"inputBaseColor", C(0.1, 0.1, 0.2)}, {"inputCurveColor", C(1, 0.8, 0.3)},
        {"inputEccentricity1", Ref<MRObject>(JXVector::vectorWithX(1, 1, 1, 1))},
        {"inputAntialias1", Ref<MRObject>(JXVector::vectorWithX(0.05, 0.05, 0.05, 0.05))},
        {"inputFalloff1", Ref<MRObject>(JXVector::vectorWithX(5, 5, 5, 5))}}},
      {"JXMenuGenerator", true,
       {{"inputBarExtent", Ref<MRObject>(JXVector::vectorWithX(0, 60, 120, 22))},
        {"inputBarWhiteParams", Ref<MRObject>(JXVector::vectorWithX(0.3, 0.3, 0, 0))},
        {"inputBarRampParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0.2, 0, 0))},
        {"inputBarTopLine", N(0.5)}, {"inputBarRadius", N(4)}, {"inputBarColor", C(0.2, 0.4, 0.9)},
        {"inputDuzideExtent", Ref<MRObject>(JXVector::vectorWithX(8, 60, 22, 22))},
        {"inputDuzideBlackParams", Ref<MRObject>(JXVector::vectorWithX(0.4, 0.2, 0, 0))},
        {"inputDuzideRampParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0, 0, 0))},
        {"inputDuzideShineGeometry", Ref<MRObject>(JXVector::vectorWithX(11, 16, 10, 6))},
        {"inputDuzideShineParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0, 0, 0))},
        {"inputDuzideShadowParams", Ref<MRObject>(JXVector::vectorWithX(0, -1, 1, 0.6))},
        {"inputDuzideBevel", N(0.6)}, {"inputDuzideRadius", N(4)}}},
  };
  const int cols = 7, rows = 5, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < std::size(cells); i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(cells[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    if (cells[i].image) filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : cells[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "generators.png",
                       "A colour wheel through the fourteen tiles (JXAffineClamp to JXSixfoldRotatedTile) and "
                       "JXKaleidoscope, the five halftone screens, then the generators: constant colour, "
                       "checkerboard, stripes, circle, rectangle, colour wheel, random, the linear, radial and "
                       "Gaussian gradients, lenticular halo, star shine, sunbeams, the sum of eight conics and JXMenuGenerator "
                       "(CPU back end)");
}

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  runtimeDemo();
  const bool served = renderServerDemo();
  const bool filtered = filterChainDemo();
  acceleratorDemo();
  const bool coloured = colourFiltersDemo();
  const bool neighbourhood = neighbourhoodDemo();
  const bool blurred = blursDemo();
  const bool sharpened = sharpenDemo();
  const bool distorted = distortionsDemo();
  const bool transitioned = transitionsDemo();
  const bool figured = figureDemo();
  const bool ycbcr = ycbcrDemo();
  const bool materials = materialsDemo();
  const bool histogram = histogramDemo();
  const bool widgets = widgetFiltersDemo();
  const bool generators = generatorsDemo();
  const bool raw = rawDemo();
  const bool outlines = outlinesDemo();
  std::printf("every picture with what it shows: %s/index.html\n", gallery().folder().c_str());
  return served && filtered && coloured && neighbourhood && blurred && distorted && transitioned && figured && ycbcr &&
                 materials && histogram && widgets && sharpened && generators && raw && outlines
             ? 0
             : 1;
}
