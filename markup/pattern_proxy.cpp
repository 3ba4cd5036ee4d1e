// The coding proxy of 2D-graphics patterns. A tiling pattern archives its
// type, matrix, bounds and step as strings of numbers, its tiling and
// opaque flag as integers, and its cell as an image: the pattern's own
// image, or its cell drawn into an image of the bounds. Decoding makes an
// image pattern when the image fills the cell exactly, else a pattern that
// draws the image into its cell.
#include <cmath>
#include <cstring>

#include "markup/coding_proxies.h"
#include "markup/proxy_coder.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/pattern.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "toolkit/color.h"

MR_DEFINE_CLASS(LVDXPatternCodingProxy, LVCodingProxy)

namespace {

using namespace LVProxyCoder;

const char kType[] = "DXPatternType";
const char kMatrix[] = "DXPatternMatrix";
const char kBounds[] = "DXPatternBounds";
const char kStep[] = "DXPatternStep";
const char kTiling[] = "DXPatternTiling";
// The pattern's one flag of its cell: opaque (the cell covers its bounds
// with opaque colour).
const char kColored[] = "DXPatternColored";
const char kImage[] = "DXPatternImage";

// Cells larger than this on a side are not drawn into an image.
constexpr double kMaxCellSide = 16384;

// The cell's image of a decoded pattern, placed at the cell's origin.
struct Cell {
  Ref<DXImage> image;
  DXPoint origin;
};

void drawImageCell(void* info, DXContext* context) {
  auto* cell = static_cast<Cell*>(info);
  const DXImage* image = cell->image.get();
  DXContextDrawImage(context, DXRect{cell->origin, {double(image->width()), double(image->height())}},
                     cell->image.get());
}

void releaseCell(void* info) { delete static_cast<Cell*>(info); }

// One cell of the pattern drawn into an image of the cell's size, in
// the device RGB space in which drawing callbacks give their colours.
Ref<DXImage> drawnCell(DXPattern* pattern) {
  const DXRect b = pattern->bounds();
  if (!(b.size.width > 0 && b.size.width <= kMaxCellSide && b.size.height > 0 && b.size.height <= kMaxCellSide))
    return nullptr;
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef context = DXBitmapContextCreate(nullptr, size_t(std::ceil(b.size.width)), size_t(std::ceil(b.size.height)),
                                               8, 0, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!context) return nullptr;
  DXContextTranslateCTM(context, -b.origin.x, -b.origin.y);
  DXContextClipToRect(context, b);
  pattern->drawCell(context);
  Ref<DXImage> image = DXBitmapContextCreateImage(context);
  DXContextRelease(context);
  return image;
}

bool allFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

bool LVDXPatternCodingProxy::initWithObject(MRObject* object) {
  value_ = Ref<MRObject>(object);
  return dynamic_cast<DXPattern*>(object) != nullptr;
}

void LVDXPatternCodingProxy::encode(MRObject* coder) const {
  auto* pattern = dynamic_cast<DXPattern*>(value_.get());
  if (!pattern || pattern->patternType() != kDXPatternTypeTiling) return;
  const DXAffineTransform m = pattern->matrix();
  const DXRect b = pattern->bounds();
  const DXSize s = pattern->step();
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  const double bounds[4] = {b.origin.x, b.origin.y, b.size.width, b.size.height};
  const double step[2] = {s.width, s.height};
  encodeObject(coder, key("tiling").get(), kType);
  LVCoderEncodeFloatArray(coder, matrix, 6, key(kMatrix).get());
  LVCoderEncodeFloatArray(coder, bounds, 4, key(kBounds).get());
  LVCoderEncodeFloatArray(coder, step, 2, key(kStep).get());
  encodeInt(coder, pattern->tiling(), kTiling);
  encodeInt(coder, pattern->isOpaque() ? 1 : 0, kColored);
  Ref<DXImage> drawn;
  DXImage* image = pattern->image();
  if (!image) {
    drawn = drawnCell(pattern);
    image = drawn.get();
  }
  if (image) LVCoderEncodeObjectForKey(coder, image, key(kImage).get(), false);
}

bool LVDXPatternCodingProxy::decode(MRObject* coder) {
  Ref<MRObject> type = decodeObject(coder, kType);
  auto* typeName = dynamic_cast<MRString*>(type.get());
  if (!typeName || std::strcmp(typeName->UTF8String(), "tiling") != 0) return false;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  double bounds[4] = {0, 0, 0, 0};
  double step[2] = {0, 0};
  LVCoderDecodeFloatArray(coder, matrix, 6, key(kMatrix).get());
  LVCoderDecodeFloatArray(coder, bounds, 4, key(kBounds).get());
  LVCoderDecodeFloatArray(coder, step, 2, key(kStep).get());
  const int32_t tiling = decodeInt(coder, kTiling);
  const bool opaque = decodeInt(coder, kColored) != 0;
  // The archive is outside input: a cell and a step that are not finite
  // and positive, or a tiling of no known kind, make no pattern.
  if (!allFinite(matrix, 6) || !allFinite(bounds, 4) || !allFinite(step, 2)) return false;
  if (!(bounds[2] > 0) || !(bounds[3] > 0) || !(step[0] > 0) || !(step[1] > 0)) return false;
  if (tiling < kDXPatternTilingNoDistortion || tiling > kDXPatternTilingConstantSpacing) return false;
  Ref<MRObject> decoded = LVCoderDecodeObjectForKey(coder, key(kImage).get());
  auto* image = dynamic_cast<DXImage*>(decoded.get());
  if (!image) return false;
  const DXAffineTransform m{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  const auto kind = static_cast<DXPatternTiling>(tiling);
  // The image fills the cell exactly: the pattern is the image's own.
  if (bounds[0] == 0 && bounds[1] == 0 && bounds[2] == double(image->width()) &&
      bounds[3] == double(image->height()) && step[0] == bounds[2] && step[1] == bounds[3]) {
    Ref<DXPattern> direct = DXPatternCreateWithImage(image, m, kind);
    if (direct && direct->isOpaque() == opaque) {
      value_ = direct;
      return true;
    }
  }
  const DXPatternCallbacks callbacks{0, &drawImageCell, &releaseCell};
  auto* cell = new Cell{Ref<DXImage>(image), DXPoint{bounds[0], bounds[1]}};
  const DXRect rect{{bounds[0], bounds[1]}, {bounds[2], bounds[3]}};
  Ref<DXPattern> pattern = DXPatternCreate(cell, rect, m, step[0], step[1], kind, opaque, &callbacks);
  if (!pattern) {
    delete cell;
    return false;
  }
  value_ = pattern;
  return true;
}
