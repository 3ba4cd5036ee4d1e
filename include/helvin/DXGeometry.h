#ifndef HELVIN_DXGEOMETRY_H
#define HELVIN_DXGEOMETRY_H

/* The 2D-graphics value types shared by every subsystem. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DXPoint { double x, y; } DXPoint;
typedef struct DXSize { double width, height; } DXSize;
typedef struct DXRect { DXPoint origin; DXSize size; } DXRect;
typedef struct DXAffineTransform { double a, b, c, d, tx, ty; } DXAffineTransform;

#ifdef __cplusplus
}
#endif

#endif
