// The lattice tiles: the plane filled with copies of a reference region of
// the input, folded into it by the translations, mirrors, glides and
// rotations of a lattice. Every member reads only inside its reference
// box, which its region method returns whatever the destination.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

#define HV_LATTICE_CLASS_BEGIN(NAME) \
  HV_FILTER_CLASS_BEGIN(NAME)        \
  Ref<JXVector> inputCenter;         \
  Ref<MRNumber> inputAngle;          \
  Ref<MRDictionary> customAttributes() const override; \
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

// The members whose second lattice vector is set by an acute angle.
#define HV_LATTICE_ACUTE_CLASS(NAME) \
  HV_LATTICE_CLASS_BEGIN(NAME)       \
  Ref<MRNumber> inputAcuteAngle;     \
  Ref<MRNumber> inputWidth;          \
  };
#define HV_LATTICE_CLASS(NAME) \
  HV_LATTICE_CLASS_BEGIN(NAME) \
  Ref<MRNumber> inputWidth;    \
  };

HV_LATTICE_ACUTE_CLASS(JXParallelogramTile)
HV_LATTICE_ACUTE_CLASS(JXFourfoldReflectedTile)
HV_LATTICE_ACUTE_CLASS(JXFourfoldTranslatedTile)
HV_LATTICE_CLASS(JXGlideReflectedTile)
HV_LATTICE_CLASS(JXFourfoldRotatedTile)
HV_LATTICE_CLASS(JXEightfoldReflectedTile)
HV_LATTICE_CLASS(JXTriangleTile)
HV_LATTICE_CLASS(JXSixfoldReflectedTile)
HV_LATTICE_CLASS(JXTwelvefoldReflectedTile)
HV_LATTICE_CLASS(JXSixfoldRotatedTile)

#undef HV_LATTICE_CLASS
#undef HV_LATTICE_ACUTE_CLASS
#undef HV_LATTICE_CLASS_BEGIN
