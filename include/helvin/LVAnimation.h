/*
 * Offers the names by which animation settings are chosen, as character arrays defined in the
 * library. Their texts are not given here, so clients must use the constants and not spell the
 * strings out. The layer C API in LVBQ.h has matching names for nearly all of them, but those are
 * string objects, so one kind cannot be passed where the other is expected.
 */
#ifndef HELVIN_LVANIMATION_H
#define HELVIN_LVANIMATION_H

/* Names used with animations: fill modes, the built-in timing functions,
   the value functions, keyframe calculation and rotation modes, the
   built-in transition types and their directions. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kLVFillModeRemoved[];
HELVIN_EXPORT extern const char kLVFillModeForwards[];
HELVIN_EXPORT extern const char kLVFillModeBackwards[];
HELVIN_EXPORT extern const char kLVFillModeBoth[];
/* The only fill mode without a counterpart among the kLVBQFillMode names of LVBQ.h. */
HELVIN_EXPORT extern const char kLVFillModeFrozen[];

HELVIN_EXPORT extern const char kLVMediaTimingFunctionDefault[];
HELVIN_EXPORT extern const char kLVMediaTimingFunctionLinear[];
HELVIN_EXPORT extern const char kLVMediaTimingFunctionEaseIn[];
HELVIN_EXPORT extern const char kLVMediaTimingFunctionEaseOut[];
HELVIN_EXPORT extern const char kLVMediaTimingFunctionEaseInEaseOut[];

HELVIN_EXPORT extern const char kLVValueFunctionRotateX[];
HELVIN_EXPORT extern const char kLVValueFunctionRotateY[];
HELVIN_EXPORT extern const char kLVValueFunctionRotateZ[];
HELVIN_EXPORT extern const char kLVValueFunctionScale[];
HELVIN_EXPORT extern const char kLVValueFunctionScaleX[];
HELVIN_EXPORT extern const char kLVValueFunctionScaleY[];
HELVIN_EXPORT extern const char kLVValueFunctionScaleZ[];
HELVIN_EXPORT extern const char kLVValueFunctionTranslate[];
HELVIN_EXPORT extern const char kLVValueFunctionTranslateX[];
HELVIN_EXPORT extern const char kLVValueFunctionTranslateY[];
HELVIN_EXPORT extern const char kLVValueFunctionTranslateZ[];

/* A keyframe calculation mode; kLVMediaTimingFunctionLinear is the timing function. Both have the
   same C type, so the compiler does not notice when they are swapped. */
HELVIN_EXPORT extern const char kLVAnimationLinear[];
HELVIN_EXPORT extern const char kLVAnimationDiscrete[];
HELVIN_EXPORT extern const char kLVAnimationPaced[];
HELVIN_EXPORT extern const char kLVAnimationRotateAuto[];
HELVIN_EXPORT extern const char kLVAnimationRotateAutoReverse[];

HELVIN_EXPORT extern const char kLVTransitionFade[];
HELVIN_EXPORT extern const char kLVTransitionMoveIn[];
HELVIN_EXPORT extern const char kLVTransitionPush[];
HELVIN_EXPORT extern const char kLVTransitionReveal[];
/* Left comes before right here, while LVBQ.h lists right first, so match directions by name and
   not by position. */
HELVIN_EXPORT extern const char kLVTransitionFromLeft[];
HELVIN_EXPORT extern const char kLVTransitionFromRight[];
HELVIN_EXPORT extern const char kLVTransitionFromTop[];
HELVIN_EXPORT extern const char kLVTransitionFromBottom[];

#ifdef __cplusplus
}
#endif

#endif
