// The demo's image pictures: PDF figures, YCbCr planes, materials,
// histograms and the UI-element generator filters.
#include "demo_support.h"

#include "filters/processing/raw/jx_raw_filter.h"
#include "dng_writer.h"

// Draws a PDF figure twice, 112 pixels wide: as it is, and recoloured from
// dark blue at black to orange at white.
bool figureDemo() {
  MRAutoreleasePool pool;
  const int side = 128;
  // Both drawings sit side by side in one 256 x 128 buffer that starts out transparent.
  std::vector<uint32_t> words(size_t(side) * 2 * side, 0);
  Ref<MRString> path = MRString::stringWithUTF8String(HELVIN_SOURCE_DIR "/examples/data/figure.pdf");
  for (int i = 0; i < 2; ++i) {
    DXRect rect{{0, 0}, {double(side), double(side)}};
    // The two colours are passed both times; only the flag i == 1 turns the recolouring on.
    Ref<JXImage> figure = JXUIBundleBase::imageWithPDF(path.get(), 112, 0, DXPoint{side / 2.0, side / 2.0}, rect,
                                                       i == 1, 0.1f, 0.15f, 0.45f, 1.0f, 0.6f, 0.1f);
    // The row stride is counted in words and spans both cells. The second drawing starts 128 words
    // into the first row, so it fills the right half.
    if (!figure || !renderWords(figure.get(), rect, words.data() + i * side, 2 * side)) return false;
  }
  return gallery().add(words.data(), 2 * side, side, "helvin-demo-figure.png",
                       "a PDF figure drawn at 112 pixels, plain and recoloured (UI-element bundles, CPU back end)");
}

// The colour wheel split into a full-size luma plane and half-size Cb and Cr
// planes (2 x 2 averages, full-range BT.601), rebuilt into one picture by
// JXCreateDXImageRefFromYCbCrData.
bool ycbcrDemo() {
  MRAutoreleasePool pool;
  // Width and height must be even: the chroma planes are 160 x 120, and an odd size would leave
  // the last column or row out of the 2 x 2 averages.
  const int w = 320, h = 240, cw = w / 2, ch = h / 2;
  Ref<JXImage> wheel = wheelImage(w, h, 100);
  std::vector<uint32_t> words(size_t(w) * h);
  if (!renderWords(wheel.get(), DXRect{{0, 0}, {double(w), double(h)}}, words.data(), w)) return false;
  std::vector<uint8_t> Y(size_t(w) * h), Cb(size_t(cw) * ch), Cr(size_t(cw) * ch);
  std::vector<double> u(size_t(w) * h), v(size_t(w) * h);
  // Rounds first and clamps after, so 255.5 becomes 256 and then 255. The bounds are long because
  // lround returns long and std::clamp wants a single type.
  const auto byte = [](double x) { return uint8_t(std::clamp(std::lround(x), 0L, 255L)); };
  for (size_t i = 0; i < words.size(); i++) {
    // The words are premultiplied, so each channel is divided by alpha to get its plain 0 to 255
    // value: 0x80400000 has a = 128 / 255 and red 64 / a = 127.5. A fully transparent pixel counts
    // as black, which avoids dividing by zero.
    const double a = double(words[i] >> 24) / 255.0;
    const double r = a > 0 ? ((words[i] >> 16) & 255) / a : 0, g = a > 0 ? ((words[i] >> 8) & 255) / a : 0,
                 b = a > 0 ? (words[i] & 255) / a : 0;
    // The luma weights add up to 1 and each chroma row's to 0, so a grey keeps its value and gets
    // 128 in both chroma planes. Pure red gives Y = 76, Cb = 85 and Cr = 255.5, clamped to 255.
    Y[i] = byte(0.299 * r + 0.587 * g + 0.114 * b);
    // Chroma stays in doubles until the four neighbours are averaged, so it is rounded just once.
    u[i] = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
    v[i] = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
  }
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) {
      // Index of the block's top left pixel in the full-size picture. For x = 1, y = 1 it is 2 *
      // 320 + 2 = 642, and the block is 642, 643, 962 and 963.
      const size_t t = size_t(2 * y) * w + 2 * x;
      Cb[size_t(y) * cw + x] = byte((u[t] + u[t + 1] + u[t + w] + u[t + w + 1]) / 4);
      Cr[size_t(y) * cw + x] = byte((v[t] + v[t + 1] + v[t + w] + v[t + w + 1]) / 4);
    }
  // Each plane an opaque RGB image with its sample in every channel (the
  // rebuilding reads the first), made through a bitmap context over it.
  const auto plane = [](const std::vector<uint8_t>& samples, int pw, int ph) {
    // Three bytes a pixel with no padding between rows, matching the pw * 3 stride given to the
    // context.
    std::vector<uint8_t> bytes(samples.size() * 3);
    for (size_t i = 0; i < samples.size(); i++) bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = samples[i];
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    DXContextRef context =
        DXBitmapContextCreate(bytes.data(), pw, ph, 8, size_t(pw) * 3, rgb.get(), kDXImageAlphaNone);
    if (!context) return Ref<DXImage>();
    Ref<DXImage> image = DXBitmapContextCreateImage(context);
    DXContextRelease(context);
    return image;
  };
  Ref<DXImage> yPlane = plane(Y, w, h), cbPlane = plane(Cb, cw, ch), crPlane = plane(Cr, cw, ch);
  // adopt takes over the reference that the Create function returns, so nothing here releases it
  // by hand.
  Ref<DXImage> rebuilt =
      Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(yPlane.get(), cbPlane.get(), crPlane.get(), nullptr, 0, 0));
  if (!rebuilt) return false;
  std::vector<uint32_t> out(size_t(w) * h);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  // This byte order and alpha placement make each pixel a premultiplied 0xAARRGGBB word, the
  // layout DemoGallery::add expects.
  DXContextRef context = DXBitmapContextCreate(out.data(), w, h, 8, size_t(w) * 4, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!context) return false;
  DXContextDrawImage(context, DXRect{{0, 0}, {double(w), double(h)}}, rebuilt.get());
  DXContextRelease(context);
  return gallery().add(out.data(), w, h, "helvin-demo-ycbcr.png",
                       "The colour wheel split into a full-size luma plane and half-size Cb and Cr planes, rebuilt "
                       "by JXCreateDXImageRefFromYCbCrData (bilinear chroma, BT.601 full range)");
}

// A ball lit by a new material's seven default lights (each a
// JXMaterialMapLightGenerator, added up), that ball through JXMaterialMap at
// four settings (as it is; pull 0.5; turned by 45 degrees with its rim
// widened by 0.3; flattened by 0.5), and below each a rounded-rectangle
// mask made a height field (JXAdvancedHeightFieldFromMask) and shaded with
// that map (JXAdvancedShadedMaterial over JXAdvancedMaskToAlpha).
bool materialsDemo() {
  MRAutoreleasePool pool;
  // Must come before the first make, which looks the generator filters up by name.
  generator_filters::defineGeneratorFilters();
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  // Builds a filter, sets the inputs and returns its output image, or an empty Ref when the name
  // is unknown or the output is not an image. Inputs that a call leaves out are not set here, and
  // setDefaults is not called, unlike in histogramDemo.
  auto make = [&](const char* name, std::initializer_list<std::pair<const char*, Ref<MRObject>>> inputs) {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    if (!f) return Ref<JXImage>();
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  auto num = [](double v) { return Ref<MRObject>(MRNumber::numberWithFloat(float(v))); };
  struct Light {
    double x, y, z, r, g, b, brightness, power;
  };
  // Each row is a position, a colour, a brightness and a power, in the order of Light's fields.
  // The positions have length 1: in the first row 0.01, 0.875 and 0.48402 squared add up to about
  // 1.
  const Light lights[] = {
      {0.01, -0.875, 0.48402, 0.556757, 0.904888, 1, 0.742081, 2.154435},
      {-0.03, -0.67, 0.741755, 0.506635, 0.739327, 1, 0.475113, 7.443803},
      {0.023846, 0.355516, -0.934366, 0.903614, 0.807229, 1, 0.642534, 1},
      {0.01, 0.24, 0.970721, 0.272861, 0.396224, 1, 0.475113, 1.804722},
      {-0.01, 0.565, 0.82503, 0.981926, 1, 0.964839, 0.457014, 13.433995},
      {0.911333, 0.235613, -0.337577, 0.549712, 0.409855, 1, 0.443439, 7.443803},
      {-0.832537, 0.338728, -0.438344, 0.549709, 0.409857, 1, 0.122172, 7.443803},
  };
  Ref<JXImage> ball;
  for (const Light& l : lights) {
    Ref<JXImage> layer = make("JXMaterialMapLightGenerator",
                              {{"inputBallCenter", JXVector::vectorWithX(50, 50)}, {"inputBallRadius", num(50)},
                               {"inputLightPosition", JXVector::vectorWithX(l.x, l.y, l.z)},
                               {"inputLightPower", num(l.power)}, {"inputLightBrightness", num(l.brightness)},
                               {"inputLightColor", JXColor::colorWithRed(l.r, l.g, l.b)}});
    // The first light starts the sum and each later one is added over it, so seven lights take six
    // additions.
    ball = !ball ? layer
                 : make("JXAdditionCompositing", {{"inputImage", layer}, {"inputBackgroundImage", ball}});
    if (!ball) return false;
  }
  // The ball has centre (50, 50) and radius 50, so this square just holds it. The maps below are
  // cropped to the same square.
  ball = make("JXCrop", {{"inputImage", ball}, {"inputRectangle", JXVector::vectorWithX(0, 0, 100, 100)}});
  // The rounded-rectangle mask: white inside, black outside, opaque.
  const int mw = 100, mh = 60;
  std::vector<uint8_t> maskBytes(size_t(mw) * mh * 4);
  for (int y = 0; y < mh; y++)
    for (int x = 0; x < mw; x++) {
      // Distance beyond an inner core that reaches 26 pixels from the centre sideways and, below,
      // 6 pixels up and down. It is 0 inside the core, so hypot measures straight out from the
      // sides and round the corners.
      const double qx = std::max(std::fabs(x + 0.5 - mw / 2.0) - (mw / 2.0 - 24), 0.0);
      const double qy = std::max(std::fabs(y + 0.5 - mh / 2.0) - (mh / 2.0 - 24), 0.0);
      // Coverage falls from 1 to 0 over one pixel around distance 20, which rounds the corners
      // with radius 20 and leaves a 4-pixel margin. In the middle row x = 4 has distance 19.5 and
      // gets 1, while x = 3 has 20.5 and gets 0; fractions turn up in the corners.
      const double v = std::clamp(20 + 0.5 - std::hypot(qx, qy), 0.0, 1.0);
      uint8_t* p = &maskBytes[(size_t(y) * mw + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(std::lround(v * 255));
      p[3] = 255;
    }
  Ref<MRData> maskData = MRData::dataWithBytes(maskBytes.data(), maskBytes.size());
  // An explicit null for color_space, so the mask is not given a colour space of its own.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<JXImage> mask = JXImage::imageWithBitmapData(maskData.get(), mw * 4, DXSize{double(mw), double(mh)}, kJXFormatRGBA8,
                                                   unmatched.get());
  Ref<JXImage> height = make("JXAdvancedHeightFieldFromMask",
                             {{"inputImage", mask}, {"inputRadius", num(10)},
                              {"inputEdgeClamp", Ref<MRObject>(MRNumber::numberWithBool(true))}});
  // The mask's shape as a white image with alpha. It is the inputImage of each shaded picture
  // below, while height supplies the relief.
  Ref<JXImage> white = make("JXAdvancedMaskToAlpha", {{"inputImage", mask}, {"inputColor", JXColor::colorWithRed(1, 1, 1)}});
  if (!ball || !height || !white) return false;
  struct Setting {
    double pull, angle, edge, flat;
  };
  // In the order pull, angle, edge, flat; the third setting is the one that changes two values at
  // once.
  const Setting settings[] = {{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0, 45, 0.3, 0}, {0, 0, 0, 0.5}};
  // Five columns of 110 make the picture 550 x 180: the plain ball, then one column for each
  // setting. The lower band of 70 rows holds the 60-pixel-high masks.
  const int cell = 110, w = cell * 5, h = cell + 70;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  // Column 0 shows the ball alone, 5 pixels in from the left; the space below it stays
  // transparent.
  if (!renderWords(ball.get(), DXRect{{0, 0}, {100, 100}}, words.data() + 5, w)) return false;
  int column = 1;
  for (const Setting& s : settings) {
    Ref<JXImage> map = make("JXMaterialMap", {{"inputMaterialMap", ball}, {"inputPull", num(s.pull)},
                                              {"inputAngle", num(s.angle)}, {"inputChoke", num(1)},
                                              {"inputEdge", num(s.edge)}, {"inputFlat", num(s.flat)}});
    // An empty map is not passed on to JXCrop; the empty result is caught by the check below.
    Ref<JXImage> cropped = map ? make("JXCrop", {{"inputImage", map}, {"inputRectangle", JXVector::vectorWithX(0, 0, 100, 100)}})
                               : Ref<JXImage>();
    Ref<JXImage> shaded = make("JXAdvancedShadedMaterial",
                               {{"inputImage", white}, {"inputHeightField", height}, {"inputShadingMap", cropped},
                                {"inputShadingHeightFactor", num(-1.6)}, {"inputShadingOpacity", num(1)},
                                {"inputShadingMapHasAlpha", Ref<MRObject>(MRNumber::numberWithBool(false))}});
    if (!cropped || !shaded) return false;
    // Column 2, for example, starts at word 2 * 110 + 5 = 225. The shaded mask goes 110 rows
    // lower, which is 110 * 550 = 60500 words further on.
    uint32_t* at = words.data() + size_t(column) * cell + 5;
    if (!renderWords(cropped.get(), DXRect{{0, 0}, {100, 100}}, at, w) ||
        !renderWords(shaded.get(), DXRect{{0, 0}, {double(mw), double(mh)}}, at + size_t(cell) * w, w))
      return false;
    column++;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-materials.png",
                       "A ball lit by a new material's seven default lights (JXMaterialMapLightGenerator), then "
                       "through JXMaterialMap as it is, with pull 0.5, turned by 45 degrees with edge 0.3, and "
                       "flattened by 0.5; below each map a rounded-rectangle mask shaded with it "
                       "(JXAdvancedHeightFieldFromMask, JXAdvancedShadedMaterial)");
}

// The mean colour of a colour wheel (JXAreaAverage over the whole picture),
// printed, and the picture's histogram (JXHistogram, 256 bins, the tallest
// interior bin full height) drawn 100 pixels high by JXHistogramDisplay.
bool histogramDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  // The filter by name with its defaults, the inputs set, its output image.
  auto output = [&](const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(name).get());
    if (!filter) return Ref<JXImage>();
    // Defaults go in first; set after the inputs, they could overwrite them.
    filter->setDefaults();
    for (const auto& [key, value] : inputs) filter->setValue_forKey(value, S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
  };
  Ref<JXImage> picture = wheelImage(320, 240, 100);
  // The list holds bare pointers. The vector made here is a temporary that lives until the whole
  // call has ended, long enough for output to use it.
  Ref<JXImage> mean = output("JXAreaAverage", {{"inputImage", picture.get()},
                                                {"inputExtent", JXVector::vectorWithX(0, 0, 320, 240).get()}});
  uint32_t colour = 0;
  // The average is read as a single pixel at the origin, with a stride of one word.
  if (!mean || !renderWords(mean.get(), DXRect{{0, 0}, {1, 1}}, &colour, 1)) return false;
  std::printf("mean colour of the colour wheel: red %u, green %u, blue %u (of 255)\n", (colour >> 16) & 255,
              (colour >> 8) & 255, colour & 255);
  // The bins are themselves an image, which JXHistogramDisplay takes as its input.
  Ref<JXImage> bins =
      output("JXHistogram", {{"inputImage", picture.get()}, {"inputBuckets", MRNumber::numberWithInt(256).get()}});
  Ref<JXImage> drawn = output("JXHistogramDisplay", {{"inputImage", bins.get()},
                                                     {"inputHeight", MRNumber::numberWithInt(100).get()}});
  // The width has to match the 256 buckets and the height the inputHeight of 100 asked for above.
  const int w = 256, h = 100;
  std::vector<uint32_t> words(size_t(w) * h);
  if (!drawn || !renderWords(drawn.get(), DXRect{{0, 0}, {double(w), double(h)}}, words.data(), w)) return false;
  return gallery().add(words.data(), w, h, "helvin-demo-histogram.png",
                       "The red, green and blue histograms of the colour wheel (JXHistogram, 256 bins, a quarter of "
                       "the pixels counted, the tallest inner bin full height) drawn by JXHistogramDisplay, 100 "
                       "pixels high, on the CPU back end");
}

// One cell per UI-element generator filter, 96 pixels square: cubic
// gradients of two to five stops at smoothness 0 and 1, both cubic-ended
// gradients, both stripe profiles, strips, a grid, the transfer curve over
// the colour wheel, the seven backgrounds over a brushed texture made
// here, a repeated tile, chop lines over the wheel and the wheel cut to a
// ball.
bool widgetFiltersDemo() {
  MRAutoreleasePool pool;
  generator_filters::defineGeneratorFilters();
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto C = [](double r, double g, double b, double a = 1) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, a)); };
  const int cell = 96;
  using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;
  // A filter that cannot be made gives an empty Ref. It is stored in cells like the others and
  // found only by the drawing loop.
  auto made = [&](const char* name, const Inputs& inputs) -> Ref<JXImage> {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    if (!f) return nullptr;
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  // Stops of the cubic gradients: dark blue, orange, pale yellow, teal, white.
  const double stops[5][3] = {{0.1, 0.1, 0.4}, {0.95, 0.5, 0.1}, {1, 0.95, 0.6}, {0.1, 0.6, 0.6}, {1, 1, 1}};
  // Builds the n-stop gradient, for n from 2 to 5, between x = 8 and x = 88, which leaves 8 pixels
  // beyond each end of the 96-pixel cell.
  auto cubic = [&](int n, double f) {
    Inputs in = {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputSmoothness", N(f)}};
    static const char* const keys[3][5] = {
        {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"},
        {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3", "inputLocation4"},
        {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3", "inputSpread4"}};
    for (int k = 0; k < n; k++) {
      // The last stop is white whatever n is: n = 2 runs from dark blue to white, n = 3 puts
      // orange between them, and n = 5 uses the whole table.
      const double* c = stops[k == n - 1 ? 4 : k];
      in.push_back({keys[0][k], C(c[0], c[1], c[2])});
      // Spaces the stops evenly from 0 to 1: for n = 4 at 0, 1/3, 2/3 and 1. n must be at least 2,
      // or this divides by zero.
      in.push_back({keys[1][k], N(double(k) / (n - 1))});
      in.push_back({keys[2][k], N(1)});
    }
    // The joined name is a temporary string, which lives until made has returned.
    return made(("JXCubicGradientGenerator" + std::to_string(n)).c_str(), in);
  };
  Ref<JXImage> wheel = wheelImage(cell, cell, 44);
  // A brushed metal texture of 64 x 64 whose last row and column repeat
  // its first, and a small checked tile.
  std::vector<uint8_t> brushed(64 * 64 * 4), checks(17 * 17 * 4);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // The remainder by 63 sends 63 back to 0, which is what makes the last row and column repeat
      // the first.
      const int u = x % 63, v = y % 63;
      // Sine times cosine stays within -1 and 1, so g lies between 0.25 and 0.75 and the bytes
      // between 64 and 191, with no clamp needed.
      const double g = 0.5 + 0.25 * std::sin(u * 0.6 + 3 * std::sin(v * 0.1)) * std::cos(v * 0.4);
      uint8_t* p = &brushed[(size_t(y) * 64 + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(std::lround(g * 255));
      p[3] = 255;
    }
  for (int y = 0; y < 17; y++)
    for (int x = 0; x < 17; x++) {
      // Squares of 8 pixels with a period of 16, so the 17th row and column equal the first. At
      // (0, 0) both tests agree and the pixel is blue; at (8, 0) they differ and it is orange.
      const bool on = ((x % 16) < 8) != ((y % 16) < 8);
      uint8_t* p = &checks[(size_t(y) * 17 + x) * 4];
      p[0] = on ? 230 : 40, p[1] = on ? 120 : 90, p[2] = on ? 40 : 160, p[3] = 255;
    }
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  // side must fit the byte count, side * side * 4, since both the stride and the image size come
  // from it.
  auto bitmap = [&](std::vector<uint8_t>& bytes, int side) {
    Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
    return Ref<MRObject>(JXImage::imageWithBitmapData(data.get(), size_t(side) * 4, DXSize{double(side), double(side)},
                                                      kJXFormatRGBA8, unmatched.get()));
  };
  Ref<MRObject> texture = bitmap(brushed, 64), tile = bitmap(checks, 17);
  // The order of the pushes is the order in the picture, left to right and then down, and the
  // caption at the end lists the filters in that order.
  std::vector<Ref<JXImage>> cells;
  for (int n = 2; n <= 5; n++)
    for (double f : {0.0, 1.0}) cells.push_back(cubic(n, f));
  cells.push_back(made("JXCubicGradientGenerator",
                       {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputColor0", C(0.1, 0.1, 0.4)},
                        {"inputColor1", C(1, 0.8, 0.3)}, {"inputRedSlope0", N(2)}, {"inputGreenSlope1", N(2)},
                        {"inputGamma", N(1)}}));
  Inputs ends = {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputColor0", C(0.1, 0.3, 0.1)},
                 {"inputColor1", C(0.9, 1, 0.7)}, {"inputGamma", N(1)}};
  static const char* const endKeys[] = {"inputRedBreak0", "inputRedBreak1", "inputRedLinearSlope",
                                        "inputGreenBreak0", "inputGreenBreak1", "inputGreenLinearSlope",
                                        "inputBlueBreak0", "inputBlueBreak1", "inputBlueLinearSlope",
                                        "inputAlphaBreak0", "inputAlphaBreak1", "inputAlphaLinearSlope"};
  // The keys stand in threes, one group per channel, and the remainder picks the value: first
  // break 0.3, second break 0.7, slope 1. i = 4 is inputGreenBreak1 and gets 0.7. A key out of
  // place would get another key's value.
  for (int i = 0; i < 12; i++) ends.push_back({endKeys[i], N(i % 3 == 0 ? 0.3 : i % 3 == 1 ? 0.7 : 1)});
  cells.push_back(made("JXLinearGradientWithCubicEndsGenerator", ends));
  for (double linear : {0.0, 1.0})
    cells.push_back(made("JXUIStripesGenerator",
                         {{"inputCenter", V(0, 0)}, {"inputColor1", C(0.15, 0.2, 0.5)}, {"inputColor2", C(0.9, 0.9, 1)},
                          {"inputWidth", N(16)}, {"inputAngle", N(0.6)}, {"inputSoftness", N(0.3)},
                          {"inputPhase", N(0)}, {"inputLinear", N(linear)}}));
  cells.push_back(made("JXStripGenerator", {{"inputCenter", V(0, 0)}, {"inputColor", C(0.2, 0.3, 0.6)},
                                             {"inputWidth", N(12)}, {"inputThickness", N(0.25)}, {"inputPhase", N(0)}}));
  cells.push_back(made("JXRectsGenerator", {{"inputCenter", V(0, 0)}, {"inputColor", C(0.6, 0.2, 0.3)},
                                             {"inputWidth", N(16)}, {"inputThickness", N(0.15)},
                                             {"inputXPhase", N(0)}, {"inputYPhase", N(0)}}));
  // The wheel is wrapped as an MRObject reference because that is the type Inputs holds.
  cells.push_back(made("JXTransferImage", {{"inputImage", Ref<MRObject>(wheel)}, {"inputK1", N(0.5)}, {"inputK2", N(1)}}));
  for (int type = 0; type <= 6; type++)
    cells.push_back(made("JXBackground", {{"inputMetalTexture", texture}, {"inputPaperWidth", N(cell)},
                                          {"inputBackgroundType", N(type)}}));
  cells.push_back(made("JXPatternRepeat", {{"inputImage", tile}, {"inputScale", N(1.5)}, {"inputCenter", V(48, 48)}}));
  cells.push_back(made("JXChopLines", {{"inputImage", Ref<MRObject>(wheel)}, {"inputChopType", N(3)},
                                       {"inputPoint1", V(20, 20)}, {"inputPoint2", V(36, 36)},
                                       {"inputPoint3", V(60, 60)}, {"inputPoint4", V(76, 76)},
                                       {"inputDisplayChopLines", N(1)}, {"inputFigurePoint1", V(30, 30)},
                                       {"inputFigurePoint2", V(66, 66)}, {"inputDisplayFigureRectangle", N(1)}}));
  // Radius 36 about (48, 48) keeps the ball between 12 and 84, inside the cell.
  cells.push_back(made("JXCropAlphaFilter", {{"inputImage", Ref<MRObject>(wheel)}, {"inputBallCenter", V(48, 48)},
                                             {"inputBallRadius", N(36)}}));
  // Rounds the row count up: the 25 cells here give 29 / 5 = 5 rows and a 480 x 480 picture, and a
  // 26th would start a sixth row.
  const int cols = 5, rows = int((cells.size() + cols - 1) / cols), w = cell * cols, h = cell * rows;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  for (size_t i = 0; i < cells.size(); i++) {
    // One missing cell gives up the whole picture, so the caption never describes a gap.
    if (!cells[i]) return false;
    // Cell 7 is in row 1, column 2, so it starts at word 96 * 480 + 2 * 96 = 46272.
    uint32_t* corner = &words[(i / cols) * cell * size_t(w) + (i % cols) * cell];
    if (!renderWords(cells[i].get(), DXRect{{0, 0}, {double(cell), double(cell)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-widget-filters.png",
                       "The UI-element generator filters, one cell each: JXCubicGradientGenerator2 to 5 at "
                       "smoothness 0 and 1, JXCubicGradientGenerator, JXLinearGradientWithCubicEndsGenerator, "
                       "JXUIStripesGenerator (hard and linear), JXStripGenerator, JXRectsGenerator, "
                       "JXTransferImage over the colour wheel, JXBackground types 0 to 6 over a brushed texture, "
                       "JXPatternRepeat of a checked tile, JXChopLines and JXCropAlphaFilter over the wheel "
                       "(CPU back end)");
}

// Writes a DNG of a made-up scene (a sky over a hill, a sun and three
// coloured posts; 240 x 160 photosites, turned by orientation 6) and develops
// it with the RAW filter half a stop brighter, drawn with colour matching
// into display RGB.
bool rawDemo() {
  MRAutoreleasePool pool;
  dng_writer::Picture scene;
  scene.width = 240;
  scene.height = 160;
  scene.orientation = 6;
  // Used twice: written into the file as the as-shot white, and multiplied into the samples below.
  // The two must agree for the scene's greys to come out neutral.
  const float neutral[3] = {0.8f, 1.0f, 0.7f};
  for (int c = 0; c < 3; c++) scene.asShotNeutral[c] = neutral[c];
  dng_writer::paint(&scene, [&](uint32_t x, uint32_t y, double* camera) {
    // u and v run from 0 to just under 1 across the picture, so the shapes below are placed in
    // fractions of its size.
    const double u = x / 240.0, v = y / 160.0;
    // Later shapes overwrite earlier ones: the sky first, then the hill, the sun and the posts.
    // Changing the order changes what hides what.
    double rgb[3] = {0.25 + 0.2 * v, 0.35 + 0.2 * v, 0.6};
    if (v > 0.62 + 0.08 * std::sin(u * 6.0)) rgb[0] = 0.12, rgb[1] = 0.34 - 0.1 * v, rgb[2] = 0.08;
    // The radius is measured in fractions of unequal sides, so the sun is about 21.6 photosites
    // wide by 14.4 high from its centre.
    if (std::hypot(u - 0.78, v - 0.22) < 0.09) rgb[0] = rgb[1] = 0.95, rgb[2] = 0.7;
    // The posts are centred at u = 0.15, 0.27 and 0.39, and each reaches less than 6 photosites to
    // either side. Post 0 is red, 1 green and 2 blue, as the channel equal to the post's number
    // gets 0.7.
    for (int post = 0; post < 3; post++)
      if (std::fabs(u - (0.15 + 0.12 * post)) < 0.025 && v > 0.45)
        for (int c = 0; c < 3; c++) rgb[c] = c == post ? 0.7 : 0.08;
    // What the sensor records: the scene under the as-shot white.
    for (int c = 0; c < 3; c++) camera[c] = rgb[c] * neutral[c];
  });
  const std::vector<unsigned char> dng = dng_writer::write(scene);
  Ref<MRData> bytes = MRData::dataWithBytes(dng.data(), dng.size());
  Ref<JXRAWFilterImpl> raw = JXRAWFilterImpl::filterWithImageData(bytes.get(), nullptr);
  if (!raw) return false;
  // Set before outputImage is asked for, so that the exposure is part of the image returned.
  raw->setValue_forKey(MRNumber::numberWithDouble(0.5).get(), MRString::stringWithUTF8String("inputEV").get());
  // Keeps the image alive: developed is a bare pointer to the same object, so output has to stay
  // in scope until the rendering is done.
  Ref<MRObject> output = raw->valueForKey(MRString::stringWithUTF8String("outputImage").get());
  auto* developed = static_cast<JXImage*>(output.get());
  if (!developed) return false;
  // The size is taken from the developed image and not from the scene's 240 x 160, because the
  // turn by orientation 6 swaps the sides.
  const DXRect extent = developed->extent();
  const int w = int(extent.size.width), h = int(extent.size.height);
  // An empty extent would give a buffer and a picture with no pixels.
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("use_cl_context").get(), MRNumber::numberWithBool(false).get()}});
  // The context draws straight into rgba and covers the image's own extent, so the buffer holds
  // the whole picture. rgba must keep its size and place until render has returned.
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(rgba.data(), size_t(w) * 4, extent, kJXFormatRGBA8, options.get());
  if (!context) return false;
  context->render(developed);
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < words.size(); i++) {
    const uint8_t* p = &rgba[i * 4];
    // Packs the bytes red, green, blue, alpha into a 0xAARRGGBB word: 10, 20, 30, 255 becomes
    // 0xFF0A141E.
    words[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return gallery().add(words.data(), w, h, "helvin-demo-raw.png",
                       "A made-up 240 x 160 DNG (orientation 6, as-shot white 0.8, 1, 0.7) developed by the RAW "
                       "filter at EV +0.5 and turned upright, rendered on the CPU back end into display RGB");
}
