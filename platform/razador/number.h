#pragma once
// MRNumber: a value box for one C number (every integer type, float,
// double) or a boolean; one class with the base library's numbers and
// booleans. Numbers compare by numeric value, whatever their types.

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/comparison.h"
#include "platform/razador/number_conversion.h"
#include "platform/razador/value.h"

class HELVIN_EXPORT MRNumber : public MRValue {
    MR_DECLARE_CLASS(MRNumber, MRValue)

 public:
    MRNumber() = default;

    static Ref<MRNumber> numberWithChar(signed char v);
    static Ref<MRNumber> numberWithUnsignedChar(unsigned char v);
    static Ref<MRNumber> numberWithShort(short v);
    static Ref<MRNumber> numberWithUnsignedShort(unsigned short v);
    static Ref<MRNumber> numberWithInt(int v);
    static Ref<MRNumber> numberWithUnsignedInt(unsigned v);
    static Ref<MRNumber> numberWithLong(long v);
    static Ref<MRNumber> numberWithUnsignedLong(unsigned long v);
    static Ref<MRNumber> numberWithLongLong(long long v);
    static Ref<MRNumber> numberWithUnsignedLongLong(unsigned long long v);
    static Ref<MRNumber> numberWithInteger(long v) { return numberWithLong(v); }
    static Ref<MRNumber> numberWithUnsignedInteger(unsigned long v) { return numberWithUnsignedLong(v); }
    static Ref<MRNumber> numberWithFloat(float v);
    static Ref<MRNumber> numberWithDouble(double v);
    // The shared true and false objects.
    static Ref<MRNumber> numberWithBool(bool v);
    static MRNumber* trueValue();
    static MRNumber* falseValue();

    // Conversions never fail; values out of range saturate (from floating
    // point) or wrap (between integers), NaN reads as 0.
    signed char charValue() const { return as<signed char>(); }
    unsigned char unsignedCharValue() const { return as<unsigned char>(); }
    short shortValue() const { return as<short>(); }
    unsigned short unsignedShortValue() const { return as<unsigned short>(); }
    int intValue() const { return as<int>(); }
    unsigned unsignedIntValue() const { return as<unsigned>(); }
    long longValue() const { return as<long>(); }
    unsigned long unsignedLongValue() const { return as<unsigned long>(); }
    long long longLongValue() const { return as<long long>(); }
    unsigned long long unsignedLongLongValue() const { return as<unsigned long long>(); }
    long integerValue() const { return as<long>(); }
    unsigned long unsignedIntegerValue() const { return as<unsigned long>(); }
    float floatValue() const { return as<float>(); }
    double doubleValue() const { return as<double>(); }
    bool boolValue() const { return as<bool>(); }

    // The value as T; true when the conversion kept it exactly.
    template <class T>
    bool getValueAs(T* out) const {
        return mr::convertNumber(storage_, out);
    }

    bool isBoolean() const { return storage_.kind == mr::NumberStorage::Bool; }
    bool isFloatingPoint() const {
        return storage_.kind == mr::NumberStorage::Float || storage_.kind == mr::NumberStorage::Double;
    }
    const mr::NumberStorage& storage() const { return storage_; }

    MRComparisonResult compare(const MRNumber* other) const;
    bool isEqualToNumber(const MRNumber* other) const;

    const char* objCType() const override;
    void getValue(void* out) const override;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;

 private:
    template <class T>
    T as() const {
        T v{};
        mr::convertNumber(storage_, &v);
        return v;
    }
    static Ref<MRNumber> make(mr::NumberStorage s, char type);

    mr::NumberStorage storage_;
    char type_[2] = {'i', 0};
};
