// The base library's number, boolean and null functions over MRNumber and
// MRNull.

#include <cstring>

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"

namespace {

template <class T>
T load(const void* value) {
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

template <class T>
BQBoolean store(BQNumberRef number, void* value) {
    T v{};
    bool exact = number->getValueAs(&v);
    std::memcpy(value, &v, sizeof v);
    return exact;
}

}  // namespace

extern "C" {

BQNumberRef BQNumberCreate(BQNumberType type, const void* value) {
    if (!value) return nullptr;
    switch (type) {
    case kBQNumberSInt8Type:
    case kBQNumberCharType: return bq::give(MRNumber::numberWithChar(load<signed char>(value)));
    case kBQNumberSInt16Type:
    case kBQNumberShortType: return bq::give(MRNumber::numberWithShort(load<short>(value)));
    case kBQNumberSInt32Type:
    case kBQNumberIntType: return bq::give(MRNumber::numberWithInt(load<int>(value)));
    case kBQNumberSInt64Type:
    case kBQNumberLongLongType: return bq::give(MRNumber::numberWithLongLong(load<long long>(value)));
    case kBQNumberLongType:
    case kBQNumberIndexType: return bq::give(MRNumber::numberWithLong(load<long>(value)));
    case kBQNumberFloat32Type:
    case kBQNumberFloatType: return bq::give(MRNumber::numberWithFloat(load<float>(value)));
    case kBQNumberFloat64Type:
    case kBQNumberDoubleType: return bq::give(MRNumber::numberWithDouble(load<double>(value)));
    }
    return nullptr;
}

BQNumberType BQNumberGetType(BQNumberRef number) {
    if (!number) return kBQNumberSInt32Type;
    switch (number->objCType()[0]) {
    case 'c': case 'C': case 'B': return kBQNumberSInt8Type;
    case 's': case 'S': return kBQNumberSInt16Type;
    case 'i': return kBQNumberSInt32Type;
    case 'f': return kBQNumberFloat32Type;
    case 'd': return kBQNumberFloat64Type;
    default: return kBQNumberSInt64Type;  // 64-bit and unsigned 32-bit values
    }
}

BQIndex BQNumberGetByteSize(BQNumberRef number) {
    switch (BQNumberGetType(number)) {
    case kBQNumberSInt8Type: return 1;
    case kBQNumberSInt16Type: return 2;
    case kBQNumberSInt32Type:
    case kBQNumberFloat32Type: return 4;
    default: return 8;
    }
}

BQBoolean BQNumberIsFloatType(BQNumberRef number) { return number && number->isFloatingPoint(); }

BQBoolean BQNumberGetValue(BQNumberRef number, BQNumberType type, void* value) {
    if (!number || !value) return false;
    switch (type) {
    case kBQNumberSInt8Type:
    case kBQNumberCharType: return store<signed char>(number, value);
    case kBQNumberSInt16Type:
    case kBQNumberShortType: return store<short>(number, value);
    case kBQNumberSInt32Type:
    case kBQNumberIntType: return store<int>(number, value);
    case kBQNumberSInt64Type:
    case kBQNumberLongLongType: return store<long long>(number, value);
    case kBQNumberLongType:
    case kBQNumberIndexType: return store<long>(number, value);
    case kBQNumberFloat32Type:
    case kBQNumberFloatType: return store<float>(number, value);
    case kBQNumberFloat64Type:
    case kBQNumberDoubleType: return store<double>(number, value);
    }
    return false;
}

BQComparisonResult BQNumberCompare(BQNumberRef a, BQNumberRef b, void*) {
    if (!a || !b) return a == b ? kBQCompareEqualTo : a ? kBQCompareGreaterThan : kBQCompareLessThan;
    return a->compare(b);
}

BQBooleanRef BQBooleanGetTrueValue(void) { return MRNumber::trueValue(); }
BQBooleanRef BQBooleanGetFalseValue(void) { return MRNumber::falseValue(); }

BQBoolean BQBooleanGetValue(BQBooleanRef boolean) { return boolean && boolean->boolValue(); }

BQNullRef BQNullGetNullValue(void) { return MRNull::null(); }

}  // extern "C"
