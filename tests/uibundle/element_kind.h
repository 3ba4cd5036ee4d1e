// A bundle kind for the element tests. Its widget is the rectangle
// (0, 0, width, height) with equal pads and chop sizes on every side; its
// image is a bitmap covering the whole element bitmap in which each pixel
// holds where it lies (red = column, green = row from the top, blue 7), so
// a test can tell every piece's pixels apart. It counts its renders.
//   0 "width" float, 1 "height" float, 2 "pad" float, 3 "chopH" float,
//   4 "chopV" float, 5 "chopType" int
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "platform/razador/data.h"
#include "platform/razador/string.h"
#include "uibundle/bundle_base.h"

// The raw record the base class passes back to the hooks as void*. Its size is registered with the
// parameters, and floats is indexed by parameter id, so the order of the five values must follow
// ids 0 to 4. Id 5 is the integer and has its own field.
struct ElementTestRecord {
  float ratio;
  float floats[5];  // width, height, pad, chopH, chopV
  int32_t chopType;
};

class ElementTestKind : public JXUIBundleBase {
 public:
  // One count for all instances, so a test that runs after others should compare against a value
  // read beforehand. Being atomic, it loses no count when renders overlap on several threads.
  static inline std::atomic<int> renders{0};
  bool drawNothing = false;

  // The static references own the strings, so the plain pointer stays valid after the return. Ids
  // outside 0 to 5 give null.
  static MRString* keyString(int32_t id) {
    static const char* const keys[] = {"width", "height", "pad", "chopH", "chopV", "chopType"};
    static Ref<MRString> strings[6];
    if (id < 0 || id > 5) return nullptr;
    if (!strings[id]) strings[id] = MRSTR(keys[id]);
    return strings[id].get();
  }
  static int32_t type(int32_t id) { return id == 5 ? kJXUIParamInt : kJXUIParamFloat; }
  static ElementTestRecord* rec(void* r) { return static_cast<ElementTestRecord*>(r); }
  // Rounds towards positive infinity: a pad of 1.2 becomes 2, and a whole number stays as it is.
  static int32_t up(float v) { return static_cast<int32_t>(std::ceil(v)); }

  void initializeParameterDataStructures() override {
    // The ids 0 to 5 used by every accessor below come from this count of 6; a new parameter needs
    // a key, a type and a place in the record as well.
    registerParameters(6, &keyString, &type, static_cast<int32_t>(sizeof(ElementTestRecord)));
  }
  void installRatio_intoResolutionData(float ratio, void* r) override { rec(r)->ratio = ratio; }
  void setFloatParameterValue_to_inResolutionData(int32_t id, float v, void* r) override {
    // The range check keeps a foreign id from writing past the five floats.
    if (id >= 0 && id < 5) rec(r)->floats[id] = v;
  }
  void setIntParameterValue_to_inResolutionData(int32_t id, int32_t v, void* r) override {
    if (id == 5) rec(r)->chopType = v;
  }
  float floatParameterValue_forResolution(int32_t id, int level) override {
    // Answers 0 for an id that is not a float and for a level that has no record.
    return id >= 0 && id < 5 && resolution(level) ? rec(resolution(level))->floats[id] : 0.0f;
  }
  int32_t intParameterValue(int32_t id) override { return id == 5 ? rec(resolution(0))->chopType : 0; }

  DXRect buttonRectangleForResolutionData(void* r) override {
    // The widget alone, without pads; the image reaches one pad further on each side.
    return DXRect{{0, 0}, {rec(r)->floats[0], rec(r)->floats[1]}};
  }
  void getResolutionData_padMetricsTop_left_bottom_right(void* r, int32_t* t, int32_t* l, int32_t* b,
                                                         int32_t* ri) override {
    *t = *l = *b = *ri = up(rec(r)->floats[2]);
  }
  void getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void* r, int32_t* h, int32_t* v,
                                                                              int32_t* hr, int32_t* vb,
                                                                              int32_t* type) override {
    *h = *hr = up(rec(r)->floats[3]);
    *v = *vb = up(rec(r)->floats[4]);
    *type = rec(r)->chopType;
  }
  // These numbers and those of the next two methods are constants with no magnitude used twice, so
  // a swapped edge or a mixed-up set shows in the result. The record is ignored.
  void getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void*, int32_t* t, int32_t* l, int32_t* b,
                                                                     int32_t* r, int32_t* y) override {
    *t = -1, *l = 2, *b = 3, *r = -4, *y = 5;
  }
  void getResolutionData_durnelMetricsTop_left_bottom_right(void*, int32_t* t, int32_t* l, int32_t* b,
                                                            int32_t* r) override {
    *t = -6, *l = 7, *b = 8, *r = -9;
  }
  void getResolutionData_figureMetricsTop_left_bottom_right(void*, int32_t* t, int32_t* l, int32_t* b,
                                                            int32_t* r) override {
    *t = -10, *l = 11, *b = 12, *r = -13;
  }
  Ref<JXImage> buttonResultForResolutionData(void* r) override {
    // Counted before any early return, so a render that yields no image still counts.
    ++renders;
    if (drawNothing) return nullptr;
    int32_t pad = up(rec(r)->floats[2]);
    // The sides are cut to whole pixels while the pad is rounded up: width 10.5 with pad 1.2 gives
    // 10 + 2 * 2 = 14 columns.
    int32_t w = static_cast<int32_t>(rec(r)->floats[0]) + 2 * pad, h = static_cast<int32_t>(rec(r)->floats[1]) + 2 * pad;
    if (w <= 0 || h <= 0) return nullptr;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        // A byte wraps at 256, so column 256 reads as column 0 again; positions are unique only in
        // bitmaps up to 256 on a side.
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
      }
    Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size());
    Ref<JXImage> image =
        JXImage::imageWithBitmapData(data.get(), static_cast<size_t>(w) * 4, DXSize{double(w), double(h)}, kJXFormatRGBA8);
    // Moves the bitmap by one pad to the negative side, which puts the widget's corner at (0, 0)
    // as the button rectangle says.
    return image ? image->imageByApplyingTransform(DXAffineTransform{1, 0, 0, 1, double(-pad), double(-pad)}) : nullptr;
  }
};
