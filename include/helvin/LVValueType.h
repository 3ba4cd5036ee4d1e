#ifndef HELVIN_LVVALUETYPE_H
#define HELVIN_LVVALUETYPE_H

/* The value types of the layer model's typed property values: how a value
   is stored in attribute lists, boxed, compared and copied. 0 is no type. */

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _LVValueType {
    kLVValueNone = 0,
    kLVValueAssignedPointer = 1,
    kLVValueRetainedPointer = 2,
    kLVValueCopiedPointer = 3,
    kLVValueBlock = 4,
    kLVValueBool = 5,
    kLVValueChar = 6,
    kLVValueUnsignedChar = 7,
    kLVValueShort = 8,
    kLVValueUnsignedShort = 9,
    kLVValueInt = 10,
    kLVValueUnsignedInt = 11,
    kLVValueLong = 12,
    kLVValueUnsignedLong = 13,
    kLVValueLongLong = 14,
    kLVValueUnsignedLongLong = 15,
    kLVValueFloat = 16,
    kLVValueDouble = 17,
    kLVValuePoint = 18,
    kLVValueSize = 19,
    kLVValueRect = 20,
    kLVValueTransform = 21,
    kLVValueAffineTransform = 22
} _LVValueType;

#ifdef __cplusplus
}
#endif

#endif
