// The pool's two kinds of buffer: a Plexa surface drawn through a
// framebuffer object over a rectangle texture backed by the surface, and a
// platform pbuffer.

#include "layer/hosts/buffer_pool_internal.h"
#include "platform/plexa/plexa.h"

namespace LV {

namespace {

constexpr unsigned kGLRGBA8 = 0x8058;
constexpr unsigned kGLBGRA = 0x80E1;
constexpr unsigned kGLUnsigned8888Rev = 0x8367;
constexpr unsigned kGLColorBufferBit = 0x4000;
constexpr unsigned kGLNearest = 0x2600;
// The surfaces hold what GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV writes:
// bytes blue, green, red, alpha, the render side's BGRA8888 ('BGRA').
constexpr uint32_t kBGRA = uint32_t('B') << 24 | uint32_t('G') << 16 | uint32_t('R') << 8 | uint32_t('A');

// Two drawing paths share this class. When the pool has no multisampled framebuffer, attach()
// binds a framebuffer over the surface itself and detach() only flushes. Otherwise attach() binds
// the pool's framebuffer, and detach() resolves it into the surface.
class PlexaBuffer final : public OpenGLBuffer {
 public:
  PlexaBuffer(OpenGLBufferPool *pool, PlexaRef surface)
      : OpenGLBuffer(pool, pool->context(), pool->width(), pool->height()),
        surface_(surface),
        virtual_screen_(pool->virtual_screen()) {}

  ~PlexaBuffer() override { destroy(); }

  // With a queue, the id is the one the queue returns. A registration that returns 0 leaves the
  // buffer at kIdNone, without falling back to the surface's own id, and leaves queue_ null, so
  // destroy() unregisters only what was registered.
  void register_with(LZAreraQueueRef queue) {
    if (queue) {
      if (const uint64_t buffer = LZAreraQueueRegisterPlexaBuffer(queue, surface_)) {
        id_kind = kIdQueueBuffer;
        id = buffer;
        queue_ = queue;
      }
      return;
    }
    id_kind = kIdPlexa;
    id = PlexaGetID(surface_);
  }

  // Made on first use, texture first. Only the call that makes the framebuffer leaves it bound;
  // later calls just return the name, so callers bind the result themselves.
  unsigned framebuffer() {
    if (framebuffer_) return framebuffer_;
    const DXLDispatch *gl = DXLGetDispatch(context);
    if (!texture_) {
      gl->GenTextures(1, &texture_);
      gl->BindTexture(kGLTextureRectangle, texture_);
      DXLTexImagePlexa2D(context, kGLTextureRectangle, kGLRGBA8, int32_t(width), int32_t(height), kGLBGRA,
                         kGLUnsigned8888Rev, surface_, 0);
      gl->BindTexture(kGLTextureRectangle, 0);
    }
    gl->GenFramebuffers(1, &framebuffer_);
    gl->BindFramebuffer(kGLFramebuffer, framebuffer_);
    gl->FramebufferTexture2D(kGLFramebuffer, kGLColorAttachment0, kGLTextureRectangle, texture_, 0);
    return framebuffer_;
  }

  void attach() override {
    DXLSetVirtualScreen(context, virtual_screen_);
    const DXLDispatch *gl = DXLGetDispatch(context);
    // Names whose deletion waits on the context go now, while it is current.
    DXLDeletePendingObjects(context);
    // Null once a resize or the pool's destruction has let the buffer go. Drawing then goes
    // straight to the surface's framebuffer, and no depth is attached.
    OpenGLBufferPool *p = owner();
    if (p && p->has_framebuffer()) {
      gl->BindFramebuffer(kGLFramebuffer, p->framebuffer());
    } else {
      gl->BindFramebuffer(kGLFramebuffer, framebuffer());
      if (p) p->attach_depth();
    }
    OpenGLBuffer::attach();
  }

  void detach() override {
    const DXLDispatch *gl = DXLGetDispatch(context);
    OpenGLBufferPool *p = owner();
    if (p && p->has_framebuffer()) {
      // The draw target is bound first because framebuffer() may make its object here, and that
      // binds kGLFramebuffer, which sets the read target too. The read binding has to come after
      // it.
      gl->BindFramebuffer(kGLDrawFramebuffer, framebuffer());
      gl->BindFramebuffer(kGLReadFramebuffer, p->framebuffer());
      // Both rectangles have the same size, as a multisample resolve requires. Only colour is
      // copied; depth stays in the pool's renderbuffer.
      gl->BlitFramebuffer(0, 0, int(width), int(height), 0, 0, int(width), int(height), kGLColorBufferBit,
                          kGLNearest);
    }
    gl->BindFramebuffer(kGLFramebuffer, 0);
    // The flush writes the texture's pixels back into the surface.
    gl->FlushRender();
  }

 private:
  // The link can be cleared by another thread, so it is read under the lock that guards its
  // writes.
  OpenGLBufferPool *owner() {
    lock_pools();
    OpenGLBufferPool *p = pool;
    unlock_pools();
    return p;
  }

  void destroy() {
    // The context is still retained here, since the base destructor that releases it runs after
    // this one. The deletion record takes its own reference.
    if (framebuffer_ || texture_) AsyncDeletion::delete_fbo_texture(context, framebuffer_, texture_);
    framebuffer_ = texture_ = 0;
    if (queue_) {
      // The queue needs the id it gave out, so the id is cleared only after this call.
      LZAreraQueueDeleteBuffer(queue_, id);
      id_kind = kIdNone;
      id = 0;
      queue_ = nullptr;
    }
    PlexaRelease(surface_);
    surface_ = nullptr;
  }

  PlexaRef surface_;
  int32_t virtual_screen_;
  unsigned framebuffer_ = 0, texture_ = 0;
  LZAreraQueueRef queue_ = nullptr;
};

class PBufferBuffer final : public OpenGLBuffer {
 public:
  PBufferBuffer(OpenGLBufferPool *pool, DXLPBufferObj pbuffer)
      : OpenGLBuffer(pool, pool->context(), pool->width(), pool->height()),
        pbuffer_(pbuffer),
        virtual_screen_(pool->virtual_screen()) {}

  ~PBufferBuffer() override { DXLDestroyPBuffer(pbuffer_); }

  void attach() override {
    DXLSetPBuffer(context, pbuffer_, 0, 0, virtual_screen_);
    // The surface is asked for only after the pbuffer has been set on the context. A failure or a
    // 0 leaves kIdNone, and the next attach() asks again.
    if (id_kind == kIdNone) {
      uint32_t surface = 0;
      if (DXLGetSurface(context, &surface) == kDXLNoError && surface != 0) {
        id_kind = kIdPBufferSurface;
        id = surface;
      }
    }
    OpenGLBuffer::attach();
  }

  void detach() override {
    DXLGetDispatch(context)->FlushRender();
    DXLClearDrawable(context);
  }

 private:
  DXLPBufferObj pbuffer_;
  int32_t virtual_screen_;
};

}  // namespace

// create_buffer() calls this with the pools' lock held. The lock is not recursive, so neither the
// constructor nor register_with() may call owner() or lock_pools().
OpenGLBuffer *make_plexa_buffer(OpenGLBufferPool *pool, LZAreraQueueRef queue) {
  // Rows are rounded up to 64 bytes, as the render format's row bytes are.
  PlexaRef surface = PlexaCreateWithSize(pool->width(), pool->height(), 4, kBGRA);
  if (!surface) return nullptr;
  auto *b = new PlexaBuffer(pool, surface);
  b->register_with(queue);
  return b;
}

OpenGLBuffer *make_pbuffer_buffer(OpenGLBufferPool *pool) {
  DXLPBufferObj pbuffer = nullptr;
  if (DXLCreatePBuffer(int32_t(pool->width()), int32_t(pool->height()), kGLTextureRectangle, kGLRGBA8, 0,
                       &pbuffer) != kDXLNoError)
    return nullptr;
  return new PBufferBuffer(pool, pbuffer);
}

}  // namespace LV
