#ifndef HELVIN_LVLAYERKINDS_H
#define HELVIN_LVLAYERKINDS_H

/* Names used by the gradient and shape layer kinds: gradient kinds, fill
   rules, line joins and line caps. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kLVGradientLayerAxial[];  /* "axial" */
HELVIN_EXPORT extern const char kLVGradientLayerRadial[]; /* "radial" */

HELVIN_EXPORT extern const char kLVFillRuleNonZero[]; /* "non-zero" */
HELVIN_EXPORT extern const char kLVFillRuleEvenOdd[]; /* "even-odd" */

HELVIN_EXPORT extern const char kLVLineJoinMiter[]; /* "miter" */
HELVIN_EXPORT extern const char kLVLineJoinRound[]; /* "round" */
HELVIN_EXPORT extern const char kLVLineJoinBevel[]; /* "bevel" */

HELVIN_EXPORT extern const char kLVLineCapButt[];   /* "butt" */
HELVIN_EXPORT extern const char kLVLineCapRound[];  /* "round" */
HELVIN_EXPORT extern const char kLVLineCapSquare[]; /* "square" */

HELVIN_EXPORT extern const char kLVEmitterLayerPoint[];       /* "point" */
HELVIN_EXPORT extern const char kLVEmitterLayerLine[];        /* "line" */
HELVIN_EXPORT extern const char kLVEmitterLayerRectangle[];   /* "rectangle" */
HELVIN_EXPORT extern const char kLVEmitterLayerCuboid[];      /* "cuboid" */
HELVIN_EXPORT extern const char kLVEmitterLayerCircle[];      /* "circle" */
HELVIN_EXPORT extern const char kLVEmitterLayerSphere[];      /* "sphere" */
HELVIN_EXPORT extern const char kLVEmitterLayerPoints[];      /* "points" */
HELVIN_EXPORT extern const char kLVEmitterLayerOutline[];     /* "outline" */
HELVIN_EXPORT extern const char kLVEmitterLayerSurface[];     /* "surface" */
HELVIN_EXPORT extern const char kLVEmitterLayerVolume[];      /* "volume" */
HELVIN_EXPORT extern const char kLVEmitterLayerUnordered[];   /* "unordered" */
HELVIN_EXPORT extern const char kLVEmitterLayerOldestFirst[]; /* "oldestFirst" */
HELVIN_EXPORT extern const char kLVEmitterLayerOldestLast[];  /* "oldestLast" */
HELVIN_EXPORT extern const char kLVEmitterLayerBackToFront[]; /* "backToFront" */
HELVIN_EXPORT extern const char kLVEmitterLayerAdditive[];    /* "additive" */

#ifdef __cplusplus
}
#endif

#endif
