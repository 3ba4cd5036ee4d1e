// Density records: five records, one per pixel-density level; the
// conversion between recipe values and level values, the interpolation of
// the levels to any density, and the compaction of five level values back
// into a recipe value.
//
// A float's recipe value is a number (every level) or up to five
// (density, value) pairs. Between two pairs a value is interpolated on
// their line; below the first density the first two pairs are extrapolated;
// above the last density the last value holds.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "uibundle/bundle_base.h"
#include "uibundle/recipe_node.h"

namespace {

// Pairs whose densities repeat or descend would divide by zero or pick the
// wrong line; they are sorted and repeats dropped, which is told once.
std::atomic<bool> g_told_unordered{false};

void tellUnordered() {
  // The exchange lets exactly one caller see false, so the message comes once even if several
  // threads get here together.
  if (!g_told_unordered.exchange(true)) MRLog("densities in paramter array repeat or descend: sorted\n");
}

bool validLevel(int level) { return level >= 0 && level < kJXUILevelCount; }

}  // namespace

// May be called again: records that exist are kept and only their pointers and ratio are set up
// anew. A resolutionDataSize_ that is not positive leaves everything as it is.
void JXUIBundleBase::initResolutionData() {
  if (resolutionDataSize_ <= 0) return;
  size_t size = static_cast<size_t>(resolutionDataSize_);
  for (int i = 0; i < kJXUILevelCount; ++i) {
    if (!resolutions_[i]) resolutions_[i] = std::calloc(1, size);
    initPointersForResolutionData(resolutions_[i]);
    // The ratio is relative to the first level: that level gets 1, and one of twice its density
    // gets 2.
    installRatio_intoResolutionData(resolutionPPIs_[i] / resolutionPPIs_[0], resolutions_[i]);
    // The save records start zeroed and get neither pointers nor a ratio here; saveResolutions
    // fills them.
    if (!saveresolutions_[i]) saveresolutions_[i] = std::calloc(1, size);
  }
}

void JXUIBundleBase::terminateResolutionData() {
  // Only the pointers are ended. The records stay allocated and would be used again by
  // initResolutionData.
  for (int i = 0; i < kJXUILevelCount; ++i)
    if (resolutions_[i]) termPointersForResolutionData(resolutions_[i]);
}

// Loads one recipe value into all level records. A missing value, or one of the wrong kind, leaves
// the parameter as it was.
void JXUIBundleBase::restoreParameter_from(int32_t param, const MRDictionary* properties) {
  MRString* key = keyOf(param);
  if (!key || !properties) return;
  MRObject* value = properties->objectForKey(key);
  if (!value) return;
  auto* number = dynamic_cast<MRNumber*>(value);
  switch (typeOf(param)) {
    case kJXUIParamInt:
      if (number) setIntParameterValue_to(param, number->intValue());
      break;
    case kJXUIParamBool:
      if (number) setBoolParameterValue_to(param, number->boolValue());
      break;
    case kJXUIParamString:
      if (auto* s = dynamic_cast<MRString*>(value)) setStringParameterValue_to(param, s);
      break;
    case kJXUIParamFloat: {
      // A value that cannot be read keeps the levels' previous values.
      float levels[kJXUILevelCount];
      for (int i = 0; i < kJXUILevelCount; ++i) levels[i] = floatParameterValue_forResolution(param, i);
      values_forResolutions_withCount_fromArrayOrNumber(levels, resolutionPPIs_, kJXUILevelCount, value);
      for (int i = 0; i < kJXUILevelCount; ++i) setFloatParameterValue_forResolution_to(param, i, levels[i]);
      break;
    }
    default:
      break;
  }
}

// Turns a recipe value into one value per density in ppis. For a value that is neither a number
// nor an array, out is not written, so the caller must have filled it beforehand.
void JXUIBundleBase::values_forResolutions_withCount_fromArrayOrNumber(float* out, const float* ppis, int count,
                                                                       const MRObject* value) {
  if (auto* number = dynamic_cast<const MRNumber*>(value)) {
    for (int i = 0; i < count; ++i) out[i] = number->floatValue();
    return;
  }
  auto* array = dynamic_cast<const MRArray*>(value);
  if (!array) {
    MRLog("unknown class for parameter\n");
    return;
  }
  size_t entries = array->count();
  if (entries % 2) {
    MRLog("off number of terms in paramter array\n");
    // A density without its value is dropped: five entries are read as two pairs.
    --entries;
  }
  size_t pairs = entries / 2;
  if (pairs > 5) {
    MRLog("too many terms in paramter array\n");
    // This limit also keeps n within the arrays of five further down.
    pairs = 5;
  }
  struct Pair {
    float density, value;
  };
  std::vector<Pair> read;
  for (size_t k = 0; k < pairs; ++k) {
    auto* d = dynamic_cast<MRNumber*>(array->objectAtIndex(2 * k));
    auto* v = dynamic_cast<MRNumber*>(array->objectAtIndex(2 * k + 1));
    // An entry that is not a number is read as 0 rather than dropped, so the pairs stay aligned.
    read.push_back({d ? d->floatValue() : 0.0f, v ? v->floatValue() : 0.0f});
  }
  if (read.size() < 2) {
    MRLog("too few terms in paramter array\n");
    // A single pair gives no line, so its value holds at every density; an empty array gives 0.
    float only = read.empty() ? 0.0f : read[0].value;
    for (int i = 0; i < count; ++i) out[i] = only;
    return;
  }
  // Densities must ascend strictly: sort (keeping the first of equal
  // densities) and drop repeats and densities that are not numbers.
  bool ordered = true;
  // The negated "<" finds equal as well as descending neighbours.
  for (size_t k = 0; k < read.size(); ++k)
    if (std::isnan(read[k].density) || (k && !(read[k - 1].density < read[k].density))) ordered = false;
  if (!ordered) {
    tellUnordered();
    // NaN has to go first, because it compares false with everything and would break the ordering
    // that the sort relies on.
    read.erase(std::remove_if(read.begin(), read.end(), [](const Pair& p) { return std::isnan(p.density); }),
               read.end());
    std::stable_sort(read.begin(), read.end(), [](const Pair& a, const Pair& b) { return a.density < b.density; });
    // Only neighbours are compared, hence the sort before it. The pairs (144, 2), (72, 1), (144,
    // 3) become (72, 1), (144, 2).
    read.erase(std::unique(read.begin(), read.end(),
                           [](const Pair& a, const Pair& b) { return a.density == b.density; }),
               read.end());
    // Dropping pairs can leave fewer than the two needed for a line, so the count is checked
    // again.
    if (read.size() < 2) {
      float only = read.empty() ? 0.0f : read[0].value;
      for (int i = 0; i < count; ++i) out[i] = only;
      return;
    }
  }
  float d[5], v[5];
  int n = static_cast<int>(read.size());
  for (int k = 0; k < n; ++k) {
    d[k] = read[static_cast<size_t>(k)].density;
    v[k] = read[static_cast<size_t>(k)].value;
  }
  for (int i = 0; i < count; ++i) out[i] = evaluateFromResolutionArray_valueArray_arrayCount_atResolution(d, v, n, ppis[i]);
}

// Finds the line y = a * x + b through two points. For (1, 3) and (3, 7), dx is 2, a is 4 / 2 = 2
// and b is (3 * 3 - 7 * 1) / 2 = 1. x0 and x1 must differ, as both results are divided by dx.
void JXUIBundleBase::computeLinearA_andB_fromX0_y0_x1_y1(double* a, double* b, float x0, float y0, float x1,
                                                         float y1) {
  float dx = x1 - x0;
  float fa = (y1 - y0) / dx;
  float fb = (y0 * x1 - y1 * x0) / dx;
  *a = fa;
  *b = fb;
}

// Evaluates n points whose densities must ascend strictly. With densities 128 and 256 and values 2
// and 4, a density of 64 gives 1 on the extended line, 192 gives 3, and 512 gives 4.
float JXUIBundleBase::evaluateFromResolutionArray_valueArray_arrayCount_atResolution(const float* d, const float* v,
                                                                                     int n, float r) {
  if (n <= 0) return 0;
  double rd = r;
  // A density within 0.0001 of a given one returns the stored value itself, free of the rounding
  // that the line would add.
  for (int i = 0; i < n; ++i)
    if (static_cast<double>(d[i]) - 0.0001 <= rd && rd <= static_cast<double>(d[i]) + 0.0001) return v[i];
  // With one point there is no second one for the extrapolation below.
  if (n == 1) return v[0];
  double a, b;
  if (r < d[0]) {
    computeLinearA_andB_fromX0_y0_x1_y1(&a, &b, d[0], v[0], d[1], v[1]);
    return static_cast<float>(rd * a + b);
  }
  if (r > d[n - 1]) return v[n - 1];
  for (int i = 0; i + 1 < n; ++i) {
    if (d[i] <= r && r <= d[i + 1]) {
      computeLinearA_andB_fromX0_y0_x1_y1(&a, &b, d[i], v[i], d[i + 1], v[i + 1]);
      return static_cast<float>(rd * a + b);
    }
  }
  // With ascending densities only a NaN for r gets past all the cases above.
  MRLog("assertion failure in evaluateFromResolutionArray:valueArray:arrayCount:atResolution:\n");
  return 0;
}

// Tells whether the middle point can be left out because the line through the outer two passes
// within 0.0001 of it. For (1, 3), (2, 5), (3, 7) that line gives 5 at 2, so it can.
bool JXUIBundleBase::isLinearX0_y0_x1_y1_x2_y2(float x0, float y0, float x1, float y1, float x2, float y2) {
  double a, b;
  computeLinearA_andB_fromX0_y0_x1_y1(&a, &b, x0, y0, x2, y2);
  double at = static_cast<double>(x1) * a + b;
  return static_cast<double>(y1) - 0.0001 <= at && at <= static_cast<double>(y1) + 0.0001;
}

// The way back from level values to the shortest recipe value. n must be at least 1, since v[0] is
// read without a check.
Ref<MRObject> JXUIBundleBase::arrayOrNumberFromResolutions_andValues_withCount(const float* d, const float* v,
                                                                               int n) {
  bool flat = true;
  // Each value is compared with the first, not with its neighbour, so a slow drift over the levels
  // is not taken as flat. A NaN also makes the values not flat.
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(static_cast<double>(v[i]) - static_cast<double>(v[0])) <= 0.0001)) flat = false;
  if (flat) return MRNumber::numberWithFloat(v[0]);
  std::vector<int> points;
  for (int i = 0; i < n; ++i) points.push_back(i);
  // Passes are repeated until one removes nothing, because a removal gives the remaining points
  // new neighbours. Values 1, 2, 3, 4, 6 at densities 1 to 5 lose the second point in the first
  // pass and the third in the next, leaving (1, 1), (4, 4), (5, 6).
  for (bool removed = true; removed;) {
    removed = false;
    size_t i = 0;
    // Only the middle one of three points is removed, so the first and last stay and the result
    // has the two pairs that reading it back needs.
    while (points.size() >= 3 && i < points.size() - 2) {
      int p0 = points[i], p1 = points[i + 1], p2 = points[i + 2];
      if (isLinearX0_y0_x1_y1_x2_y2(d[p0], v[p0], d[p1], v[p1], d[p2], v[p2])) {
        points.erase(points.begin() + static_cast<long>(i) + 1);
        removed = true;
        i += 1;
      } else {
        i += 2;
      }
    }
  }
  Ref<MRMutableArray> pairs = MRMutableArray::array();
  for (int p : points) {
    pairs->addObject(MRNumber::numberWithFloat(d[p]).get());
    pairs->addObject(MRNumber::numberWithFloat(v[p]).get());
  }
  return pairs;
}

// The counterpart of restoreParameter_from: reads a parameter from the level records and stores it
// in recipe form.
void JXUIBundleBase::saveParameter_to(int32_t param, MRMutableDictionary* dictionary) {
  MRString* key = keyOf(param);
  if (!key || !dictionary) return;
  Ref<MRObject> value;
  switch (typeOf(param)) {
    case kJXUIParamInt:
      value = MRNumber::numberWithInt(intParameterValue(param));
      break;
    case kJXUIParamBool:
      value = MRNumber::numberWithBool(boolParameterValue(param));
      break;
    case kJXUIParamFloat: {
      float levels[kJXUILevelCount];
      for (int i = 0; i < kJXUILevelCount; ++i) levels[i] = floatParameterValue_forResolution(param, i);
      // The five level values are reduced to one number where they agree, or else to the pairs
      // that the lines between them need.
      value = arrayOrNumberFromResolutions_andValues_withCount(resolutionPPIs_, levels, kJXUILevelCount);
      break;
    }
    case kJXUIParamString:
      value = stringParameterValue(param);
      break;
    default:
      break;
  }
  // A null value is told and not stored, so the key keeps whatever the dictionary already had for
  // it.
  if (!value) {
    MRLog("attempt to set attribute %@ to nil", key);
    return;
  }
  dictionary->setObject(value.get(), key);
}

// Fills one record for any density from the five levels. The caller provides resolutionDataSize_
// bytes.
void JXUIBundleBase::computeInterpolatedResolution_data(float ppi, void* record) {
  if (!record || resolutionDataSize_ <= 0) return;
  // The record's old contents are overwritten without being looked at. The pointers and the ratio
  // must be set after this, and before the parameters are stored.
  std::memset(record, 0, static_cast<size_t>(resolutionDataSize_));
  initPointersForResolutionData(record);
  installRatio_intoResolutionData(ppi / resolutionPPIs_[0], record);
  for (int32_t id = minparam_; id < maxparam_; ++id) {
    switch (typeOf(id)) {
      // Ints, bools and strings have one value for all densities and are copied; only floats are
      // interpolated.
      case kJXUIParamInt:
        setIntParameterValue_to_inResolutionData(id, intParameterValue(id), record);
        break;
      case kJXUIParamBool:
        setBoolParameterValue_to_inResolutionData(id, boolParameterValue(id), record);
        break;
      case kJXUIParamString: {
        Ref<MRString> s = stringParameterValue(id);
        setStringParameterValue_to_inResolutionData(id, s.get(), record);
        break;
      }
      case kJXUIParamFloat: {
        float levels[kJXUILevelCount];
        for (int i = 0; i < kJXUILevelCount; ++i) levels[i] = floatParameterValue_forResolution(id, i);
        // The levels act as five (density, value) pairs, so a density below the first level is
        // extrapolated and one above the last takes the last level's value.
        float value = evaluateFromResolutionArray_valueArray_arrayCount_atResolution(resolutionPPIs_, levels,
                                                                                     kJXUILevelCount, ppi);
        // An interpolated value can be one that no level holds, so it goes through
        // enforceParameter_interpolatedValue before it is stored.
        setFloatParameterValue_to_inResolutionData(id, enforceParameter_interpolatedValue(id, value), record);
        break;
      }
      default:
        break;
    }
  }
}

void JXUIBundleBase::setFloatParameterValue_forResolution_to(int32_t param, int level, float value) {
  // A level out of range, or one whose record has not been made yet, is ignored.
  if (!validLevel(level) || !resolutions_[level]) return;
  setFloatParameterValue_to_inResolutionData(param, value, resolutions_[level]);
}

// Gives every level the same value, which saveParameter_to then stores as a single number.
void JXUIBundleBase::setFloatParameterValue_to(int32_t param, float value) {
  for (int i = 0; i < kJXUILevelCount; ++i) setFloatParameterValue_forResolution_to(param, i, value);
}

void JXUIBundleBase::setIntParameterValue_to(int32_t param, int32_t value) {
  // Written to each existing record, so that the levels agree on a parameter that does not vary
  // with density.
  for (int i = 0; i < kJXUILevelCount; ++i)
    if (resolutions_[i]) setIntParameterValue_to_inResolutionData(param, value, resolutions_[i]);
}

void JXUIBundleBase::setBoolParameterValue_to(int32_t param, bool value) {
  for (int i = 0; i < kJXUILevelCount; ++i)
    if (resolutions_[i]) setBoolParameterValue_to_inResolutionData(param, value, resolutions_[i]);
}

void JXUIBundleBase::copyResolution_into(int from, int to) {
  if (!validLevel(from) || !validLevel(to) || !resolutions_[from] || !resolutions_[to]) return;
  // The ratio passed is that of the target level, so the copy is fitted to its new density and
  // does not keep the source's ratio.
  copyResolutionData_into_withRatio(resolutions_[from], resolutions_[to], resolutionPPIs_[to] / resolutionPPIs_[0]);
}

void JXUIBundleBase::saveResolutions() {
  for (int i = 0; i < kJXUILevelCount; ++i)
    if (resolutions_[i] && saveresolutions_[i]) saveResolutionData_into(resolutions_[i], saveresolutions_[i]);
}

// Needs an earlier saveResolutions: until then the save records hold only the zeros they were
// allocated with.
void JXUIBundleBase::restoreResolutions() {
  for (int i = 0; i < kJXUILevelCount; ++i)
    if (resolutions_[i] && saveresolutions_[i]) restoreResolutionData_from(resolutions_[i], saveresolutions_[i]);
}

Ref<JXImage> JXUIBundleBase::buttonResultForResolution(int level) {
  // An unusable level gives null here and an empty rectangle in the next method.
  return validLevel(level) && resolutions_[level] ? buttonResultForResolutionData(resolutions_[level]) : nullptr;
}

DXRect JXUIBundleBase::buttonRectangleForResolution(int level) {
  return validLevel(level) && resolutions_[level] ? buttonRectangleForResolutionData(resolutions_[level]) : DXRect{};
}

void JXUIBundleBase::measurements_fromResolution(Measurements* m, int level) {
  // For an unusable level m is left untouched, so the caller cannot tell from it that nothing was
  // measured.
  if (validLevel(level) && resolutions_[level]) measurements_fromResolutionData(m, resolutions_[level]);
}

void JXUIBundleBase::resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(Measurements* m, int level,
                                                                                       float width, float height,
                                                                                       bool integerSizes) {
  // As above, an unusable level leaves m as it was.
  if (validLevel(level) && resolutions_[level])
    resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(m, resolutions_[level], width, height,
                                                                          integerSizes);
}

// Shortens a decimal text: "1.500" becomes "1.5" and "2.00" becomes "2".
void JXUIBundleBase::simplifyFloatString_to(const char* text, char* buffer) {
  // At most 255 bytes, so that the result and its terminator fit in the
  // buffer of 256 bytes.
  size_t length = strnlen(text, 255);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  // A text without a decimal point has no fraction to shorten ("10" stays).
  if (!std::memchr(buffer, '.', length)) return;
  while (length > 0 && buffer[length - 1] == '0') buffer[--length] = '\0';
  // Once its zeros are gone, "2.00" is "2."; the added zero makes it "2.0", the form that the next
  // step looks for.
  if (length > 0 && buffer[length - 1] == '.') {
    buffer[length++] = '0';
    buffer[length] = '\0';
  }
  // Takes off ".0" only when a character stands before it: "2.0" becomes "2", while ".0" stays, as
  // it would otherwise end up empty.
  if (length >= 3 && buffer[length - 2] == '.' && buffer[length - 1] == '0') {
    length -= 2;
    buffer[length] = '\0';
  }
}
