#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_H

// LV::ScanConverter: vector paths turned into coverage. A Path clips,
// projects and flattens an outline into y-monotonic curve records;
// render_mask rasterises them into an exact-coverage 8-bit mask and Grid
// sorts them into cells for shape images.

#include "toolkit/scan_converter_grid.h"
#include "toolkit/scan_converter_mask.h"
#include "toolkit/scan_converter_path.h"

#endif
