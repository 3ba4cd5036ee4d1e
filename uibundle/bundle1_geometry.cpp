// First-generation widget geometry: a record reduced to pixel
// measurements, the measurements scaled and rounded, the shape rebuilt
// from them so that edges land on pixel boundaries or centres, and the
// rectangles and integer metrics a toolkit needs.
//
// Button types: 0 circular, 1 lozenge, 2 rounded rectangle, 3 odd,
// 4 rectangle, 5 pane, 6 pole.

#include <algorithm>
#include <cmath>

#include "uibundle/bundle1.h"

namespace {

ButtonStructure& structureOf(void* record) { return static_cast<ButtonResolutionData*>(record)->structure; }

// A ratio for scaling, or 1 (leave unscaled) when the divisor is zero or
// the ratio is not a number: a radius of 0 or 0.5 must not turn every
// scaled value into an infinity or a NaN.
float scaleRatio(float numerator, float divisor) {
  if (divisor == 0.0f) return 1.0f;
  float ratio = numerator / divisor;
  return std::isfinite(ratio) ? ratio : 1.0f;
}

bool upright(const ButtonShape& s) { return s.buttonPoint1Y != s.buttonPoint2Y; }

// Steps shared by both resets: the radius, the inlay, and the values that
// grow with the radius.
void rescale(ButtonStructure& b, float newRadius, float k) {
  int32_t type = b.shape.buttonType;
  b.buttonRadius = newRadius;
  b.inlayMaxRadius = type == 4 || type == 6 ? newRadius * b.inlayThickness / 2
                                            : newRadius * (1 + b.inlayThickness / 2);
  for (float* f : {&b.buttonPatternScale, &b.inside.insideShadowBlurRadius, &b.inside.insideShadowOffsetX,
                   &b.inside.insideShadowOffsetY, &b.outsideShadow.outsideShadowBlurRadius,
                   &b.outsideShadow.outsideShadowOffsetX, &b.outsideShadow.outsideShadowOffsetY, &b.outlineFadeWidth,
                   &b.templateMatchTop, &b.templateMatchBottom, &b.templateMatchLeft, &b.templateMatchRight,
                   &b.templateMatchHoriz, &b.templateMatchVert, &b.templateMatchHorizRight,
                   &b.templateMatchVertBottom, &b.templateMatchLabelRectangleTop,
                   &b.templateMatchLabelRectangleBottom, &b.templateMatchLabelRectangleLeft,
                   &b.templateMatchLabelRectangleRight, &b.templateMatchLabelBaselineY,
                   &b.templateMatchDurnelRectangleTop, &b.templateMatchDurnelRectangleBottom,
                   &b.templateMatchDurnelRectangleLeft, &b.templateMatchDurnelRectangleRight,
                   &b.templateMatchFigureRectangleTop, &b.templateMatchFigureRectangleBottom,
                   &b.templateMatchFigureRectangleLeft, &b.templateMatchFigureRectangleRight})
    *f *= k;
  b.outlineThickness = b.outlineThickness / k;
  b.outlineMaxRadius = newRadius;
}

void centreOnBox(ButtonShape& s) {
  s.buttonCenterX = (s.buttonMinX + s.buttonMaxX) / 2;
  s.buttonCenterY = (s.buttonMinY + s.buttonMaxY) / 2;
}

void centreOnPoints(ButtonShape& s) {
  s.buttonCenterX = (s.buttonPoint1X + s.buttonPoint2X) / 2;
  s.buttonCenterY = (s.buttonPoint1Y + s.buttonPoint2Y) / 2;
}

void addHalf(std::initializer_list<float*> values) {
  for (float* f : values) *f += 0.5f;
}

bool isEven(float value) { return std::fmod(value, 2.0f) == 0.0f; }

int32_t ceiling(float value) { return static_cast<int32_t>(std::ceil(value)); }

}  // namespace

void JXUIBundle1::measurements_fromResolutionData(Measurements* m, void* record) {
  if (!m || !record) return;
  const ButtonStructure& b = structureOf(record);
  const ButtonShape& s = b.shape;
  float r = b.buttonRadius;
  float boxWidth = s.buttonMaxX - s.buttonMinX, boxHeight = s.buttonMaxY - s.buttonMinY;
  switch (s.buttonType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
      m->size = 2 * r - 1;
      break;
    case 4:
      m->size = boxWidth;
      break;
    case 6:
      m->size = s.poleHorizontal ? boxHeight : boxWidth;
      break;
    default:
      break;
  }
  if (s.buttonType == 1)
    m->length = m->size + (upright(s) ? std::fabs(s.buttonPoint2Y - s.buttonPoint1Y)
                                      : std::fabs(s.buttonPoint2X - s.buttonPoint1X));
  if (s.buttonType == 2 || s.buttonType == 5) {
    m->width = boxWidth + 2 * r;
    m->height = boxHeight + 2 * r;
  } else if (s.buttonType == 3 || s.buttonType == 4 || s.buttonType == 6) {
    m->width = boxWidth;
    m->height = boxHeight;
  }
  if (s.buttonType == 4 || s.buttonType == 5) m->horizontalSize = 2 * b.buttonHorizRadius - 1;
  if (s.buttonType == 4) m->verticalSize = 2 * b.buttonVertRadius - 1;
}

namespace {

// The fields that a button type uses, for scaling and rounding.
template <typename F>
void forUsedFields(Measurements* m, int32_t type, F apply) {
  switch (type) {
    case 0:
      apply(m->size);
      break;
    case 1:
      apply(m->size), apply(m->length);
      break;
    case 2:
    case 3:
    case 6:
      apply(m->size), apply(m->width), apply(m->height);
      break;
    case 4:
      apply(m->size), apply(m->horizontalSize), apply(m->verticalSize), apply(m->width), apply(m->height);
      break;
    case 5:
      apply(m->size), apply(m->horizontalSize), apply(m->width), apply(m->height);
      break;
    default:
      break;
  }
}

}  // namespace

void JXUIBundle1::scaleMeasurements_byFactor(Measurements* m, float factor) {
  if (!m || !record(0)) return;
  forUsedFields(m, record(0)->structure.shape.buttonType, [factor](float& f) { f *= factor; });
}

void JXUIBundle1::constrainMeasurementsToInteger(Measurements* m) {
  if (!m || !record(0)) return;
  forUsedFields(m, record(0)->structure.shape.buttonType, [](float& f) { f = std::floor(f + 0.5f); });
}

void JXUIBundle1::resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements* m,
                                                                                       void* record, float width,
                                                                                       float height,
                                                                                       bool integerSizes) {
  if (!m || !record) return;
  ButtonStructure& b = structureOf(record);
  ButtonShape& s = b.shape;
  float r = b.buttonRadius;
  float newRadius = (m->size + 1) / 2;
  float k, q;
  if (s.buttonType == 6) {
    float span = s.poleHorizontal ? m->height : m->width;
    k = scaleRatio(newRadius, (span + 1) / 2);
    q = scaleRatio(m->size, span);
  } else {
    k = scaleRatio(newRadius, r);
    q = scaleRatio(m->size, 2 * r - 1);
  }
  rescale(b, newRadius, k);

  float hx = width / 2, hy = height / 2;
  bool snap = isEven(std::floor(2 * newRadius));
  const bool I = integerSizes;
  switch (s.buttonType) {
    case 0:
      s.buttonCenterX = hx, s.buttonCenterY = hy;
      if (I) {
        s.buttonCenterX = std::floor(hx), s.buttonCenterY = std::floor(hy);
        if (snap) addHalf({&s.buttonCenterX, &s.buttonCenterY});
      }
      break;
    case 1: {
      b.undulationPeriod *= q;
      float half = I ? std::floor(m->length) / 2 - newRadius + 0.5f : m->length / 2 - newRadius;
      if (upright(s)) {
        s.buttonPoint1X = hx, s.buttonPoint1Y = hy - half, s.buttonPoint2X = hx, s.buttonPoint2Y = hy + half;
      } else {
        s.buttonPoint1X = hx - half, s.buttonPoint1Y = hy, s.buttonPoint2X = hx + half, s.buttonPoint2Y = hy;
      }
      if (I) {
        for (float* f : {&s.buttonPoint1X, &s.buttonPoint1Y, &s.buttonPoint2X, &s.buttonPoint2Y}) *f = std::floor(*f);
        if (snap) addHalf({&s.buttonPoint1X, &s.buttonPoint1Y, &s.buttonPoint2X, &s.buttonPoint2Y});
        b.undulationPeriod = std::floor(b.undulationPeriod);
      }
      centreOnPoints(s);
      break;
    }
    case 2:
    case 5: {
      if (s.buttonType == 5) b.buttonHorizRadius = (m->horizontalSize + 1) / 2;
      float a = (I ? std::floor(m->width) : m->width) / 2 - newRadius;
      float c = (I ? std::floor(m->height) : m->height) / 2 - newRadius;
      s.buttonMinX = hx - a, s.buttonMaxX = hx + a, s.buttonMinY = hy - c, s.buttonMaxY = hy + c;
      if (I) {
        for (float* f : {&s.buttonMinX, &s.buttonMaxX, &s.buttonMinY, &s.buttonMaxY}) *f = std::floor(*f);
        if (snap) addHalf({&s.buttonMinX, &s.buttonMaxX, &s.buttonMinY, &s.buttonMaxY});
      }
      centreOnBox(s);
      break;
    }
    case 3:
    case 4:
      if (s.buttonType == 4) {
        b.buttonHorizRadius = (m->horizontalSize + 1) / 2;
        b.buttonVertRadius = (m->verticalSize + 1) / 2;
      }
      if (I) {
        float w = std::floor(m->width) / 2, h = std::floor(m->height) / 2;
        s.buttonMinX = std::floor(hx - w) + 0.5f, s.buttonMaxX = std::floor(hx + w) + 0.5f;
        s.buttonMinY = std::floor(hy - h) + 0.5f, s.buttonMaxY = std::floor(hy + h) + 0.5f;
      } else {
        s.buttonMinX = hx - m->width / 2, s.buttonMaxX = hx + m->width / 2;
        s.buttonMinY = hy - m->height / 2, s.buttonMaxY = hy + m->height / 2;
      }
      centreOnBox(s);
      break;
    case 6:
      b.poleStripeWidth *= q;
      if (I) {
        float w = std::floor(m->width) / 2, h = std::floor(m->height) / 2;
        s.buttonMinX = std::floor(hx - w), s.buttonMaxX = std::floor(hx + w);
        s.buttonMinY = std::floor(hy - h), s.buttonMaxY = std::floor(hy + h);
        if (s.poleHorizontal)
          addHalf({&s.buttonMinX, &s.buttonMaxX});
        else
          addHalf({&s.buttonMinY, &s.buttonMaxY});
      } else {
        s.buttonMinX = hx - m->width / 2, s.buttonMaxX = hx + m->width / 2;
        s.buttonMinY = hy - m->height / 2, s.buttonMaxY = hy + m->height / 2;
      }
      centreOnBox(s);
      break;
    default:
      break;
  }
}

void JXUIBundle1::resetMeasurements_forInterpolatedResolutionData(Measurements* m, void* record) {
  if (!m || !record) return;
  ButtonStructure& b = structureOf(record);
  ButtonShape& s = b.shape;
  float r = b.buttonRadius;
  float newRadius = (m->size + 1) / 2;
  float k = scaleRatio(newRadius, r);
  float n = std::floor(2 * newRadius);
  bool even = isEven(n);
  rescale(b, newRadius, k);
  switch (s.buttonType) {
    case 0:
      s.buttonCenterX = std::floor(s.buttonCenterX), s.buttonCenterY = std::floor(s.buttonCenterY);
      if (even) addHalf({&s.buttonCenterX, &s.buttonCenterY});
      break;
    case 1: {
      b.undulationPeriod = std::floor(scaleRatio(m->size, 2 * r - 1) * b.undulationPeriod);
      float e = std::floor(m->length) - std::floor(2 * newRadius - 1);
      bool up = upright(s);
      s.buttonPoint1X = std::floor(s.buttonPoint1X), s.buttonPoint1Y = std::floor(s.buttonPoint1Y);
      s.buttonPoint2X = std::floor(up ? s.buttonPoint1X : s.buttonPoint1X + e);
      s.buttonPoint2Y = std::floor(up ? s.buttonPoint1Y + e : s.buttonPoint1Y);
      if (even) addHalf({&s.buttonPoint1X, &s.buttonPoint1Y, &s.buttonPoint2X, &s.buttonPoint2Y});
      centreOnPoints(s);
      break;
    }
    case 2:
    case 5:
      if (s.buttonType == 5) b.buttonHorizRadius = (m->horizontalSize + 1) / 2;
      s.buttonMinX = std::floor(s.buttonMinX), s.buttonMinY = std::floor(s.buttonMinY);
      s.buttonMaxX = std::floor(std::floor(m->width) - n + s.buttonMinX);
      s.buttonMaxY = std::floor(std::floor(m->height) - n + s.buttonMinY);
      if (even) addHalf({&s.buttonMinX, &s.buttonMinY, &s.buttonMaxX, &s.buttonMaxY});
      centreOnBox(s);
      break;
    case 3:
    case 4:
      if (s.buttonType == 4) {
        b.buttonHorizRadius = (m->horizontalSize + 1) / 2;
        b.buttonVertRadius = (m->verticalSize + 1) / 2;
      }
      s.buttonMinX = std::floor(s.buttonMinX), s.buttonMinY = std::floor(s.buttonMinY);
      s.buttonMaxX = std::floor(std::floor(m->width) + s.buttonMinX) + 0.5f;
      s.buttonMaxY = std::floor(std::floor(m->height) + s.buttonMinY) + 0.5f;
      addHalf({&s.buttonMinX, &s.buttonMinY});
      centreOnBox(s);
      break;
    case 6:
      s.buttonMinX = std::floor(s.buttonMinX), s.buttonMinY = std::floor(s.buttonMinY);
      s.buttonMaxX = std::floor(std::floor(m->width) + s.buttonMinX);
      s.buttonMaxY = std::floor(std::floor(m->height) + s.buttonMinY);
      if (isEven(std::floor(m->width))) addHalf({&s.buttonMinX, &s.buttonMaxX});
      if (isEven(std::floor(m->height))) addHalf({&s.buttonMinY, &s.buttonMaxY});
      centreOnBox(s);
      break;
    default:
      break;
  }
}

void JXUIBundle1::recenterResolutionData_toX_andY(void* record, float x, float y) {
  if (!record) return;
  ButtonShape& s = structureOf(record).shape;
  float dx = x - (s.buttonPoint1X + s.buttonPoint2X) / 2, dy = y - (s.buttonPoint1Y + s.buttonPoint2Y) / 2;
  s.buttonPoint1X += dx, s.buttonPoint2X += dx, s.buttonPoint1Y += dy, s.buttonPoint2Y += dy;
  dx = x - (s.buttonMinX + s.buttonMaxX) / 2, dy = y - (s.buttonMinY + s.buttonMaxY) / 2;
  s.buttonMinX += dx, s.buttonMaxX += dx, s.buttonMinY += dy, s.buttonMaxY += dy;
  s.buttonCenterX = x, s.buttonCenterY = y;
}

DXRect JXUIBundle1::buttonRectangleForResolutionData(void* record) {
  if (!record) return DXRect{};
  const ButtonStructure& b = structureOf(record);
  const ButtonShape& s = b.shape;
  double e = b.buttonRadius - 0.5;
  double x0 = s.buttonMinX, x1 = s.buttonMaxX, y0 = s.buttonMinY, y1 = s.buttonMaxY;
  switch (s.buttonType) {
    case 0:
      x0 = s.buttonCenterX - e, x1 = s.buttonCenterX + e, y0 = s.buttonCenterY - e, y1 = s.buttonCenterY + e;
      break;
    case 1:
      if (upright(s))
        x0 = s.buttonPoint1X - e, x1 = s.buttonPoint1X + e, y0 = s.buttonPoint1Y - e, y1 = s.buttonPoint2Y + e;
      else
        x0 = s.buttonPoint1X - e, x1 = s.buttonPoint2X + e, y0 = s.buttonPoint1Y - e, y1 = s.buttonPoint1Y + e;
      break;
    case 2: {
      double grow[4] = {e, e, e, e};  // maxY, maxX, minY, minX
      if (s.roundRectPointerShape && s.roundRectPointerDirection >= 0 && s.roundRectPointerDirection <= 3)
        grow[s.roundRectPointerDirection] = 0.5;
      x0 -= grow[3], x1 += grow[1], y0 -= grow[2], y1 += grow[0];
      break;
    }
    case 3:
    case 4:
      x0 += 0.5, x1 -= 0.5, y0 += 0.5, y1 -= 0.5;
      break;
    case 5:
      x0 -= e, x1 += e, y0 -= e, y1 += e;
      break;
    case 6:
      if (s.poleHorizontal)
        x0 += 0.5, x1 -= 0.5;
      else
        y0 += 0.5, y1 -= 0.5;
      break;
    default:
      break;
  }
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

void JXUIBundle1::getResolutionData_padMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                    int32_t* bottom, int32_t* right) {
  if (!record) return;
  const ButtonStructure& b = structureOf(record);
  *top = ceiling(b.templateMatchTop), *left = ceiling(b.templateMatchLeft);
  *bottom = ceiling(b.templateMatchBottom), *right = ceiling(b.templateMatchRight);
}

void JXUIBundle1::getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(
    void* record, int32_t* horiz, int32_t* vert, int32_t* horizRight, int32_t* vertBottom, int32_t* chopType) {
  if (!record) return;
  const ButtonStructure& b = structureOf(record);
  *horiz = ceiling(b.templateMatchHoriz), *vert = ceiling(b.templateMatchVert);
  *horizRight = ceiling(b.templateMatchHorizRight), *vertBottom = ceiling(b.templateMatchVertBottom);
  *chopType = b.templateMatchChop;
}

void JXUIBundle1::getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void* record, int32_t* top,
                                                                                int32_t* left, int32_t* bottom,
                                                                                int32_t* right, int32_t* baselineY) {
  if (!record) return;
  const ButtonStructure& b = structureOf(record);
  *top = ceiling(b.templateMatchLabelRectangleTop), *left = ceiling(b.templateMatchLabelRectangleLeft);
  *bottom = ceiling(b.templateMatchLabelRectangleBottom), *right = ceiling(b.templateMatchLabelRectangleRight);
  *baselineY = ceiling(b.templateMatchLabelBaselineY);
}

void JXUIBundle1::getResolutionData_durnelMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                       int32_t* bottom, int32_t* right) {
  if (!record) return;
  const ButtonStructure& b = structureOf(record);
  *top = ceiling(b.templateMatchDurnelRectangleTop), *left = ceiling(b.templateMatchDurnelRectangleLeft);
  *bottom = ceiling(b.templateMatchDurnelRectangleBottom), *right = ceiling(b.templateMatchDurnelRectangleRight);
}

void JXUIBundle1::getResolutionData_figureMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                       int32_t* bottom, int32_t* right) {
  if (!record) return;
  const ButtonStructure& b = structureOf(record);
  *top = ceiling(b.templateMatchFigureRectangleTop), *left = ceiling(b.templateMatchFigureRectangleLeft);
  *bottom = ceiling(b.templateMatchFigureRectangleBottom), *right = ceiling(b.templateMatchFigureRectangleRight);
}

float JXUIBundle1::calculateFigureSize(const ButtonStructure* b) {
  const ButtonShape& s = b->shape;
  float r = b->buttonRadius, size = b->figureSize;
  switch (s.buttonType) {
    case 0:
      return 2 * r * size;
    case 1:
      return std::max(s.buttonPoint2X - s.buttonPoint1X + 2 * r, s.buttonPoint2Y - s.buttonPoint1Y + 2 * r) * size;
    case 2:
    case 5:
      return std::max(s.buttonMaxX - s.buttonMinX + 2 * r, s.buttonMaxY - s.buttonMinY + 2 * r) * size;
    case 3:
    case 4:
    case 6:
      return std::max(s.buttonMaxX - s.buttonMinX, s.buttonMaxY - s.buttonMinY) * size;
    default:
      return size;
  }
}

DXPoint JXUIBundle1::calculateFigureCenter(const ButtonStructure* b) {
  const ButtonShape& s = b->shape;
  DXPoint centre{0, 0};
  switch (s.buttonType) {
    case 0:
      centre = {s.buttonCenterX, s.buttonCenterY};
      break;
    case 1:
      centre = {(s.buttonPoint1X + s.buttonPoint2X) / 2.0, (s.buttonPoint1Y + s.buttonPoint2Y) / 2.0};
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      centre = {(s.buttonMinX + s.buttonMaxX) / 2.0, (s.buttonMinY + s.buttonMaxY) / 2.0};
      break;
    default:
      break;
  }
  centre.x += b->buttonRadius * b->figureXPosition;
  centre.y += b->buttonRadius * b->figureYPosition;
  return centre;
}

DXRect JXUIBundle1::computeFigureRectangle(const ButtonStructure* b) {
  const ButtonShape& s = b->shape;
  double r = b->buttonRadius;
  double a = s.buttonMinX, bx = s.buttonMaxX, c = s.buttonMinY, d = s.buttonMaxY;
  switch (s.buttonType) {
    case 0:
      a = s.buttonCenterX - r, bx = s.buttonCenterX + r, c = s.buttonCenterY - r, d = s.buttonCenterY + r;
      break;
    case 1:
      if (upright(s))
        a = s.buttonPoint1X - r, bx = s.buttonPoint1X + r, c = s.buttonPoint1Y - r, d = s.buttonPoint2Y + r;
      else
        a = s.buttonPoint1X - r, bx = s.buttonPoint2X + r, c = s.buttonPoint1Y - r, d = s.buttonPoint1Y + r;
      break;
    case 2:
    case 5:
      a -= r, bx += r, c -= r, d += r;
      break;
    default:
      break;
  }
  double w = bx - a, h = d - c;
  return DXRect{{std::floor(a - w), std::floor(c - h)}, {std::ceil(3 * w), std::ceil(3 * h)}};
}
