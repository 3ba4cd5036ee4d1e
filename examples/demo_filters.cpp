// The demo's image-filter pictures: a filter chain on the CPU, OpenGL and
// OpenCL back ends, the accelerators, colour, neighbourhood, blur, sharpening,
// distortion and transition filters.
#include "demo_support.h"

namespace {

// Draws the filter chain's image again through a JXOpenGLContext with the
// GL back end ("required_speed" 0), on an offscreen EGL context into a
// framebuffer object, adds the picture and prints its largest difference
// from the CPU back end's picture (words, top row first). True when there is
// no OpenGL context to draw with.
bool filterChainGLDemo(JXImage* image, DXRect extent, const std::vector<uint32_t>& cpu) {
  OffscreenGL gl(extent);
  // A machine without OpenGL skips this picture and still counts as success, whereas a failure to
  // make the image context below is reported as false.
  if (!gl.ok()) {
    std::printf("no OpenGL context: the filter chain is not drawn through JXOpenGLContext\n");
    return true;
  }
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                                 {S("working_color_space").get(), MRNull::null()},
                                                                 {S("required_speed").get(), MRNumber::numberWithInt(0).get()}});
  // The image context draws into the GL context that gl owns, so gl has to outlive it; the pixel
  // format comes from the same object.
  Ref<JXContext> context = JXContext::contextWithDXLContext(gl.context(), gl.format(), options.get());
  if (!context) return false;
  context->drawImage(image, extent, extent);
  // Drawing ends here, before gl.words reads the pixels back and compares them with the CPU
  // picture.
  context->invalidate();
  int largest = 0;
  const std::vector<uint32_t> words = gl.words(cpu, &largest);
  // The extent is cut to whole pixels, as in filterChainDemo, so both pictures have the same size
  // and cpu lines up with words.
  const int w = int(extent.size.width), h = int(extent.size.height);
  const bool added = gallery().add(words.data(), w, h, "helvin-demo-filters-gl.png",
                                   "The same filter chain drawn through a JXOpenGLContext by the image engine's OpenGL "
                                   "back end, on an offscreen EGL context");
  std::printf("largest difference of helvin-demo-filters-gl.png to helvin-demo-filters.png: %d levels\n", largest);
  return added;
}

// The filter chain's result drawn through the OpenCL back end (on the
// OpenCL CPU device), added to the pictures with its largest difference to
// the CPU back end's picture (cpu, 0xAARRGGBB words).
void openCLChainPicture(JXImage* image, DXRect rect, const std::vector<uint32_t>& cpu) {
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int w = int(rect.size.width), h = int(rect.size.height);
  std::vector<uint32_t> words(size_t(w) * h, 0);  // a little-endian BGRA_8 bitmap is cairo's layout
  // Apart from the two null colour spaces, which keep the comparison on equal terms with the
  // OpenGL drawing, use_cl_context asks for the OpenCL back end. It is a request; the check below
  // finds out whether it was granted.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()},
       {S("use_cl_context").get(), MRNumber::numberWithBool(true).get()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(words.data(), w * 4, rect, kJXFormatBGRA8, options.get());
  // The static_cast is unchecked and relies on a JXBitmapContext's _impl() being a
  // JXBitmapContextImpl. A context that fell back to another back end is dropped here, since its
  // picture would carry the wrong caption.
  if (!context || !static_cast<JXBitmapContextImpl*>(context->_impl())->usesOpenCL()) {
    std::printf("no OpenCL device: helvin-demo-filters-cl.png is not written\n");
    return;
  }
  context->render(image);
  int largest = 0;
  // The four bytes of a word are compared one by one and the largest gap wins: 0xFF102030 against
  // 0xFF0E2030 gives 2. The casts to int come before the subtraction, because unsigned values
  // would wrap when the CPU's byte is the larger one.
  for (size_t i = 0; i < words.size() && i < cpu.size(); i++)
    for (int shift = 0; shift < 32; shift += 8)
      largest = std::max(largest, std::abs(int((words[i] >> shift) & 0xFF) - int((cpu[i] >> shift) & 0xFF)));
  gallery().add(words.data(), w, h, "helvin-demo-filters-cl.png",
                "The same filter chain rendered by the image engine's OpenCL back end on the OpenCL CPU device");
  std::printf("largest difference of helvin-demo-filters-cl.png to helvin-demo-filters.png: %d levels\n", largest);
}

}  // namespace

// Makes a 320 x 240 picture (a colour wheel over a checkerboard), runs it
// through a chain of built-in filters (colour controls, a Gaussian blur, a
// crop and a Lanczos scale by one half), renders the result on the CPU
// back end and adds it to the pictures.
bool filterChainDemo() {
  // The CPU picture comes first because the OpenCL and OpenGL versions are measured against its
  // words. The OpenCL picture cannot make the demo fail, but the OpenGL one can.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  Ref<JXImage> image = wheelImage(320, 240, 100);

  // One link of the chain: the filter's name and the inputs that differ from its defaults. The
  // values are held as Ref<MRObject> so that numbers and vectors fit the same list.
  struct Step {
    const char* name;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // The order matters. The crop comes after the blur and lies at least 30 pixels inside the
  // picture, which leaves out the blur's faded rim; its rectangle is in unscaled pixels, so the
  // scale has to follow it.
  const Step chain[] = {
      {"JXColorControls",
       {{"inputSaturation", MRNumber::numberWithDouble(1.5)}, {"inputContrast", MRNumber::numberWithDouble(1.2)}}},
      {"JXGaussianBlur", {{"inputRadius", MRNumber::numberWithDouble(4)}}},
      {"JXCrop", {{"inputRectangle", JXVector::vectorWithX(40, 30, 240, 180)}}},
      {"JXLanczosScaleTransform", {{"inputScale", MRNumber::numberWithDouble(0.5)}}},
  };
  for (const Step& step : chain) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(step.name).get());
    if (!filter) return false;
    // Defaults go in first, because setting them later would overwrite the inputs given below.
    filter->setDefaults();
    filter->setValue_forKey(image.get(), S("inputImage").get());
    for (const auto& [key, value] : step.inputs) filter->setValue_forKey(value.get(), S(key).get());
    // The output becomes the next step's input. It is held in image, since the filter's own Ref
    // ends with this pass; a missing output or one of another type casts to null and stops the
    // demo.
    image = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    if (!image) return false;
  }

  // The chain's result covers its extent: 120 x 90 pixels from (20, 15).
  const DXRect extent = image->extent();
  const int ow = int(extent.size.width), oh = int(extent.size.height);
  std::vector<uint32_t> words(size_t(ow) * oh);
  // These words are both the PNG's pixels and the reference for the two other back ends, so they
  // have to be complete before either comparison runs.
  if (!renderWords(image.get(), extent, words.data(), ow)) return false;
  openCLChainPicture(image.get(), extent, words);
  // The && runs the OpenGL version only after the CPU picture has been added, and the demo
  // succeeds only if both calls do.
  return gallery().add(words.data(), ow, oh, "helvin-demo-filters.png",
                       "A colour wheel over a checkerboard through JXColorControls, JXGaussianBlur (radius 4), JXCrop "
                       "and JXLanczosScaleTransform (0.5), rendered by the image engine's CPU back end into a "
                       "JXBitmapContext") &&
         filterChainGLDemo(image.get(), extent, words);
}

// What the image engine's OpenGL back end learns of the renderer behind a
// context: its class, speed rating and limits.
void acceleratorDemo() {
  // The list holds nothing but its terminating zero, so no particular attribute is asked for.
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t formats = 0;
  DXLContextObj gl_context = nullptr;
  // The tests run left to right, so a context is only created once a pixel format has been found.
  // Starting format at nullptr lets the failure branch tell whether there is one to release.
  if (DXLChoosePixelFormat(attributes, &format, &formats) != kDXLNoError || formats < 1 ||
      DXLCreateContext(format, nullptr, &gl_context) != kDXLNoError) {
    std::printf("no OpenGL context: no accelerator\n");
    if (format) DXLReleasePixelFormat(format);
    return;
  }
  // The accelerator is built on gl_context and is released inside this branch, before the context
  // itself goes.
  if (fe_accel_struct* accel = fe_accel_new(fe_accel_dxl_vtable(), gl_context, format)) {
    double size[2] = {0, 0};
    fe_accel_max_texture_size(accel, size);
    // The limits are read through this pointer while the accelerator is still held, so the
    // printing below has to stay ahead of fe_accel_release.
    const int32_t* fragment = fe_accel_program_limits(accel, 1);
    // The arguments follow the order of the words in the format string; moving a property in one
    // means moving it in the other.
    std::printf("OpenGL accelerator: class %d, speed %d, %d bytes of video memory, software %s\n",
                fe_accel_get(accel, 1, 0), fe_accel_get(accel, 9, 0), fe_accel_get(accel, 2, 0),
                fe_accel_get(accel, 8, 0) ? "yes" : "no");
    std::printf("  textures up to %g x %g, 3-D textures up to %d, framebuffer objects %s, float pixels %s\n", size[0],
                size[1], fe_accel_get(accel, 10, 0), fe_accel_get(accel, 15, 0) ? "yes" : "no",
                fe_accel_get(accel, 5, 0) ? "yes" : "no");
    std::printf("  fragment programs: %d instructions (%d ALU, %d texture, %d indirections), %d temporaries, "
                "%d parameters, %d local parameters, %d texture coordinates, %d texture units\n",
                fragment[FE_LIMIT_INSNS], fragment[FE_LIMIT_ALU_INSNS], fragment[FE_LIMIT_TEX_INSNS],
                fragment[FE_LIMIT_TEX_INDIRECTIONS], fragment[FE_LIMIT_TEMPS], fragment[FE_LIMIT_PARAMS],
                fragment[FE_LIMIT_LOCALS], fragment[FE_LIMIT_TEXCOORDS], fragment[FE_LIMIT_TEXUNITS]);
    fe_accel_release(accel);
  } else {
    std::printf("the OpenGL context offers no accelerator\n");
  }
  // Reached with or without an accelerator, so both paths give up the context and then the format
  // it was created from.
  DXLReleaseContext(gl_context);
  DXLReleasePixelFormat(format);
}

// Six tiles of the colour filters on a colour wheel: multiply, soft light
// and hue blends of the wheel over warm and cool stripes, a warm colour
// cube of 16 entries an axis (the cube's dimension is a power of two), a
// sepia tone and a posterize to 4 levels.
bool colourFiltersDemo() {
  // Each tile is a fresh filter fed with the same wheel, and its result is rendered straight into
  // its place in one shared sheet of words. The first filter that is missing or gives no image
  // ends the demo before anything is added to the gallery.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> stripes = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // Integer division makes diagonal bands 16 pixels wide along x: (0, 0) and (15, 0) are warm,
    // (16, 0) is cool.
    const bool warm = ((x + y) / 16) % 2 == 0;
    rgb[0] = warm ? 0.95 : 0.25, rgb[1] = warm ? 0.6 : 0.55, rgb[2] = warm ? 0.2 : 0.9;
  });
  // A warm cube: red lifted, blue lowered, a little more contrast.
  const int d = 16;
  // Four floats for each of the 16 * 16 * 16 entries make 16384 floats, or 65536 bytes.
  std::vector<float> table(size_t(d) * d * d * 4);
  for (int b = 0; b < d; b++)
    for (int g = 0; g < d; g++)
      for (int r = 0; r < d; r++) {
        // Red runs fastest, then green, then blue: r = 1, g = 2, b = 3 is entry 1 + 32 + 768 = 801
        // and starts at float 3204. Swapping the factors would exchange the colour axes of the
        // cube.
        float* e = &table[(size_t(r) + d * g + d * d * b) * 4];
        // An S-shaped curve that keeps 0, 0.5 and 1 in place and pushes the rest outwards, which
        // adds the contrast: 0.25 becomes 0.156 and 0.75 becomes 0.844.
        const auto curve = [](double v) { return v * v * (3 - 2 * v); };
        // Red is the one channel that can pass 1: full red gives 1.08 + 0.04 = 1.12 and is
        // clamped. Green ends at 0.98 and blue at 0.8, so they need no clamp.
        e[0] = float(std::min(1.0, curve(r / 15.0) * 1.08 + 0.04));
        e[1] = float(curve(g / 15.0) * 0.97 + 0.01);
        e[2] = float(curve(b / 15.0) * 0.8);
        // With alpha 1 an entry reads the same whether its colour is taken as premultiplied or
        // not.
        e[3] = 1;
      }
  Ref<MRData> cube = MRData::dataWithBytes(table.data(), table.size() * sizeof(float));
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // The loop below counts to cols * rows and not to the length of this table, so the table must
  // hold six entries; adding a filter means changing the grid too.
  const Tile tiles[] = {
      {"JXMultiplyBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXSoftLightBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXHueBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXColorCube", {{"inputCubeDimension", MRNumber::numberWithInt(d)}, {"inputCubeData", cube}}},
      {"JXSepiaTone", {}},
      {"JXColorPosterize", {{"inputLevels", MRNumber::numberWithInt(4)}}},
  };
  const int cols = 3, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    // Points at the tile's first word in the sheet, whose rows are w = 480 words long: tile 4 is
    // in row 1, column 1, so it starts at 1 * 120 * 480 + 160 = 57760.
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    // The last argument is the length of a sheet row, not of a tile row, so each line of the tile
    // lands under the one before. The rectangle limits drawing to the tile's 160 x 120 pixels,
    // which keeps it off its neighbours.
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-colour-filters.png",
                       "A colour wheel through JXMultiplyBlendMode, JXSoftLightBlendMode and JXHueBlendMode over "
                       "warm and cool stripes (top row), a warm 16-cubed JXColorCube, JXSepiaTone and "
                       "JXColorPosterize (4 levels) (bottom row), rendered by the image engine's CPU back end");
}

// Ten tiles of the neighbourhood filters on a picture of sharp edges and
// small dots: the picture itself, JXBoxBlur (radius 10), JXDiscBlur
// (radius 8), erosion and dilation by JXMorphology (radius 4 and -4),
// JXWindowedSincConvolution (radius 4, its negative lobes sharpening the
// edges), JXMedianFilter (the dots' rims worn), JXBilateralFilter (radius
// 3, the edges kept), JXKuwaharaNagaoFilter (radius 7) and JXLocalContrast
// (radius 5).
bool neighbourhoodDemo() {
  // The untouched picture takes the first place in the grid, so the nine filtered tiles can be
  // judged against it. Each filter starts from that picture, not from the tile before.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> picture = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // The squares are 20 pixels wide, so 160 x 120 holds 8 x 6 of them and no square is cut at the
    // edge.
    const bool light = ((x / 20) + (y / 20)) % 2 == 0;
    // On whole pixels the test is true for offsets of -2 to 2 both ways (at most 4 + 4 = 8) and
    // false from 3 on (9), so each dot is a 5 x 5 block around the middle of its square.
    const bool dot = (x % 20 - 10) * (x % 20 - 10) + (y % 20 - 10) * (y % 20 - 10) < 9;
    rgb[0] = light ? 0.95 : 0.15, rgb[1] = light ? 0.8 : 0.3, rgb[2] = light ? 0.3 : 0.6;
    // The dot takes the inverse of its square's colour, so it stands out on light and dark alike:
    // red 0.95 turns into 0.05 and 0.15 into 0.85.
    if (dot) rgb[0] = 1 - rgb[0], rgb[1] = 1 - rgb[1], rgb[2] = 1 - rgb[2];
  });
  // Two values have a special meaning: a null filter shows the picture itself, and a radius of 0
  // leaves inputRadius unset. A negative radius is passed on as it is, which is how the second
  // JXMorphology tile dilates.
  struct Tile {
    const char* filter;
    double radius;
  };
  // Ten entries are needed to match the 5 x 2 grid, as the loop runs to cols * rows.
  const Tile tiles[] = {{nullptr, 0},       {"JXBoxBlur", 10},         {"JXDiscBlur", 8},
                        {"JXMorphology", 4}, {"JXMorphology", -4},      {"JXWindowedSincConvolution", 4},
                        {"JXMedianFilter", 0}, {"JXBilateralFilter", 3}, {"JXKuwaharaNagaoFilter", 7},
                        {"JXLocalContrast", 5}};
  const int cols = 5, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    // Starting from the picture lets the entry without a filter fall through to the same rendering
    // code as the others.
    Ref<JXImage> out = picture;
    if (tiles[i].filter) {
      Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(picture.get(), S("inputImage").get());
      if (tiles[i].radius != 0)  // the median has no radius
        filter->setValue_forKey(MRNumber::numberWithDouble(tiles[i].radius).get(), S("inputRadius").get());
      out = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    }
    // Catches a filter whose output was missing or not an image; the entry without a filter gets
    // here with the picture still in out.
    if (!out) return false;
    // With rows of 800 words, tile 7 (row 1, column 2) starts at 120 * 800 + 320 = 96320.
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out.get(), DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-neighbourhood.png",
                       "A picture of sharp edges and dots (top left), JXBoxBlur (10), JXDiscBlur (8), JXMorphology "
                       "erosion (4) and dilation (-4) (top row), JXWindowedSincConvolution (4), JXMedianFilter, "
                       "JXBilateralFilter (3), JXKuwaharaNagaoFilter (7) and JXLocalContrast (5) (bottom row), "
                       "rendered by the image engine's CPU back end");
}

// Four tiles of the progressive blurs on a checked colour wheel:
// JXMotionBlur (radius 12 at 30 degrees), JXZoomBlur (amount 20 about the
// tile's centre), JXAxialBlur (none at the left edge, radius 8 at the
// right) and JXCheapBlur (4 passes).
bool blursDemo() {
  // The input is composed once and shared by the four tiles, so what differs between them comes
  // from the filters alone.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> checks = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // Checks of 10 pixels give the blurs straight edges in both directions, which shows which way
    // a directional blur smears.
    const bool light = ((x / 10) + (y / 10)) % 2 == 0;
    rgb[0] = light ? 0.9 : 0.15, rgb[1] = light ? 0.85 : 0.2, rgb[2] = light ? 0.7 : 0.35;
  });
  // The wheel lies on top, and the checks show where it does not cover them.
  Ref<JXImage> picture = wheel->imageByCompositingOverImage(checks.get());
  if (!picture) return false;
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // Angles are in radians, 0.5236 being 30 degrees, and points are in the tile's own pixels: (80,
  // 60) is the middle of 160 x 120. The axial blur's two points share y = 60, so its strength
  // changes from left to right only. The 2 x 2 grid needs four entries.
  const Tile tiles[] = {
      {"JXMotionBlur",
       {{"inputRadius", MRNumber::numberWithInt(12)}, {"inputAngle", MRNumber::numberWithDouble(0.5236)}}},
      {"JXZoomBlur", {{"inputAmount", MRNumber::numberWithInt(20)}, {"inputCenter", JXVector::vectorWithX(80, 60)}}},
      {"JXAxialBlur",
       {{"inputRadius", MRNumber::numberWithInt(8)},
        {"inputPoint0", JXVector::vectorWithX(0, 60)},
        {"inputPoint1", JXVector::vectorWithX(160, 60)}}},
      {"JXCheapBlur", {{"inputPasses", MRNumber::numberWithInt(4)}}},
  };
  const int cols = 2, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(picture.get(), S("inputImage").get());
    for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    // Rows are 320 words long here, so the last tile starts at 120 * 320 + 160 = 38560.
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    // Blurred pixels that spread past the tile are cut off by this rectangle and do not reach the
    // next tile.
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-blurs.png",
                       "A colour wheel over checks through JXMotionBlur (radius 12 at 30 degrees) and JXZoomBlur "
                       "(amount 20 about the centre) (top row), JXAxialBlur (no blur at the left edge, radius 8 at "
                       "the right) and JXCheapBlur (4 passes) (bottom row), rendered by the image engine's CPU back "
                       "end");
}

// Four tiles of the sharpening filters on a soft copy of a checked colour
// wheel (JXGaussianBlur, radius 1.5): the soft copy itself, JXUnsharpMask
// (radius 2.5, intensity 1), JXProSharpen and JXNoiseReduction (their
// defaults).
bool sharpenDemo() {
  // A mild blur is applied first so that the sharpening filters have lost detail to work on. The
  // later tiles all start from that soft copy, which also fills the first tile for comparison.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> checks = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool light = ((x / 10) + (y / 10)) % 2 == 0;
    rgb[0] = light ? 0.9 : 0.15, rgb[1] = light ? 0.85 : 0.2, rgb[2] = light ? 0.7 : 0.35;
  });
  Ref<JXImage> picture = wheel->imageByCompositingOverImage(checks.get());
  Ref<JXFilter> soften = JXFilter::filterWithName(S("JXGaussianBlur").get());
  // One test covers both the composite and the blur filter, and it has to come before either is
  // used.
  if (!picture || !soften) return false;
  soften->setDefaults();
  soften->setValue_forKey(picture.get(), S("inputImage").get());
  soften->setValue_forKey(MRNumber::numberWithDouble(1.5).get(), S("inputRadius").get());
  Ref<JXImage> soft = Ref<JXImage>(dynamic_cast<JXImage*>(soften->valueForKey(S("outputImage").get()).get()));
  if (!soft) return false;
  // The blur reaches past the picture's edges, so the soft copy is cut back to the tile's size
  // before it becomes the input of the other filters.
  soft = soft->imageByCroppingToRect(DXRect{{0, 0}, {double(tw), double(th)}});
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // The entry without a name shows the soft copy unchanged, and an empty input list leaves a
  // filter at its defaults. Four entries fill the 2 x 2 grid that the loop walks.
  const Tile tiles[] = {
      {nullptr, {}},
      {"JXUnsharpMask",
       {{"inputRadius", MRNumber::numberWithDouble(2.5)}, {"inputIntensity", MRNumber::numberWithDouble(1)}}},
      {"JXProSharpen", {}},
      {"JXNoiseReduction", {}},
  };
  const int cols = 2, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXImage> out = soft;
    if (tiles[i].filter) {
      Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(soft.get(), S("inputImage").get());
      // Runs after setDefaults, so the listed values replace the defaults; for the last two
      // entries it does nothing.
      for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
      out = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    }
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out.get(), DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-sharpen.png",
                       "A soft copy of a colour wheel over checks (top left), JXUnsharpMask (radius 2.5, intensity "
                       "1) (top right), JXProSharpen and JXNoiseReduction with their defaults (bottom row), "
                       "rendered by the image engine's CPU back end");
}

// The thirteen distortions, one cell each, on a colour wheel over a
// checkerboard: twirl, vortex, circular wrap, bump, linear bump, pinch and
// hole (top rows), circle splash, torus lens, glass lozenge, displacement,
// glass and the shaped water ripple.
bool distortionsDemo() {
  // Unlike the smaller sheets, this one has more places than filters: 13 cells in a grid of 15.
  // Most cells share one centre and differ in radius, angle or scale.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  // Both helpers return Ref<MRObject>, the type the input lists hold, so numbers, points and
  // images can be mixed in one table.
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 45);
  // Smooth red and green waves move the displacement's samples.
  Ref<JXImage> waves = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // Both waves stay within 0 to 1 around 0.5. Red changes with y alone, over about 44 rows, and
    // green with x alone, over about 57 columns, so the two shifts can be told apart.
    rgb[0] = 0.5 + 0.5 * std::sin(y / 7.0), rgb[1] = 0.5 + 0.5 * std::cos(x / 9.0), rgb[2] = 0;
  });
  // A glass texture of round bumps, one period across 32 pixels.
  Ref<JXImage> bumps = pictureImage(33, 33, [](int x, int y, double rgb[3]) {
    // The cosines add up to between -2 and 2, so v covers exactly 0 to 1: 1 at (0, 0) and 0 at
    // (16, 16). The picture is 33 pixels wide so that columns 0 and 32, one full period apart,
    // both hold the crest.
    const double v = 0.5 + 0.25 * (std::cos(x * M_PI / 16) + std::cos(y * M_PI / 16));
    rgb[0] = rgb[1] = rgb[2] = v;
  });
  struct Cell {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Ref<MRObject> centre = V(80, 60);
  // Lengths and points are in the pixels of a 160 x 120 tile, so changing tw or th means going
  // through these values and centre again. A row can be added without touching the loop as long as
  // the grid has a free place.
  const Cell cells[] = {
      {"JXTwirlDistortion", {{"inputCenter", centre}, {"inputRadius", N(55)}}},
      {"JXVortexDistortion", {{"inputCenter", centre}, {"inputRadius", N(55)}, {"inputAngle", N(40)}}},
      {"JXCircularWrap", {{"inputCenter", centre}, {"inputRadius", N(12)}}},
      {"JXBumpDistortion", {{"inputCenter", centre}, {"inputRadius", N(50)}, {"inputScale", N(0.6)}}},
      {"JXBumpDistortionLinear",
       {{"inputCenter", centre}, {"inputRadius", N(25)}, {"inputAngle", N(0.5)}, {"inputScale", N(1.8)}}},
      {"JXPinchDistortion", {{"inputCenter", centre}, {"inputRadius", N(60)}, {"inputScale", N(0.6)}}},
      {"JXHoleDistortion", {{"inputCenter", centre}, {"inputRadius", N(18)}}},
      {"JXCircleSplashDistortion", {{"inputCenter", centre}, {"inputRadius", N(35)}}},
      {"JXTorusLensDistortion", {{"inputCenter", centre}, {"inputRadius", N(50)}, {"inputWidth", N(22)}}},
      {"JXGlassLozenge", {{"inputPoint0", V(40, 60)}, {"inputPoint1", V(120, 60)}, {"inputRadius", N(25)}}},
      {"JXDisplacementDistortion", {{"inputDisplacementImage", waves}, {"inputScale", N(20)}}},
      {"JXGlassDistortion", {{"inputTexture", bumps}, {"inputCenter", V(0, 0)}, {"inputScale", N(24)}}},
      {"JXShapedWaterRipple",
       {{"inputPoint0", V(50, 40)}, {"inputPoint1", V(110, 80)}, {"inputCornerRadius", N(10)},
        {"inputWavePatternWidth", N(60)}, {"inputPhase", N(230)}, {"inputMaxDistance", N(45)},
        {"inputRefraction", N(6)}, {"inputShineConcentration", N(40)}}},
  };
  const int cols = 5, rows = 3, w = tw * cols, h = th * rows;
  // The vector starts at zero, so the two places after the thirteenth cell stay transparent black.
  std::vector<uint32_t> words(size_t(w) * h);
  // The bound is the length of the table, not cols * rows as in the other sheets, because reading
  // 15 cells would run past its end.
  for (size_t i = 0; i < std::size(cells); i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(cells[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : cells[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    // The last cell, number 12, is in row 2, column 2 and starts at 2 * 120 * 800 + 320 = 192320.
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-distortions.png",
                       "A colour wheel through JXTwirlDistortion, JXVortexDistortion, JXCircularWrap, "
                       "JXBumpDistortion, JXBumpDistortionLinear (top row), JXPinchDistortion, JXHoleDistortion, "
                       "JXCircleSplashDistortion, JXTorusLensDistortion, JXGlassLozenge (middle row), "
                       "JXDisplacementDistortion, JXGlassDistortion and JXShapedWaterRipple (bottom row), rendered "
                       "by the image engine's CPU back end");
}

// The ten transitions, one row each, between a colour wheel over checks and
// a picture of soft stripes, at times 0, 0.25, 0.5, 0.75 and 1.
bool transitionsDemo() {
  // Two loops fill the sheet: the outer one picks the transition, the inner one the moment.
  // Source, target and the helper images are built once and shared by all the rows.
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  const int tw = 160, th = 120;
  Ref<JXImage> source = wheelImage(tw, th, 45);
  Ref<JXImage> target = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // s runs from 0 to 1 along slanted bands. Red rises with it from 0.15 to 0.85 while green
    // falls from 0.65 to 0.35, and the steady blue keeps the target distinct from the wheel.
    const double s = 0.5 + 0.5 * std::sin((x + 2 * y) / 9.0);
    rgb[0] = 0.15 + 0.7 * s, rgb[1] = 0.35 + 0.3 * (1 - s), rgb[2] = 0.75;
  });
  Ref<JXImage> back = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = ((x / 8 + y / 8) % 2) ? 0.9 : 0.75;
  });
  // Highlights across a strip, and a mask that falls away from the centre.
  Ref<JXImage> shading = pictureImage(64, 8, [](int x, int, double rgb[3]) {
    // Half a sine wave across the strip: 0.5 at the left end, 1 in the middle at x = 32 and close
    // to 0.5 again at the right, so it never goes darker than mid grey.
    rgb[0] = rgb[1] = rgb[2] = 0.5 + 0.5 * std::sin(x / 64.0 * M_PI);
  });
  Ref<JXImage> mask = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    // The distance is divided by 100 because a corner is hypot(80, 60) = 100 pixels from the
    // centre: at (0, 0) the ripple is 0, d is 1 and the mask is 0. The ripple of up to 0.15
    // roughens the rings, so the edge that follows the mask is not a smooth circle.
    const double d = std::hypot(x - tw / 2.0, y - th / 2.0) / 100 + 0.15 * std::sin(x * 0.9) * std::cos(y * 1.3);
    // The ripple can push 1 - d below 0 near the corners or above 1 near the centre, hence the
    // clamp.
    rgb[0] = rgb[1] = rgb[2] = std::clamp(1 - d, 0.0, 1.0);
  });
  // The extent is a vector of four numbers, x, y, width and height, and covers one tile.
  // Transitions that take inputExtent get this one in place of their default.
  const Ref<MRObject> extent = Ref<MRObject>(JXVector::vectorWithX(0, 0, tw, th)), centre = V(80, 60);
  struct Row {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  // The table's length sets the height of the sheet, so a row added here needs no other change to
  // the layout. Images are wrapped as Ref<MRObject> to fit beside numbers and vectors.
  const Row rows[] = {
      {"JXDissolveTransition", {}},
      {"JXSwipeTransition", {{"inputExtent", extent}, {"inputWidth", N(40)}, {"inputAngle", N(0.4)},
                             {"inputOpacity", N(0.6)}}},
      {"JXCopyMachineTransition", {{"inputExtent", extent}, {"inputWidth", N(50)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(20)}, {"inputBarOffset", N(12)}}},
      {"JXFlashTransition", {{"inputExtent", extent}, {"inputCenter", centre}}},
      {"JXModTransition", {{"inputCenter", centre}, {"inputRadius", N(30)}, {"inputCompression", N(200)}}},
      {"JXDisintegrateWithMaskTransition", {{"inputMaskImage", Ref<MRObject>(mask)}, {"inputShadowRadius", N(4)}}},
      {"JXPageCurlTransition", {{"inputExtent", extent}, {"inputRadius", N(18)}, {"inputAngle", N(-2.5)},
                                {"inputBacksideImage", Ref<MRObject>(back)},
                                {"inputShadingImage", Ref<MRObject>(shading)}}},
      {"JXRippleTransition", {{"inputExtent", extent}, {"inputCenter", centre}, {"inputWidth", N(60)},
                              {"inputScale", N(12)}, {"inputShadingImage", Ref<MRObject>(shading)}}},
      {"JXRotatingCubeTransition", {{"inputExtent", extent}}},
  };
  // There is one column for each time, so cols has to equal the length of this list.
  const double times[] = {0, 0.25, 0.5, 0.75, 1};
  // Ten rows of 120 make the sheet 800 x 1200 pixels.
  const int cols = 5, w = tw * cols, h = th * int(std::size(rows));
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t r = 0; r < std::size(rows); r++)
    for (int k = 0; k < cols; k++) {
      // A new filter is made for each moment, so no input set for an earlier column carries over.
      Ref<JXFilter> filter = JXFilter::filterWithName(S(rows[r].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(source.get(), S("inputImage").get());
      filter->setValue_forKey(target.get(), S("inputTargetImage").get());
      for (const auto& [key, value] : rows[r].inputs) filter->setValue_forKey(value.get(), S(key).get());
      // The time is set last, after the defaults and the row's own inputs, so neither can replace
      // it.
      filter->setValue_forKey(N(times[k]).get(), S("inputTime").get());
      auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
      if (!out) return false;
      // r is a size_t, so the product is worked out in that type: row 3, column 2 starts at 3 *
      // 120 * 800 + 320 = 288320.
      uint32_t* corner = &words[r * th * w + size_t(k) * tw];
      // A single frame that cannot be rendered gives up the whole sheet, so the gallery never
      // receives a partly filled one.
      if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
    }
  return gallery().add(words.data(), w, h, "helvin-demo-transitions.png",
                       "A colour wheel turning into soft stripes at times 0, 0.25, 0.5, 0.75 and 1, one row each "
                       "through JXDissolveTransition, JXSwipeTransition, JXCopyMachineTransition, "
                       "JXBarsSwipeTransition, JXFlashTransition, JXModTransition, "
                       "JXDisintegrateWithMaskTransition, JXPageCurlTransition, JXRippleTransition and "
                       "JXRotatingCubeTransition, rendered by the image engine's CPU back end");
}
