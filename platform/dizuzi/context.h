#ifndef HELVIN_PLATFORM_DIZUZI_CONTEXT_H
#define HELVIN_PLATFORM_DIZUZI_CONTEXT_H

// Drawing contexts of the 2D-graphics layer, over cairo.
//
// User space has its origin at the bottom-left corner of the bitmap with y
// growing upwards; the current transform maps user space onto that base
// space. The graphics state (transform, clip, colours, alpha, line
// settings, blend mode, shadow, interpolation, antialiasing) is saved and
// restored as a stack. Colours are matched into the context's colour space
// when they are set. Fills of rectangles on whole pixels and images drawn
// at their own size on whole pixels are exact; everything else is
// antialiased as cairo draws it.

#include "helvin/HelvinExport.h"
#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"

class DXContext;
using DXContextRef = DXContext *;

enum DXBlendMode : int32_t {
  kDXBlendModeNormal = 0,
  kDXBlendModeMultiply,
  kDXBlendModeScreen,
  kDXBlendModeOverlay,
  kDXBlendModeDarken,
  kDXBlendModeLighten,
  kDXBlendModeColorDodge,
  kDXBlendModeColorBurn,
  kDXBlendModeSoftLight,
  kDXBlendModeHardLight,
  kDXBlendModeDifference,
  kDXBlendModeExclusion,
  kDXBlendModeHue,
  kDXBlendModeSaturation,
  kDXBlendModeColor,
  kDXBlendModeLuminosity,
  kDXBlendModeClear,
  kDXBlendModeCopy,
  kDXBlendModeSourceIn,
  kDXBlendModeSourceOut,
  kDXBlendModeSourceAtop,
  kDXBlendModeDestinationOver,
  kDXBlendModeDestinationIn,
  kDXBlendModeDestinationOut,
  kDXBlendModeDestinationAtop,
  kDXBlendModeXOR,
  kDXBlendModePlusDarker,
  kDXBlendModePlusLighter,
};

enum DXInterpolationQuality : int32_t {
  kDXInterpolationDefault = 0,
  kDXInterpolationNone = 1,
  kDXInterpolationLow = 2,
  kDXInterpolationHigh = 3,
  kDXInterpolationMedium = 4,
};

enum DXLineCap : int32_t { kDXLineCapButt = 0, kDXLineCapRound = 1, kDXLineCapSquare = 2 };
enum DXLineJoin : int32_t { kDXLineJoinMiter = 0, kDXLineJoinRound = 1, kDXLineJoinBevel = 2 };

enum DXPathDrawingMode : int32_t {
  kDXPathFill = 0,
  kDXPathEOFill = 1,
  kDXPathStroke = 2,
  kDXPathFillStroke = 3,
  kDXPathEOFillStroke = 4,
};

// --- Life and memory -------------------------------------------------------

HELVIN_EXPORT DXContextRef DXContextRetain(DXContextRef context);
// The last release flushes the drawing into the bitmap and frees the context.
HELVIN_EXPORT void DXContextRelease(DXContextRef context);
// Makes sure that everything drawn has reached the bitmap's memory.
HELVIN_EXPORT void DXContextFlush(DXContextRef context);
HELVIN_EXPORT void DXContextSynchronize(DXContextRef context);

class DXColorTransform;
// The transform of colours into the context's space (made on first use;
// not retained for the caller), null for a context without a space.
HELVIN_EXPORT DXColorTransform *DXContextGetColorTransform(DXContextRef context);

// --- Graphics state --------------------------------------------------------

HELVIN_EXPORT void DXContextSaveGState(DXContextRef context);
// Nothing when no state is saved.
HELVIN_EXPORT void DXContextRestoreGState(DXContextRef context);
// Back to the state of a new context: no saved states or open layers, the
// base transform, no clip, an empty path and the default settings.
HELVIN_EXPORT void DXContextResetState(DXContextRef context);

HELVIN_EXPORT DXAffineTransform DXContextGetCTM(DXContextRef context);
// Back to the base transform: user space becomes the base space.
HELVIN_EXPORT void DXContextResetCTM(DXContextRef context);
HELVIN_EXPORT void DXContextConcatCTM(DXContextRef context, DXAffineTransform transform);
HELVIN_EXPORT void DXContextTranslateCTM(DXContextRef context, double tx, double ty);
HELVIN_EXPORT void DXContextScaleCTM(DXContextRef context, double sx, double sy);
HELVIN_EXPORT void DXContextRotateCTM(DXContextRef context, double angle);
// Maps between user space and the base space (pixels, bottom-left origin).
HELVIN_EXPORT DXPoint DXContextConvertPointToDeviceSpace(DXContextRef context, DXPoint point);
HELVIN_EXPORT DXPoint DXContextConvertPointToUserSpace(DXContextRef context, DXPoint point);

HELVIN_EXPORT void DXContextSetFillColorWithColor(DXContextRef context, DXColorRef color);
HELVIN_EXPORT void DXContextSetStrokeColorWithColor(DXContextRef context, DXColorRef color);
// Components in the context's colour space (device RGB for an alpha-only
// context) and alpha.
HELVIN_EXPORT void DXContextSetRGBFillColor(DXContextRef context, double red, double green, double blue, double alpha);
HELVIN_EXPORT void DXContextSetRGBStrokeColor(DXContextRef context, double red, double green, double blue, double alpha);
HELVIN_EXPORT void DXContextSetGrayFillColor(DXContextRef context, double gray, double alpha);
HELVIN_EXPORT void DXContextSetGrayStrokeColor(DXContextRef context, double gray, double alpha);
// The matched fill or stroke colour: red, green, blue and alpha in the
// context's space (for tests and diagnostics).
HELVIN_EXPORT void DXContextGetFillColorComponents(DXContextRef context, double out[4]);
HELVIN_EXPORT void DXContextGetStrokeColorComponents(DXContextRef context, double out[4]);
// The alpha every drawing is multiplied by, clamped to [0, 1].
HELVIN_EXPORT void DXContextSetAlpha(DXContextRef context, double alpha);
HELVIN_EXPORT double DXContextGetAlpha(DXContextRef context);

HELVIN_EXPORT void DXContextSetLineWidth(DXContextRef context, double width);
HELVIN_EXPORT double DXContextGetLineWidth(DXContextRef context);
HELVIN_EXPORT void DXContextSetLineCap(DXContextRef context, DXLineCap cap);
HELVIN_EXPORT void DXContextSetLineJoin(DXContextRef context, DXLineJoin join);
HELVIN_EXPORT void DXContextSetMiterLimit(DXContextRef context, double limit);
// A null or empty pattern (or one of zeros) draws solid lines.
HELVIN_EXPORT void DXContextSetLineDash(DXContextRef context, double phase, const double *lengths, size_t count);
HELVIN_EXPORT void DXContextSetBlendMode(DXContextRef context, DXBlendMode mode);
HELVIN_EXPORT DXBlendMode DXContextGetBlendMode(DXContextRef context);
HELVIN_EXPORT void DXContextSetInterpolationQuality(DXContextRef context, DXInterpolationQuality quality);
HELVIN_EXPORT DXInterpolationQuality DXContextGetInterpolationQuality(DXContextRef context);
HELVIN_EXPORT void DXContextSetShouldAntialias(DXContextRef context, bool should);
HELVIN_EXPORT void DXContextSetAllowsAntialiasing(DXContextRef context, bool allows);

// Every later drawing casts a shadow: offset in base space (y up), blur in
// pixels, the colour (null: no shadow). The one-colour form uses black at
// one third alpha.
HELVIN_EXPORT void DXContextSetShadowWithColor(DXContextRef context, DXSize offset, double blur, DXColorRef color);
HELVIN_EXPORT void DXContextSetShadow(DXContextRef context, DXSize offset, double blur);

// Drawing between the two calls is gathered and composited as one with
// the alpha, blend mode and shadow that were set when the layer began; in
// the layer those start from their defaults. Layers nest; an end without a
// begin does nothing.
HELVIN_EXPORT void DXContextBeginTransparencyLayer(DXContextRef context, const void *aux_info);
HELVIN_EXPORT void DXContextBeginTransparencyLayerWithRect(DXContextRef context, DXRect rect, const void *aux_info);
HELVIN_EXPORT void DXContextEndTransparencyLayer(DXContextRef context);

// --- The current path (points go through the current transform) -----------

HELVIN_EXPORT void DXContextBeginPath(DXContextRef context);
HELVIN_EXPORT void DXContextMoveToPoint(DXContextRef context, double x, double y);
HELVIN_EXPORT void DXContextAddLineToPoint(DXContextRef context, double x, double y);
HELVIN_EXPORT void DXContextAddQuadCurveToPoint(DXContextRef context, double cpx, double cpy, double x, double y);
HELVIN_EXPORT void DXContextAddCurveToPoint(DXContextRef context, double cp1x, double cp1y, double cp2x, double cp2y, double x,
                              double y);
HELVIN_EXPORT void DXContextClosePath(DXContextRef context);
HELVIN_EXPORT void DXContextAddRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextAddRects(DXContextRef context, const DXRect *rects, size_t count);
HELVIN_EXPORT void DXContextAddEllipseInRect(DXContextRef context, DXRect rect);
// An arc of the circle from start to end angle, counter-clockwise in a
// y-up space unless clockwise is set, joined by a line to the current
// point.
HELVIN_EXPORT void DXContextAddArc(DXContextRef context, double x, double y, double radius, double start, double end,
                     bool clockwise);
HELVIN_EXPORT void DXContextAddPath(DXContextRef context, DXPathRef path);
HELVIN_EXPORT bool DXContextIsPathEmpty(DXContextRef context);
HELVIN_EXPORT DXPoint DXContextGetPathCurrentPoint(DXContextRef context);
// In user space; the null rectangle for an empty path.
HELVIN_EXPORT DXRect DXContextGetPathBoundingBox(DXContextRef context);
// The current path in user space, as a new immutable path.
HELVIN_EXPORT Ref<DXPath> DXContextCopyPath(DXContextRef context);

// --- Clipping (the current path is consumed) ---------------------------

HELVIN_EXPORT void DXContextClip(DXContextRef context);
HELVIN_EXPORT void DXContextEOClip(DXContextRef context);
HELVIN_EXPORT void DXContextClipToRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextClipToRects(DXContextRef context, const DXRect *rects, size_t count);
// The clip's bounding box in user space, and in the base space (pixels).
HELVIN_EXPORT DXRect DXContextGetClipBoundingBox(DXContextRef context);
HELVIN_EXPORT DXRect DXContextGetDeviceClipBoundingBox(DXContextRef context);

// --- Drawing ---------------------------------------------------------------

HELVIN_EXPORT void DXContextFillPath(DXContextRef context);
HELVIN_EXPORT void DXContextEOFillPath(DXContextRef context);
HELVIN_EXPORT void DXContextStrokePath(DXContextRef context);
HELVIN_EXPORT void DXContextDrawPath(DXContextRef context, DXPathDrawingMode mode);
HELVIN_EXPORT void DXContextFillRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextFillRects(DXContextRef context, const DXRect *rects, size_t count);
HELVIN_EXPORT void DXContextStrokeRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextStrokeRectWithWidth(DXContextRef context, DXRect rect, double width);
// Makes the rectangle transparent (inside the clip).
HELVIN_EXPORT void DXContextClearRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextFillEllipseInRect(DXContextRef context, DXRect rect);
HELVIN_EXPORT void DXContextStrokeEllipseInRect(DXContextRef context, DXRect rect);
// Draws the image scaled into the rectangle, its top row at the top. A
// mask paints the fill colour through its coverage.
HELVIN_EXPORT void DXContextDrawImage(DXContextRef context, DXRect rect, DXImageRef image);

// --- Text (context_text.cpp) -----------------------------------------------

class DXFont;

// Where the next glyphs are drawn, in user space (not part of the saved
// graphics state); (0, 0) in a new context.
HELVIN_EXPORT void DXContextSetTextPosition(DXContextRef context, double x, double y);
HELVIN_EXPORT DXPoint DXContextGetTextPosition(DXContextRef context);
// Font switches of the graphics state, both on in a new context. Smoothed
// fonts are drawn with the font's hinting; without smoothing, unhinted
// outlines. Subpixel quantization puts each glyph's origin on a quarter
// pixel of the base space; without it glyphs sit where they are placed.
HELVIN_EXPORT void DXContextSetShouldSmoothFonts(DXContextRef context, bool should);
HELVIN_EXPORT bool DXContextGetShouldSmoothFonts(DXContextRef context);
HELVIN_EXPORT void DXContextSetAllowsFontSubpixelQuantization(DXContextRef context, bool allows);
HELVIN_EXPORT bool DXContextGetAllowsFontSubpixelQuantization(DXContextRef context);
// Fills the glyphs of the font at the size with the fill colour, glyph i
// with its origin at the text position plus positions[i] (user space,
// y up). Nothing for a null font, a size that is not finite and above 0,
// or no glyphs.
HELVIN_EXPORT void DXContextShowGlyphsAtPositions(DXContextRef context, DXFont *font, double size,
                                                  const uint32_t *glyphs, const DXPoint *positions, size_t count);

#endif
