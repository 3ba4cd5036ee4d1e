#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_SPACE_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_SPACE_H

// Colour spaces of the 2D graphics layer, over lcms2 profiles.
//
// Device spaces are uncalibrated and converted as sRGB (RGB) or as a grey
// of gamma 2.2 (grey); generic grey has gamma 2.2, generic RGB has the sRGB
// primaries with gamma 1.8, generic linear RGB the sRGB primaries with
// gamma 1.0, all with a D65 white. The display space is sRGB unless the
// process sets another RGB space.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

enum DXColorSpaceModel : int32_t {
  kDXColorSpaceModelUnknown = -1,
  kDXColorSpaceModelMonochrome = 0,
  kDXColorSpaceModelRGB = 1,
  kDXColorSpaceModelCMYK = 2,
  kDXColorSpaceModelLab = 3,
};

// Names of the named spaces (DXColorSpaceCreateWithName).
extern const char *const kDXColorSpaceGenericGray;
extern const char *const kDXColorSpaceGenericRGB;
extern const char *const kDXColorSpaceGenericRGBLinear;
extern const char *const kDXColorSpaceSRGB;

class HELVIN_EXPORT DXColorSpace : public MRObject {
  MR_DECLARE_CLASS(DXColorSpace, MRObject)

 public:
  enum class Kind { DeviceGray, DeviceRGB, Named, CalibratedRGB, ICC };

  DXColorSpace() = default;
  ~DXColorSpace() override;

  Kind kind() const { return kind_; }
  DXColorSpaceModel model() const { return model_; }
  size_t componentCount() const { return components_; }
  // The name of a named space, else null.
  const char *name() const { return name_; }

  // Spaces of the same kind and parameters (name, calibration, profile
  // bytes) are equal; so are two device spaces of the same model.
  bool isEqual(const MRObject *other) const override;
  uintptr_t hash() const override;

  // The lcms2 profile (a cmsHPROFILE), made on first use; null when none can be made.
  void *profile() const;

 private:
  friend Ref<DXColorSpace> DXColorSpaceCreateDeviceGray();
  friend Ref<DXColorSpace> DXColorSpaceCreateDeviceRGB();
  friend Ref<DXColorSpace> DXColorSpaceCreateWithName(const char *name);
  friend Ref<DXColorSpace> DXColorSpaceCreateCalibratedRGB(const double *, const double *,
                                                           const double *, const double *);
  friend Ref<DXColorSpace> DXColorSpaceCreateWithICCProfile(const void *data, size_t length);

  Kind kind_ = Kind::DeviceRGB;
  DXColorSpaceModel model_ = kDXColorSpaceModelRGB;
  size_t components_ = 3;
  const char *name_ = nullptr;
  // White point, black point (XYZ), gammas and the XYZ of the three primaries.
  std::vector<double> calibration_;
  std::vector<uint8_t> icc_;
  mutable std::once_flag profile_once_;
  mutable void *profile_ = nullptr;
};

using DXColorSpaceRef = DXColorSpace *;

HELVIN_EXPORT Ref<DXColorSpace> DXColorSpaceCreateDeviceGray();
HELVIN_EXPORT Ref<DXColorSpace> DXColorSpaceCreateDeviceRGB();
// One of the kDXColorSpace* names (compared by text); null for any other.
Ref<DXColorSpace> DXColorSpaceCreateWithName(const char *name);
// The display's RGB space.
HELVIN_EXPORT Ref<DXColorSpace> DXColorSpaceCreateDisplayRGB();
// The system's default RGB space: device RGB.
HELVIN_EXPORT Ref<DXColorSpace> DXColorSpaceCreateSystemDefaultRGB();
// Makes space the display space for later DXColorSpaceCreateDisplayRGB calls;
// null or a non-RGB space restores sRGB.
void DXColorSpaceSetDisplayRGB(DXColorSpaceRef space);
// white_point and black_point: XYZ (black may be null); gamma: three values
// (null for 1); matrix: the XYZ of the red, green and blue primaries, row by
// row (null for the sRGB primaries). Null for a non-positive white Y.
Ref<DXColorSpace> DXColorSpaceCreateCalibratedRGB(const double *white_point,
                                                  const double *black_point, const double *gamma,
                                                  const double *matrix);
// A space from ICC profile bytes; null when the data is not a usable profile.
Ref<DXColorSpace> DXColorSpaceCreateWithICCProfile(const void *data, size_t length);

class DXDataProvider;
// An ICC-based space of component_count components from the profile bytes
// of a data provider; null for a null provider, an unusable profile or a
// profile of another component count. The range and the alternate space
// are accepted and not used.
Ref<DXColorSpace> DXColorSpaceCreateICCBased(size_t component_count, const double *range,
                                             DXDataProvider *profile, DXColorSpaceRef alternate);

DXColorSpaceModel DXColorSpaceGetModel(DXColorSpaceRef space);
size_t DXColorSpaceGetNumberOfComponents(DXColorSpaceRef space);
bool DXColorSpaceEqualToColorSpace(DXColorSpaceRef a, DXColorSpaceRef b);

#endif
