/*
 * Names the settings of a sampler, two of which have their permitted values listed right after the
 * key.
 */
#ifndef HELVIN_JXSAMPLER_H
#define HELVIN_JXSAMPLER_H

/* Option keys and values of samplers. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Takes one of the three wrap values below, not a filter value; both are plain strings, so a
   mix-up compiles. */
HELVIN_EXPORT extern const char kJXSamplerWrapMode[];      /* "wrap_mode" */
HELVIN_EXPORT extern const char kJXSamplerWrapBlack[];     /* "black" */
HELVIN_EXPORT extern const char kJXSamplerWrapClamp[];     /* "clamp" */
HELVIN_EXPORT extern const char kJXSamplerWrapPeriodic[];  /* "periodic" */
HELVIN_EXPORT extern const char kJXSamplerFilterMode[];    /* "filter_mode" */
HELVIN_EXPORT extern const char kJXSamplerFilterPoint[];   /* "point" */
HELVIN_EXPORT extern const char kJXSamplerFilterLinear[];  /* "linear" */
HELVIN_EXPORT extern const char kJXSamplerFilterNearest[]; /* "nearest" */
/* From here on only keys follow, with no constants for their values. */
HELVIN_EXPORT extern const char kJXSamplerAffineMatrix[];  /* "affine_matrix" */
HELVIN_EXPORT extern const char kJXSamplerColorSpace[];    /* "color_space" */
HELVIN_EXPORT extern const char kJXSamplerBlur[];          /* "blur" */
HELVIN_EXPORT extern const char kJXSamplerBlurFormat[];    /* "blur_format" */

#ifdef __cplusplus
}
#endif

#endif
