// The compositing operators: two-image filters that combine a foreground
// (inputImage) with a background (inputBackgroundImage) on premultiplied
// colour. Source over is the image's own compositing node; source in, out
// and atop and the per-component maximum, minimum, product and sum apply
// one kernel each to the foreground and the background, in that order.
// The eight differ only in their kernel and the domain of their result, so
// they share this file pair.
#pragma once

#include "helvin/HelvinExport.h"
#include "filters/filter_class.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"

// The foreground over the background; no background gives the foreground.
HV_TWO_IMAGE_FILTER(JXSourceOverCompositing)
// Foreground times background alpha, where both are defined.
HV_TWO_IMAGE_FILTER(JXSourceInCompositing)
// Foreground times (1 − background alpha), where the foreground is defined.
HV_TWO_IMAGE_FILTER(JXSourceOutCompositing)
// Foreground times background alpha plus background times (1 − foreground
// alpha), where either is defined.
HV_TWO_IMAGE_FILTER(JXSourceAtopCompositing)
// Per-component maximum, where either is defined.
HV_TWO_IMAGE_FILTER(JXMaximumCompositing)
// Per-component minimum, where both are defined.
HV_TWO_IMAGE_FILTER(JXMinimumCompositing)
// Per-component product, where both are defined.
HV_TWO_IMAGE_FILTER(JXMultiplyCompositing)
// Per-component sum (alpha at most 1), where either is defined.
HV_TWO_IMAGE_FILTER(JXAdditionCompositing)

