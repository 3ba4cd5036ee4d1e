#ifndef HELVIN_LVTRANSFORM3D_H
#define HELVIN_LVTRANSFORM3D_H

/* The library's 4x4 transform: sixteen doubles, row by row. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LVTransform3D {
    double m11, m12, m13, m14;
    double m21, m22, m23, m24;
    double m31, m32, m33, m34;
    double m41, m42, m43, m44;
} LVTransform3D;

#ifdef __cplusplus
}
#endif

#endif
