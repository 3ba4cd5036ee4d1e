#ifndef HELVIN_BENCH_SCAN_CONVERTER_PRIOR_PATH_H
#define HELVIN_BENCH_SCAN_CONVERTER_PRIOR_PATH_H

// The scan converter's path stage as it was before coverage masks became
// exact, frozen here to be timed against: a y-monotonic cubic is halved at
// t = 1/2 until a parabola fits each third of it within the tolerance, with
// no cut on whole rows and no check of the records' float rounding. Lines,
// moves and closes go through the live path, whose code for them is
// unchanged.

#include "tests/toolkit/scan_converter_reference.h"
#include "toolkit/scan_converter_path.h"

namespace prior_path {

// Builds the outline into p (plain 2D points, w = 1), its cubics by the
// frozen flattening with p's tolerance.
void build_path(const scan_reference::Outline &o, LV::ScanConverter::Path &p);

}  // namespace prior_path

#endif
