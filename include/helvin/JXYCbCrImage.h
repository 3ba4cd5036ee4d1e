#ifndef HELVIN_JXYCBCRIMAGE_H
#define HELVIN_JXYCBCRIMAGE_H

/* 2D-graphics images from separate luma and chroma planes. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
class DXImage;
class DXColorSpace;
extern "C" {
#else
typedef struct DXImage DXImage;
typedef struct DXColorSpace DXColorSpace;
#endif

/* A new image (the caller releases it) rebuilt from a full-resolution luma
   plane y and two chroma planes cb and cr of lower resolution, whose first
   channels hold full-range 8-bit samples (chroma centred on 128). The
   chroma is upsampled bilinearly with its grid shifted by (offsetX,
   offsetY) luma pixels and converted with the ITU-R BT.601 full-range
   equations. The result is tagged with colorSpace, or with generic RGB when
   it is null. Null when a plane is null or nothing can be rendered. Calls
   from several threads are serialised. */
HELVIN_EXPORT DXImage *JXCreateDXImageRefFromYCbCrData(DXImage *y, DXImage *cb, DXImage *cr,
                                                       DXColorSpace *colorSpace, double offsetX,
                                                       double offsetY);

/* Bayer data is not developed here: always null. */
HELVIN_EXPORT DXImage *JXGetDXImageRefFromBayerData(void);

#ifdef __cplusplus
}
#endif

#endif
