#pragma once
// MRValue: an immutable box for one C value of a given type encoding:
// geometry (point, size, rect, affine transform, LVTransform3D), pointers,
// and arbitrary bytes under any encoding of fixed size.

#include <cstddef>
#include <vector>

#include "helvin/HelvinExport.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRString;

// The encodings the geometry values are boxed under.
inline constexpr const char* kMREncodingPoint = "{DXPoint=dd}";
inline constexpr const char* kMREncodingSize = "{DXSize=dd}";
inline constexpr const char* kMREncodingRect = "{DXRect={DXPoint=dd}{DXSize=dd}}";
inline constexpr const char* kMREncodingAffineTransform = "{DXAffineTransform=dddddd}";
inline constexpr const char* kMREncodingLVTransform3D = "{LVTransform3D=dddddddddddddddd}";
inline constexpr const char* kMREncodingPointer = "^v";

class HELVIN_EXPORT MRValue : public MRObject {
    MR_DECLARE_CLASS(MRValue, MRObject)

 public:
    MRValue() = default;

    // Copies the value; null for an encoding without a fixed size.
    static Ref<MRValue> valueWithBytes(const void* value, const char* objCType);
    static Ref<MRValue> valueWithPoint(DXPoint point);
    static Ref<MRValue> valueWithSize(DXSize size);
    static Ref<MRValue> valueWithRect(DXRect rect);
    static Ref<MRValue> valueWithDXAffineTransform(DXAffineTransform transform);
    static Ref<MRValue> valueWithLVTransform3D(const LVTransform3D& transform);
    static Ref<MRValue> valueWithPointer(const void* pointer);

    // The interned type encoding of the value.
    virtual const char* objCType() const { return type_; }
    // Copies the value's bytes (as many as its encoding's size) to out.
    virtual void getValue(void* out) const;
    size_t valueSize() const { return bytes_.size(); }

    // The value as geometry when the value's layout is that type's layout
    // ("{DXPoint=dd}" and "{?=dd}" both read as a point); zero otherwise.
    DXPoint pointValue() const;
    DXSize sizeValue() const;
    DXRect rectValue() const;
    DXAffineTransform DXAffineTransformValue() const;
    LVTransform3D LVTransform3DValue() const;
    // The pointer of a pointer value, else null.
    void* pointerValue() const;

    // Whether the value's layout is that of the given encoding.
    bool hasLayoutOf(const char* objCType) const;

    bool isEqualToValue(const MRValue* other) const;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;

 protected:
    // Reads the value as the layout of `encoding` into out (size bytes);
    // zero-fills and returns false when the layouts differ.
    bool readAs(const char* encoding, void* out, size_t size) const;
    template <class T>
    T readAs(const char* encoding) const {
        T value;
        readAs(encoding, &value, sizeof value);
        return value;
    }

    const char* type_ = "";
    std::vector<unsigned char> bytes_;
};
