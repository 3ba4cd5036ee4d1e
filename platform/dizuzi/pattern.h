#ifndef HELVIN_PLATFORM_DIZUZI_PATTERN_H
#define HELVIN_PLATFORM_DIZUZI_PATTERN_H

// Patterns of the 2D graphics layer: one cell, repeated at a step, used as
// a colour (DXColorCreateWithPattern) for fills and strokes.
//
// Geometry. The cell is the rectangle `bounds` of pattern space; cell i, j
// is the same cell moved by (i * step.width, j * step.height). Pattern
// space is y-up like a context's user space, and `matrix` maps it into the
// default space of the context that draws with it (the space the context
// had when it was made, not its current transform): a pattern keeps its
// place when the drawing's transform changes.
//
// Kinds (DXPatternGetType):
//   kDXPatternTypeTiling (0)  a cell drawn by a callback, or an image
//                             filling the cell (DXPatternGetImage);
//   kDXPatternTypeShading (1) a pattern without a cell; it draws nothing
//                             and asks nothing of a drawing callback.
//
// A drawing callback draws one cell into a context whose user space is
// pattern space (the cell's bounds are its area; what lies outside is cut
// off). It runs when a context first fills with the pattern colour, on that
// context's thread, and may run again for every fill: it must draw the same
// thing every time and must not change the pattern.
//
// Deallocation. Caches keyed by patterns register a will-deallocate
// callback (DXPatternAddWillDeallocateCallback); it is called on the thread
// that releases the pattern last, before the pattern's info is released.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class DXContext;
class DXImage;

// How cells are placed on device pixels (kept and reported; the stand-in
// places every kind at the exact step).
enum DXPatternTiling : int32_t {
  kDXPatternTilingNoDistortion = 0,
  kDXPatternTilingConstantSpacingMinimalDistortion = 1,
  kDXPatternTilingConstantSpacing = 2,
};

enum DXPatternType : int32_t {
  kDXPatternTypeTiling = 0,
  kDXPatternTypeShading = 1,
};

struct DXPatternCallbacks {
  uint32_t version;                                // 0
  void (*drawPattern)(void *info, DXContext *context);  // may be null: an empty cell
  void (*releaseInfo)(void *info);                 // called once when the pattern dies; may be null
};

class HELVIN_EXPORT DXPattern : public MRObject {
  MR_DECLARE_CLASS(DXPattern, MRObject)

 public:
  DXPattern() = default;
  // Tells the will-deallocate callbacks, then releases the info.
  ~DXPattern() override;

  DXAffineTransform matrix() const { return matrix_; }
  DXRect bounds() const { return bounds_; }
  DXSize step() const { return step_; }
  DXPatternTiling tiling() const { return tiling_; }
  DXPatternType patternType() const { return type_; }
  DXImage *image() const { return image_.get(); }
  bool isOpaque() const { return opaque_; }
  // Draws the cell into the context (user space = pattern space); an image
  // pattern draws its image over the bounds. Nothing for a shading pattern.
  void drawCell(DXContext *context) const;

 private:
  friend Ref<DXPattern> DXPatternCreate(void *, DXRect, DXAffineTransform, double, double, DXPatternTiling, bool,
                                        const DXPatternCallbacks *);
  friend Ref<DXPattern> DXPatternCreateWithImage(DXImage *, DXAffineTransform, DXPatternTiling);
  friend Ref<DXPattern> DXPatternCreateShading(DXAffineTransform);

  DXAffineTransform matrix_{1, 0, 0, 1, 0, 0};
  DXRect bounds_{{0, 0}, {0, 0}};
  DXSize step_{0, 0};
  DXPatternTiling tiling_ = kDXPatternTilingNoDistortion;
  DXPatternType type_ = kDXPatternTypeTiling;
  bool opaque_ = false;
  Ref<DXImage> image_;
  void *info_ = nullptr;
  DXPatternCallbacks callbacks_{0, nullptr, nullptr};
};

using DXPatternRef = DXPattern *;

// A tiling pattern whose cell the callbacks draw. opaque: the cell covers
// every pixel of its bounds with opaque colour (bitmaps of it need no
// alpha). Null when the bounds, the matrix or the steps are not finite,
// or the bounds have a negative size. A step of 0 repeats at the bounds'
// size on that axis.
HELVIN_EXPORT Ref<DXPattern> DXPatternCreate(void *info, DXRect bounds, DXAffineTransform matrix, double x_step,
                                             double y_step, DXPatternTiling tiling, bool opaque,
                                             const DXPatternCallbacks *callbacks);
// A tiling pattern whose cell is the image, one pattern unit per pixel:
// bounds (0, 0, width, height), the step the image's size. Opaque when the
// image has no alpha. Null for a null image or a matrix that is not finite.
HELVIN_EXPORT Ref<DXPattern> DXPatternCreateWithImage(DXImage *image, DXAffineTransform matrix,
                                                      DXPatternTiling tiling);
// A pattern of the shading kind: empty bounds, nothing to draw.
HELVIN_EXPORT Ref<DXPattern> DXPatternCreateShading(DXAffineTransform matrix);

// Accessors; null patterns give zeros (the identity matrix, type tiling).
HELVIN_EXPORT DXAffineTransform DXPatternGetMatrix(DXPatternRef pattern);
HELVIN_EXPORT DXRect DXPatternGetBounds(DXPatternRef pattern);
HELVIN_EXPORT DXSize DXPatternGetStep(DXPatternRef pattern);
HELVIN_EXPORT DXPatternTiling DXPatternGetTiling(DXPatternRef pattern);
HELVIN_EXPORT DXPatternType DXPatternGetType(DXPatternRef pattern);
// The cell image of an image pattern (no reference given), else null.
HELVIN_EXPORT DXImage *DXPatternGetImage(DXPatternRef pattern);
HELVIN_EXPORT bool DXPatternIsOpaque(DXPatternRef pattern);

using DXPatternWillDeallocateCallback = void (*)(DXPattern *pattern, void *info);
// Adds the callback; the same callback and info twice are added once.
HELVIN_EXPORT void DXPatternAddWillDeallocateCallback(DXPatternWillDeallocateCallback callback, void *info);
HELVIN_EXPORT void DXPatternRemoveWillDeallocateCallback(DXPatternWillDeallocateCallback callback, void *info);

#endif
