/*
 * Boxes C numbers as a kind-tagged 64-bit store plus a one-letter type code. The factories widen
 * their argument and go through make, except that booleans come from two shared objects. The store
 * drives comparison, hashing and text, while the type code only decides how getValue writes the
 * value out. Comparison and hash must change together, because numbers of different types can be
 * equal and must then hash alike.
 */
#include "platform/razador/number.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRNumber, MRValue)

namespace {

using mr::NumberStorage;

// The kind tells readers which union member is live, so the two are set together. Narrow types
// widen without loss: a char of -5 is held as i = -5.
NumberStorage signedValue(int64_t v) {
    NumberStorage s;
    s.kind = NumberStorage::Signed;
    s.i = v;
    return s;
}

NumberStorage unsignedValue(uint64_t v) {
    NumberStorage s;
    s.kind = NumberStorage::Unsigned;
    s.u = v;
    return s;
}

// The exact value of a number (x86-64's long double holds every 64-bit
// integer exactly).
long double exactValue(const NumberStorage& s) {
    switch (s.kind) {
    case NumberStorage::Signed:
    case NumberStorage::Bool: return static_cast<long double>(s.i);
    case NumberStorage::Unsigned: return static_cast<long double>(s.u);
    case NumberStorage::Float: return s.f;
    case NumberStorage::Double: return s.d;
    }
    return 0;
}

bool isInteger(const NumberStorage& s) { return s.kind != NumberStorage::Float && s.kind != NumberStorage::Double; }

// 128 bits hold both the signed and the unsigned 64-bit range, so neither side of a comparison
// wraps. A Bool reads i, where its 0 or 1 is kept.
__int128 exactInteger(const NumberStorage& s) {
    return s.kind == NumberStorage::Unsigned ? static_cast<__int128>(s.u) : static_cast<__int128>(s.i);
}

}  // namespace

// Only the first character is set; the second stays 0 from the initializer, which keeps objCType a
// terminated string.
Ref<MRNumber> MRNumber::make(NumberStorage s, char type) {
    Ref<MRNumber> n = MRMake<MRNumber>();
    n->storage_ = s;
    n->type_[0] = type;
    return n;
}

Ref<MRNumber> MRNumber::numberWithChar(signed char v) { return make(signedValue(v), 'c'); }
Ref<MRNumber> MRNumber::numberWithUnsignedChar(unsigned char v) { return make(unsignedValue(v), 'C'); }
Ref<MRNumber> MRNumber::numberWithShort(short v) { return make(signedValue(v), 's'); }
Ref<MRNumber> MRNumber::numberWithUnsignedShort(unsigned short v) { return make(unsignedValue(v), 'S'); }
Ref<MRNumber> MRNumber::numberWithInt(int v) { return make(signedValue(v), 'i'); }
Ref<MRNumber> MRNumber::numberWithUnsignedInt(unsigned v) { return make(unsignedValue(v), 'I'); }
// An 8-byte long shares the code of long long, so getValue copies 8 bytes for it.
Ref<MRNumber> MRNumber::numberWithLong(long v) { return make(signedValue(v), sizeof(long) == 8 ? 'q' : 'l'); }
Ref<MRNumber> MRNumber::numberWithUnsignedLong(unsigned long v) {
    return make(unsignedValue(v), sizeof(long) == 8 ? 'Q' : 'L');
}
Ref<MRNumber> MRNumber::numberWithLongLong(long long v) { return make(signedValue(v), 'q'); }
Ref<MRNumber> MRNumber::numberWithUnsignedLongLong(unsigned long long v) { return make(unsignedValue(v), 'Q'); }

Ref<MRNumber> MRNumber::numberWithFloat(float v) {
    NumberStorage s;
    s.kind = NumberStorage::Float;
    s.f = v;
    return make(s, 'f');
}

Ref<MRNumber> MRNumber::numberWithDouble(double v) {
    NumberStorage s;
    s.kind = NumberStorage::Double;
    s.d = v;
    return make(s, 'd');
}

MRNumber* MRNumber::trueValue() {
    // Process-lifetime objects: made on first use, never released.
    static MRNumber* const value = [] {
        NumberStorage s;
        s.kind = NumberStorage::Bool;
        s.i = 1;
        // Leaking gives up the owning reference, so the pointer stays valid for every later
        // caller.
        return make(s, 'B').leak();
    }();
    return value;
}

MRNumber* MRNumber::falseValue() {
    static MRNumber* const value = [] {
        NumberStorage s;
        s.kind = NumberStorage::Bool;
        s.i = 0;
        return make(s, 'B').leak();
    }();
    return value;
}

Ref<MRNumber> MRNumber::numberWithBool(bool v) { return Ref<MRNumber>(v ? trueValue() : falseValue()); }

const char* MRNumber::objCType() const { return type_; }

// Writes as many bytes as the type in objCType takes, so out needs that much room. Copying
// bytewise puts no alignment demand on out. The default case serves 'd'.
void MRNumber::getValue(void* out) const {
    if (!out) return;
    switch (type_[0]) {
    case 'c': { signed char v = charValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'C': { unsigned char v = unsignedCharValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'B': { bool v = boolValue(); std::memcpy(out, &v, sizeof v); break; }
    case 's': { short v = shortValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'S': { unsigned short v = unsignedShortValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'i': { int v = intValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'I': { unsigned v = unsignedIntValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'l': { long v = longValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'L': { unsigned long v = unsignedLongValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'q': { long long v = longLongValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'Q': { unsigned long long v = unsignedLongLongValue(); std::memcpy(out, &v, sizeof v); break; }
    case 'f': { float v = floatValue(); std::memcpy(out, &v, sizeof v); break; }
    default: { double v = doubleValue(); std::memcpy(out, &v, sizeof v); break; }
    }
}

MRComparisonResult MRNumber::compare(const MRNumber* other) const {
    if (!other) return MROrderedDescending;
    // Integers stay out of floating point, and -1 orders below 18446744073709551615 although both
    // have the same 64 bits.
    if (isInteger(storage_) && isInteger(other->storage_)) {
        __int128 a = exactInteger(storage_), b = exactInteger(other->storage_);
        return a < b ? MROrderedAscending : a > b ? MROrderedDescending : MROrderedSame;
    }
    long double a = exactValue(storage_), b = exactValue(other->storage_);
    // NaN orders below every number and equal to itself.
    bool an = std::isnan(a), bn = std::isnan(b);
    // Without this step both tests below would be false for a NaN, making it equal to every
    // number.
    if (an || bn) return an && bn ? MROrderedSame : an ? MROrderedAscending : MROrderedDescending;
    return a < b ? MROrderedAscending : a > b ? MROrderedDescending : MROrderedSame;
}

bool MRNumber::isEqualToNumber(const MRNumber* other) const { return other && compare(other) == MROrderedSame; }

bool MRNumber::isEqual(const MRObject* other) const {
    if (other == this) return true;
    // The cast gives null for a null or an object of another class, which then counts as unequal.
    // A true object equals an int 1, since kinds are not compared.
    const auto* n = dynamic_cast<const MRNumber*>(other);
    return n && isEqualToNumber(n);
}

uintptr_t MRNumber::hash() const {
    // Equal numbers hash alike: integral values hash as integers.
    uint64_t key;
    if (isInteger(storage_)) {
        key = static_cast<uint64_t>(exactInteger(storage_));
    } else {
        long double v = exactValue(storage_);
        // The bounds are -2^63 and 2^64, the span integers can take. Inside it 3.0 gets the key of
        // 3, -1.0 that of -1, and -0.0 that of 0; a larger value can equal no stored integer.
        if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0L && v < 18446744073709551616.0L) {
            key = static_cast<uint64_t>(static_cast<__int128>(v));
        } else {
            // Nothing is lost here, as the value began as a float or double; 0.5 gives the same
            // bits from either.
            double d = static_cast<double>(v);
            // NaNs compare equal whatever their payload bits, so one pattern stands for all.
            if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
            std::memcpy(&key, &d, sizeof key);
        }
    }
    // Folds high bits into low ones: fractions such as 0.5 and 0.25 differ only near the top of
    // the key.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<uintptr_t>(key);
}

Ref<MRString> MRNumber::description() const {
    char buffer[64];
    switch (storage_.kind) {
    case NumberStorage::Signed:
    case NumberStorage::Bool:
        return MRString::stringWithFormat("%lld", static_cast<long long>(storage_.i));
    case NumberStorage::Unsigned:
        return MRString::stringWithFormat("%llu", static_cast<unsigned long long>(storage_.u));
    case NumberStorage::Float: {
        // Gives the shortest text that reads back as the same float: 0.1f prints as 0.1, where
        // widening to double first would print 0.10000000149011612. One byte is held back for the
        // terminator.
        auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, storage_.f);
        *r.ptr = 0;
        return MRString::stringWithUTF8String(buffer);
    }
    case NumberStorage::Double: {
        auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, storage_.d);
        *r.ptr = 0;
        return MRString::stringWithUTF8String(buffer);
    }
    }
    return MRString::string();
}

// Sharing the object works because its value is set only in make and has no setter.
Ref<MRObject> MRNumber::copy() const { return Ref<MRObject>(const_cast<MRNumber*>(this)); }
