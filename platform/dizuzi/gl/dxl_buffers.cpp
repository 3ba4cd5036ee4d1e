// Renderbuffers and blits of framebuffer objects; the flush entries that
// write Plexa-backed textures back to their surfaces and the texture
// deletion that forgets them; objects queued for deletion on a context.

#include <EGL/egl.h>

#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/plexa/plexa.h"

namespace {

using Flush = void (*)();
using DeleteTextures = void (*)(int, const unsigned *);
using FramebufferTexture2D = void (*)(unsigned, unsigned, unsigned, unsigned, int);
// Real driver entries, filled in by dxl_bind_buffer_entries and shared at file scope by every
// context. The wrappers below do their Plexa bookkeeping on the current context and then forward
// here, so these must be resolved before a wrapper is installed.
Flush driver_flush = nullptr;
DeleteTextures driver_delete_textures = nullptr;
FramebufferTexture2D driver_framebuffer_texture = nullptr;

template <class F>
bool resolve(F &slot, const char *name) {
  slot = reinterpret_cast<F>(eglGetProcAddress(name));
  return slot != nullptr;
}

// Write-back runs before the driver's flush, so GL commands it issues go out with that flush. With
// no current context, only the driver call remains.
void flush_with_write_back() {
  if (DXLContextObj ctx = dxl_current_context) dxl_write_back_plexa(ctx);
  driver_flush();
}

void delete_textures(int n, const unsigned *names) {
  if (DXLContextObj ctx = dxl_current_context)
    for (int i = 0; i < n; i++) {
      auto found = ctx->plexa_textures.find(names[i]);
      // Ordinary textures have no record and go straight to the driver call below, as does a name
      // repeated in the list once its record is erased.
      if (found == ctx->plexa_textures.end()) continue;
      // Gives up the reference the record held; it must come before the erase, which destroys the
      // record holding the surface.
      PlexaRelease(found->second.surface);
      ctx->plexa_textures.erase(found);
    }
  driver_delete_textures(n, names);
}

// A Plexa-backed texture attached to a framebuffer is drawn into: its
// pixels go back to the surface from then on.
void framebuffer_texture(unsigned target, unsigned attachment, unsigned textarget, unsigned texture, int level) {
  if (DXLContextObj ctx = dxl_current_context) {
    auto found = ctx->plexa_textures.find(texture);
    // The mark is only set here: attaching another texture later does not clear it.
    if (found != ctx->plexa_textures.end()) found->second.attached = true;
  }
  driver_framebuffer_texture(target, attachment, textarget, texture, level);
}

}  // namespace

bool dxl_bind_buffer_entries(DXLContextObj ctx) {
  DXLDispatch &d = ctx->dispatch;
  bool ok = resolve(d.GenRenderbuffers, "glGenRenderbuffers") &&
            resolve(d.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
            resolve(d.BindRenderbuffer, "glBindRenderbuffer") &&
            resolve(d.RenderbufferStorage, "glRenderbufferStorage") &&
            resolve(d.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
            resolve(d.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
            resolve(d.BlitFramebuffer, "glBlitFramebuffer") && resolve(driver_flush, "glFlush") &&
            resolve(driver_delete_textures, "glDeleteTextures") &&
            resolve(driver_framebuffer_texture, "glFramebufferTexture2D");
  // The chain stops at the first missing entry. The wrappers go in only after it succeeds, so none
  // can call a null driver pointer.
  if (!ok) return false;
  d.Flush = flush_with_write_back;
  d.FlushRender = flush_with_write_back;
  d.DeleteTextures = delete_textures;
  d.FramebufferTexture2D = framebuffer_texture;
  return true;
}

extern "C" {

// Needs no current context, only the lock: the GL call waits for DXLDeletePendingObjects. Name 0
// is refused, as GL reserves it.
DXLError DXLDeferDeletion(DXLContextObj ctx, int32_t kind, uint32_t name) {
  if (!ctx) return kDXLBadContext;
  if (name == 0 || kind < kDXLObjectFramebuffer || kind > kDXLObjectRenderbuffer) return kDXLBadValue;
  std::lock_guard<std::recursive_mutex> hold(ctx->lock);
  ctx->pending_deletions.emplace_back(kind, name);
  return kDXLNoError;
}

DXLError DXLDeletePendingObjects(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  if (dxl_current_context != ctx) return kDXLBadContext;
  std::vector<std::pair<int32_t, uint32_t>> taken;
  {
    std::lock_guard<std::recursive_mutex> hold(ctx->lock);
    // Swapping empties the queue under the lock and lets the GL calls run without it. Objects
    // queued meanwhile stay for the next call.
    taken.swap(ctx->pending_deletions);
  }
  const DXLDispatch &d = ctx->dispatch;
  for (const auto &[kind, name] : taken) {
    if (kind == kDXLObjectFramebuffer) d.DeleteFramebuffers(1, &name);
    // Goes through the dispatch entry, so delete_textures also drops any Plexa record of the
    // texture.
    if (kind == kDXLObjectTexture) d.DeleteTextures(1, &name);
    if (kind == kDXLObjectRenderbuffer) d.DeleteRenderbuffers(1, &name);
  }
  return kDXLNoError;
}

int32_t DXLPendingDeletionCount(DXLContextObj ctx) {
  if (!ctx) return 0;
  std::lock_guard<std::recursive_mutex> hold(ctx->lock);
  return int32_t(ctx->pending_deletions.size());
}
}
