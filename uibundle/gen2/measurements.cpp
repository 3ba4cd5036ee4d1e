// Measurements of a second-generation widget's shape: read out of a record,
// rounded or scaled, and written back either into a level record centred in
// a box or into a temporary record snapped to the pixel grid. When the
// shape's size changes, the sizes that go with it (fillet, inlay, pattern,
// stripes, shadows, outline fades and radii, and the chop, label, Durnel
// and figure rectangles) follow by the same factor.
//
// Measurements fields: size is the thickness, horizontalSize the corner
// width, verticalSize the corner height.

#include <cmath>
#include <vector>

#include "filters/saturating_int.h"
#include "uibundle/bundle2.h"
#include "uibundle/bundle2_table.h"

using filter_support::saturatingInt32;

namespace {

enum WidgetType : int32_t {
  kCircle = 0,
  kLozenge = 1,
  kRoundRectangle = 2,
  kRectangle = 3,
  kScrollCap = 4,
  kPointer = 5,
  kPane = 6,
  kPole = 7,
  kCustomOutline = 8,
};

// The first and last of the 21 chop, label, Durnel and figure floats.
constexpr int32_t kFirstRectangleId = 54, kLastRectangleId = 74;

struct Box {
  float *minX, *minY, *maxX, *maxY;
  float width() const { return *maxX - *minX; }
  float height() const { return *maxY - *minY; }
};

// The box of types 2 to 7; all null for another type.
Box boxOf(WidgetResolutionData& r, int32_t type) {
  switch (type) {
    case kRoundRectangle:
      return {&r.RoundRectangleMinX, &r.RoundRectangleMinY, &r.RoundRectangleMaxX, &r.RoundRectangleMaxY};
    case kRectangle:
      return {&r.RectangleMinX, &r.RectangleMinY, &r.RectangleMaxX, &r.RectangleMaxY};
    case kScrollCap:
      return {&r.ScrollCapMinX, &r.ScrollCapMinY, &r.ScrollCapMaxX, &r.ScrollCapMaxY};
    case kPointer:
      return {&r.PointerMinX, &r.PointerMinY, &r.PointerMaxX, &r.PointerMaxY};
    case kPane:
      return {&r.PaneMinX, &r.PaneMinY, &r.PaneMaxX, &r.PaneMaxY};
    case kPole:
      return {&r.PoleMinX, &r.PoleMinY, &r.PoleMaxX, &r.PoleMaxY};
    default:
      return {nullptr, nullptr, nullptr, nullptr};
  }
}

// The radius of the types that have one (0, 1, 2, 4, 5, 6), else null.
float* radiusOf(WidgetResolutionData& r, int32_t type) {
  switch (type) {
    case kCircle:
      return &r.RoundRadius;
    case kLozenge:
      return &r.LozengeRadius;
    case kRoundRectangle:
      return &r.RoundRectangleRadius;
    case kScrollCap:
      return &r.ScrollCapRadius;
    case kPointer:
      return &r.PointerRadius;
    case kPane:
      return &r.PaneRadius;
    default:
      return nullptr;
  }
}

// The sizes that follow the shape's size, in a fixed order, so that the
// same list of two records pairs their fields.
std::vector<float*> followingSizes(WidgetResolutionData& r) {
  std::vector<float*> out = {&r.button.FilletWidth, &r.inlay.Thickness, &r.button.PatternScale};
  for (auto& s : r.stripes) out.push_back(&s.Width);
  for (auto& s : r.insideShadow) out.insert(out.end(), {&s.Blur, &s.Offset});
  for (auto& s : r.outsideShadow) out.insert(out.end(), {&s.Outset, &s.Blur, &s.Offset});
  for (auto& o : r.outline) out.push_back(&o.FadeWidth);
  const auto& table = uibundle::widgetParameters();
  for (int32_t id = kFirstRectangleId; id <= kLastRectangleId; ++id)
    out.push_back(reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&r) + table[static_cast<size_t>(id)].offset));
  return out;
}

void setOutlineRadii(WidgetResolutionData& r, float radius) {
  for (auto& o : r.outline) o.MaximumRadius = radius;
}

// numerator / divisor, or 1 where the divisor is 0 or not a finite number:
// a shape without a size to compare with keeps its sizes.
float factorOf(double numerator, double divisor) {
  if (divisor == 0 || !std::isfinite(divisor)) return 1.0f;
  return static_cast<float>(numerator / divisor);
}

// ⌊v⌋ as an integer, saturating.
int32_t wholePart(double v) { return saturatingInt32(std::floor(v)); }
bool isOdd(int32_t v) { return (v & 1) != 0; }

void addHalf(std::initializer_list<float*> values) {
  for (float* f : values) *f += 0.5f;
}

// The fields of the measurements that a widget type uses.
template <typename F>
void forUsedFields(Measurements* m, int32_t type, F apply) {
  switch (type) {
    case kCircle:
      apply(m->size);
      break;
    case kLozenge:
      apply(m->size), apply(m->length);
      break;
    case kRoundRectangle:
    case kScrollCap:
    case kPointer:
    case kPole:
      apply(m->size), apply(m->height), apply(m->width);
      break;
    case kRectangle:
      apply(m->size), apply(m->horizontalSize), apply(m->verticalSize), apply(m->height), apply(m->width);
      break;
    case kPane:
      apply(m->size), apply(m->horizontalSize), apply(m->height), apply(m->width);
      break;
    default:
      break;
  }
}

}  // namespace

void JXUIBundle2::measurements_fromResolutionData(Measurements* m, void* record) {
  if (!m || !record) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  int32_t type = r.WidgetType;
  if (type < kCircle || type >= kCustomOutline) return;
  if (float* radius = radiusOf(r, type)) m->size = 2 * *radius;
  if (type == kLozenge) {
    double ends = r.LozengePoint1Y == r.LozengePoint2Y
                      ? static_cast<double>(r.LozengePoint2X) - static_cast<double>(r.LozengePoint1X)
                      : static_cast<double>(r.LozengePoint2Y) - static_cast<double>(r.LozengePoint1Y);
    m->length = static_cast<float>(ends + 2.0 * static_cast<double>(r.LozengeRadius));
  }
  Box box = boxOf(r, type);
  if (box.minX) {
    m->width = box.width();
    m->height = box.height();
  }
  if (type == kRectangle) {
    m->horizontalSize = 2 * r.RectangleHorizontalRadius;
    m->verticalSize = 2 * r.RectangleVerticalRadius;
    m->size = r.RectangleHorizontal ? m->height : m->width;
  } else if (type == kPane) {
    m->horizontalSize = 2 * r.PaneHorizontalRadius;
  } else if (type == kPole) {
    m->size = r.PoleHorizontal ? m->height : m->width;
  }
}

void JXUIBundle2::constrainMeasurementsToInteger(Measurements* m) {
  if (!m) return;
  forUsedFields(m, intParameterValue(0),
                [](float& f) { f = static_cast<float>(std::floor(static_cast<double>(f) + 0.5)); });
}

void JXUIBundle2::scaleMeasurements_byFactor(Measurements* m, float factor) {
  if (!m) return;
  forUsedFields(m, intParameterValue(0), [factor](float& f) { f *= factor; });
}

void JXUIBundle2::resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements* m, void* record,
                                                                                       float w, float h,
                                                                                       bool integerSizes) {
  WidgetResolutionData* first = this->record(0);
  if (!m || !record || !first) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  WidgetResolutionData& r0 = *first;
  int32_t type = r.WidgetType;

  // 1. The new radius and the factor against level 0.
  float radius = 0.5f * m->size;
  float factor;
  switch (type) {
    case kRectangle:
      factor = factorOf(m->size, r.RectangleHorizontal ? r0.RectangleMaxY - r0.RectangleMinY
                                                       : r0.RectangleMaxX - r0.RectangleMinX);
      break;
    case kPole:
      factor = factorOf(radius, 0.5 * static_cast<double>(r.PoleHorizontal ? m->height : m->width));
      break;
    case kCustomOutline:
      radius = 1, factor = 1;
      break;
    default: {
      float* level0Radius = radiusOf(r0, type);
      factor = factorOf(radius, level0Radius ? *level0Radius : r0.RoundRadius);
      break;
    }
  }
  // 2. The radius of the types that have one.
  if (float* own = radiusOf(r, type)) *own = radius;
  // 3. The sizes that follow, from level 0's.
  std::vector<float*> sizes = followingSizes(r), level0Sizes = followingSizes(r0);
  for (size_t k = 0; k < sizes.size(); ++k) *sizes[k] = *level0Sizes[k] * factor;
  setOutlineRadii(r, radius);

  // 4. The shape centred in the box.
  if (type < kCircle || type >= kCustomOutline) return;
  int32_t diameter = wholePart(2 * radius);
  if (type == kCircle) {
    if (!integerSizes) {
      r.RoundCenterX = w * 0.5f, r.RoundCenterY = h * 0.5f;
      return;
    }
    r.RoundCenterX = std::floor(w / 2), r.RoundCenterY = std::floor(h / 2);
    if (isOdd(diameter)) addHalf({&r.RoundCenterX, &r.RoundCenterY});
    return;
  }
  if (type == kLozenge) {
    bool upright = r.LozengePoint1Y != r.LozengePoint2Y;
    if (!integerSizes) {
      float d = m->length * 0.5f - radius;
      if (upright) {
        r.LozengePoint1X = w / 2, r.LozengePoint1Y = h / 2 - d, r.LozengePoint2X = w / 2, r.LozengePoint2Y = h / 2 + d;
      } else {
        r.LozengePoint1X = w / 2 - d, r.LozengePoint1Y = h / 2, r.LozengePoint2X = w / 2 + d, r.LozengePoint2Y = h / 2;
      }
      return;
    }
    float d = std::floor(m->length) * 0.5f - radius;
    if (upright) {
      r.LozengePoint1X = std::floor(w / 2), r.LozengePoint1Y = std::floor(h / 2 - d);
      r.LozengePoint2X = std::floor(w / 2), r.LozengePoint2Y = std::floor(h / 2 + d);
    } else {
      r.LozengePoint1X = std::floor(w / 2 - d), r.LozengePoint1Y = std::floor(h / 2);
      r.LozengePoint2X = std::floor(w / 2 + d), r.LozengePoint2Y = std::floor(h / 2);
    }
    if (isOdd(diameter)) addHalf({&r.LozengePoint1X, &r.LozengePoint1Y, &r.LozengePoint2X, &r.LozengePoint2Y});
    return;
  }
  Box box = boxOf(r, type);
  if (!integerSizes) {
    *box.minX = w / 2 - m->width / 2, *box.minY = h / 2 - m->height / 2;
    *box.maxX = w / 2 + m->width / 2, *box.maxY = h / 2 + m->height / 2;
  } else {
    float wide = std::floor(m->width), high = std::floor(m->height);
    *box.minX = std::floor((w - wide) * 0.5f), *box.minY = std::floor((h - high) * 0.5f);
    *box.maxX = *box.minX + wide, *box.maxY = *box.minY + high;
  }
  if (type == kRectangle) {
    r.RectangleHorizontalRadius = m->horizontalSize * 0.5f;
    r.RectangleVerticalRadius = m->verticalSize * 0.5f;
  } else if (type == kPane) {
    r.PaneHorizontalRadius = m->horizontalSize * 0.5f;
  }
}

void JXUIBundle2::resetMeasurements_forInterpolatedResolutionData(Measurements* m, void* record) {
  if (!m || !record) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  int32_t type = r.WidgetType;
  // The custom outline has no measured size: its sizes and outline radii
  // stay as interpolated.
  if (type == kCustomOutline) return;

  // 1. The factor against the record's own size.
  float radius = 0.5f * m->size;
  float factor;
  if (float* own = radiusOf(r, type)) {
    factor = factorOf(radius, *own);
    *own = radius;
  } else if (type == kRectangle) {
    factor = factorOf(m->size, r.RectangleHorizontal ? r.RectangleMaxY - r.RectangleMinY
                                                     : r.RectangleMaxX - r.RectangleMinX);
  } else if (type == kPole) {
    factor = factorOf(m->size, r.PoleHorizontal ? r.PoleMaxY - r.PoleMinY : r.PoleMaxX - r.PoleMinX);
  } else {
    factor = factorOf(radius, r.RoundRadius);
  }
  // 2. The sizes that follow, in place.
  for (float* size : followingSizes(r)) *size *= factor;
  setOutlineRadii(r, radius);

  // 3. The shape snapped to whole pixels.
  int32_t diameter = wholePart(2 * radius);
  switch (type) {
    case kCircle:
      r.RoundCenterX = std::floor(r.RoundCenterX), r.RoundCenterY = std::floor(r.RoundCenterY);
      if (!isOdd(diameter)) addHalf({&r.RoundCenterX, &r.RoundCenterY});
      break;
    case kLozenge: {
      bool level = r.LozengePoint1Y == r.LozengePoint2Y;
      double along = std::floor(static_cast<double>(m->length)) - diameter;
      float x1 = r.LozengePoint1X, y1 = r.LozengePoint1Y;
      r.LozengePoint1X = std::floor(x1), r.LozengePoint1Y = std::floor(y1);
      r.LozengePoint2X = level ? static_cast<float>(std::floor(x1 + along)) : std::floor(x1);
      r.LozengePoint2Y = level ? std::floor(y1) : static_cast<float>(std::floor(y1 + along));
      if (isOdd(diameter)) addHalf({&r.LozengePoint1X, &r.LozengePoint1Y, &r.LozengePoint2X, &r.LozengePoint2Y});
      break;
    }
    case kRoundRectangle:
    case kRectangle:
    case kScrollCap:
    case kPointer:
    case kPane:
    case kPole: {
      if (type == kRectangle) {
        r.RectangleHorizontalRadius = 0.5f * m->horizontalSize;
        r.RectangleVerticalRadius = 0.5f * m->verticalSize;
      } else if (type == kPane) {
        r.PaneHorizontalRadius = 0.5f * m->horizontalSize;
      }
      Box box = boxOf(r, type);
      float minX = *box.minX, minY = *box.minY;
      float wide = std::floor(m->width), high = std::floor(m->height);
      *box.minX = std::floor(minX), *box.minY = std::floor(minY);
      *box.maxX = std::floor(wide + minX), *box.maxY = std::floor(high + minY);
      if (type == kPole) {
        if (!isOdd(wholePart(wide))) addHalf({box.minX, box.maxX});
        if (!isOdd(wholePart(high))) addHalf({box.minY, box.maxY});
      } else if (type == kRectangle || type == kScrollCap || type == kPointer || !isOdd(diameter)) {
        addHalf({box.minX, box.minY, box.maxX, box.maxY});
      }
      break;
    }
    default:
      break;
  }
}

void JXUIBundle2::initialResetMeasurementsForResolution_withWidth_height_onlyIntegerSizes(int level, float width,
                                                                                         float height,
                                                                                         bool integerSizes) {
  void* r = resolution(level);
  if (!r) return;
  Measurements m{};
  measurements_fromResolutionData(&m, r);
  resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, r, width, height, integerSizes);
}
