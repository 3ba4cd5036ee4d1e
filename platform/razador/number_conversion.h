#pragma once
// The stored value of a number object and its conversions to every C number
// type. A conversion always yields a defined result (no undefined casts) and
// tells whether it was exact.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace mr {

struct NumberStorage {
    enum Kind : uint8_t { Signed, Unsigned, Float, Double, Bool };
    Kind kind = Signed;
    union {
        int64_t i;
        uint64_t u;
        float f;
        double d;
    };
    NumberStorage() : i(0) {}
};

// Converts a double to the integer type T: NaN gives 0, out-of-range values
// saturate, fractions truncate toward zero; returns true when exact.
template <class T>
bool convertFloatingToInteger(double v, T* out) {
    if (std::isnan(v)) {
        *out = 0;
        return false;
    }
    // Bounds as doubles: the minimum is exact; 2^digits is one past the maximum.
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hiExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (v < lo) {
        *out = std::numeric_limits<T>::min();
        return false;
    }
    if (v >= hiExclusive) {
        *out = std::numeric_limits<T>::max();
        return false;
    }
    double t = std::trunc(v);
    *out = static_cast<T>(t);
    return t == v;
}

// Converts an integer to the integer type T: values out of T's range wrap as
// C conversions do; returns true when the value fits.
template <class T, class S>
bool convertIntegerToInteger(S v, T* out) {
    *out = static_cast<T>(v);
    if constexpr (std::is_signed_v<S> == std::is_signed_v<T>) {
        return static_cast<S>(*out) == v;
    } else if constexpr (std::is_signed_v<S>) {
        return v >= 0 && static_cast<std::make_unsigned_t<S>>(v) <= std::numeric_limits<T>::max();
    } else {
        return v <= static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max());
    }
}

// Converts a double to float: finite values beyond float's range become
// infinities; returns true when the value is kept exactly (NaN stays NaN).
inline bool convertDoubleToFloat(double v, float* out) {
    if (std::isnan(v)) {
        *out = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        // Values that round to the largest float are still representable.
        float m = std::numeric_limits<float>::max();
        double limit = static_cast<double>(m) + std::ldexp(1.0, 103);  // half an ulp above FLT_MAX
        if (std::fabs(v) < limit) {
            *out = v < 0 ? -m : m;
            return false;
        }
        *out = v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return false;
    }
    *out = static_cast<float>(v);
    return static_cast<double>(*out) == v;
}

// Converts an integer to double or float; true when exact.
template <class T, class S>
bool convertIntegerToFloating(S v, T* out) {
    *out = static_cast<T>(v);
    long double back = static_cast<long double>(*out);
    return back == static_cast<long double>(v);
}

// The value of a number as the C type T; true when exact.
template <class T>
bool convertNumber(const NumberStorage& n, T* out) {
    if constexpr (std::is_same_v<T, bool>) {
        switch (n.kind) {
        case NumberStorage::Signed: *out = n.i != 0; return n.i == 0 || n.i == 1;
        case NumberStorage::Unsigned: *out = n.u != 0; return n.u <= 1;
        case NumberStorage::Bool: *out = n.i != 0; return true;
        case NumberStorage::Float: *out = n.f != 0; return n.f == 0 || n.f == 1;
        case NumberStorage::Double: *out = n.d != 0; return n.d == 0 || n.d == 1;
        }
        return false;
    } else if constexpr (std::is_floating_point_v<T>) {
        switch (n.kind) {
        case NumberStorage::Signed:
        case NumberStorage::Bool: return convertIntegerToFloating(n.i, out);
        case NumberStorage::Unsigned: return convertIntegerToFloating(n.u, out);
        case NumberStorage::Float: *out = static_cast<T>(n.f); return true;
        case NumberStorage::Double:
            if constexpr (std::is_same_v<T, float>) {
                return convertDoubleToFloat(n.d, out);
            } else {
                *out = static_cast<T>(n.d);
                return true;
            }
        }
        return false;
    } else {
        switch (n.kind) {
        case NumberStorage::Signed:
        case NumberStorage::Bool: return convertIntegerToInteger(n.i, out);
        case NumberStorage::Unsigned: return convertIntegerToInteger(n.u, out);
        case NumberStorage::Float: return convertFloatingToInteger(static_cast<double>(n.f), out);
        case NumberStorage::Double: return convertFloatingToInteger(n.d, out);
        }
        return false;
    }
}

}  // namespace mr
