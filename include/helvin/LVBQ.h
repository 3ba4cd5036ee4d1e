/*
 * Lets a client describe a scene as layers and hand it to a renderer. A client creates layers,
 * sets their values, joins them with LVBQLayerInsertSublayer, gives the root to a context with
 * LVBQContextSetLayer, and calls LVBQContextFlush to send what has changed. Animations, filters,
 * timing functions, value functions and vectors are helper objects that are made or looked up
 * first and then given to a layer or an animation. Kinds, modes and names are passed as strings
 * obtained from LVBQGetConstant.
 */
#ifndef HELVIN_LVBQ_H
#define HELVIN_LVBQ_H

/* The layer C API: layer trees built from C over objects of the base
   library, committed by LVBQContextFlush to a render context of this
   process or to a render server.

   Create functions return an owned object; Get functions return values the
   caller does not own; setters retain or copy what they keep. Setters
   never commit: they store the value and mark what changed. The API takes
   no lock of its own: clients serialise their use with LVBQLock and
   LVBQUnlock. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "helvin/LVTransform3D.h"

#ifdef __cplusplus
/* In C++ the graphics references point to classes, in C to structs of the same name, so the same
   header serves both languages. Only pointers to them cross the interface, so the types can stay
   incomplete here. */
class DXColor;
class DXColorSpace;
class DXContext;
class DXImage;
class DXPath;
typedef DXColor* DXColorRef;
typedef DXColorSpace* DXColorSpaceRef;
typedef DXContext* DXContextRef;
typedef DXImage* DXImageRef;
typedef DXPath* DXPathRef;
extern "C" {
#else
/* Only struct tags are introduced here, so with this header alone C code has to write DXColorRef
   or struct DXColor, not plain DXColor. */
typedef struct DXColor* DXColorRef;
typedef struct DXColorSpace* DXColorSpaceRef;
typedef struct DXContext* DXContextRef;
typedef struct DXImage* DXImageRef;
typedef struct DXPath* DXPathRef;
#endif

/* Every handle points to a struct of its own that has no definition here. The compiler therefore
   rejects a filter where a layer is wanted, and clients can neither copy the objects by value nor
   reach into them. */
typedef struct __LVBQLayer* LVBQLayerRef;
typedef struct __LVBQContext* LVBQContextRef;
typedef struct __LVBQAnimation* LVBQAnimationRef;
typedef struct __LVBQFilter* LVBQFilterRef;
typedef struct __LVBQTimingFunction* LVBQTimingFunctionRef;
typedef struct __LVBQValueFunction* LVBQValueFunctionRef;
typedef struct __LVBQVector* LVBQVectorRef;

/* ---- String constants ------------------------------------------------------
   Made on first use (loading the library runs no code), so the constants
   are calls of LVBQGetConstant. */

typedef enum LVBQConstant {
    /* The numbers count up from 0 and are compiled into clients through the macros below. A new
       name in the middle shifts all later ones: put before kLVBQConstantFilterNearest, it would
       take number 14, and a client built earlier would get the wrong string. Add new names just
       before kLVBQConstantCount. */
    kLVBQConstantLayer, kLVBQConstantTransformLayer,
    kLVBQConstantGravityCenter, kLVBQConstantGravityTop, kLVBQConstantGravityBottom,
    kLVBQConstantGravityLeft, kLVBQConstantGravityRight, kLVBQConstantGravityTopLeft,
    kLVBQConstantGravityTopRight, kLVBQConstantGravityBottomLeft, kLVBQConstantGravityBottomRight,
    kLVBQConstantGravityResize, kLVBQConstantGravityResizeAspect, kLVBQConstantGravityResizeAspectFill,
    /* These are strings and fit the magnification and minification setters of a layer. The
       compositing filter of a layer is an LVBQFilterRef object, which these names cannot replace. */
    kLVBQConstantFilterNearest, kLVBQConstantFilterLinear, kLVBQConstantFilterTrilinear,
    kLVBQConstantFilterLanczos,
    kLVBQConstantBasicAnimation, kLVBQConstantKeyframeAnimation, kLVBQConstantTransition,
    kLVBQConstantAnimationGroup,
    /* Three constants end in "Linear": this one (22), the layer filter (15) and the timing
       function (40). All come back as BQStringRef, so passing the wrong one compiles without a
       warning. */
    kLVBQConstantAnimationLinear, kLVBQConstantAnimationDiscrete, kLVBQConstantAnimationPaced,
    kLVBQConstantAnimationRotateAuto, kLVBQConstantAnimationRotateAutoReverse,
    kLVBQConstantFillModeRemoved, kLVBQConstantFillModeForwards, kLVBQConstantFillModeBackwards,
    kLVBQConstantFillModeBoth,
    kLVBQConstantTransitionFade, kLVBQConstantTransitionMoveIn, kLVBQConstantTransitionPush,
    kLVBQConstantTransitionReveal, kLVBQConstantTransitionFromRight, kLVBQConstantTransitionFromLeft,
    kLVBQConstantTransitionFromTop, kLVBQConstantTransitionFromBottom,
    /* Names only. LVBQAnimationSetTimingFunction wants an object, which
       LVBQTimingFunctionGetFunctionWithName finds for such a name. */
    kLVBQConstantTimingFunctionDefault, kLVBQConstantTimingFunctionLinear, kLVBQConstantTimingFunctionEaseIn,
    kLVBQConstantTimingFunctionEaseOut, kLVBQConstantTimingFunctionEaseInEaseOut,
    kLVBQConstantValueFunctionRotateX, kLVBQConstantValueFunctionRotateY, kLVBQConstantValueFunctionRotateZ,
    kLVBQConstantValueFunctionScale, kLVBQConstantValueFunctionScaleX, kLVBQConstantValueFunctionScaleY,
    kLVBQConstantValueFunctionScaleZ, kLVBQConstantValueFunctionTranslate,
    kLVBQConstantValueFunctionTranslateX, kLVBQConstantValueFunctionTranslateY,
    kLVBQConstantValueFunctionTranslateZ,
    /* The two keys that decide, in the options of LVBQContextCreate, whether the context is local
       or belongs to a render server. */
    kLVBQConstantContextPortName, kLVBQConstantContextPortNumber,
    /* The number of names, 57, and not a name itself: the last valid constant is 56. It has to
       stay last to keep counting correctly. */
    kLVBQConstantCount
} LVBQConstant;

/* The shared string of a constant; null past the table. */
HELVIN_EXPORT BQStringRef LVBQGetConstant(LVBQConstant constant);

/* Each of these macros is a function call, not a constant expression. In C it cannot initialise a
   static variable, and in no language can it be a case label. The string that comes back is shared
   and not owned, so a client does not release it unless it has retained it. */
#define kLVBQLayer (LVBQGetConstant(kLVBQConstantLayer))
#define kLVBQTransformLayer (LVBQGetConstant(kLVBQConstantTransformLayer))
#define kLVBQGravityCenter (LVBQGetConstant(kLVBQConstantGravityCenter))
#define kLVBQGravityTop (LVBQGetConstant(kLVBQConstantGravityTop))
#define kLVBQGravityBottom (LVBQGetConstant(kLVBQConstantGravityBottom))
#define kLVBQGravityLeft (LVBQGetConstant(kLVBQConstantGravityLeft))
#define kLVBQGravityRight (LVBQGetConstant(kLVBQConstantGravityRight))
#define kLVBQGravityTopLeft (LVBQGetConstant(kLVBQConstantGravityTopLeft))
#define kLVBQGravityTopRight (LVBQGetConstant(kLVBQConstantGravityTopRight))
#define kLVBQGravityBottomLeft (LVBQGetConstant(kLVBQConstantGravityBottomLeft))
#define kLVBQGravityBottomRight (LVBQGetConstant(kLVBQConstantGravityBottomRight))
#define kLVBQGravityResize (LVBQGetConstant(kLVBQConstantGravityResize))
#define kLVBQGravityResizeAspect (LVBQGetConstant(kLVBQConstantGravityResizeAspect))
#define kLVBQGravityResizeAspectFill (LVBQGetConstant(kLVBQConstantGravityResizeAspectFill))
#define kLVBQFilterNearest (LVBQGetConstant(kLVBQConstantFilterNearest))
#define kLVBQFilterLinear (LVBQGetConstant(kLVBQConstantFilterLinear))
#define kLVBQFilterTrilinear (LVBQGetConstant(kLVBQConstantFilterTrilinear))
#define kLVBQFilterLanczos (LVBQGetConstant(kLVBQConstantFilterLanczos))
/* The next four are the kinds LVBQAnimationCreate accepts; any other string makes it return null. */
#define kLVBQBasicAnimation (LVBQGetConstant(kLVBQConstantBasicAnimation))
#define kLVBQKeyframeAnimation (LVBQGetConstant(kLVBQConstantKeyframeAnimation))
#define kLVBQTransition (LVBQGetConstant(kLVBQConstantTransition))
#define kLVBQAnimationGroup (LVBQGetConstant(kLVBQConstantAnimationGroup))
#define kLVBQAnimationLinear (LVBQGetConstant(kLVBQConstantAnimationLinear))
#define kLVBQAnimationDiscrete (LVBQGetConstant(kLVBQConstantAnimationDiscrete))
#define kLVBQAnimationPaced (LVBQGetConstant(kLVBQConstantAnimationPaced))
#define kLVBQAnimationRotateAuto (LVBQGetConstant(kLVBQConstantAnimationRotateAuto))
#define kLVBQAnimationRotateAutoReverse (LVBQGetConstant(kLVBQConstantAnimationRotateAutoReverse))
#define kLVBQFillModeRemoved (LVBQGetConstant(kLVBQConstantFillModeRemoved))
#define kLVBQFillModeForwards (LVBQGetConstant(kLVBQConstantFillModeForwards))
#define kLVBQFillModeBackwards (LVBQGetConstant(kLVBQConstantFillModeBackwards))
#define kLVBQFillModeBoth (LVBQGetConstant(kLVBQConstantFillModeBoth))
#define kLVBQTransitionFade (LVBQGetConstant(kLVBQConstantTransitionFade))
#define kLVBQTransitionMoveIn (LVBQGetConstant(kLVBQConstantTransitionMoveIn))
#define kLVBQTransitionPush (LVBQGetConstant(kLVBQConstantTransitionPush))
#define kLVBQTransitionReveal (LVBQGetConstant(kLVBQConstantTransitionReveal))
#define kLVBQTransitionFromRight (LVBQGetConstant(kLVBQConstantTransitionFromRight))
#define kLVBQTransitionFromLeft (LVBQGetConstant(kLVBQConstantTransitionFromLeft))
#define kLVBQTransitionFromTop (LVBQGetConstant(kLVBQConstantTransitionFromTop))
#define kLVBQTransitionFromBottom (LVBQGetConstant(kLVBQConstantTransitionFromBottom))
#define kLVBQTimingFunctionDefault (LVBQGetConstant(kLVBQConstantTimingFunctionDefault))
#define kLVBQTimingFunctionLinear (LVBQGetConstant(kLVBQConstantTimingFunctionLinear))
#define kLVBQTimingFunctionEaseIn (LVBQGetConstant(kLVBQConstantTimingFunctionEaseIn))
#define kLVBQTimingFunctionEaseOut (LVBQGetConstant(kLVBQConstantTimingFunctionEaseOut))
#define kLVBQTimingFunctionEaseInEaseOut (LVBQGetConstant(kLVBQConstantTimingFunctionEaseInEaseOut))
#define kLVBQValueFunctionRotateX (LVBQGetConstant(kLVBQConstantValueFunctionRotateX))
#define kLVBQValueFunctionRotateY (LVBQGetConstant(kLVBQConstantValueFunctionRotateY))
#define kLVBQValueFunctionRotateZ (LVBQGetConstant(kLVBQConstantValueFunctionRotateZ))
#define kLVBQValueFunctionScale (LVBQGetConstant(kLVBQConstantValueFunctionScale))
#define kLVBQValueFunctionScaleX (LVBQGetConstant(kLVBQConstantValueFunctionScaleX))
#define kLVBQValueFunctionScaleY (LVBQGetConstant(kLVBQConstantValueFunctionScaleY))
#define kLVBQValueFunctionScaleZ (LVBQGetConstant(kLVBQConstantValueFunctionScaleZ))
#define kLVBQValueFunctionTranslate (LVBQGetConstant(kLVBQConstantValueFunctionTranslate))
#define kLVBQValueFunctionTranslateX (LVBQGetConstant(kLVBQConstantValueFunctionTranslateX))
#define kLVBQValueFunctionTranslateY (LVBQGetConstant(kLVBQConstantValueFunctionTranslateY))
#define kLVBQValueFunctionTranslateZ (LVBQGetConstant(kLVBQConstantValueFunctionTranslateZ))
/* Use these as dictionary keys for LVBQContextCreate. The presence of the port name is what turns
   the request from a local context into a remote one. */
#define kLVBQContextPortName (LVBQGetConstant(kLVBQConstantContextPortName))
#define kLVBQContextPortNumber (LVBQGetConstant(kLVBQConstantContextPortNumber))

/* ---- Timing functions, value functions, vectors --------------------------- */

HELVIN_EXPORT BQTypeID LVBQTimingFunctionGetTypeID(void);
/* The arguments are two points, x before y, in the order in which
   LVBQTimingFunctionGetControlPoint counts them: after a call with 0.25, 0.5, 0.75 and 1.0, index
   2 gives 0.75. The caller owns the result, unlike the shared function obtained by name. */
HELVIN_EXPORT LVBQTimingFunctionRef LVBQTimingFunctionCreate(float c1x, float c1y, float c2x, float c2y);
/* Index 0 to 3: c1x, c1y, c2x, c2y. */
HELVIN_EXPORT float LVBQTimingFunctionGetControlPoint(LVBQTimingFunctionRef function, size_t index);
/* The shared function of a name, or null. */
HELVIN_EXPORT LVBQTimingFunctionRef LVBQTimingFunctionGetFunctionWithName(BQStringRef name);

/* Getters such as LVBQLayerGetContents or LVBQAnimationGetFromValue return a plain BQTypeRef. The
   type ids of this header serve to find out which kind of object it is before it is cast to one of
   the handles. */
HELVIN_EXPORT BQTypeID LVBQValueFunctionGetTypeID(void);
/* There is no create function for value functions: a client gets one by name, does not own it, and
   passes it to LVBQAnimationSetValueFunction. */
HELVIN_EXPORT LVBQValueFunctionRef LVBQValueFunctionGetFunctionWithName(BQStringRef name);
HELVIN_EXPORT BQStringRef LVBQValueFunctionGetName(LVBQValueFunctionRef function);
/* The render function (an internal object), not retained. */
HELVIN_EXPORT void* LVBQValueFunctionGetRenderValue(LVBQValueFunctionRef function);

HELVIN_EXPORT BQTypeID LVBQVectorGetTypeID(void);
/* The count is a number of doubles, not of bytes, and the array must hold at least that many. For
   the sixteen values of a 4 by 4 matrix pass 16, not 128. */
HELVIN_EXPORT LVBQVectorRef LVBQVectorCreate(size_t count, const double* values);
/* Takes the rectangle as one value; LVBQVectorGetRect is the matching way to read it back. */
HELVIN_EXPORT LVBQVectorRef LVBQVectorCreateRect(DXRect rect);
HELVIN_EXPORT size_t LVBQVectorGetCount(LVBQVectorRef vector);
HELVIN_EXPORT double LVBQVectorGetValue(LVBQVectorRef vector, size_t index);
/* The count describes the caller's array, which must have room for that many doubles. Ask
   LVBQVectorGetCount first to choose its size. */
HELVIN_EXPORT void LVBQVectorCopyValues(LVBQVectorRef vector, size_t count, double* values);
HELVIN_EXPORT DXRect LVBQVectorGetRect(LVBQVectorRef vector);

/* ---- Filters --------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID LVBQFilterGetTypeID(void);
/* Only the type is fixed here, and there is no setter for it. Parameters follow one by one through
   LVBQFilterSetValue, and the name is a separate property. */
HELVIN_EXPORT LVBQFilterRef LVBQFilterCreate(BQStringRef type);
HELVIN_EXPORT BQStringRef LVBQFilterGetType(LVBQFilterRef filter);
HELVIN_EXPORT void* LVBQFilterGetUserData(LVBQFilterRef filter);
/* Nothing but the pointer is passed, with no function to release it, so the client has to keep the
   data alive while it is in use and free it afterwards. The user data of animations, layers and
   contexts works the same way. */
HELVIN_EXPORT void LVBQFilterSetUserData(LVBQFilterRef filter, void* data);
HELVIN_EXPORT BQStringRef LVBQFilterGetName(LVBQFilterRef filter);
HELVIN_EXPORT void LVBQFilterSetName(LVBQFilterRef filter, BQStringRef name);
HELVIN_EXPORT bool LVBQFilterIsEnabled(LVBQFilterRef filter);
HELVIN_EXPORT void LVBQFilterSetEnabled(LVBQFilterRef filter, bool enabled);
/* The matching getter is LVBQilterGetValue. Its spelling is part of the exported interface, so
   correcting the name would leave existing clients with a symbol they cannot find. */
HELVIN_EXPORT void LVBQFilterSetValue(LVBQFilterRef filter, BQStringRef key, BQTypeRef value);
/* (So spelled.) */
HELVIN_EXPORT BQTypeRef LVBQilterGetValue(LVBQFilterRef filter, BQStringRef key);

/* ---- Animations ------------------------------------------------------------ */

HELVIN_EXPORT BQTypeID LVBQAnimationGetTypeID(void);
/* kLVBQBasicAnimation, kLVBQKeyframeAnimation, kLVBQTransition or
   kLVBQAnimationGroup; null for any other kind. */
HELVIN_EXPORT LVBQAnimationRef LVBQAnimationCreate(BQStringRef kind);
/* One handle type covers all four kinds, so the compiler accepts LVBQAnimationSetFromValue on a
   transition just as on a basic animation. Code that receives an animation from elsewhere can use
   this to learn its kind. */
HELVIN_EXPORT BQStringRef LVBQAnimationGetClass(LVBQAnimationRef animation);
HELVIN_EXPORT void* LVBQAnimationGetUserData(LVBQAnimationRef animation);
HELVIN_EXPORT void LVBQAnimationSetUserData(LVBQAnimationRef animation, void* data);

/* Declares a getter and a setter from two full name endings, as getters start with either Is or
   Get: IsAdditive and SetAdditive give LVBQAnimationIsAdditive and LVBQAnimationSetAdditive. The
   semicolons are inside the macro, so its uses have none. Searching for a complete function name
   does not find its declaration here; search for the ending. */
#define LVBQ_ANIMATION_FLAG(Get, Set)                                     \
    HELVIN_EXPORT bool LVBQAnimation##Get(LVBQAnimationRef animation); \
    HELVIN_EXPORT void LVBQAnimation##Set(LVBQAnimationRef animation, bool on);
/* The value macro after these flags adds Get and Set by itself, so there only the bare property is
   written: KeyPath gives LVBQAnimationGetKeyPath and LVBQAnimationSetKeyPath. */
LVBQ_ANIMATION_FLAG(IsEnabled, SetEnabled)
LVBQ_ANIMATION_FLAG(IsAdditive, SetAdditive)
LVBQ_ANIMATION_FLAG(IsCumulative, SetCumulative)
LVBQ_ANIMATION_FLAG(IsRemovedOnCompletion, SetRemovedOnCompletion)
LVBQ_ANIMATION_FLAG(GetRoundsToInteger, SetRoundsToInteger)
#undef LVBQ_ANIMATION_FLAG

#define LVBQ_ANIMATION_VALUE(Name, Type)                                        \
    HELVIN_EXPORT Type LVBQAnimationGet##Name(LVBQAnimationRef animation); \
    HELVIN_EXPORT void LVBQAnimationSet##Name(LVBQAnimationRef animation, Type value);
LVBQ_ANIMATION_VALUE(KeyPath, BQStringRef)
LVBQ_ANIMATION_VALUE(BeginTime, double)
LVBQ_ANIMATION_VALUE(Duration, double)
LVBQ_ANIMATION_VALUE(Speed, float)
LVBQ_ANIMATION_VALUE(TimeOffset, double)
LVBQ_ANIMATION_VALUE(RepeatCount, float)
LVBQ_ANIMATION_VALUE(RepeatDuration, double)
LVBQ_ANIMATION_VALUE(Autoreverses, bool)
LVBQ_ANIMATION_VALUE(FillMode, BQStringRef)
LVBQ_ANIMATION_VALUE(TimingFunction, LVBQTimingFunctionRef)
LVBQ_ANIMATION_VALUE(FrameInterval, double)
LVBQ_ANIMATION_VALUE(ValueFunction, LVBQValueFunctionRef)
LVBQ_ANIMATION_VALUE(FromValue, BQTypeRef)
LVBQ_ANIMATION_VALUE(ToValue, BQTypeRef)
LVBQ_ANIMATION_VALUE(ByValue, BQTypeRef)
LVBQ_ANIMATION_VALUE(StartAngle, double)
LVBQ_ANIMATION_VALUE(EndAngle, double)
LVBQ_ANIMATION_VALUE(Values, BQArrayRef)
LVBQ_ANIMATION_VALUE(Path, DXPathRef)
LVBQ_ANIMATION_VALUE(KeyTimes, BQArrayRef)
LVBQ_ANIMATION_VALUE(TimingFunctions, BQArrayRef)
LVBQ_ANIMATION_VALUE(CalculationMode, BQStringRef)
LVBQ_ANIMATION_VALUE(RotationMode, BQStringRef)
LVBQ_ANIMATION_VALUE(Type, BQStringRef)
LVBQ_ANIMATION_VALUE(Subtype, BQStringRef)
LVBQ_ANIMATION_VALUE(StartProgress, float)
LVBQ_ANIMATION_VALUE(EndProgress, float)
LVBQ_ANIMATION_VALUE(Filter, LVBQFilterRef)
LVBQ_ANIMATION_VALUE(Animations, BQArrayRef)
#undef LVBQ_ANIMATION_VALUE

/* ---- Layers ---------------------------------------------------------------- */

typedef void (*LVBQLayerDisplayCallback)(LVBQLayerRef layer, DXContextRef context);
/* Neither this callback nor the display callback has an info argument. State the client needs
   inside them has to be reached through LVBQLayerGetUserData. */
typedef void (*LVBQLayerLayoutCallback)(LVBQLayerRef layer);

/* Plain and transform layers share this one type id; LVBQLayerGetClass tells them apart. */
HELVIN_EXPORT BQTypeID LVBQLayerGetTypeID(void);
/* kLVBQTransformLayer makes a transform layer, any other kind a plain one. */
HELVIN_EXPORT LVBQLayerRef LVBQLayerCreate(BQStringRef kind);
HELVIN_EXPORT BQStringRef LVBQLayerGetClass(LVBQLayerRef layer);
/* Changing values is not enough to make this true, because setters only store and mark. */
HELVIN_EXPORT bool LVBQLayerHasBeenCommitted(LVBQLayerRef layer);
HELVIN_EXPORT LVBQContextRef LVBQLayerGetContext(LVBQLayerRef layer);
HELVIN_EXPORT void* LVBQLayerGetUserData(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerSetUserData(LVBQLayerRef layer, void* data);
/* Drawing and layout have separate callbacks, each set for one layer. Setting one on a layer does
   not set it on the sublayers; a client that wants it there makes the call for each. */
HELVIN_EXPORT void LVBQLayerSetDisplayCallback(LVBQLayerRef layer, LVBQLayerDisplayCallback callback);
HELVIN_EXPORT void LVBQLayerSetLayoutCallback(LVBQLayerRef layer, LVBQLayerLayoutCallback callback);

/* Takes the getter and setter names in full, unlike the value macro of animations, because some
   getters here begin with Is: IsHidden and SetHidden with bool give LVBQLayerIsHidden and
   LVBQLayerSetHidden. */
#define LVBQ_LAYER_VALUE(Get, Set, Type)                           \
    HELVIN_EXPORT Type LVBQLayer##Get(LVBQLayerRef layer); \
    HELVIN_EXPORT void LVBQLayer##Set(LVBQLayerRef layer, Type value);
/* Rectangles, points, sizes and transforms are returned by value. Changing the width in the result
   of LVBQLayerGetBounds alters only the caller's copy; the layer changes once the whole rectangle
   goes back through LVBQLayerSetBounds. */
LVBQ_LAYER_VALUE(GetBounds, SetBounds, DXRect)
LVBQ_LAYER_VALUE(GetPosition, SetPosition, DXPoint)
LVBQ_LAYER_VALUE(GetZPosition, SetZPosition, double)
LVBQ_LAYER_VALUE(GetOpacity, SetOpacity, float)
LVBQ_LAYER_VALUE(IsHidden, SetHidden, bool)
LVBQ_LAYER_VALUE(IsGeometryFlipped, SetGeometryFlipped, bool)
LVBQ_LAYER_VALUE(GetSortsSublayers, SetSortsSublayers, bool)
LVBQ_LAYER_VALUE(GetMasksToBounds, SetMasksToBounds, bool)
LVBQ_LAYER_VALUE(IsDoubleSided, SetDoubleSided, bool)
LVBQ_LAYER_VALUE(GetEdgeAntialiasingMask, SetEdgeAntialiasingMask, uint32_t)
LVBQ_LAYER_VALUE(GetContentsGravity, SetContentsGravity, BQStringRef)
LVBQ_LAYER_VALUE(GetBackgroundColor, SetBackgroundColor, DXColorRef)
LVBQ_LAYER_VALUE(GetContents, SetContents, BQTypeRef)
LVBQ_LAYER_VALUE(IsOpaque, SetOpaque, bool)
LVBQ_LAYER_VALUE(GetClearsContext, SetClearsContext, bool)
LVBQ_LAYER_VALUE(GetName, SetName, BQStringRef)
LVBQ_LAYER_VALUE(GetShadowColor, SetShadowColor, DXColorRef)
LVBQ_LAYER_VALUE(GetShadowOffset, SetShadowOffset, DXSize)
LVBQ_LAYER_VALUE(GetShadowOpacity, SetShadowOpacity, float)
LVBQ_LAYER_VALUE(GetShadowRadius, SetShadowRadius, double)
LVBQ_LAYER_VALUE(GetBorderColor, SetBorderColor, DXColorRef)
LVBQ_LAYER_VALUE(GetBorderWidth, SetBorderWidth, double)
LVBQ_LAYER_VALUE(GetCornerRadius, SetCornerRadius, double)
LVBQ_LAYER_VALUE(GetMagnificationFilter, SetMagnificationFilter, BQStringRef)
LVBQ_LAYER_VALUE(GetMinificationFilter, SetMinificationFilter, BQStringRef)
LVBQ_LAYER_VALUE(GetMinificationFilterBias, SetMinificationFilterBias, float)
LVBQ_LAYER_VALUE(GetFilters, SetFilters, BQArrayRef)
LVBQ_LAYER_VALUE(GetBackgroundFilters, SetBackgroundFilters, BQArrayRef)
LVBQ_LAYER_VALUE(GetCompositingFilter, SetCompositingFilter, LVBQFilterRef)
LVBQ_LAYER_VALUE(GetTransform, SetTransform, LVTransform3D)
LVBQ_LAYER_VALUE(GetSublayerTransform, SetSublayerTransform, LVTransform3D)
LVBQ_LAYER_VALUE(GetContentsTransform, SetContentsTransform, DXAffineTransform)
LVBQ_LAYER_VALUE(GetContentsRect, SetContentsRect, DXRect)
LVBQ_LAYER_VALUE(GetContentsCenter, SetContentsCenter, DXRect)
LVBQ_LAYER_VALUE(GetAnchorPoint, SetAnchorPoint, DXPoint)
LVBQ_LAYER_VALUE(GetAnchorPointZ, SetAnchorPointZ, double)
LVBQ_LAYER_VALUE(GetBeginTime, SetBeginTime, double)
LVBQ_LAYER_VALUE(GetDuration, SetDuration, double)
LVBQ_LAYER_VALUE(GetSpeed, SetSpeed, float)
LVBQ_LAYER_VALUE(GetTimeOffset, SetTimeOffset, double)
LVBQ_LAYER_VALUE(GetRepeatCount, SetRepeatCount, float)
LVBQ_LAYER_VALUE(GetRepeatDuration, SetRepeatDuration, double)
LVBQ_LAYER_VALUE(GetAutoreverses, SetAutoreverses, bool)
LVBQ_LAYER_VALUE(GetFillMode, SetFillMode, BQStringRef)
LVBQ_LAYER_VALUE(GetFrame, SetFrame, DXRect)
#undef LVBQ_LAYER_VALUE

HELVIN_EXPORT void LVBQLayerInvalidateTiming(LVBQLayerRef layer);

/* Tree. A layer that already has another superlayer is left where it is. */
HELVIN_EXPORT LVBQLayerRef LVBQLayerGetSuperlayer(LVBQLayerRef layer);
/* The array is not owned by the caller. Retain it, or copy what is needed, before making changes
   to the tree while walking through it. */
HELVIN_EXPORT BQArrayRef LVBQLayerGetSublayers(LVBQLayerRef layer);
HELVIN_EXPORT LVBQLayerRef LVBQLayerGetMask(LVBQLayerRef layer);
/* To move a layer between parents, call LVBQLayerRemoveFromSuperlayer first. If S is a sublayer of
   A, inserting it into B at index 0 leaves it in A. */
HELVIN_EXPORT void LVBQLayerInsertSublayer(LVBQLayerRef layer, LVBQLayerRef sublayer, BQIndex index);
/* The rule about other superlayers holds for each entry, so afterwards the layer's sublayers need
   not equal the array that was passed. */
HELVIN_EXPORT void LVBQLayerSetSublayers(LVBQLayerRef layer, BQArrayRef sublayers);
/* The mask is held apart from the sublayers, with its own getter, so code that visits a whole tree
   has to visit it separately. */
HELVIN_EXPORT void LVBQLayerSetMask(LVBQLayerRef layer, LVBQLayerRef mask);
/* The superlayer may hold the last reference. A client that got the layer from a getter and wants
   to insert it elsewhere retains it before this call and releases it after the insertion. */
HELVIN_EXPORT void LVBQLayerRemoveFromSuperlayer(LVBQLayerRef layer);

/* Marks and passes. */
HELVIN_EXPORT void LVBQLayerSetNeedsCommit(LVBQLayerRef layer, uint32_t changes);
/* Marks the layer and leaves the drawing to a later display pass. The rectangle is passed by
   pointer, unlike the rectangles of the value setters. */
HELVIN_EXPORT void LVBQLayerSetNeedsDisplay(LVBQLayerRef layer, const DXRect* rect);
HELVIN_EXPORT void LVBQLayerSetNeedsLayout(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerLayoutSublayers(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerLayoutIfNeeded(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerDisplay(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerDisplayIfNeeded(LVBQLayerRef layer);
/* The info pointer comes first here but last in LVBQLayerCommit. The changes have the same type as
   the bits given to LVBQLayerSetNeedsCommit. */
typedef void (*LVBQLayerCommitFunction)(void* info, LVBQLayerRef layer, uint32_t changes);
HELVIN_EXPORT void LVBQLayerCommit(LVBQLayerRef layer, LVBQLayerCommitFunction function, void* info);
HELVIN_EXPORT void LVBQLayerColorSpaceChanged(LVBQLayerRef layer);
HELVIN_EXPORT void LVBQLayerSetContext(LVBQLayerRef layer, LVBQContextRef context);

/* Animations of a layer; kept until the layer is attached to a context. */
HELVIN_EXPORT void LVBQLayerAddAnimation(LVBQLayerRef layer, BQStringRef key, LVBQAnimationRef animation);
/* The key is the one given when the animation was added. It is separate from the animation's own
   key path, which is set with LVBQAnimationSetKeyPath. */
HELVIN_EXPORT void LVBQLayerRemoveAnimation(LVBQLayerRef layer, BQStringRef key);
HELVIN_EXPORT void LVBQLayerRemoveAllAnimations(LVBQLayerRef layer);

/* Geometry and time. A null layer stands for the space of the roots'
   parent. */
HELVIN_EXPORT LVTransform3D LVBQLayerGetFrameTransform(LVBQLayerRef layer);
typedef void (*LVBQGeometryFunction)(void* info, const LVTransform3D* transform);
/* Both callbacks have the same type and receive the same info, so the compiler does not notice
   when they are swapped. */
HELVIN_EXPORT void LVBQLayerMapGeometry(LVBQLayerRef from, LVBQLayerRef to, LVBQGeometryFunction apply,
                                        LVBQGeometryFunction unapply, void* info);
/* The source comes first and the target second. With null as the target, the result is in the
   space of the roots' parent; exchanging the two layers asks for the opposite conversion. */
HELVIN_EXPORT DXPoint LVBQLayerConvertPoint(LVBQLayerRef from, LVBQLayerRef to, DXPoint point);
/* A rectangle consists of an origin and a size and cannot express a turn. Where a rotation lies
   between the layers and the exact shape matters, convert the four corners with
   LVBQLayerConvertPoint. */
HELVIN_EXPORT DXRect LVBQLayerConvertRect(LVBQLayerRef from, LVBQLayerRef to, DXRect rect);
/* -1 when the time falls outside an active period on the way down. */
HELVIN_EXPORT double LVBQLayerConvertTime(LVBQLayerRef from, LVBQLayerRef to, double time);

/* ---- Contexts -------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID LVBQContextGetTypeID(void);
/* Without "port_name" a context of this process; with it, a context of the
   render server of that bootstrap name (the null object: the default
   server), or of the send right numbered by "port_number". Null on
   failure. */
HELVIN_EXPORT LVBQContextRef LVBQContextCreate(BQDictionaryRef options);
/* Takes no context, so the port is not tied to a particular LVBQContextRef. Note the prefix, which
   differs from that of the functions around it. */
HELVIN_EXPORT void LVFContextSetClientPort(uint32_t port);
HELVIN_EXPORT void* LVBQContextGetUserData(LVBQContextRef context);
HELVIN_EXPORT void LVBQContextSetUserData(LVBQContextRef context, void* data);
HELVIN_EXPORT LVBQLayerRef LVBQContextGetLayer(LVBQContextRef context);
/* Names the root of the tree the context shows; the other layers are reached from it through their
   sublayers and masks. */
HELVIN_EXPORT void LVBQContextSetLayer(LVBQContextRef context, LVBQLayerRef layer);
HELVIN_EXPORT DXColorSpaceRef LVBQContextGetColorSpace(LVBQContextRef context);
HELVIN_EXPORT void LVBQContextSetColorSpace(LVBQContextRef context, DXColorSpaceRef space);
/* The local render context (an internal object), or null for a remote
   context. */
HELVIN_EXPORT void* LVBQContextGetRenderContext(LVBQContextRef context);
HELVIN_EXPORT double LVBQContextGetLastCommitTime(LVBQContextRef context);
/* Needs both the context and the layer, whereas LVBQLayerAddAnimation also accepts a layer that
   has no context yet and keeps the animation for later. */
HELVIN_EXPORT void LVBQContextAddAnimation(LVBQContextRef context, LVBQLayerRef layer, BQStringRef key,
                                           LVBQAnimationRef animation);
HELVIN_EXPORT void LVBQContextRemoveAnimation(LVBQContextRef context, LVBQLayerRef layer, BQStringRef key);
HELVIN_EXPORT void LVBQContextRemoveAllAnimations(LVBQContextRef context, LVBQLayerRef layer);
HELVIN_EXPORT void LVBQContextDeleteObject(LVBQContextRef context, LVBQLayerRef layer);
HELVIN_EXPORT void LVBQContextResurrectObject(LVBQContextRef context, LVBQLayerRef layer);
/* Changes made since the last flush go out together. If the opacity is set to 0.5 and then to 1.0
   before this call, the layer holds 1.0 when it is committed and the 0.5 is not seen. Without a
   flush, changes stay in the client's layers. */
HELVIN_EXPORT void LVBQContextFlush(LVBQContextRef context);
HELVIN_EXPORT void LVBQContextInvalidate(LVBQContextRef context);

/* Hold the lock over a whole group of calls and not just around each one. A value from a getter is
   not owned, so another thread could replace it before it is used; retain it before unlocking if
   it is needed later. */
HELVIN_EXPORT void LVBQLock(void);
/* Each lock needs its unlock on every way out of the client's code, early returns included, or
   other threads go on waiting. */
HELVIN_EXPORT void LVBQUnlock(void);

#ifdef __cplusplus
}
#endif

#endif
