// The dissolve and sweep transitions: from inputImage (time 0) to
// inputTargetImage (time 1). The dissolve cross-fades; the swipe sweeps a
// band across inputExtent that leaves the target behind it; the copy
// machine sweeps a bar of light across it and fades; the bars swipe slides
// the source away in parallel bars, one after another.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXDissolveTransition)
  Ref<JXImage> inputTargetImage;
  Ref<MRNumber> inputTime;
  Ref<MRDictionary> customAttributes() const override;
};

// The swipe and the copy machine share their inputs.
#define HV_SWEEP_CLASS_BEGIN(NAME)  \
  HV_FILTER_CLASS_BEGIN(NAME)       \
  Ref<JXImage> inputTargetImage;    \
  Ref<JXVector> inputExtent;        \
  Ref<JXColor> inputColor;          \
  Ref<MRNumber> inputTime;          \
  Ref<MRNumber> inputAngle;         \
  Ref<MRNumber> inputWidth;         \
  Ref<MRNumber> inputOpacity;       \
  Ref<MRDictionary> customAttributes() const override;

HV_SWEEP_CLASS_BEGIN(JXSwipeTransition)
};
HV_SWEEP_CLASS_BEGIN(JXCopyMachineTransition)
};
#undef HV_SWEEP_CLASS_BEGIN

HV_FILTER_CLASS_BEGIN(JXBarsSwipeTransition)
  Ref<JXImage> inputTargetImage;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputWidth;
  Ref<MRNumber> inputBarOffset;
  Ref<MRNumber> inputTime;
  Ref<MRDictionary> customAttributes() const override;
};

// The largest number of bars the bars swipe times: a narrower bar, or a
// width of 0, is timed as this many.
constexpr int32_t kBarsSwipeMaxBars = 65536;

// The bar time at which the last bar of the bars swipe has left a frame of
// frameWidth × frameHeight: bars barWidth wide across the axis pair (C, S),
// each starting one time unit after the one before and covering a
// distance d in the time √(d ÷ barOffset).
double maximum_time(float frameWidth, float frameHeight, double axisC, double axisS, float barWidth, float barOffset);
