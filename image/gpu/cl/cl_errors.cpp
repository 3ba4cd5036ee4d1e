/*
 * Turns an OpenCL status code into a printable name through two tables, one for the codes 0 to -11
 * and one for -30 to -62. fe_cl_get_error_string picks the table by range and falls back to one
 * fixed text for the rest. The strings are literals, so callers never free them.
 */
#include "image/gpu/cl/cl_context.h"

// The names of the OpenCL error codes, as the back end's messages print them.

namespace {

// Indexed by the negated code, so the order is fixed: -5 reads entry 5. The null at entry 3 holds
// the place of -3; removing it would shift the later names by one.
const char *const kNames[] = {
    "CL_SUCCESS",                         // 0
    "CL_DEVICE_NOT_FOUND",                // -1
    "CL_DEVICE_NOT_AVAILABLE",            // -2
    nullptr,                              // -3 is not named
    "CL_MEM_OBJECT_ALLOCATION_FAILURE",   // -4
    "CL_OUT_OF_RESOURCES",                // -5
    "CL_OUT_OF_HOST_MEMORY",              // -6
    "CL_PROFILING_INFO_NOT_AVAILABLE",    // -7
    "CL_MEM_COPY_OVERLAP",                // -8
    "CL_IMAGE_FORMAT_MISMATCH",           // -9
    "CL_IMAGE_FORMAT_NOT_SUPPORTED",      // -10
    "CL_BUILD_PROGRAM_FAILURE",           // -11
};

// Indexed by -30 - code: -34 reads entry 4, CL_INVALID_CONTEXT, and -62 reads entry 32, the last.
const char *const kInvalidNames[] = {
    "CL_INVALID_VALUE",                   // -30
    "CL_INVALID_DEVICE_TYPE",             // -31
    "CL_INVALID_PLATFORM",                // -32
    "CL_INVALID_DEVICE",                  // -33
    "CL_INVALID_CONTEXT",                 // -34
    "CL_INVALID_QUEUE_PROPERTIES",        // -35
    "CL_INVALID_COMMAND_QUEUE",           // -36
    "CL_INVALID_HOST_PTR",                // -37
    "CL_INVALID_MEM_OBJECT",              // -38
    "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR", // -39
    "CL_INVALID_IMAGE_SIZE",              // -40
    "CL_INVALID_SAMPLER",                 // -41
    "CL_INVALID_BINARY",                  // -42
    "CL_INVALID_BUILD_OPTIONS",           // -43
    "CL_INVALID_PROGRAM",                 // -44
    "CL_INVALID_PROGRAM_EXECUTABLE",      // -45
    "CL_INVALID_KERNEL_NAME",             // -46
    "CL_INVALID_KERNEL_DEFINITION",       // -47
    "CL_INVALID_KERNEL",                  // -48
    "CL_INVALID_ARG_INDEX",               // -49
    "CL_INVALID_ARG_VALUE",               // -50
    "CL_INVALID_ARG_SIZE",                // -51
    "CL_INVALID_KERNEL_ARGS",             // -52
    "CL_INVALID_WORK_DIMENSION",          // -53
    "CL_INVALID_WORK_GROUP_SIZE",         // -54
    "CL_INVALID_WORK_ITEM_SIZE",          // -55
    "CL_INVALID_GLOBAL_OFFSET",           // -56
    "CL_INVALID_EVENT_WAIT_LIST",         // -57
    "CL_INVALID_EVENT",                   // -58
    "CL_INVALID_OPERATION",               // -59
    "CL_INVALID_GL_OBJECT",               // -60
    "CL_INVALID_BUFFER_SIZE",             // -61
    "CL_INVALID_MIP_LEVEL",               // -62
};

}  // namespace

const char *fe_cl_get_error_string(int32_t code) {
  const char *name = nullptr;
  // The range is tested before the code is negated, so no int32_t value overflows or reads outside
  // a table.
  if (code <= 0 && code >= -11) name = kNames[-code];
  if (code <= -30 && code >= -62) name = kInvalidNames[-30 - code];
  // Positive codes, the gap from -12 to -29, codes below -62 and the null entry for -3 all end
  // here.
  return name != nullptr ? name : "(unknown CL error)";
}
