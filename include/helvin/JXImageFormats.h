/*
 * Publishes the format codes as integer objects whose values live in the library, together with
 * the keys of image options. As a client sees no value at compile time, a code cannot be a case
 * label; compare with if instead.
 */
#ifndef HELVIN_JXIMAGEFORMATS_H
#define HELVIN_JXIMAGEFORMATS_H

/* Pixel formats of images (the engine's own format codes) and the option
   keys of image constructors. */

#include <stdint.h>

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Zero is also what a zero-filled variable holds, so a format that was not set reads as this code. */
HELVIN_EXPORT extern const int32_t kJXFormatNil;      /* 0 */
HELVIN_EXPORT extern const int32_t kJXFormatCbYCrY8;  /* 1 */
HELVIN_EXPORT extern const int32_t kJXFormatYCbYCr8;  /* 2 */
HELVIN_EXPORT extern const int32_t kJXFormatI8;       /* 11 */
HELVIN_EXPORT extern const int32_t kJXFormatI16;      /* 12 */
HELVIN_EXPORT extern const int32_t kJXFormatIh;       /* 13 */
HELVIN_EXPORT extern const int32_t kJXFormatIf;       /* 14 */
HELVIN_EXPORT extern const int32_t kJXFormatRGB8;     /* 19 */
HELVIN_EXPORT extern const int32_t kJXFormatBGRX8;    /* 20 */
HELVIN_EXPORT extern const int32_t kJXFormatXRGB8;    /* 21 */
HELVIN_EXPORT extern const int32_t kJXFormatBGRA8;    /* 22 */
HELVIN_EXPORT extern const int32_t kJXFormatARGB8;    /* 23 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBA8;    /* 24 */
/* Codes cannot be computed from one another: ARGB8 to ARGB16 is 23 to 26, a step of 3, but RGB8 to
   RGB16 is 19 to 25, a step of 6. */
HELVIN_EXPORT extern const int32_t kJXFormatRGB16;    /* 25 */
HELVIN_EXPORT extern const int32_t kJXFormatARGB16;   /* 26 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBA16;   /* 27 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBA14;   /* 29 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBh;     /* 30 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBAh;    /* 31 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBf;     /* 32 */
HELVIN_EXPORT extern const int32_t kJXFormatARGBf;    /* 33 */
HELVIN_EXPORT extern const int32_t kJXFormatRGBAf;    /* 34 */

HELVIN_EXPORT extern const char kJXImageColorSpace[];   /* "color_space" */
HELVIN_EXPORT extern const char kJXImageFlipped[];      /* "flipped" */
HELVIN_EXPORT extern const char kJXImageOpaque[];       /* "opaque" */
HELVIN_EXPORT extern const char kJXImagePremultiplied[]; /* "premultiplied" */

#ifdef __cplusplus
}
#endif

#endif
