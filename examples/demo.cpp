// A small program that uses the library as an application would: each
// function draws one of the pictures of the gallery.
#include "demo_support.h"

#include <cstring>
#include <fstream>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer.h"
#include "markup/layer_tree_archive.h"
#include "markup/lvml_parser.h"
#include "markup/writer.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/runtime/autorelease_pool.h"

// The tiles, halftones and generators, one cell each: the fourteen tiles
// and the kaleidoscope of a colour wheel, the five halftone screens, then
// the generators without an input image (shapes, patterns, gradients,
// lights and the sum of conics).
bool generatorsDemo() {
  MRAutoreleasePool pool;
  // S returns a temporary that lives to the end of the full expression. S(...).get() can therefore
  // go straight into a call, but the raw pointer must not be kept for a later statement.
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto C = [](double r, double g, double b) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, 1)); };
  const int tw = 120, th = 90;
  Ref<JXImage> wheel = wheelImage(tw, th, 40);
  // One transform object serves the first two cells, so it must not change after the table is
  // built. It turns by 20 degrees and halves the size; as the scale is the same on both axes, the
  // order of the two calls does not affect the result.
  Ref<MRAffineTransform> turn = MRAffineTransform::transform();
  turn->rotateByDegrees(20);
  turn->scaleBy(0.5);
  // One cell of the sheet: the filter's name, whether the wheel is set as its inputImage, and the
  // inputs that replace its defaults. Inputs not listed keep what setDefaults gave them.
  struct Cell {
    const char* filter;
    bool image;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // The middle of a 120 by 90 cell, shared by the entries that take a centre.
  const Ref<MRObject> centre = V(60, 45);
  // The order here is the order on the sheet, left to right and then down, and the caption passed
  // to the gallery follows it. JXMenuGenerator comes last and, unlike the generators before it, is
  // given the wheel as input image.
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
  // The sheet is 840 by 450 pixels, and its 7 * 5 = 35 cells are exactly filled by the table. One
  // more entry needs another row: index 35 would start at 5 * 90 * 840 = 378000, which is the size
  // of words, so its pixels would land past the end.
  const int cols = 7, rows = 5, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < std::size(cells); i++) {
    // The filter is made by name for each cell, and an unknown name ends the whole sheet with
    // false. No picture is added in that case, since the gallery is called only after the loop.
    Ref<JXFilter> filter = JXFilter::filterWithName(S(cells[i].filter).get());
    if (!filter) return false;
    // Defaults go in before the wheel and the listed inputs. Called later, setDefaults could
    // overwrite values that the table chose.
    filter->setDefaults();
    if (cells[i].image) filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : cells[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    // The value comes back as a general object. The cast gives null both for a missing output and
    // for one that is not an image, so a single test covers the two cases.
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    // Points at the cell's first pixel inside the big sheet. For i = 9 the row is 1 and the column
    // 2, giving 1 * 90 * 840 + 2 * 120 = 75840. Passing w as the stride puts the next row of the
    // cell 840 words on, beneath the first one.
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-generators.png",
                       "A colour wheel through the fourteen tiles (JXAffineClamp to JXSixfoldRotatedTile) and "
                       "JXKaleidoscope, the five halftone screens, then the generators: constant colour, "
                       "checkerboard, stripes, circle, rectangle, colour wheel, random, the linear, radial and "
                       "Gaussian gradients, lenticular halo, star shine, sunbeams, the sum of eight conics and JXMenuGenerator "
                       "(CPU back end)");
}

// Reads examples/demo.lvml with the markup's C-object reader, commits the
// tree through a C-API context to a render context of this process and
// draws one frame update of it with the 2D-graphics renderer.
bool markupDemo() {
  const std::string path = std::string(HELVIN_SOURCE_DIR) + "/examples/demo.lvml";
  // Objects from the Create functions are owned here and have to be released by hand on every
  // path: the string once the URL exists, the URL once it is parsed, the parser on both the
  // failing and the normal path, and the context at the end.
  BQStringRef pathString = BQStringCreateWithCString(path.c_str(), kBQStringEncodingUTF8);
  BQURLRef url = BQURLCreateWithFileSystemPath(pathString, false);
  BQRelease(pathString);
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  // The result is only stored here and tested further down, so that the URL is released whether or
  // not parsing worked.
  const bool read = LVBQLVMLParserParseContentsOfURL(parser, url);
  BQRelease(url);
  // The root is borrowed from the parser and is not released in this function. That is why the
  // parser stays alive until the context has been given the layer.
  auto* root = static_cast<LVBQLayerRef>(const_cast<void*>(LVBQLVMLParserGetResult(parser)));
  // Markup may hold a root that is not a layer, and the static cast above would not notice. The
  // type is compared at run time, after the null test, because BQGetTypeID needs an object to look
  // at.
  if (!read || !root || BQGetTypeID(root) != LVBQLayerGetTypeID()) {
    BQRelease(parser);
    return false;
  }
  // Creating the context, attaching the tree and flushing happen under one lock. The flush has to
  // follow LVBQContextSetLayer, since it is what commits the tree to the render context fetched
  // below.
  LVBQLock();
  LVBQContextRef context = LVBQContextCreate(nullptr);
  LVBQContextSetLayer(context, root);
  LVBQContextFlush(context);
  LVBQUnlock();
  BQRelease(parser);
  auto* served = static_cast<LVRenderContextRef>(LVBQContextGetRenderContext(context));
  DXRect bounds = {{0, 0}, {320, 200}};
  const size_t w = size_t(bounds.size.width), h = size_t(bounds.size.height);
  // The vector owns the pixel memory and the bitmap context draws into it, so the vector must
  // outlive the context. It holds 320 * 200 * 4 = 256000 bytes, zeroed, which means transparent
  // black wherever nothing is drawn.
  std::vector<unsigned char> pixels(w * h * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  // Eight bits a channel and 1280 bytes a row, with no padding, so the rows can be handed on as
  // one run of words. Alpha first in little-endian 32-bit order makes each pixel 0xAARRGGBB when a
  // little-endian machine reads it as a uint32_t.
  DXContextRef bitmap = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(),
                                              kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  // Stays false if the render context or the bitmap could not be had. The function does not return
  // at that point, so the clean-up below runs in either case.
  bool drawn = false;
  if (served && bitmap) {
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
    LVRenderDXRef renderer = LVRenderDXNew(0);
    // The lock is held from adding the context to the update until the frame is drawn, so both
    // steps work on the same state of the tree. The renderer and the update are put away only
    // after the unlock.
    LVRenderContextLock(served);
    LVRenderUpdateAddContext(update, served);
    LVRenderDXRender(renderer, update, bitmap);
    LVRenderContextUnlock(served);
    LVRenderDXDestroy(renderer);
    LVRenderUpdateFinish(update);
    drawn = true;
  }
  if (bitmap) DXContextRelease(bitmap);
  LVBQLock();
  // The context is invalidated while this function still holds its reference, and released after
  // that. Both calls sit under the same lock as its creation.
  LVBQContextInvalidate(context);
  BQRelease(context);
  LVBQUnlock();
  // If nothing was drawn, the && stops before the gallery call and no blank picture is added. The
  // pixels are still valid here, though the bitmap context is gone, because the vector owns them.
  return drawn && gallery().add(reinterpret_cast<const uint32_t*>(pixels.data()), int(w), int(h),
                                "helvin-demo-markup.png",
                                "A layer tree read from markup (examples/demo.lvml) by the C-object reader, committed "
                                "through a C-API context and drawn by the 2D-graphics renderer (LVRenderDX)");
}

// Whole buttons of the first-generation bundles (JXFullButton): every
// button type, the rounded rectangle's pointer in its four directions, a
// vertical rounded rectangle and pole and an odd button bent on another
// side, each with inlay, outside and inside shadow, highlight, outline and
// a figure, the five figure modes in turn (CPU back end).
bool buttonsDemo() {
  MRAutoreleasePool pool;
  // Comes before the first lookup by name in this function, so that the filters it defines can be
  // found by filterWithName.
  generator_filters::defineGeneratorFilters();
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto R4 = [](double x, double y, double w, double h) { return Ref<MRObject>(JXVector::vectorWithX(x, y, w, h)); };
  auto C = [](double r, double g, double b, double a = 1) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, a)); };
  using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;
  // Builds a filter by name, sets its inputs in list order and returns its output image. The
  // result is null if the name is unknown or the output is not an image, and the callers test for
  // that.
  auto made = [&](const char* name, const Inputs& inputs) -> Ref<JXImage> {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    if (!f) return nullptr;
    // Only the full button starts from its defaults. For the light map, crop and circle filters,
    // just the inputs listed by the caller are set.
    if (std::strcmp(name, "JXFullButton") == 0) f->setDefaults();
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  // The material balls: the button's lit from the upper left, the inlay's
  // grey, the highlight's a bright spot near the top.
  auto ballOf = [&](double lx, double ly, double power, Ref<MRObject> colour) {
    // The ball has centre (50, 50) and radius 50, so it spans 0 to 100 on both axes. The crop
    // rectangle below matches that square, and the map radius inputs of the buttons are 50 for the
    // same reason; the three have to change together.
    Ref<JXImage> lit = made("JXMaterialMapLightGenerator",
                            {{"inputBallCenter", V(50, 50)}, {"inputBallRadius", N(50)},
                             {"inputLightPosition", Ref<MRObject>(JXVector::vectorWithX(lx, ly, 0.8))},
                             {"inputLightPower", N(power)}, {"inputLightBrightness", N(1)}, {"inputLightColor", colour}});
    // A failed light map is passed on as a null image instead of being put into the crop filter's
    // inputs.
    return lit ? made("JXCrop", {{"inputImage", Ref<MRObject>(lit)}, {"inputRectangle", R4(0, 0, 100, 100)}})
               : Ref<JXImage>();
  };
  Ref<JXImage> body = ballOf(-0.4, 0.5, 1.5, C(0.35, 0.55, 1));
  Ref<JXImage> inlay = ballOf(0.3, -0.5, 1, C(0.6, 0.6, 0.65));
  Ref<JXImage> shine = ballOf(0, 0.6, 12, C(0.5, 0.5, 0.5));
  // The figure's centre (55, 30) is the middle of a 110 by 60 cell. The same image is used for all
  // the buttons.
  Ref<JXImage> glyph = made("JXCircleGenerator", {{"inputColor", C(1, 0.95, 0.7)}, {"inputCenter", V(55, 30)},
                                                  {"inputRadius", N(4.5)}, {"inputEdgeBlur", N(1)}});
  // One test for the three balls and the figure, made before any of them is wrapped as an input of
  // a button.
  if (!body || !inlay || !shine || !glyph) return false;
  const int cw = 110, ch = 60;
  // What differs from button to button: the type number, the radius and the inputs that give its
  // geometry. The many inputs they have in common are built in the loop below.
  struct Button {
    double type, radius;
    Inputs shape;
  };
  // Fourteen entries fill the 7 by 2 sheet. The first row runs through types 0 to 6 in order, and
  // the second row shows variants of types 2, 6 and 3. The caption lists them in this same order.
  const Button buttons[] = {
      {0, 20, {{"inputRoundButtonCenter", V(55, 30)}}},
      {1, 15, {{"inputLozengeButtonPoint1", V(80, 30)}, {"inputLozengeButtonPoint2", V(30, 30)}}},
      {2, 12, {{"inputRoundRectangleRect", R4(27, 24, 56, 12)}}},
      {3, 10, {{"inputRoundRectangleRect", R4(18, 12, 74, 36)}, {"inputOddDirection", N(1)}}},
      {4, 10, {{"inputRoundRectangleRect", R4(18, 12, 74, 36)}, {"inputButtonHorizontalRadius", N(6)},
               {"inputButtonVerticalRadius", N(12)}}},
      {5, 10, {{"inputRoundRectangleRect", R4(27, 22, 56, 16)}, {"inputButtonHorizontalRadius", N(5)}}},
      {6, 12, {{"inputRoundRectangleRect", R4(10, 18, 90, 24)}, {"inputPoleHorizontal", N(1)}}},
      {2, 10, {{"inputRoundRectangleRect", R4(45, 14, 20, 30)}, {"inputRoundRectanglePointerShape", N(1)},
               {"inputRoundRectanglePointerDirection", N(0)}, {"inputRoundRectangleHorizontal", N(0)}}},
      {2, 12, {{"inputRoundRectangleRect", R4(27, 24, 56, 12)}, {"inputRoundRectanglePointerShape", N(1)},
               {"inputRoundRectanglePointerDirection", N(1)}}},
      {2, 10, {{"inputRoundRectangleRect", R4(45, 16, 20, 30)}, {"inputRoundRectanglePointerShape", N(1)},
               {"inputRoundRectanglePointerDirection", N(2)}, {"inputRoundRectangleHorizontal", N(0)}}},
      {2, 12, {{"inputRoundRectangleRect", R4(27, 24, 56, 12)}, {"inputRoundRectanglePointerShape", N(1)},
               {"inputRoundRectanglePointerDirection", N(3)}}},
      {2, 10, {{"inputRoundRectangleRect", R4(45, 12, 20, 36)}, {"inputRoundRectangleHorizontal", N(0)}}},
      {6, 12, {{"inputRoundRectangleRect", R4(43, 4, 24, 52)}, {"inputPoleHorizontal", N(0)}}},
      {3, 10, {{"inputRoundRectangleRect", R4(18, 12, 74, 36)}, {"inputOddDirection", N(3)}}},
  };
  const int cols = 7, rows = 2, w = cw * cols, h = ch * rows;
  // The sheet starts as opaque light grey instead of zero, because the buttons are blended over
  // what is already in it.
  std::vector<uint32_t> words(size_t(w) * h, 0xFFE8E8E8u);
  for (size_t i = 0; i < std::size(buttons); i++) {
    const Button& b = buttons[i];
    // Two of the common inputs depend on the button. The inlay radius is 3 for types 4 and 6 and
    // otherwise the radius plus 4, so the round button of radius 20 gets 24. The figure mode is i
    // % 5: the first five buttons show modes 0 to 4, the sixth starts again at 0, and the last, i
    // = 13, has mode 3.
    Inputs in = {{"inputButtonType", N(b.type)},
                 {"inputButtonRadius", N(b.radius)},
                 {"inputButtonMaterialMap", Ref<MRObject>(body)},
                 {"inputButtonMapRadius", N(50)},
                 {"inputInlayMaterialMap", Ref<MRObject>(inlay)},
                 {"inputInlayMapRadius", N(50)},
                 {"inputHighlightMaterialMap", Ref<MRObject>(shine)},
                 {"inputHighlightMapRadius", N(50)},
                 {"inputShowButton", N(1)},
                 {"inputShowHighlight", N(1)},
                 {"inputHighlightOpacity", N(0.35)},
                 // The rectangle's and the pole's inlay is a band about the
                 // rectangle's edges, from -r to +r.
                 {"inputInlayRadius", N(b.type == 4 || b.type == 6 ? 3 : b.radius + 4)},
                 {"inputInlayThickness", N(0.35)},
                 {"inputOutlineMaxRadius", N(b.radius)},
                 {"inputOutlineThickness", N(0.15)},
                 {"inputShowOutsideShadow", N(1)},
                 {"inputOutsideShadowOffset", V(0, 2)},
                 {"inputOutsideShadowOpacity", N(0.6)},
                 {"inputInsideShadowOffset", V(0, -1.5)},
                 {"inputInsideShadowOpacity", N(0.6)},
                 {"inputPoleAngle", N(0.8)},
                 {"inputPoleStripeWidth", N(10)},
                 {"inputPoleSoftness", N(0.3)},
                 {"inputPoleStripeColor", C(1, 1, 1, 0.6)},
                 {"inputPoleBackgroundColor", C(0.25, 0.4, 0.9)},
                 {"inputPhase", N(0)},
                 {"inputShowFigure", N(1)},
                 {"inputFigure", Ref<MRObject>(glyph)},
                 {"inputFigureBlendMode", N(double(i % 5))},
                 {"inputFigureOpacity", N(0.9)}};
    // The geometry goes behind the common inputs. As made sets values in list order, an input
    // named in both lists would end up with the value from shape.
    in.insert(in.end(), b.shape.begin(), b.shape.end());
    Ref<JXImage> button = made("JXFullButton", in);
    if (!button) return false;
    // Over the light grey page: render the button alone, then lay it over.
    std::vector<uint32_t> cell(size_t(cw) * ch, 0);
    // The cell is a fresh zeroed buffer for each button, with its own width as stride. Pixels the
    // button does not cover have alpha 0 and leave the page as it was.
    if (!renderWords(button.get(), DXRect{{0, 0}, {double(cw), double(ch)}}, cell.data(), cw)) return false;
    const size_t row = i / cols, col = i % cols;
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) {
        // The colour channels of p are already multiplied by its alpha a, so they are added below
        // as they are and only the page is scaled.
        const uint32_t p = cell[size_t(y) * cw + x], a = p >> 24;
        // The pixel's place on the sheet. Button 8 is in row 1 and column 1, so its first pixel is
        // word 60 * 770 + 110 = 46310.
        uint32_t& out = words[(row * ch + y) * size_t(w) + col * cw + x];
        uint32_t mixed = 0xFF000000u;
        // Covers blue, green and red at shifts 0, 8 and 16; alpha is already set to 255. For p =
        // 0x80402000 over 0xE8 the page adds 232 * 127 / 255 = 115, giving red 64 + 115 = 179,
        // green 147 and blue 115. The limit of 255 keeps a channel from spilling into the next
        // one.
        for (int shift = 0; shift < 24; shift += 8)
          mixed |= std::min(255u, ((p >> shift) & 0xFF) + ((out >> shift) & 0xFF) * (255 - a) / 255) << shift;
        // Stored only after the loop, because each pass still reads the old page colour from out.
        out = mixed;
      }
  }
  return gallery().add(words.data(), w, h, "helvin-demo-buttons.png",
                       "Whole buttons drawn by JXFullButton: round, lozenge, rounded rectangle, odd (bent left), "
                       "rectangle, pane and pole; then the rounded rectangle pointing up, right, down and left, a "
                       "vertical rounded rectangle, a vertical pole and an odd button bent right; each with inlay, "
                       "outside and inside shadow, highlight, outline and a figure in the normal, burn, darker, gel "
                       "and engraved modes in turn (CPU back end)");
}

// The stylize filters, one cell each, on the colour wheel over checks:
// edges, Sobel edges, Scharr magnitude, edge work, emboss and the line
// overlay (over white) in the top row; bloom, gloom, pixellate, hexagonal
// pixellate, pointillize and crystallize; the distance field and the
// height fields from a ring-shaped mask, the shaded and the refracted
// material of that height field; spot colour, comic effect, spot light,
// pixel zoom and video noise.
bool stylizeDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto V3 = [](double x, double y, double z) { return Ref<MRObject>(JXVector::vectorWithX(x, y, z)); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  // Checks of 10 by 10 pixels: a square is light where its column and row numbers add up to an
  // even number. Pixel (25, 7) lies in column 2, row 0 and is light, while (35, 7) is dark.
  Ref<JXImage> checks = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool light = ((x / 10) + (y / 10)) % 2 == 0;
    rgb[0] = light ? 0.9 : 0.15, rgb[1] = light ? 0.85 : 0.2, rgb[2] = light ? 0.7 : 0.35;
  });
  Ref<JXImage> picture = wheel->imageByCompositingOverImage(checks.get());
  // A ring of white, transparent elsewhere: the mask of the height fields.
  std::vector<uint8_t> ring(size_t(tw) * th * 4, 0);
  for (int y = 0; y < th; y++)
    for (int x = 0; x < tw; x++) {
      // The distance from the pixel's centre to the middle of the cell, (80, 60). The half pixel
      // keeps the ring symmetrical. Its outer radius of 52 leaves 8 pixels free above and below,
      // so the whole outline of the mask lies inside the image.
      const double r = std::hypot(x + 0.5 - tw / 2.0, y + 0.5 - th / 2.0);
      // All four bytes become 255, opaque white. With alpha at 255, premultiplied and plain colour
      // are the same, so the mask reads alike either way.
      if (r > 22 && r < 52) std::fill_n(&ring[(size_t(y) * tw + x) * 4], 4, uint8_t(255));
    }
  Ref<MRData> ringData = MRData::dataWithBytes(ring.data(), ring.size());
  // A null object stands for the colour space because a dictionary entry needs an object as its
  // value. It asks for the mask's bytes to be used without colour matching, so that they keep
  // their values as heights.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<JXImage> mask = JXImage::imageWithBitmapData(ringData.get(), tw * 4, DXSize{double(tw), double(th)},
                                                   kJXFormatRGBA8, unmatched.get());
  // A lit ball filling its square: the shading image of the materials.
  Ref<JXImage> ball = pictureImage(64, 64, [](int x, int y, double rgb[3]) {
    // Maps the 64 by 64 pixels to -1 to 1 on both axes, with v pointing up although y counts down:
    // row 0 gives v = 1 - 0.5 / 32, about 0.98. The value q is the squared distance from the
    // middle.
    const double u = (x + 0.5) / 32 - 1, v = 1 - (y + 0.5) / 32, q = u * u + v * v;
    // The height of a unit sphere above this point. Outside the disc q reaches 1 or more, and the
    // test keeps a negative number out of the square root.
    const double z = q < 1 ? std::sqrt(1 - q) : 0;
    // The dot product of the sphere's normal and a light direction of about unit length, from the
    // upper left and the front. Points facing away would come out negative and are held at 0.
    const double light = std::max(0.0, -0.4 * u + 0.5 * v + 0.77 * z);
    // Blue rises with the cube of the light, so it lags in the middle tones. At light 0.5 red is
    // 0.55 and blue 0.425, while in the dark blue leads with 0.35 against 0.15. No channel passes
    // 1 at full light.
    rgb[0] = 0.15 + 0.8 * light, rgb[1] = 0.2 + 0.7 * light, rgb[2] = 0.35 + 0.6 * std::pow(light, 3);
  });
  // Like made in buttonsDemo, but it sets the defaults for every filter and takes the input image
  // separately. A null result is not reported here; it travels into the list of cells and is
  // caught when that cell is drawn.
  auto output = [&](const char* name, JXImage* input,
                    std::initializer_list<std::pair<const char*, Ref<MRObject>>> inputs) -> Ref<JXImage> {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(name).get());
    if (!filter) return Ref<JXImage>();
    filter->setDefaults();
    filter->setValue_forKey(input, S("inputImage").get());
    for (const auto& [key, value] : inputs) filter->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
  };
  // Made before the list because it is used there four times: as a cell of its own and as an input
  // of the constraint, shaded and refracted cells. Failing here stops those from being built on a
  // null height field.
  Ref<JXImage> heights = output("JXHeightFieldFromMask", mask.get(), {{"inputRadius", N(12)}});
  if (!heights) return false;
  Ref<JXImage> white = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1).get());
  Ref<JXImage> lines = output("JXLineOverlay", picture.get(), {});
  const Ref<MRObject> centre = V(80, 60);
  // The filters are set up in sheet order while the list is built, and the caption follows that
  // order. The line overlay cell is tested for null in place, since it is composited over white
  // before the loop can check it.
  std::vector<Ref<JXImage>> cells = {
      output("JXEdges", picture.get(), {}),
      output("JXSobelEdges", picture.get(), {{"inputIntensity", N(0.5)}}),
      output("JXScharrMagnitude", picture.get(), {}),
      output("JXEdgeWork", picture.get(), {{"inputRadius", N(2)}}),
      output("JXEmboss", picture.get(), {{"inputEnvironmentMap", ball}, {"inputElevation", N(0.6)}}),
      lines ? lines->imageByCompositingOverImage(white.get()) : Ref<JXImage>(),
      output("JXBloom", picture.get(), {{"inputRadius", N(8)}, {"inputIntensity", N(0.8)}}),
      output("JXGloom", picture.get(), {{"inputRadius", N(8)}}),
      output("JXPixellate", picture.get(), {{"inputCenter", centre}, {"inputScale", N(10)}}),
      output("JXHexagonalPixellate", picture.get(), {{"inputCenter", centre}, {"inputScale", N(12)}}),
      output("JXPointillize", picture.get(), {{"inputCenter", centre}, {"inputRadius", N(8)}}),
      output("JXCrystallize", picture.get(), {{"inputCenter", centre}, {"inputRadius", N(10)}}),
      output("JXDistanceFieldFromMask", mask.get(), {{"inputMaximumDistance", N(15)}}),
      heights,
      output("JXHeightFieldFromConstraints", mask.get(),
             {{"inputInitialImage", mask}, {"inputConstraintImage", heights}, {"inputBlurRadius", N(8)}}),
      output("JXShadedMaterial", heights.get(), {{"inputShadingImage", ball}, {"inputScale", N(60)}}),
      output("JXRefractedMaterial", mask.get(),
             {{"inputHeightField", heights}, {"inputShadingMap", ball}, {"inputRefractedImage", picture},
              {"inputShadingOpacity", N(0.6)}, {"inputIndexOfRefraction", N(2)}}),
      output("JXSpotColor", picture.get(), {}),
      output("JXComicEffect", picture.get(), {}),
      output("JXSpotLight", picture.get(),
             {{"inputLightPosition", V3(130, 110, 90)}, {"inputLightPointsAt", V3(70, 50, 0)},
              {"inputConcentration", N(0.4)}}),
      output("JXPixelZoom", picture.get(),
             {{"inputSourceCenter", centre}, {"inputDestCenter", centre}, {"inputScale", N(6)}}),
      output("JXVideoNoiseFilter", picture.get(),
             {{"inputTexture", Ref<MRObject>(JXImage::noiseImage())}, {"inputCenter", centre}, {"inputOpacity", N(0.5)}}),
  };
  const int cols = 6, rows = 4, w = tw * cols, h = th * rows;
  // A sheet of 960 by 480 with room for 24 cells, of which 22 are used. The last two places keep
  // the zero the vector starts with, transparent black.
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < cells.size(); i++) {
    // Catches any filter that was unknown or gave no image. One empty cell fails the whole sheet.
    if (!cells[i]) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(cells[i].get(), DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-stylize.png",
                       "A colour wheel over checks through JXEdges, JXSobelEdges, JXScharrMagnitude, JXEdgeWork, "
                       "JXEmboss and JXLineOverlay over white (top row); JXBloom, JXGloom, JXPixellate, "
                       "JXHexagonalPixellate, JXPointillize and JXCrystallize; JXDistanceFieldFromMask, "
                       "JXHeightFieldFromMask and JXHeightFieldFromConstraints of a ring, JXShadedMaterial and "
                       "JXRefractedMaterial of its height field, JXSpotColor; JXComicEffect, JXSpotLight, "
                       "JXPixelZoom and JXVideoNoiseFilter (bottom row), rendered by the CPU back end");
}

// A layer tree written as markup and as a keyed archive, both read back
// and drawn: each copy should draw the very pixels of the tree itself.
namespace {

// Builds the tree that the coding demo draws and writes: a root with four overlapping cards, each
// holding a white bar. It mixes rounded corners, opacity, rotation and nesting, so a copy that
// loses one of them draws differently.
Ref<LVLayer> demoLayerTree() {
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRect{{0, 0}, {320, 200}});
  root->setPosition(DXPoint{160, 100});
  root->setBackgroundColor(DXColorCreateGenericRGB(0.12, 0.14, 0.2, 1).get());
  const double colours[4][3] = {{0.9, 0.3, 0.2}, {0.2, 0.7, 0.4}, {0.25, 0.45, 0.9}, {0.95, 0.8, 0.2}};
  for (int i = 0; i < 4; ++i) {
    Ref<LVLayer> card = LVLayer::layer();
    card->setBounds(DXRect{{0, 0}, {90, 60}});
    // The centres are (60, 70), (126, 90), (192, 70) and (258, 90). They are 66 apart but the
    // cards are 90 wide, so neighbours overlap and the order of the sublayers shows in the
    // picture.
    card->setPosition(DXPoint{60.0 + 66 * i, 70.0 + 20 * (i % 2)});
    card->setCornerRadius(10);
    // Only the last card is translucent, and it lies partly over the third, so a lost opacity
    // would change pixels.
    card->setOpacity(i == 3 ? 0.7f : 1.0f);
    card->setBackgroundColor(DXColorCreateGenericRGB(colours[i][0], colours[i][1], colours[i][2], 1).get());
    // Rotations about the z axis of -0.225, -0.075, 0.075 and 0.225 radians for the four cards,
    // spread evenly around zero.
    card->setTransform(LVTransform3DMakeRotation(0.15 * (i - 1.5), 0, 0, 1));
    Ref<LVLayer> bar = LVLayer::layer();
    bar->setBounds(DXRect{{0, 0}, {60, 8}});
    // Given in the card's own coordinates: x = 45 is half the card's width of 90. The bar turns
    // with the card because it is its sublayer.
    bar->setPosition(DXPoint{45, 15});
    bar->setBackgroundColor(DXColorCreateGenericRGB(1, 1, 1, 0.8).get());
    card->addSublayer(bar.get());
    root->addSublayer(card.get());
  }
  return root;
}

}  // namespace

bool layerTreeCodingDemo() {
  MRAutoreleasePool pool;
  const int w = 320, h = 200;
  Ref<LVLayer> tree = demoLayerTree();
  // The reference that both copies are compared with. If it is empty there is nothing to compare,
  // and the function returns before it writes any file.
  const std::vector<uint32_t> original = drawLayerTree(tree.get(), w, h);
  if (original.empty()) return false;
  const std::string folder = gallery().folder();
  const std::string markupPath = folder + "/helvin-demo.lvml", archivePath = folder + "/helvin-demo.archive";

  Ref<MRMutableData> markup = MRMutableData::data();
  LVMLWriter::writerWithData(markup.get())->encodeObject(tree.get());
  // Binary mode keeps the bytes unchanged. The stream is a temporary, so it is flushed and closed
  // at the end of this statement, before the parser opens the same path below.
  std::ofstream(markupPath, std::ios::binary).write(static_cast<const char*>(markup->bytes()), std::streamsize(markup->length()));
  LVEncodeLayerTreeToFile(tree.get(), archivePath.c_str());

  // Both copies are read back from the files instead of from memory, so the comparison covers the
  // writing to disk as well.
  Ref<MRObject> fromMarkup = LVMLParser::parseContentsOfURL(MRURL::fileURLWithPath(markupPath.c_str()).get());
  Ref<MRData> archive = MRData::dataWithContentsOfFile(archivePath.c_str());
  // An archive file that could not be read gives a null layer here, which makes archiveSame false
  // below.
  Ref<LVLayer> fromArchive = archive ? LVLayerTreeRootLayer(archive.get()) : nullptr;
  // The parser returns a general object, and the cast turns a root that is not a layer into null.
  const std::vector<uint32_t> a = drawLayerTree(dynamic_cast<LVLayer*>(fromMarkup.get()), w, h);
  const std::vector<uint32_t> b = drawLayerTree(fromArchive.get(), w, h);
  // The vectors are compared word by word, so one pixel that differs in a single bit is enough to
  // fail. The object itself is tested too, so a null parse result cannot count as a match.
  const bool markupSame = !a.empty() && a == original && fromMarkup;
  const bool archiveSame = !b.empty() && b == original && fromArchive;
  std::printf("layer tree read from %s: %s helvin-demo.png\n", markupPath.c_str(), markupSame ? "equals" : "differs from");
  std::printf("layer tree read from %s: %s helvin-demo.png\n", archivePath.c_str(),
              archiveSame ? "equals" : "differs from");
  // The gallery call stands first in the chain, so the picture is added even when a copy differs.
  // The result is then still false, and the lines printed above say which copy it was.
  return gallery().add(original.data(), w, h, "helvin-demo.png",
                       "A layer tree of the layer model drawn by renderInContext; written as markup "
                       "(helvin-demo.lvml) and as a keyed archive (helvin-demo.archive), both copies read back "
                       "draw these very pixels") &&
         markupSame && archiveSame;
}

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  // Returns nothing that is counted here, and the same holds for acceleratorDemo below; neither
  // can change the exit code.
  runtimeDemo();
  bool ok = renderServerDemo();
  // The demo is called on the left of && so that it runs even after an earlier failure. Written as
  // ok && filterChainDemo(), the first false would skip the rest. Once ok is false it stays false
  // to the end.
  ok = filterChainDemo() && ok;
  acceleratorDemo();
  ok = colourFiltersDemo() && ok;
  ok = neighbourhoodDemo() && ok;
  ok = blursDemo() && ok;
  ok = sharpenDemo() && ok;
  ok = distortionsDemo() && ok;
  ok = transitionsDemo() && ok;
  ok = figureDemo() && ok;
  ok = ycbcrDemo() && ok;
  ok = materialsDemo() && ok;
  ok = histogramDemo() && ok;
  ok = widgetFiltersDemo() && ok;
  ok = generatorsDemo() && ok;
  ok = rawDemo() && ok;
  ok = markupDemo() && ok;
  ok = buttonsDemo() && ok;
  ok = imageContextsDemo() && ok;
  ok = stylizeDemo() && ok;
  ok = layerTransitionsDemo() && ok;
  ok = imageSourcesDemo(gallery()) && ok;
  ok = outlinesDemo() && ok;
  ok = shapesDemo(gallery()) && ok;
  ok = layerTreeCodingDemo() && ok;
  ok = hostsDemo(gallery()) && ok;
  ok = layoutDemo() && ok;
  ok = accumulatorDemo(gallery()) && ok;
  ok = layerFiltersDemo(gallery()) && ok;
  ok = effectsDemo(gallery()) && ok;
  ok = widgetsDemo() && ok;
  ok = kindsDemo(gallery()) && ok;
  ok = particlesDemo(gallery()) && ok;
  ok = textAndOpenGLLayersDemo(gallery()) && ok;
  ok = pluginsDemo(gallery()) && ok;
  // Printed whether or not a demo failed, so the pictures that were made can still be found.
  std::printf("every picture with what it shows: %s/index.html\n", gallery().folder().c_str());
  // The exit code is 0 only if every counted demo returned true, which lets a script or build step
  // detect a failure.
  return ok ? 0 : 1;
}
