/*
 * Implements a mutable 2D affine transform that treats points as row vectors multiplied from the
 * left. Every composition goes through MRAffineTransformConcat, whose first argument acts on a
 * point first. Translating, rotating and scaling put the new step before the existing ones, so it
 * works in the transform's local coordinates.
 */
#include "platform/razador/affine_transform.h"

#include <cmath>
#include <cstring>

#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRAffineTransform, MRObject)

MRAffineTransformStruct MRAffineTransformConcat(const MRAffineTransformStruct& a, const MRAffineTransformStruct& b) {
    // With a scaling by 2 and b moving x by 10, tX is 10 and x = 3 maps to 16. Swapped, tX is 20
    // and 3 maps to 26.
    return {a.m11 * b.m11 + a.m12 * b.m21,
            a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22,
            a.tX * b.m11 + a.tY * b.m21 + b.tX,
            a.tX * b.m12 + a.tY * b.m22 + b.tY};
}

Ref<MRAffineTransform> MRAffineTransform::transform() { return MRMake<MRAffineTransform>(); }

Ref<MRAffineTransform> MRAffineTransform::transformWithTransform(const MRAffineTransform* other) {
    Ref<MRAffineTransform> t = MRMake<MRAffineTransform>();
    // A null source leaves the same starting value as transform().
    if (other) t->m_ = other->m_;
    return t;
}

Ref<MRAffineTransform> MRAffineTransform::transformWithStruct(const MRAffineTransformStruct& s) {
    Ref<MRAffineTransform> t = MRMake<MRAffineTransform>();
    t->m_ = s;
    return t;
}

void MRAffineTransform::translateXBy(double tx, double ty) { m_ = MRAffineTransformConcat({1, 0, 0, 1, tx, ty}, m_); }

void MRAffineTransform::rotateByDegrees(double angle) { rotateByRadians(angle * M_PI / 180.0); }

void MRAffineTransform::rotateByRadians(double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    // A quarter turn takes (1, 0) to about (0, 1).
    m_ = MRAffineTransformConcat({c, s, -s, c, 0, 0}, m_);
}

void MRAffineTransform::scaleXBy(double sx, double sy) { m_ = MRAffineTransformConcat({sx, 0, 0, sy, 0, 0}, m_); }

bool MRAffineTransform::invert() {
    double det = m_.m11 * m_.m22 - m_.m12 * m_.m21;
    // On failure the transform stays unchanged.
    if (det == 0 || !std::isfinite(det)) return false;
    MRAffineTransformStruct r;
    r.m11 = m_.m22 / det;
    r.m12 = -m_.m12 / det;
    r.m21 = -m_.m21 / det;
    r.m22 = m_.m11 / det;
    // Scaling by 2 with tX = 10 inverts to 0.5 and -20 / 4 = -5, so 16 returns to 3.
    r.tX = (m_.m21 * m_.tY - m_.m22 * m_.tX) / det;
    r.tY = (m_.m12 * m_.tX - m_.m11 * m_.tY) / det;
    m_ = r;
    return true;
}

void MRAffineTransform::appendTransform(const MRAffineTransform* other) {
    if (other) m_ = MRAffineTransformConcat(m_, other->m_);
}

void MRAffineTransform::prependTransform(const MRAffineTransform* other) {
    if (other) m_ = MRAffineTransformConcat(other->m_, m_);
}

DXPoint MRAffineTransform::transformPoint(DXPoint p) const {
    return {m_.m11 * p.x + m_.m21 * p.y + m_.tX, m_.m12 * p.x + m_.m22 * p.y + m_.tY};
}

// Leaves out the translation. Results may be negative: a quarter turn makes 2 x 1 about -1 x 2.
DXSize MRAffineTransform::transformSize(DXSize s) const {
    return {m_.m11 * s.width + m_.m21 * s.height, m_.m12 * s.width + m_.m22 * s.height};
}

bool MRAffineTransform::isEqual(const MRObject* other) const {
    const auto* t = dynamic_cast<const MRAffineTransform*>(other);
    if (!t) return false;
    const MRAffineTransformStruct &a = m_, &b = t->m_;
    // Exact comparison, so a NaN entry makes a transform unequal even to itself.
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.tX == b.tX && a.tY == b.tY;
}

uintptr_t MRAffineTransform::hash() const {
    double sum = m_.m11 + m_.m22 + m_.tX + m_.tY;
    // fmod keeps the value within int64_t range before the cast; infinite or NaN sums hash to 0.
    return std::isfinite(sum) ? static_cast<uintptr_t>(static_cast<int64_t>(std::fmod(sum, 1e15))) : 0;
}

Ref<MRString> MRAffineTransform::description() const {
    return MRString::stringWithFormat("<MRAffineTransform %p> {m11 = %g, m12 = %g, m21 = %g, m22 = %g, tX = %g, tY = %g}",
                                      static_cast<const void*>(this), m_.m11, m_.m12, m_.m21, m_.m22, m_.tX, m_.tY);
}

Ref<MRObject> MRAffineTransform::copy() const { return transformWithTransform(this); }
