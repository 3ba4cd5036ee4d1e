#pragma once
// MRAffineTransform: a mutable 2D affine transform object. A point (x, y)
// maps to (m11 x + m21 y + tX, m12 x + m22 y + tY). Translating, rotating
// and scaling act before the current transform.

#include "helvin/HelvinExport.h"
#include "helvin/DXGeometry.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

struct MRAffineTransformStruct {
    double m11, m12, m21, m22, tX, tY;
};

class HELVIN_EXPORT MRAffineTransform : public MRObject {
    MR_DECLARE_CLASS(MRAffineTransform, MRObject)

 public:
    MRAffineTransform() = default;

    // A new identity transform.
    static Ref<MRAffineTransform> transform();
    static Ref<MRAffineTransform> transformWithTransform(const MRAffineTransform* other);
    static Ref<MRAffineTransform> transformWithStruct(const MRAffineTransformStruct& s);

    MRAffineTransformStruct transformStruct() const { return m_; }
    void setTransformStruct(const MRAffineTransformStruct& s) { m_ = s; }

    void translateXBy(double tx, double ty);
    void rotateByDegrees(double angle);
    void rotateByRadians(double angle);
    void scaleBy(double scale) { scaleXBy(scale, scale); }
    void scaleXBy(double sx, double sy);
    // Leaves the transform unchanged when it cannot be inverted.
    bool invert();
    // The other transform after this one.
    void appendTransform(const MRAffineTransform* other);
    // The other transform before this one.
    void prependTransform(const MRAffineTransform* other);

    DXPoint transformPoint(DXPoint p) const;
    DXSize transformSize(DXSize s) const;

    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;

 private:
    MRAffineTransformStruct m_{1, 0, 0, 1, 0, 0};
};

// a then b.
MRAffineTransformStruct MRAffineTransformConcat(const MRAffineTransformStruct& a, const MRAffineTransformStruct& b);
