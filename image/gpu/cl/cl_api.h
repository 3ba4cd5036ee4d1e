#ifndef HELVIN_IMAGE_GPU_CL_CL_API_H
#define HELVIN_IMAGE_GPU_CL_CL_API_H

// The OpenCL entry points of the back end. The library links no OpenCL: the
// ICD loader is opened with dlopen on first use and every entry is looked
// up once. A machine without the loader (or with one that lacks an entry)
// has no OpenCL; that is logged once and every context creation fails.

#define CL_TARGET_OPENCL_VERSION 120
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#include <CL/cl.h>

struct fe_cl_api {
#define FE_CL_ENTRY(name) decltype(&::name) name;
#include "image/gpu/cl/cl_entries.inc"
#undef FE_CL_ENTRY
};

// The entry points, or null when OpenCL cannot be had.
const fe_cl_api *fe_cl();

// Channel types and orders the back end names beyond the standard ones. The
// 14-bit channel type is none that a device lists here, so RGBA_14 images
// are never granted.
constexpr cl_channel_type CL_SFIXED14_DUZIDE = 0x10DF;

#endif
