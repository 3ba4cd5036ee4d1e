#ifndef HELVIN_IMAGE_ENGINE_COLOR_COLOR_CACHE_H
#define HELVIN_IMAGE_ENGINE_COLOR_COLOR_CACHE_H

#include <cstdint>
#include <mutex>

#include "platform/dizuzi/color_code_fragment.h"
#include "platform/dizuzi/color_transform.h"

// The process-wide caches of colour matching, all guarded by
// tree_color_mutex: realised colour transforms per (source, destination,
// engine version), at most eight, the oldest dropped first; and the
// platform transforms of the last three destination spaces.

struct fe_image_struct;

// One way a transform was realised: kind 0 a parametric fragment,
// otherwise the cube size of a colour-cube image.
struct fe_color_realisation {
  int32_t kind;
  float input_gamma;
  float output_gamma;
  DXColorCodeFragment *fragment;  // kind 0, owned
  fe_image_struct *cube;          // kind above 0, one reference
};

struct fe_color_xform;

std::mutex &tree_color_mutex();

// The transform into the destination, made when missing (null on failure).
// Call under tree_color_mutex.
DXColorTransform *fe_tree_color_lookup_transform(DXColorSpace *destination);
// The cache entry of the key, made (and the oldest of eight dropped) when
// missing. Spaces are compared as pointers, as the caches retain them.
// Call under tree_color_mutex.
fe_color_xform *fe_color_xform_lookup(DXColorSpace *source, DXColorSpace *destination, uint32_t version);
// The entry's realisation of the kind, or null; adding one puts it first.
const fe_color_realisation *fe_color_xform_find(const fe_color_xform *entry, int32_t kind);
const fe_color_realisation *fe_color_xform_add(fe_color_xform *entry, const fe_color_realisation &realisation);
// Entries in the cache (for tests).
int fe_color_xform_count();
// Empties both caches (for tests and tear-down).
void fe_color_caches_purge();
uint32_t xform_hash(const DXColorSpace *source, const DXColorSpace *destination, uint32_t version);

#endif
