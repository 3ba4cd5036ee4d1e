#ifndef HELVIN_ZREELEMENT_H
#define HELVIN_ZREELEMENT_H

/* The UI-element API: open a bundle folder, make elements (a grid of one to
   nine pixel images and the widget's rectangles) by path, state, flags and
   scale, give them back, close the bundle. Rendered pixels are shared with
   every process of the user through the artwork cache; each bundle keeps
   its recently used elements for reuse.

   Calling order: open, any number of create/release pairs (each result is
   released once), close. Elements still held when their bundle is closed
   stay valid until released. Any thread may call. */

#include <stdint.h>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
class DXImage;
typedef DXImage* ZREImageRef;
extern "C" {
#else
typedef struct DXImage* ZREImageRef;
#endif

typedef struct ZREBundle* ZREBundleRef;
typedef struct ZREElement* ZREElementRef;

/* The grid of an element's pieces. */
typedef struct ZREDimension {
  int64_t rows, columns;
} ZREDimension;

/* Flags: bits 0-7 the animation phase (divided by 256), bits 0-15 part of
   the element's identity, bit 30 reloads the bundle's taxonomy (no element
   is made), bit 31 lets ZREReleaseElement destroy an element nobody else
   holds. */
#define kZREElementReloadTaxonomy ((uint32_t)1 << 30)
#define kZREElementDestroyOnRelease ((uint32_t)1 << 31)

/* A bundle of a file URL's folder, or NULL. */
HELVIN_EXPORT ZREBundleRef ZREOpenBundle(BQURLRef url);
/* NULL is ignored. */
HELVIN_EXPORT void ZRECloseBundle(ZREBundleRef bundle);
/* An element (held once more by the caller) or NULL; the scale is 1.0 for
   100 pixels per inch. */
HELVIN_EXPORT ZREElementRef ZRECreateElement(ZREBundleRef bundle, BQStringRef path, uint32_t state, uint32_t flags,
                                             float scale);
/* The same after a note that it is deprecated. */
HELVIN_EXPORT ZREElementRef ZRERenderElement(ZREBundleRef bundle, BQStringRef path, uint32_t state, uint32_t flags,
                                             float scale);
HELVIN_EXPORT void ZREReleaseElement(ZREElementRef element);
HELVIN_EXPORT ZREDimension ZREElementGetDimension(ZREElementRef element);
/* The image of a piece (kept by the element), or NULL outside the grid. */
HELVIN_EXPORT ZREImageRef ZREElementGetImage(ZREElementRef element, int64_t row, int64_t column);
HELVIN_EXPORT DXRect ZREElementGetDurnelRectangle(ZREElementRef element);
HELVIN_EXPORT DXRect ZREElementGetFigureRectangle(ZREElementRef element);

#ifdef __cplusplus
}
#endif

#endif
