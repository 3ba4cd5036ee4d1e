// Figures and outlines from PDF files, drawn into a bitmap at any size.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/pdf_document.h"
#include "platform/razador/affine_transform.h"
#include "uibundle/bundle_base.h"
#include "uibundle/element_data.h"
#include "uibundle/pdf_documents.h"

namespace {

// Given to the data provider as its release callback; free matches the calloc that made the
// pixels.
void freePixels(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }

// B + (W - B) x L, premultiplied by alpha, as a byte.
uint8_t ramp(float b, float w, double luminance, uint8_t alpha) {
  // With b = 0.2, w = 1, luminance 0.5 and alpha 128 the value is 0.6 x 128 = 76.8, stored as 77.
  // It is held to 0...255 before the cast because converting an out-of-range double to a byte is
  // undefined.
  double v = std::round((b + (w - b) * static_cast<float>(luminance)) * alpha);
  return static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, v)));
}

}  // namespace

Ref<JXImage> JXUIBundleBase::imageWithPDF(const MRString* path, float size, float angle, DXPoint center, DXRect rect,
                                          bool fill, float redB, float greenB, float blueB, float redW, float greenW,
                                          float blueW) {
  if (!path) return nullptr;
  std::string file = path->utf8();
  // The suffix test is case-sensitive, and the length test keeps the subtraction from wrapping on
  // short names.
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".pdf") != 0) return nullptr;
  double rw = rect.size.width, rh = rect.size.height;
  // Writing the conditions positively and negating the whole also refuses NaN sides. Fractions are
  // dropped below, so a side of 20.7 gives 20 pixels.
  if (!(rw >= 1 && rh >= 1 && rw <= uibundle::kElementMaxSide && rh <= uibundle::kElementMaxSide)) return nullptr;
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(angle)) return nullptr;
  auto width = static_cast<size_t>(rw), height = static_cast<size_t>(rh);
  size_t length = width * height * 4;
  uint8_t* pixels = nullptr;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // The document is opened once per file, and drawn from by one user at a
  // time.
  uibundle::withPDFDocument(file.c_str(), [&](DXPDFDocument* document) {
    DXPDFPage* page = DXPDFDocumentGetPage(document, 1);
    if (!page) return;
    DXRect box = DXPDFPageGetBoxRect(page, kDXPDFMediaBox);
    double pw = box.size.width, ph = box.size.height;
    if (!(pw > 0 && ph > 0)) return;
    pixels = static_cast<uint8_t*>(std::calloc(1, length));
    if (!pixels) return;
    DXContextRef context = DXBitmapContextCreate(pixels, width, height, 8, width * 4, rgb.get(),
                                                 kDXImageAlphaPremultipliedLast);
    if (!context) {
      std::free(pixels);
      pixels = nullptr;
      return;
    }
    // The transforms act on the page in reverse order: its box centre moves to the origin, is
    // rotated and scaled, and then lands at center relative to rect. With center 30, 30 and rect
    // origin 20, 20 that is 10, 10 in the bitmap.
    DXContextTranslateCTM(context, center.x - rect.origin.x, center.y - rect.origin.y);
    // The page width alone sets the scale, which keeps the proportions: a page 50 wide drawn at
    // size 25 is halved in both directions.
    float scale = static_cast<float>(size / pw);
    DXContextScaleCTM(context, scale, scale);
    DXContextRotateCTM(context, angle);
    DXContextTranslateCTM(context, -(box.origin.x + box.size.width / 2), -(box.origin.y + box.size.height / 2));
    DXContextClearRect(context, DXRect{{0, 0}, {pw, ph}});
    DXContextDrawPDFPage(context, page);
    DXContextFlush(context);
    DXContextRelease(context);
  });
  if (!pixels) return nullptr;

  if (fill) {
    for (size_t i = 0; i < length; i += 4) {
      uint8_t* p = pixels + i;
      // The luminance is computed from all three colours before any is overwritten. The weights
      // add up to 1, so white maps to the W colour and black to the B colour, while alpha stays as
      // it was and transparent pixels stay zero.
      double luminance = 0.3 * static_cast<double>(p[0] / 255.0f) + 0.59 * static_cast<double>(p[1] / 255.0f) +
                         0.11 * static_cast<double>(p[2] / 255.0f);
      luminance = static_cast<float>(luminance);
      p[0] = ramp(redB, redW, luminance, p[3]);
      p[1] = ramp(greenB, greenW, luminance, p[3]);
      p[2] = ramp(blueB, blueW, luminance, p[3]);
    }
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, pixels, length, &freePixels);
  // Without a provider no callback will free the pixels, so it is done here; the later returns
  // leave them to the provider.
  if (!provider) {
    std::free(pixels);
    return nullptr;
  }
  Ref<DXImage> image = DXImageCreate(width, height, 8, 32, width * 4, rgb.get(), kDXImageAlphaPremultipliedLast,
                                     provider.get(), nullptr, false, kDXRenderingIntentDefault);
  Ref<JXImage> source = image ? JXImage::imageWithDXImage(image.get()) : nullptr;
  // The placing filter is a built-in one; a program linking the static
  // libraries defines them here.
  static const int defined = JXBuiltinFiltersDefine();
  (void)defined;
  Ref<JXFilter> move = JXFilter::filterWithName(MRSTR("JXAffineTransform").get());
  if (!source || !move) return nullptr;
  move->setValue_forKey(source.get(), MRSTR("inputImage").get());
  // The bitmap starts at 0, 0, so this adds back the rect origin that was subtracted while
  // drawing, and the figure's centre ends up at center.
  MRAffineTransformStruct t{1, 0, 0, 1, rect.origin.x, rect.origin.y};
  move->setValue_forKey(MRAffineTransform::transformWithStruct(t).get(), MRSTR("inputTransform").get());
  // An output that is missing or is not a JXImage makes the cast give null, and the result is then
  // a null reference.
  return Ref<JXImage>(dynamic_cast<JXImage*>(move->valueForKey(MRSTR("outputImage").get()).get()));
}
