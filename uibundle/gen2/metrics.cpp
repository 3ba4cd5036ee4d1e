// The element metrics of a second-generation record: its chop, pad, label,
// Durnel and figure rectangles as whole pixels, each rounded up.

#include <cmath>

#include "filters/saturating_int.h"
#include "uibundle/bundle2.h"

namespace {

// Rounded up in single precision, then saturated into 32 bits (a NaN
// gives 0).
void put(int32_t* out, float value) {
  if (out) *out = filter_support::saturatingInt32(std::ceil(value));
}

const WidgetResolutionData* recordOf(void* record) { return static_cast<const WidgetResolutionData*>(record); }

}  // namespace

void JXUIBundle2::getResolutionData_figureMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                       int32_t* bottom, int32_t* right) {
  const WidgetResolutionData* r = recordOf(record);
  if (!r) return;
  put(top, r->FigureRectangleTop), put(left, r->FigureRectangleLeft);
  put(bottom, r->FigureRectangleBottom), put(right, r->FigureRectangleRight);
}

void JXUIBundle2::getResolutionData_durnelMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                       int32_t* bottom, int32_t* right) {
  const WidgetResolutionData* r = recordOf(record);
  if (!r) return;
  put(top, r->DurnelRectangleTop), put(left, r->DurnelRectangleLeft);
  put(bottom, r->DurnelRectangleBottom), put(right, r->DurnelRectangleRight);
}

void JXUIBundle2::getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void* record, int32_t* top,
                                                                                int32_t* left, int32_t* bottom,
                                                                                int32_t* right, int32_t* baselineY) {
  const WidgetResolutionData* r = recordOf(record);
  if (!r) return;
  put(top, r->LabelRectangleTop), put(left, r->LabelRectangleLeft);
  put(bottom, r->LabelRectangleBottom), put(right, r->LabelRectangleRight);
  put(baselineY, r->LabelBaselineY);
}

void JXUIBundle2::getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void* record, int32_t* horiz,
                                                                                         int32_t* vert,
                                                                                         int32_t* horizRight,
                                                                                         int32_t* vertBottom,
                                                                                         int32_t* chopType) {
  const WidgetResolutionData* r = recordOf(record);
  if (!r) return;
  put(horiz, r->ChopHoriz), put(vert, r->ChopVert);
  put(horizRight, r->ChopHorizRight), put(vertBottom, r->ChopVertBottom);
  if (chopType) *chopType = r->ChopType;
}

void JXUIBundle2::getResolutionData_padMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                    int32_t* bottom, int32_t* right) {
  const WidgetResolutionData* r = recordOf(record);
  if (!r) return;
  put(top, r->ChopTop), put(left, r->ChopLeft);
  put(bottom, r->ChopBottom), put(right, r->ChopRight);
}
