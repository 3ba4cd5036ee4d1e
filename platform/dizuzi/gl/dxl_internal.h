#ifndef HELVIN_PLATFORM_DIZUZI_GL_DXL_INTERNAL_H
#define HELVIN_PLATFORM_DIZUZI_GL_DXL_INTERNAL_H

// The records behind the platform OpenGL context interface, shared by its
// files.

#include <EGL/egl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dizuzi/gl/dxl.h"

struct DXLPixelFormatRec {
  std::atomic<int32_t> count{1};
  bool double_buffered = false;
  // The buffers asked for (this platform reports them as given).
  int32_t depth = 0, stencil = 0, aux = 0, accum = 0, sample_buffers = 0, samples = 0;
  EGLConfig config = nullptr;  // null: a context without a config
};

struct DXLContextRec {
  std::atomic<int32_t> count{1};
  DXLPixelFormatObj format = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  int32_t virtual_screen = 0;
  std::recursive_mutex lock;
  DXLDispatch dispatch{};
  bool swap_limit = true;
  int32_t swap_interval = 1;
  // The extension and renderer strings this platform reports, made on first
  // request while the context is current.
  std::string extensions, renderer;
  uint32_t strings_generation = 0;
  DXLPBufferObj pbuffer = nullptr;  // the drawable (retained), or none
  // The window-server surface the drawable is copied into at each flush
  // (all 0: none), and the swap rectangle.
  uint32_t ws_connection = 0, ws_window = 0, ws_surface = 0;
  bool swap_rectangle_enabled = false, swap_rectangle_set = false;
  int32_t swap_rectangle[4] = {0, 0, 0, 0};
  std::vector<uint32_t> readback;  // the flush's pixels, kept between flushes
  // Object fences by name: the sync object of the last set, or none.
  std::map<unsigned, void *> fences;
  unsigned next_fence = 1;
  // Textures whose image came from a Plexa surface; those attached to a
  // framebuffer object are written back at flush.
  struct PlexaTexture {
    PlexaRef surface;  // retained
    uint32_t target, format, type;
    int32_t width, height;
    bool attached;
  };
  std::map<unsigned, PlexaTexture> plexa_textures;
  // Objects queued for deletion (kind, name), guarded by lock.
  std::vector<std::pair<int32_t, uint32_t>> pending_deletions;
};

struct DXLPBufferRec {
  std::atomic<int32_t> count{1};
  int32_t width = 0, height = 0;
  uint32_t target = 0, internal_format = 0;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLConfig config = nullptr;
  uint32_t id = 0;
};

EGLDisplay dxl_shared_display();
EGLConfig dxl_choose_config(EGLDisplay display);
extern thread_local DXLContextObj dxl_current_context;
// The surface a context draws into: its pbuffer's, or none.
EGLSurface dxl_drawable_surface(DXLContextObj ctx);
void dxl_release_pbuffer(DXLPBufferObj pbuffer);
// Copies the drawable into the window-server surface of ctx (current), if
// it has one.
void dxl_write_back_surface(DXLContextObj ctx);
// Forgets the window-server surface of ctx.
void dxl_forget_surface(DXLContextObj ctx);
// Fills the context's entries of the platform's extensions (fences,
// client storage, 4:2:2 uploads); false when the driver lacks what they
// need.
bool dxl_bind_extensions(DXLContextObj ctx);
void dxl_delete_fences(DXLContextObj ctx);
// Fills the renderbuffer and blit entries and the flush and texture
// deletion entries that keep Plexa-backed textures; false when the driver
// lacks them.
bool dxl_bind_buffer_entries(DXLContextObj ctx);
// Writes the Plexa-backed textures of ctx (current) back to their surfaces.
void dxl_write_back_plexa(DXLContextObj ctx);
// Drops the Plexa-backed texture records of ctx (on destruction).
void dxl_forget_plexa(DXLContextObj ctx);

#endif
