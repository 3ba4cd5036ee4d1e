// Timing functions, value functions, vectors and the render values of the
// layer C API.

#include "layer/c_api/bq_values.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "layer/c_api/bq_records.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/path.h"
#include "render/animation/function.h"
#include "render/animation/timing.h"
#include "render/images/image_from_dximage.h"
#include "server/backing_store/backing_store.h"
#include "toolkit/color.h"

namespace LV::BQ {

// Keeps timing functions, value functions and vectors as base-library instances whose bytes hold a
// small record, and turns API values into render objects. Each type is registered on first use,
// and accessors reach the record through a GetRecord function that answers null for other types,
// so getters fall back to 0 or null. Constant strings and named functions are made on demand,
// published with a compare-exchange and shared from then on. LVBQCopyRenderValue picks a
// conversion by the object's class or type id, while arrays and timing attributes have their own
// entry points.
LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// Null is tested first because the class check is a member call. The check also accepts
// subclasses, unlike the type id comparisons used for the types registered here.
bool is_string(BQTypeRef object) { return object && LVBQObject(object)->isKindOfClass(MRString::classRecord()); }

bool is_array(BQTypeRef object) { return object && LVBQObject(object)->isKindOfClass(MRArray::classRecord()); }

// Compares text, not pointers, so a caller's own string with the same characters matches. The
// is_string test keeps null and other objects away from BQEqual.
bool equals_constant(BQStringRef string, LVBQConstant constant) {
  return is_string(string) && BQEqual(string, LVBQGetConstant(constant));
}

// LVBQCopyRenderValue passes this one space to both the image and the color conversion, so both
// are given the same target.
DXColorSpace* display_space() { return LVGetColorSpace(3); }

}  // namespace LV::BQ

namespace {

// Indexed directly by LVBQConstant, so the order here must follow that enumeration. The lookups by
// name also rely on runs: the five timing names and the eleven value function names must each stay
// contiguous and in order. Repeated text such as "linear" is intended, since each entry is a
// separate constant.
const char* const kConstantText[kLVBQConstantCount] = {
    "kLVBQLayer", "kLVBQTransformLayer",
    "center", "top", "bottom", "left", "right", "topLeft", "topRight", "bottomLeft", "bottomRight", "resize",
    "resizeAspect", "resizeAspectFill",
    "nearest", "linear", "trilinear", "lanczos",
    "kLVBQBasicAnimation", "kLVBQKeyframeAnimation", "kLVBQTransition", "kLVBQAnimationGroup",
    "linear", "discrete", "paced", "rotateAuto", "rotateAutoReverse",
    "removed", "forwards", "backwards", "both",
    "fade", "moveIn", "push", "reveal", "fromRight", "fromLeft", "fromTop", "fromBottom",
    "default", "linear", "easeIn", "easeOut", "easeInEaseOut",
    "rotateX", "rotateY", "rotateZ", "scale", "scaleX", "scaleY", "scaleZ", "translate", "translateX",
    "translateY", "translateZ",
    "port_name", "port_number",
};

// ---- Timing functions ------------------------------------------------------

BQBoolean timingEqual(BQTypeRef a, BQTypeRef b) {
  const auto* x = static_cast<const LVBQTimingFunctionRecord*>(BQRuntimeGetInstanceData(a));
  const auto* y = static_cast<const LVBQTimingFunctionRecord*>(BQRuntimeGetInstanceData(b));
  // The comparison is exact, with no tolerance: 0.1f and a value one rounding step away are
  // different functions.
  for (int i = 0; i < 4; ++i)
    if (x->points[i] != y->points[i]) return false;
  return true;
}

// An unsigned hash of a sum: the bits of the value, so that negative sums
// and NaN (whose conversion to an unsigned integer is undefined) still hash.
BQHashCode hashOfDouble(double sum) {
  if (sum == 0) sum = 0;  // -0 hashes as 0, as it compares equal
  // NaNs can differ in their bits, so they are folded into one before the bits are copied below.
  if (std::isnan(sum)) sum = NAN;
  // Only sums from 0 up to, but not including, 2^64 can be converted, and the fraction is dropped:
  // 35.9 hashes as 35. Negative sums, infinity and NaN fall through to the bit copy.
  if (sum >= 0 && sum < 18446744073709551616.0) return BQHashCode(sum);
  uint64_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  return BQHashCode(bits);
}

// The hash must agree with timingEqual: equal points give equal sums. For the default curve the
// sum is 256 + 102.4 + 256 + 1024 = 1638.4, which hashes as 1638. Reordered points can collide,
// and timingEqual then tells them apart.
BQHashCode timingHash(BQTypeRef object) {
  const auto* r = static_cast<const LVBQTimingFunctionRecord*>(BQRuntimeGetInstanceData(object));
  const float sum = r->points[0] * 1024 + r->points[1] * 1024 + r->points[2] * 1024 + r->points[3] * 1024;
  return hashOfDouble(sum);
}

// There is no finalize callback because the record is four plain floats and owns nothing.
const BQRuntimeClass kTimingClass = {0, "LVBQTimingFunction", nullptr, nullptr, timingEqual, timingHash, nullptr};

struct NamedTiming {
  float points[4];
};
// Rows are in the order of the timing names in kConstantText: default, linear, easeIn, easeOut,
// easeInEaseOut. Each holds c1x, c1y, c2x, c2y. LVBQTimingFunctionGetFunctionWithName uses one
// index for both tables, so they must change together.
const NamedTiming kTimingTable[5] = {
    {{0.25f, 0.1f, 0.25f, 1}}, {{0, 0, 1, 1}}, {{0.42f, 0, 1, 1}}, {{0, 0, 0.58f, 1}}, {{0.42f, 0, 0.58f, 1}}};

// ---- Value functions -------------------------------------------------------

void valueFinalize(BQTypeRef object) {
  // Drops the reference that leak() handed to the record. This also runs for an instance that lost
  // the race to be published in LVBQValueFunctionGetFunctionWithName.
  auto* r = static_cast<LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(object));
  if (r->function) r->function->unref();
}
BQBoolean valueEqual(BQTypeRef a, BQTypeRef b) {
  // The index alone identifies a value function, because the render function is made from it.
  return static_cast<const LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(a))->index ==
         static_cast<const LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(b))->index;
}
BQHashCode valueHash(BQTypeRef object) {
  return static_cast<const LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(object))->index;
}
const BQRuntimeClass kValueFunctionClass = {0, "LVBQValueFunction", nullptr, valueFinalize, valueEqual, valueHash,
                                            nullptr};
// One slot per value function, indexed like the names from rotateX to translateZ. A filled slot
// keeps its instance's creation reference and is not cleared again.
std::atomic<BQTypeRef> _value_functions[11];

// ---- Vectors ---------------------------------------------------------------

BQBoolean vectorEqual(BQTypeRef a, BQTypeRef b) {
  const auto* x = static_cast<const LVBQVectorRecord*>(BQRuntimeGetInstanceData(a));
  const auto* y = static_cast<const LVBQVectorRecord*>(BQRuntimeGetInstanceData(b));
  // Counts must match before the values are read, or the loop could run past the end of the
  // shorter record.
  if (x->count != y->count) return false;
  for (uint64_t i = 0; i < x->count; ++i)
    if (x->values[i] != y->values[i]) return false;
  return true;
}
BQHashCode vectorHash(BQTypeRef object) {
  const auto* r = static_cast<const LVBQVectorRecord*>(BQRuntimeGetInstanceData(object));
  double h = 0;
  // Multiplying by 33 makes order count: {1, 2} gives 1 * 33 + 2 = 35, while {2, 1} gives 67. An
  // empty vector hashes as 0.
  for (uint64_t i = 0; i < r->count; ++i) h = h * 33 + r->values[i];
  return hashOfDouble(h);
}
const BQRuntimeClass kVectorClass = {0, "LVBQVector", nullptr, nullptr, vectorEqual, vectorHash, nullptr};

}  // namespace

BQStringRef LVBQGetConstant(LVBQConstant constant) {
  static std::atomic<BQStringRef> strings[kLVBQConstantCount];
  // The unsigned casts turn a negative constant into a huge one, so a single test rejects both
  // ends of the range.
  if (unsigned(constant) >= unsigned(kLVBQConstantCount)) return nullptr;
  BQStringRef s = strings[constant].load(std::memory_order_acquire);
  if (s) return s;
  // No copy is needed because the characters are string literals, which last as long as the
  // process.
  BQStringRef made = BQStringCreateWithCStringNoCopy(kConstantText[constant], kBQStringEncodingASCII);
  BQStringRef expected = nullptr;
  // If another thread filled the slot first, the exchange fails and loads that thread's string
  // into expected. The spare is released and the winner returned, so callers all see one string
  // per constant. The slot owns it, so callers must not release the result.
  if (!strings[constant].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    BQRelease(made);
    return expected;
  }
  return made;
}

BQTypeID LVBQTimingFunctionGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kTimingClass, &id);
}

const LVBQTimingFunctionRecord* LVBQTimingFunctionGetRecord(LVBQTimingFunctionRef function) {
  // The type check is what makes the cast below valid: the instance bytes have this layout only
  // for this type.
  if (!function || BQGetTypeID(function) != LVBQTimingFunctionGetTypeID()) return nullptr;
  return static_cast<const LVBQTimingFunctionRecord*>(BQRuntimeGetInstanceData(function));
}

// Returns a new instance that the caller owns, or null if it can't be allocated. The points are
// stored as given, without a range check.
LVBQTimingFunctionRef LVBQTimingFunctionCreate(float c1x, float c1y, float c2x, float c2y) {
  BQTypeRef object = BQRuntimeCreateInstance(LVBQTimingFunctionGetTypeID(), sizeof(LVBQTimingFunctionRecord));
  if (!object) return nullptr;
  auto* r = static_cast<LVBQTimingFunctionRecord*>(BQRuntimeGetInstanceData(object));
  r->points[0] = c1x;
  r->points[1] = c1y;
  r->points[2] = c2x;
  r->points[3] = c2y;
  return static_cast<LVBQTimingFunctionRef>(const_cast<void*>(object));
}

float LVBQTimingFunctionGetControlPoint(LVBQTimingFunctionRef function, size_t index) {
  const LVBQTimingFunctionRecord* r = LVBQTimingFunctionGetRecord(function);
  // Indexes 0 to 3 are c1x, c1y, c2x, c2y. A larger index, or a handle of another type, reads as
  // 0.
  return r && index < 4 ? r->points[index] : 0;
}

LVBQTimingFunctionRef LVBQTimingFunctionGetFunctionWithName(BQStringRef name) {
  // Made once per name and kept for the process; callers hold LVBQLock.
  static std::atomic<LVBQTimingFunctionRef> shared[5];
  for (int i = 0; i < 5; ++i) {
    // An unknown, null or non-string name matches none of the five and ends at the null return.
    if (!LV::BQ::equals_constant(name, LVBQConstant(kLVBQConstantTimingFunctionDefault + i))) continue;
    LVBQTimingFunctionRef f = shared[i].load(std::memory_order_acquire);
    if (f) return f;
    const float* p = kTimingTable[i].points;
    LVBQTimingFunctionRef made = LVBQTimingFunctionCreate(p[0], p[1], p[2], p[3]);
    LVBQTimingFunctionRef expected = nullptr;
    // Only one instance may stay in the slot. A thread that loses drops its own and returns the
    // one already stored, so the result is borrowed, unlike that of LVBQTimingFunctionCreate.
    if (!shared[i].compare_exchange_strong(expected, made)) {
      BQRelease(made);
      return expected;
    }
    return made;
  }
  return nullptr;
}

BQHashCode LVBQTimingFunctionHash(LVBQTimingFunctionRef function) { return timingHash(function); }

BQTypeID LVBQValueFunctionGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kValueFunctionClass, &id);
}

const LVBQValueFunctionRecord* LVBQValueFunctionGetRecord(LVBQValueFunctionRef function) {
  if (!function || BQGetTypeID(function) != LVBQValueFunctionGetTypeID()) return nullptr;
  return static_cast<const LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(function));
}

LVBQValueFunctionRef LVBQValueFunctionGetFunctionWithName(BQStringRef name) {
  for (uint32_t i = 0; i < 11; ++i) {
    if (!LV::BQ::equals_constant(name, LVBQConstant(kLVBQConstantValueFunctionRotateX + i))) continue;
    BQTypeRef f = _value_functions[i].load(std::memory_order_acquire);
    if (f) return static_cast<LVBQValueFunctionRef>(const_cast<void*>(f));
    BQTypeRef made = BQRuntimeCreateInstance(LVBQValueFunctionGetTypeID(), sizeof(LVBQValueFunctionRecord));
    if (!made) return nullptr;
    auto* r = static_cast<LVBQValueFunctionRecord*>(BQRuntimeGetInstanceData(made));
    // The record must be complete before the exchange below publishes it, since other threads may
    // read the index and function as soon as they load the slot.
    r->index = i;
    // leak() gives the reference to the record, and valueFinalize gives it back.
    r->function = LV::Render::NamedFunction::new_function(i).leak();
    BQTypeRef expected = nullptr;
    // On failure expected holds the instance stored by the other thread. Releasing the spare
    // finalizes it, which also drops its render function.
    if (!_value_functions[i].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      BQRelease(made);
      made = expected;
    }
    return static_cast<LVBQValueFunctionRef>(const_cast<void*>(made));
  }
  return nullptr;
}

BQStringRef LVBQValueFunctionGetName(LVBQValueFunctionRef function) {
  const LVBQValueFunctionRecord* r = LVBQValueFunctionGetRecord(function);
  // Index 10 is translateZ, the last of the eleven names. Anything larger would run on into
  // unrelated constants.
  if (!r || r->index > 10) return nullptr;
  return LVBQGetConstant(LVBQConstant(kLVBQConstantValueFunctionRotateX + r->index));
}

void* LVBQValueFunctionGetRenderValue(LVBQValueFunctionRef function) {
  const LVBQValueFunctionRecord* r = LVBQValueFunctionGetRecord(function);
  // The pointer is borrowed: no reference is added, so it is good only while the value function
  // lives.
  return r ? r->function : nullptr;
}

BQTypeID LVBQVectorGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kVectorClass, &id);
}

const LVBQVectorRecord* LVBQVectorGetRecord(LVBQVectorRef vector) {
  if (!vector || BQGetTypeID(vector) != LVBQVectorGetTypeID()) return nullptr;
  return static_cast<const LVBQVectorRecord*>(BQRuntimeGetInstanceData(vector));
}

LVBQVectorRef LVBQVectorCreate(size_t count, const double* values) {
  // Keeps the size computed below from wrapping. With a 64-bit size_t and the 16-byte record, the
  // largest count let through is 2^61 - 3; a wrapped size would allocate too little for the copy.
  if (count > (SIZE_MAX - sizeof(LVBQVectorRecord)) / sizeof(double)) return nullptr;
  if (count && !values) return nullptr;
  // The record already contains one double, so this allocates one more than needed: 4 values take
  // 16 + 32 = 48 bytes, of which 40 are used. It also keeps a count of 0 valid.
  BQTypeRef object = BQRuntimeCreateInstance(LVBQVectorGetTypeID(), sizeof(LVBQVectorRecord) + count * sizeof(double));
  if (!object) return nullptr;
  auto* r = static_cast<LVBQVectorRecord*>(BQRuntimeGetInstanceData(object));
  r->count = count;
  // With a count of 0 the values pointer may be null, and memcpy must not be given null even for
  // no bytes.
  if (count) std::memcpy(r->values, values, count * sizeof(double));
  return static_cast<LVBQVectorRef>(const_cast<void*>(object));
}

LVBQVectorRef LVBQVectorCreateRect(DXRect rect) {
  // A rectangle is stored as two corners, not as origin and size: origin (10, 20) with size 30 by
  // 40 becomes {10, 20, 40, 60}. LVBQVectorGetRect subtracts to get the size back.
  const double values[4] = {rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                            rect.origin.y + rect.size.height};
  return LVBQVectorCreate(4, values);
}

size_t LVBQVectorGetCount(LVBQVectorRef vector) {
  const LVBQVectorRecord* r = LVBQVectorGetRecord(vector);
  return r ? size_t(r->count) : 0;
}

double LVBQVectorGetValue(LVBQVectorRef vector, size_t index) {
  const LVBQVectorRecord* r = LVBQVectorGetRecord(vector);
  return r && index < r->count ? r->values[index] : 0;
}

// Fills the whole output: entries past the end of the vector are set to 0, and a null or foreign
// handle gives all zeros. Asking for 4 from {5, 6} writes 5, 6, 0, 0.
void LVBQVectorCopyValues(LVBQVectorRef vector, size_t count, double* values) {
  if (!values) return;
  const LVBQVectorRecord* r = LVBQVectorGetRecord(vector);
  const size_t n = r ? std::min<size_t>(count, size_t(r->count)) : 0;
  for (size_t i = 0; i < count; ++i) values[i] = i < n ? r->values[i] : 0;
}

DXRect LVBQVectorGetRect(LVBQVectorRef vector) {
  double v[4];
  // The copy writes all four entries whatever the vector holds, so v is never read uninitialized.
  // A null vector gives the zero rectangle.
  LVBQVectorCopyValues(vector, 4, v);
  return {{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}};
}

BQHashCode LVBQVectorHash(LVBQVectorRef vector) { return vectorHash(vector); }

// ---- Render values -------------------------------------------------------------

Ref<LV::Render::Vector> LVBQNumberCopyRenderValue(BQNumberRef number) {
  double value = 0;
  if (!number) return nullptr;
  BQNumberGetValue(number, kBQNumberDoubleType, &value);
  return LV::Render::Vector::new_vector(1, &value);
}

Ref<LV::Render::Vector> LVBQVectorCopyRenderValue(LVBQVectorRef vector) {
  const LVBQVectorRecord* r = LVBQVectorGetRecord(vector);
  // The render vector takes a 32-bit count, so a longer vector is refused instead of being cut
  // short by the cast.
  if (!r || r->count > UINT32_MAX) return nullptr;
  return LV::Render::Vector::new_vector(uint32_t(r->count), r->values);
}

Ref<LV::Render::Object> LVBQCopyRenderValue(BQTypeRef value) {
  if (!value) return nullptr;
  MRObject* object = LVBQObject(value);
  // Two kinds of test follow: isKindOfClass for runtime classes, and exact type ids for the base
  // library's numbers and booleans and for vectors.
  const BQTypeID type = BQGetTypeID(value);
  if (object->isKindOfClass(DXImage::classRecord()))
    return LV::Render::copy_image(static_cast<DXImage*>(object), LV::BQ::display_space(), false);
  if (LVBackingStoreIsBackingStore(object)) {
    LV::Render::Image* image = LVBackingStoreGetRenderImage(static_cast<LVBackingStore*>(object));
    return Ref<LV::Render::Object>(image);
  }
  if (object->isKindOfClass(DXColor::classRecord()))
    return LV::Render::Vector::new_color(static_cast<DXColor*>(object), LV::BQ::display_space());
  // Booleans share the number path and so also become one-element render vectors.
  if (type == BQNumberGetTypeID() || type == BQBooleanGetTypeID())
    return LVBQNumberCopyRenderValue(static_cast<BQNumberRef>(value));
  if (type == LVBQVectorGetTypeID()) return LVBQVectorCopyRenderValue(static_cast<LVBQVectorRef>(const_cast<void*>(value)));
  if (object->isKindOfClass(DXPath::classRecord())) return LV::Render::Path::new_path(static_cast<DXPath*>(object));
  // Shared surfaces, image queues and image providers have no render form
  // in this system: they convert to null like any other object.
  return nullptr;
}

Ref<LV::Render::Vector> LVBQArrayCopyRenderVector(BQArrayRef array) {
  // Also rejects null, so the calls below have a real array.
  if (!LV::BQ::is_array(array)) return nullptr;
  const BQIndex count = BQArrayGetCount(array);
  if (count > BQIndex(UINT32_MAX)) return nullptr;
  // Starting from zeros keeps positions fixed: an element that is not a number or boolean stays 0,
  // so [1, "a", 3] becomes {1, 0, 3}.
  std::vector<double> values(size_t(count), 0.0);
  for (BQIndex i = 0; i < count; ++i) {
    BQTypeRef element = BQArrayGetValueAtIndex(array, i);
    if (element && (BQGetTypeID(element) == BQNumberGetTypeID() || BQGetTypeID(element) == BQBooleanGetTypeID()))
      BQNumberGetValue(static_cast<BQNumberRef>(element), kBQNumberDoubleType, &values[size_t(i)]);
  }
  return LV::Render::Vector::new_vector(uint32_t(count), values.data());
}

Ref<LV::Render::Array> LVBQArrayCopyRenderArray(BQArrayRef array, BQTypeID type, LVBQRenderConvert convert) {
  if (!LV::BQ::is_array(array) || !convert) return nullptr;
  const BQIndex count = BQArrayGetCount(array);
  if (count > BQIndex(UINT32_MAX)) return nullptr;
  // Slots start as null, and an element that is skipped or converts to null leaves its slot null.
  // Indexes in the result therefore match those of the source array.
  std::vector<const void*> elements(size_t(count), nullptr);
  for (BQIndex i = 0; i < count; ++i) {
    BQTypeRef element = BQArrayGetValueAtIndex(array, i);
    // A type of 0 accepts elements of any type; otherwise the id must match exactly. leak()
    // releases ownership from the temporary Ref, which would otherwise drop the object at the end
    // of the statement.
    if (element && (type == 0 || BQGetTypeID(element) == type)) elements[size_t(i)] = convert(element).leak();
  }
  // The array takes the converted references.
  return LV::Render::Array::new_array(uint32_t(count), elements.data(), false, 0);
}

namespace {

double real_value(const void* value, _LVValueType type) {
  // Numbers arrive widened: floats as doubles, integers as longs.
  if (type == kLVValueDouble) return *static_cast<const double*>(value);
  // The value argument points at the number, so the type must pick the width to read. Types other
  // than double and float give 0.
  if (type == kLVValueFloat) return *static_cast<const float*>(value);
  return 0;
}

// Called by LVAttrListForeach for an attribute, with the Timing being filled passed as info. Names
// not listed here are ignored, so the list may carry attributes that have nothing to do with
// timing.
void timing_set(LVAtom atom, const void* value, _LVValueType type, void* info) {
  using LV::Render::Timing;
  auto* timing = static_cast<Timing*>(info);
  const char* name = LVAtomGetCString(atom);
  if (!name) return;
  if (!std::strcmp(name, "fillMode")) {
    // The range test covers the object pointer types and depends on their enumerators staying next
    // to each other. Anything else is not a string reference and must not be read as one.
    if (type < kLVValueAssignedPointer || type > kLVValueCopiedPointer) return;
    // The value is the address of the stored pointer, so one dereference gives the string.
    BQStringRef mode = *static_cast<BQStringRef const*>(value);
    if (LV::BQ::equals_constant(mode, kLVBQConstantFillModeForwards))
      timing->change_flags(Timing::kFlagFillsForwards, 0);
    else if (LV::BQ::equals_constant(mode, kLVBQConstantFillModeBackwards))
      timing->change_flags(Timing::kFlagFillsBackwards, 0);
    else if (LV::BQ::equals_constant(mode, kLVBQConstantFillModeBoth))
      timing->change_flags(Timing::kFlagFillsForwards | Timing::kFlagFillsBackwards, 0);
  } else if (!std::strcmp(name, "autoreverses")) {
    // The flag arrives as an integer. Either signedness can be read as unsigned here, as only zero
    // or nonzero matters, and zero leaves the flags untouched.
    if ((type == kLVValueLong || type == kLVValueUnsignedLong) && *static_cast<const uint64_t*>(value) != 0)
      timing->change_flags(Timing::kFlagAutoreverses, 0);
  } else if (!std::strcmp(name, "beginTime")) {
    timing->set_begin_time(real_value(value, type));
  } else if (!std::strcmp(name, "duration")) {
    // Duration, speed and repeat are narrowed to float, while begin time and time offset keep
    // double precision.
    timing->set_duration(float(real_value(value, type)));
  } else if (!std::strcmp(name, "speed")) {
    timing->set_speed(float(real_value(value, type)));
  } else if (!std::strcmp(name, "timeOffset")) {
    timing->set_time_offset(real_value(value, type));
  } else if (!std::strcmp(name, "repeatCount")) {
    timing->set_repeat(float(real_value(value, type)));
  } else if (!std::strcmp(name, "repeatDuration")) {
    timing->set_repeat(float(real_value(value, type)));
    // Count and duration share the one repeat value, and this flag marks it as a duration. A
    // repeatCount of 5 sets 5 alone; a repeatDuration of 5 sets 5 and the flag.
    timing->change_flags(Timing::kFlagRepeatDuration, 0);
  }
}

}  // namespace

Ref<LV::Render::Timing> LVBQTimingCopyRenderValue(const _LVAttrList* attributes) {
  // adopt takes over the reference that new produced, without adding a second one that nothing
  // would drop.
  Ref<LV::Render::Timing> timing = Ref<LV::Render::Timing>::adopt(new LV::Render::Timing);
  // The callback gets a bare pointer, which stays good because the local Ref holds the object
  // throughout. Attributes that are absent leave the defaults of a new Timing in place.
  LVAttrListForeach(attributes, &timing_set, timing.get());
  return timing;
}
