/*
 * Opens the OpenCL loader once, fills a static table with its entry points and publishes that
 * table through a separate pointer only after the last lookup has succeeded, so callers get a
 * complete table or null.
 */
#include "image/gpu/cl/cl_api.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/libsystem/log.h"

namespace {

fe_cl_api g_api;
const fe_cl_api *g_loaded = nullptr;
std::once_flag g_once;

void load() {
  void *library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = dlerror();
    x_log("OpenCL is not available: %s\n", reason != nullptr ? reason : "libOpenCL.so.1 cannot be opened");
    return;
  }
// A missing entry returns early with g_api partly filled but g_loaded still null; call_once then
// counts as done, so nothing is retried.
#define FE_CL_ENTRY(name)                                                        \
  g_api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
  if (g_api.name == nullptr) {                                                   \
    x_log("OpenCL is not available: the loader has no " #name "\n");             \
    return;                                                                      \
  }
#include "image/gpu/cl/cl_entries.inc"
#undef FE_CL_ENTRY
  // The loader stays open for the life of the process.
  g_loaded = &g_api;
}

}  // namespace

const fe_cl_api *fe_cl() {
  std::call_once(g_once, load);
  return g_loaded;
}
