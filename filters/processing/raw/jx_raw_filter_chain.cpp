// JXRAWFilterImpl from the decoded image to outputImage: the orientation
// transform, the scale to the requested fraction of the native size
// (before the colour chain when shrinking, after it when growing) and the
// chain of colour filters.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "filters/filter_support.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_exposure_adjust.h"
#include "filters/processing/raw/jx_raw_filter.h"
#include "filters/processing/raw/linear_adobe_rgb.h"
#include "helvin/JXFilterKeys.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/image_decode_raw.h"

using filter_support::S;

namespace {

// A null dictionary reads as having no entries, so the metadata can be passed in unchecked.
MRObject* entry(const MRDictionary* d, const char* key) { return d ? d->objectForKey(S(key).get()) : nullptr; }

bool isClass(const MRObject* object, const char* name) {
  const char* n = object ? MRStringFromClass(object->isa()) : nullptr;
  return n != nullptr && std::strcmp(n, name) == 0;
}

// Goes through key-value coding because the decoder's filters are known here only by class name
// and input keys. A null value is passed on as it is.
void setInput(JXFilter* f, const char* key, MRObject* value) { f->setValue_forKey(value, S(key).get()); }

}  // namespace

// Gives an empty array, never null, when the metadata is absent or its entry is not an array, so
// callers can loop over the result directly.
Ref<MRArray> JXRAWFilterImpl::sourceFilters() {
  if (auto* list = dynamic_cast<MRArray*>(entry(rawDictionary(), "filters"))) return Ref<MRArray>(list);
  return MRArray::array();
}

// Builds the colour chain once and keeps it. Input values are read at build time, so a change to
// exposure, boost or white balance has no effect until the kept chain is dropped. The decoder's
// order is preserved, and fall-backs go at the end: with an empty list the chain is exposure
// followed by colour matrix.
MRArray* JXRAWFilterImpl::filters() {
  if (filters_) return filters_.get();
  Ref<MRArray> list = sourceFilters();
  Ref<MRMutableArray> chain = MRMutableArray::array();
  bool exposure = false, whiteBalance = false;
  for (MRObject* source : *list) {
    auto* f = dynamic_cast<JXFilter*>(source);
    if (f == nullptr) continue;
    // Inputs are set on a copy because the originals belong to the metadata, which copies of this
    // filter share; setting them directly would change the other filters' results.
    Ref<MRObject> made = f->copy();
    auto* c = dynamic_cast<JXFilter*>(made.get());
    if (c == nullptr) continue;
    // Added before its class is looked at, so a filter that matches no name below still runs, with
    // the settings it came with.
    chain->addObject(c);
    if (isClass(c, "RAWConvert")) {
      setInput(c, "inputNeutral", whitePointArray().get());
      whiteBalance = true;
    } else if (isClass(c, "RAWAdjustTempTint")) {
      setInput(c, "inputWhitePoint", whitePoint().get());
      whiteBalance = true;
    } else if (isClass(c, "RAWAdjustExposureAndBias")) {
      setInput(c, "inputExposure", inputEV_.get());
      setInput(c, "inputBias", inputBias());
      exposure = true;
    } else if (isClass(c, "RAWAdjustColorTRC")) {
      setInput(c, "inputBoostAmount", inputBoost_.get());
      setInput(c, "inputBoostShadowAmount", inputBoostShadowAmount_.get());
    } else if (isClass(c, "RAWAdjustColors")) {
      setInput(c, "inputBoostAmount", inputBoost_.get());
    } else if (isClass(c, "RAWTemperatureAdjust")) {
      setInput(c, "inputExposure", inputEV_.get());
      setInput(c, "inputWhitePoint", whitePoint().get());
      // Setting both flags keeps the two fall-backs out; otherwise exposure and white balance
      // would be applied twice.
      exposure = whiteBalance = true;
    }
  }
  if (list->count() == 0 || !exposure) {
    JXExposureAdjust::classRecord();
    Ref<JXFilter> e = JXFilter::filterWithName(S("JXExposureAdjust").get());
    if (e) {
      setInput(e.get(), "inputEV", inputEV_.get());
      chain->addObject(e.get());
    }
  }
  if (!whiteBalance) {
    JXColorMatrix::classRecord();
    Ref<JXFilter> m = JXFilter::filterWithName(S("JXColorMatrix").get());
    if (m) {
      // Defaults must come first: they fill the inputs not set here, and called later they would
      // overwrite the three rows.
      m->setDefaults();
      Ref<JXVector> r, g, b;
      getWhitePointVectors(&r, &g, &b);
      setInput(m.get(), "inputRVector", r.get());
      setInput(m.get(), "inputGVector", g.get());
      setInput(m.get(), "inputBVector", b.get());
      chain->addObject(m.get());
    }
  }
  filters_ = Ref<MRArray>(static_cast<MRArray*>(chain.get()));
  return filters_.get();
}

// Works in pixels of the decoded image, which may be subsampled, not in native ones. The offsets
// bring the turned image back to the origin. With orientation 6 and a 400 by 300 image, (x, y)
// goes to (y, 400 - x), so the result covers 300 by 400 from (0, 0). Cases 5 to 8 swap the sides.
DXAffineTransform JXRAWFilterImpl::imageTransform() {
  DXImage* image = dxImage();
  double W = image ? static_cast<double>(static_cast<float>(image->width())) : 0.0;
  double H = image ? static_cast<double>(static_cast<float>(image->height())) : 0.0;
  long o = inputImageOrientation_ ? inputImageOrientation_->longValue() : 0;
  // The ignore flag wins over any orientation; a missing or out-of-range one also ends up as 1.
  if (inputIgnoreOrientation_ && inputIgnoreOrientation_->boolValue()) o = 1;
  if (o < 1 || o > 8) o = 1;
  switch (o) {
    case 2: return DXAffineTransform{-1, 0, 0, 1, W, 0};
    case 3: return DXAffineTransform{-1, 0, 0, -1, W, H};
    case 4: return DXAffineTransform{1, 0, 0, -1, 0, H};
    case 5: return DXAffineTransform{0, -1, -1, 0, H, W};
    case 6: return DXAffineTransform{0, -1, 1, 0, 0, W};
    case 7: return DXAffineTransform{0, 1, 1, 0, 0, 0};
    case 8: return DXAffineTransform{0, 1, -1, 0, H, 0};
    default: return DXAffineTransform{1, 0, 0, 1, 0, 0};
  }
}

JXImage* JXRAWFilterImpl::transformedImage() {
  if (!transformedImage_) {
    JXImage* in = inputImage();
    transformedImage_ = in->imageByApplyingTransform(imageTransform());
    if (!transformedImage_) transformedImage_ = Ref<JXImage>(JXImage::emptyImage());
  }
  return transformedImage_.get();
}

// Finds the factors from the oriented image to the requested fraction of the native size. Long
// side is matched with long side, so a portrait result works with a landscape native size. For
// native 6000 by 4000, a factor of 0.2 and an oriented image of 1000 by 1500, the targets are 1200
// and 800, and both factors are 0.8. They are worked out apart because a rounded decoded size can
// make them differ slightly.
DXAffineTransform JXRAWFilterImpl::scaleTransform() {
  const DXAffineTransform identity{1, 0, 0, 1, 0, 0};
  DXRect e = transformedImage()->extent();
  double ew = e.size.width, eh = e.size.height;
  double lng = ew > eh ? ew : eh, shrt = ew > eh ? eh : ew;
  DXSize n = nativeSize();
  double s = inputScaleFactor_ ? inputScaleFactor_->doubleValue() : 0.0;
  // An undetermined native size or an empty (or unbounded) oriented image
  // gives no meaningful factors: no scale then.
  if (!(n.width > 0 && n.height > 0) || !(shrt > 0) || !std::isfinite(lng)) return identity;
  double nLong = n.width > n.height ? s * n.width : s * n.height;
  double nShort = n.width > n.height ? s * n.height : s * n.width;
  double kLong = nLong / lng, kShort = nShort / shrt;
  if (eh >= ew) return DXAffineTransform{kShort, 0, 0, kLong, 0, 0};
  return DXAffineTransform{kLong, 0, 0, kShort, 0, 0};
}

MRObject* JXRAWFilterImpl::outputImage() {
  Ref<JXImage> img(transformedImage());
  DXAffineTransform S_ = scaleTransform();
  // The larger factor decides where scaling happens, and exactly one of the two tests on m passes.
  // At 0.8 the image shrinks first, so the filters handle fewer pixels; at 1.5 it grows after
  // them, for the same reason.
  double m = std::max({std::fabs(S_.a), std::fabs(S_.b), std::fabs(S_.c), std::fabs(S_.d)});
  if (m <= 1.0) img = img->imageByApplyingTransform(S_);
  Ref<MRArray> chain(filters());
  for (MRObject* object : *chain) {
    auto* f = static_cast<JXFilter*>(object);
    // The kept filters are changed on each call: each is given the previous one's output, and goes
    // on holding that image afterwards.
    setInput(f, kJXInputImageKey, img.get());
    Ref<MRObject> out = f->valueForKey(S(kJXOutputImageKey).get());
    img = Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
    // A filter without an image result is replaced by the empty image, so neither the next filter
    // nor the final scaling meets a null.
    if (!img) img = Ref<JXImage>(JXImage::emptyImage());
  }
  if (m > 1.0) img = img->imageByApplyingTransform(S_);
  // The caller gets an autoreleased object and must retain it to keep it beyond the current pool.
  return filter_support::autoreleased(img);
}

MRObject* JXRAWFilterImpl::outputNativeSize() {
  DXSize n = nativeSize();
  // leak() gives up the Ref's hold without releasing, and autorelease() takes over that reference;
  // without the leak the object would be released twice.
  return JXVector::vectorWithX(n.width, n.height).leak()->autorelease();
}

// Each row of m becomes the weights for one output channel; the fourth weight is 0, so alpha adds
// nothing to the colours. Returns null if the filter cannot be made or yields no image, so callers
// must check, unlike with outputImage().
Ref<JXImage> JXRAWFilterImpl::applyMatrix(const double* m, JXImage* image) {
  JXColorMatrix::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXColorMatrix").get());
  if (!f) return nullptr;
  f->setDefaults();
  setInput(f.get(), "inputRVector", JXVector::vectorWithX(m[0], m[1], m[2], 0).get());
  setInput(f.get(), "inputGVector", JXVector::vectorWithX(m[3], m[4], m[5], 0).get());
  setInput(f.get(), "inputBVector", JXVector::vectorWithX(m[6], m[7], m[8], 0).get());
  setInput(f.get(), kJXInputImageKey, image);
  Ref<MRObject> out = f->valueForKey(S(kJXOutputImageKey).get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

DXColorSpace* JXRAWFilterImpl::linearRGBColorSpace() {
  // The decoder's linear RGB space, made once and published with a
  // compare-exchange: the loser of a race drops its own.
  static std::atomic<DXColorSpace*> slot{nullptr};
  if (DXColorSpace* held = slot.load(std::memory_order_acquire)) return held;
  static const double kWhite[3] = {0.9642, 1.0, 0.8249};
  const double* m = dx::rawLinearRGBPrimaries();
  // Transposes the table: its entries 0, 3 and 6 become the first three values passed on.
  const double primaries[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
  Ref<DXColorSpace> made = DXColorSpaceCreateCalibratedRGB(kWhite, nullptr, nullptr, primaries);
  // A failure is not stored, so the next call tries again.
  if (!made) return nullptr;
  DXColorSpace* expected = nullptr;
  DXColorSpace* mine = made.get();
  // The winner's reference is leaked on purpose, as the slot holds a bare pointer that must stay
  // valid for the rest of the process. Callers borrow it and must not release it.
  if (slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
    (void)made.leak();
    return mine;
  }
  // The failed exchange has written the other thread's pointer into expected, so both threads
  // return the same object.
  return expected;
}

DXColorSpace* JXRAWFilterImpl::adobeLinearRGBColorSpace() { return CreateLinearAdobeRGB(); }
