/*
 * Builds colour space objects from device kinds, names, calibration numbers or ICC bytes, and
 * turns them into lcms2 profiles when a conversion first asks for one. The create functions only
 * record the kind and its parameters; profile() later reads them once, so they must be complete
 * before that call and stay unchanged after it. Equality and hashing work on the same recorded
 * parameters and never open a profile. The display space is the one piece of state shared by the
 * process, guarded by a spin lock.
 */
#include "platform/dizuzi/color_space.h"

#include <lcms2.h>

#include <cstring>
#include <functional>

#include "platform/dizuzi/data_provider.h"
#include "platform/libsystem/spin_lock.h"

const char *const kDXColorSpaceGenericGray = "kDXColorSpaceGenericGray";
const char *const kDXColorSpaceGenericRGB = "kDXColorSpaceGenericRGB";
const char *const kDXColorSpaceGenericRGBLinear = "kDXColorSpaceGenericRGBLinear";
const char *const kDXColorSpaceSRGB = "kDXColorSpaceSRGB";

MR_DEFINE_CLASS(DXColorSpace, MRObject)

namespace {

const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

// The caller owns the returned profile. lcms2 copies the curve into it, so the curve is freed
// whether or not the profile could be made.
cmsHPROFILE gray_profile(double gamma) {
  cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
  if (!curve) return nullptr;
  cmsHPROFILE p = cmsCreateGrayProfile(&kD65, curve);
  cmsFreeToneCurve(curve);
  return p;
}

cmsHPROFILE rgb_profile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries,
                        const double gamma[3]) {
  cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, gamma[0]), cmsBuildGamma(nullptr, gamma[1]),
                             cmsBuildGamma(nullptr, gamma[2])};
  // Each of the three curves can fail on its own: the profile is made only from a full set, and
  // the loop below frees whichever exist.
  cmsHPROFILE p = nullptr;
  if (curves[0] && curves[1] && curves[2]) p = cmsCreateRGBProfile(&white, &primaries, curves);
  for (cmsToneCurve *c : curves) {
    if (c) cmsFreeToneCurve(c);
  }
  return p;
}

cmsHPROFILE rgb_profile(double gamma) {
  const double g[3] = {gamma, gamma, gamma};
  return rgb_profile(kD65, kSRGBPrimaries, g);
}

// Chromaticity is each component over the sum. The default red primary, XYZ 0.4124, 0.2126,
// 0.0193, sums to 0.6443 and gives x 0.640, y 0.330, the red of kSRGBPrimaries.
cmsCIExyY xyY_of(const double *XYZ) {
  cmsCIEXYZ v = {XYZ[0], XYZ[1], XYZ[2]};
  cmsCIExyY r;
  cmsXYZ2xyY(&r, &v);
  return r;
}

// The display space set by the process, or null for sRGB.
sys::SpinLock display_lock;
// Holds a reference of its own while set, and is read and written only under display_lock.
DXColorSpace *display_space = nullptr;

}  // namespace

DXColorSpace::~DXColorSpace() {
  if (profile_) cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

// call_once lets several threads ask at the same time and get one profile. A failure is kept too:
// a null result is not tried again. The space keeps ownership and closes the profile in its
// destructor, so callers must not close it or use it after the space is gone.
void *DXColorSpace::profile() const {
  std::call_once(profile_once_, [this] {
    cmsHPROFILE p = nullptr;
    switch (kind_) {
      case Kind::DeviceGray:
        p = gray_profile(2.2);
        break;
      case Kind::DeviceRGB:
        p = cmsCreate_sRGBProfile();
        break;
      case Kind::Named:
        // Names are compared as pointers, which works because DXColorSpaceCreateWithName stores
        // the constant itself and not the caller's string.
        if (name_ == kDXColorSpaceGenericGray) {
          p = gray_profile(2.2);
        } else if (name_ == kDXColorSpaceGenericRGB) {
          p = rgb_profile(1.8);
        } else if (name_ == kDXColorSpaceGenericRGBLinear) {
          p = rgb_profile(1.0);
        } else {
          p = cmsCreate_sRGBProfile();
        }
        break;
      case Kind::CalibratedRGB: {
        // Layout of the 18 numbers: white at 0, black at 3, gammas at 6, then the XYZ of red at 9,
        // green at 12 and blue at 15.
        const double *c = calibration_.data();
        cmsCIExyYTRIPLE primaries = {xyY_of(c + 9), xyY_of(c + 12), xyY_of(c + 15)};
        p = rgb_profile(xyY_of(c), primaries, c + 6);
        break;
      }
      case Kind::ICC:
        p = cmsOpenProfileFromMem(icc_.data(), static_cast<cmsUInt32Number>(icc_.size()));
        break;
    }
    profile_ = p;
  });
  return profile_;
}

bool DXColorSpace::isEqual(const MRObject *other) const {
  if (other == this) return true;
  const DXColorSpace *o = dynamic_cast<const DXColorSpace *>(other);
  // Kinds are not compared across: device RGB and the named sRGB space are unequal although both
  // convert through the same sRGB profile.
  if (!o || o->kind_ != kind_) return false;
  switch (kind_) {
    case Kind::DeviceGray:
    case Kind::DeviceRGB:
      return true;
    case Kind::Named:
      return name_ == o->name_;
    case Kind::CalibratedRGB:
      return calibration_ == o->calibration_;
    case Kind::ICC:
      return icc_ == o->icc_;
  }
  return false;
}

// Equal spaces hash alike, but not the reverse: calibrated spaces all share one value, and ICC
// profiles of the same length collide, leaving isEqual to decide. The name is hashed by address,
// so the value must not be stored beyond the process.
uintptr_t DXColorSpace::hash() const {
  uintptr_t h = static_cast<uintptr_t>(kind_) * 0x9e3779b97f4a7c15ull;
  if (kind_ == Kind::Named) h ^= std::hash<const void *>()(name_);
  if (kind_ == Kind::ICC) h ^= icc_.size();
  return h;
}

Ref<DXColorSpace> DXColorSpaceCreateDeviceGray() {
  Ref<DXColorSpace> s = MRMake<DXColorSpace>();
  s->kind_ = DXColorSpace::Kind::DeviceGray;
  s->model_ = kDXColorSpaceModelMonochrome;
  s->components_ = 1;
  return s;
}

Ref<DXColorSpace> DXColorSpaceCreateDeviceRGB() {
  Ref<DXColorSpace> s = MRMake<DXColorSpace>();
  // Model and component count keep the class defaults, RGB and 3.
  s->kind_ = DXColorSpace::Kind::DeviceRGB;
  return s;
}

Ref<DXColorSpace> DXColorSpaceCreateWithName(const char *name) {
  if (!name) return Ref<DXColorSpace>();
  const char *const known[] = {kDXColorSpaceGenericGray, kDXColorSpaceGenericRGB,
                               kDXColorSpaceGenericRGBLinear, kDXColorSpaceSRGB};
  for (const char *k : known) {
    if (std::strcmp(k, name) != 0) continue;
    Ref<DXColorSpace> s = MRMake<DXColorSpace>();
    s->kind_ = DXColorSpace::Kind::Named;
    s->name_ = k;
    if (k == kDXColorSpaceGenericGray) {
      s->model_ = kDXColorSpaceModelMonochrome;
      s->components_ = 1;
    }
    return s;
  }
  return Ref<DXColorSpace>();
}

Ref<DXColorSpace> DXColorSpaceCreateDisplayRGB() {
  display_lock.lock();
  // The Ref is made under the lock, so that DXColorSpaceSetDisplayRGB cannot swap out and release
  // the space between reading the pointer and referring to it.
  Ref<DXColorSpace> s(display_space);
  display_lock.unlock();
  if (s) return s;
  return DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
}

void DXColorSpaceSetDisplayRGB(DXColorSpaceRef space) {
  if (space && space->model() != kDXColorSpaceModelRGB) space = nullptr;
  // Retained before the swap, so setting the space that is already current never drops its last
  // reference.
  if (space) space->retain();
  display_lock.lock();
  DXColorSpace *old = display_space;
  display_space = space;
  display_lock.unlock();
  // Released after unlocking, since this may destroy the old space and close its profile, too much
  // work to do under a spin lock.
  if (old) old->release();
}

Ref<DXColorSpace> DXColorSpaceCreateCalibratedRGB(const double *white_point,
                                                  const double *black_point, const double *gamma,
                                                  const double *matrix) {
  // Written as a negated comparison so that a NaN white Y is refused as well.
  if (!white_point || !(white_point[1] > 0.0)) return Ref<DXColorSpace>();
  // sRGB primaries in XYZ (D65), the default matrix.
  static const double srgb[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152,
                                 0.1192, 0.1805, 0.0722, 0.9505};
  Ref<DXColorSpace> s = MRMake<DXColorSpace>();
  s->kind_ = DXColorSpace::Kind::CalibratedRGB;
  std::vector<double> &c = s->calibration_;
  c.assign(white_point, white_point + 3);
  for (int i = 0; i < 3; i++) c.push_back(black_point ? black_point[i] : 0.0);
  for (int i = 0; i < 3; i++) c.push_back(gamma ? gamma[i] : 1.0);
  const double *m = matrix ? matrix : srgb;
  c.insert(c.end(), m, m + 9);
  return s;
}

Ref<DXColorSpace> DXColorSpaceCreateWithICCProfile(const void *data, size_t length) {
  // An ICC header alone takes 128 bytes, and the upper limit keeps the cast to lcms2's 32-bit
  // length exact.
  if (!data || length < 128 || length > 0xffffffffu) return Ref<DXColorSpace>();
  cmsHPROFILE p = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(length));
  if (!p) return Ref<DXColorSpace>();
  DXColorSpaceModel model;
  size_t components;
  switch (cmsGetColorSpace(p)) {
    case cmsSigGrayData:
      model = kDXColorSpaceModelMonochrome;
      components = 1;
      break;
    case cmsSigRgbData:
      model = kDXColorSpaceModelRGB;
      components = 3;
      break;
    case cmsSigCmykData:
      model = kDXColorSpaceModelCMYK;
      components = 4;
      break;
    case cmsSigLabData:
      model = kDXColorSpaceModelLab;
      components = 3;
      break;
    // Profiles that lcms2 can open but whose colour space has no model here are refused.
    default:
      cmsCloseProfile(p);
      return Ref<DXColorSpace>();
  }
  // This profile served only to check the data; profile() opens another from the copied bytes, so
  // the caller's data need not outlive this call.
  cmsCloseProfile(p);
  Ref<DXColorSpace> s = MRMake<DXColorSpace>();
  s->kind_ = DXColorSpace::Kind::ICC;
  s->model_ = model;
  s->components_ = components;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  s->icc_.assign(bytes, bytes + length);
  return s;
}

Ref<DXColorSpace> DXColorSpaceCreateICCBased(size_t component_count, const double *, DXDataProvider *profile,
                                             DXColorSpaceRef) {
  if (!profile) return Ref<DXColorSpace>();
  Ref<DXColorSpace> space = DXColorSpaceCreateWithICCProfile(profile->bytes(), profile->size());
  // The profile decides the count: asking for 4 components with an RGB profile, which has 3, gives
  // null.
  if (!space || space->componentCount() != component_count) return Ref<DXColorSpace>();
  return space;
}

DXColorSpaceModel DXColorSpaceGetModel(DXColorSpaceRef space) {
  return space ? space->model() : kDXColorSpaceModelUnknown;
}

size_t DXColorSpaceGetNumberOfComponents(DXColorSpaceRef space) {
  return space ? space->componentCount() : 0;
}

bool DXColorSpaceEqualToColorSpace(DXColorSpaceRef a, DXColorSpaceRef b) {
  // Two nulls count as equal; a null and a space do not.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->isEqual(b);
}

Ref<DXColorSpace> DXColorSpaceCreateSystemDefaultRGB() { return DXColorSpaceCreateDeviceRGB(); }
