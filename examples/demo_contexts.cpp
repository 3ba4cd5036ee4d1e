// The demo's pictures drawn through image contexts over other targets: a
// 2D-graphics image context and an OpenCL image context into GL textures.
#include "demo_support.h"

// The filtered wheel drawn through image contexts over other targets: a
// 2D-graphics image context into a rotated cairo bitmap context
// (helvin-demo-dx.png), and a JXCLContext into an offscreen GL context, in
// tiles of 64 pixels (helvin-demo-cl-gl.png), whose largest difference from
// the CPU back end's picture is printed.
bool imageContextsDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  Ref<JXImage> image = wheelImage(240, 180, 80);
  for (const auto& [name, key, value] : {std::tuple<const char*, const char*, double>{"JXColorControls", "inputSaturation", 1.6},
                                         {"JXGaussianBlur", "inputRadius", 2.0}}) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(name).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(image.get(), S("inputImage").get());
    filter->setValue_forKey(MRNumber::numberWithDouble(value).get(), S(key).get());
    image = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    if (!image) return false;
  }
  const int w = 240, h = 180;
  const DXRect area = {{0, 0}, {double(w), double(h)}};
  image = image->imageByCroppingToRect(area);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});

  // Into a cairo context turned by 20 degrees about its centre.
  const int dw = 320, dh = 280;
  std::vector<uint32_t> turned(size_t(dw) * dh, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef dx = DXBitmapContextCreate(turned.data(), dw, dh, 8, dw * 4, rgb.get(),
                                          kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (dx == nullptr) return false;
  DXContextSetRGBFillColor(dx, 1, 1, 1, 1);
  DXContextFillRect(dx, DXRect{{0, 0}, {double(dw), double(dh)}});
  DXContextTranslateCTM(dx, dw / 2.0, dh / 2.0);
  DXContextRotateCTM(dx, 20 * M_PI / 180);
  DXContextTranslateCTM(dx, -w / 2.0, -h / 2.0);
  Ref<JXContext> dxContext = JXContext::contextWithDXContext(dx, plain.get());
  if (dxContext) dxContext->drawImage(image.get(), area, area);
  DXContextFlush(dx);
  if (dxContext) dxContext->invalidate();
  DXContextRelease(dx);
  if (!dxContext || !gallery().add(turned.data(), dw, dh, "helvin-demo-dx.png",
                                   "The wheel through JXColorControls and JXGaussianBlur, drawn through a 2D-graphics "
                                   "image context into a cairo bitmap context turned by 20 degrees"))
    return false;

  // Through OpenCL into GL textures, tile by tile.
  setenv("FE_CL_GL_MAX_TILE_SIZE", "64", 0);
  OffscreenGL gl(area);
  if (!gl.ok()) {
    std::printf("no OpenGL context: the wheel is not drawn through JXCLContext\n");
    return true;
  }
  Ref<JXContext> cl = JXCLContext::contextWithTargetDXLContext(gl.context(), plain.get());
  if (!cl) {
    std::printf("no OpenCL: the wheel is not drawn through JXCLContext\n");
    return true;
  }
  cl->drawImage(image.get(), area, area);
  cl->invalidate();
  std::vector<uint32_t> cpu(size_t(w) * h);
  if (!renderWords(image.get(), area, cpu.data(), w)) return false;
  int largest = 0;
  const std::vector<uint32_t> words = gl.words(cpu, &largest);
  const bool added = gallery().add(words.data(), w, h, "helvin-demo-cl-gl.png",
                                   "The same wheel drawn through a JXCLContext by the OpenCL back end into an offscreen "
                                   "GL context, in shared textures of 64 x 64 pixels drawn as quads");
  std::printf("largest difference of helvin-demo-cl-gl.png to the CPU back end: %d levels\n", largest);
  return added;
}
