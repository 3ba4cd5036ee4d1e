#include "platform/razador/value.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/razador/data.h"
#include "platform/razador/string.h"
#include "platform/razador/type_encoding.h"

MR_DEFINE_CLASS(MRValue, MRObject)

namespace {

// The sizes and interned names of the geometry encodings this file boxes,
// worked out once: boxing geometry is frequent, and parsing and interning
// the same encodings each time is most of its cost.
struct KnownEncoding {
    const char* encoding;
    size_t size;
    const char* interned;
};

const KnownEncoding* knownEncoding(const char* objCType) {
    static const auto table = [] {
        std::array<KnownEncoding, 5> t{};
        const char* encodings[] = {kMREncodingPoint, kMREncodingSize, kMREncodingRect, kMREncodingAffineTransform,
                                   kMREncodingLVTransform3D};
        for (size_t i = 0; i < t.size(); ++i) {
            size_t size = 0;
            mr::typeEncodingSize(encodings[i], &size, nullptr);
            t[i] = {encodings[i], size, MRSelectorGetName(MRSelectorRegisterName(encodings[i]))};
        }
        return t;
    }();
    for (const KnownEncoding& k : table) {
        if (k.encoding == objCType) return &k;
    }
    return nullptr;
}

}  // namespace

Ref<MRValue> MRValue::valueWithBytes(const void* value, const char* objCType) {
    size_t size;
    const char* interned;
    if (const KnownEncoding* known = knownEncoding(objCType)) {
        size = known->size;
        interned = known->interned;
    } else {
        if (!value || !mr::typeEncodingSize(objCType, &size, nullptr)) return nullptr;
        interned = MRSelectorGetName(MRSelectorRegisterName(objCType));
    }
    if (!value) return nullptr;
    Ref<MRValue> v = MRMake<MRValue>();
    v->type_ = interned;
    const auto* b = static_cast<const unsigned char*>(value);
    v->bytes_.assign(b, b + size);
    return v;
}

Ref<MRValue> MRValue::valueWithPoint(DXPoint point) { return valueWithBytes(&point, kMREncodingPoint); }
Ref<MRValue> MRValue::valueWithSize(DXSize size) { return valueWithBytes(&size, kMREncodingSize); }
Ref<MRValue> MRValue::valueWithRect(DXRect rect) { return valueWithBytes(&rect, kMREncodingRect); }
Ref<MRValue> MRValue::valueWithDXAffineTransform(DXAffineTransform t) {
    return valueWithBytes(&t, kMREncodingAffineTransform);
}
Ref<MRValue> MRValue::valueWithLVTransform3D(const LVTransform3D& t) {
    return valueWithBytes(&t, kMREncodingLVTransform3D);
}
Ref<MRValue> MRValue::valueWithPointer(const void* pointer) { return valueWithBytes(&pointer, kMREncodingPointer); }

void MRValue::getValue(void* out) const {
    if (out && !bytes_.empty()) std::memcpy(out, bytes_.data(), bytes_.size());
}

bool MRValue::hasLayoutOf(const char* encoding) const {
    const char* type = objCType();
    // An encoding equal to the value's own has its layout when it has one
    // at all; whether the value's own encoding (interned, so lasting) has
    // one is remembered.
    if (type == type_ && encoding && std::strcmp(type, encoding) == 0) {
        struct Slot {
            const char* type = nullptr;
            bool valid = false;
        };
        thread_local Slot slots[8];
        Slot& slot = slots[(reinterpret_cast<uintptr_t>(type) >> 3) & 7];
        if (slot.type != type) slot = Slot{type, !mr::flattenTypeEncoding(type).empty()};
        return slot.valid;
    }
    std::string mine = mr::flattenTypeEncoding(type);
    return !mine.empty() && mine == mr::flattenTypeEncoding(encoding);
}

bool MRValue::readAs(const char* encoding, void* out, size_t size) const {
    if (hasLayoutOf(encoding) && valueSize() == size) {
        getValue(out);
        return true;
    }
    std::memset(out, 0, size);
    return false;
}

DXPoint MRValue::pointValue() const { return readAs<DXPoint>(kMREncodingPoint); }
DXSize MRValue::sizeValue() const { return readAs<DXSize>(kMREncodingSize); }
DXRect MRValue::rectValue() const { return readAs<DXRect>(kMREncodingRect); }
DXAffineTransform MRValue::DXAffineTransformValue() const {
    return readAs<DXAffineTransform>(kMREncodingAffineTransform);
}
LVTransform3D MRValue::LVTransform3DValue() const { return readAs<LVTransform3D>(kMREncodingLVTransform3D); }

void* MRValue::pointerValue() const {
    void* p = nullptr;
    if (objCType()[0] == '^' && valueSize() == sizeof p) getValue(&p);
    return p;
}

bool MRValue::isEqualToValue(const MRValue* other) const {
    if (other == this) return true;
    if (!other || std::strcmp(objCType(), other->objCType()) != 0 || valueSize() != other->valueSize()) return false;
    std::vector<unsigned char> a(valueSize()), b(valueSize());
    getValue(a.data());
    other->getValue(b.data());
    return a == b;
}

bool MRValue::isEqual(const MRObject* other) const {
    const auto* v = dynamic_cast<const MRValue*>(other);
    return v && isEqualToValue(v);
}

uintptr_t MRValue::hash() const {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes_) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<uintptr_t>(h);
}

Ref<MRString> MRValue::description() const {
    if (std::strcmp(type_, kMREncodingPoint) == 0) {
        DXPoint p = pointValue();
        return MRString::stringWithFormat("DXPoint: {%g, %g}", p.x, p.y);
    }
    if (std::strcmp(type_, kMREncodingSize) == 0) {
        DXSize s = sizeValue();
        return MRString::stringWithFormat("DXSize: {%g, %g}", s.width, s.height);
    }
    if (std::strcmp(type_, kMREncodingRect) == 0) {
        DXRect r = rectValue();
        return MRString::stringWithFormat("DXRect: {{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                                          r.size.height);
    }
    // Other values: their bytes in hexadecimal, as the memory holds them.
    return MRData::describeBytes(bytes_.data(), bytes_.size());
}

Ref<MRObject> MRValue::copy() const { return Ref<MRObject>(const_cast<MRValue*>(this)); }
