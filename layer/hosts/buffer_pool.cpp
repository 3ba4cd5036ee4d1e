/*
 * Recycles drawing buffers of one size between a free list and a used list, both threaded through
 * the buffers' next links. create_buffer() moves a buffer to the used list, release() stamps it
 * with the time and moves it back, and collect() destroys those left free for more than a second.
 * One spin lock guards the lists and the buffers' pool links. A resize or the pool's destruction
 * clears the links of used buffers, whose own release() then deletes them. The pooled
 * renderbuffers and framebuffer are made on first use and given up through AsyncDeletion.
 */
#include "layer/hosts/buffer_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "helvin/LVMediaTime.h"
#include "layer/hosts/buffer_pool_internal.h"
#include "toolkit/dispatch_group.h"

namespace LV {

namespace {

constexpr unsigned kGLExtensions = 0x1F03;
constexpr unsigned kGLMaxSamples = 0x8D57;
constexpr unsigned kGLRGBA8 = 0x8058;
constexpr unsigned kGLDepth16 = 0x81A5, kGLDepth24 = 0x81A6, kGLDepth32 = 0x81A7;

std::atomic_flag pool_lock = ATOMIC_FLAG_INIT;
std::atomic<double (*)()> pool_clock{nullptr};

}  // namespace

// A spin lock that is not recursive: a thread that takes it twice spins forever. The acquire here
// pairs with the release in unlock_pools(), so list changes made by one holder are seen by the
// next.
void lock_pools() {
  while (pool_lock.test_and_set(std::memory_order_acquire)) {
  }
}

void unlock_pools() { pool_lock.clear(std::memory_order_release); }

// Release stamps and the age test in collect() both read this clock, so switching clocks while
// buffers are free makes their ages meaningless.
double pool_media_time() {
  double (*clock)() = pool_clock.load(std::memory_order_acquire);
  return clock ? clock() : LVCurrentMediaTime();
}

void set_buffer_pool_clock(double (*clock)()) { pool_clock.store(clock, std::memory_order_release); }

// Tests each occurrence for a space or an end of the list on both sides. Looking for "GL_EXT_a" in
// "GL_EXT_ab GL_EXT_a", the first hit is followed by 'b' and is rejected, and the search goes on
// to the second. An empty name is refused.
bool search_extension_list(const char *list, const char *name) {
  if (!list || !name || !*name) return false;
  const size_t n = std::strlen(name);
  for (const char *p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// --- Buffers ------------------------------------------------------------

OpenGLBuffer::OpenGLBuffer(OpenGLBufferPool *pool_, DXLContextObj context_, uint32_t width_, uint32_t height_)
    : pool(pool_), context(DXLRetainContext(context_)), width(width_), height(height_) {}

OpenGLBuffer::~OpenGLBuffer() { DXLReleaseContext(context); }

void OpenGLBuffer::attach() { DXLGetDispatch(context)->Viewport(0, 0, int(width), int(height)); }

// The pool link is read under the lock because a resize may clear it at the same time. The buffer
// must not be touched after this call: it is either free for reuse or deleted.
void OpenGLBuffer::release() {
  lock_pools();
  const bool kept = pool != nullptr;
  if (kept) {
    // Following the address of each link treats the head like any other entry. The unlinking has
    // to finish before next is overwritten for the free list.
    OpenGLBuffer **link = &pool->used_;
    while (*link && *link != this) link = &(*link)->next;
    if (*link) *link = next;
    next = pool->free_;
    pool->free_ = this;
    release_time = pool_media_time();
  }
  unlock_pools();
  // Deletion waits until after the unlock, which keeps the destructor's platform calls out of the
  // spin lock.
  if (!kept) delete this;
}

// --- The pool -----------------------------------------------------------

OpenGLBufferPool::OpenGLBufferPool(DXLContextObj context, DXLPixelFormatObj format, uint32_t width,
                                   uint32_t height, int32_t virtual_screen)
    : context_(DXLRetainContext(context)),
      format_(DXLRetainPixelFormat(format)),
      width_(width),
      height_(height),
      virtual_screen_(virtual_screen) {
  // The zeros stand when there is no pixel format, which then gives framebuffer objects without
  // depth or multisampling.
  int32_t depth = 0, stencil = 0, aux = 0, accum = 0, samples = 0;
  if (format_) {
    DXLDescribePixelFormat(format_, virtual_screen_, kDXLPFADepthSize, &depth);
    DXLDescribePixelFormat(format_, virtual_screen_, kDXLPFAStencilSize, &stencil);
    DXLDescribePixelFormat(format_, virtual_screen_, kDXLPFAAuxBuffers, &aux);
    DXLDescribePixelFormat(format_, virtual_screen_, kDXLPFAAccumSize, &accum);
    DXLDescribePixelFormat(format_, virtual_screen_, kDXLPFASamples, &samples);
  }
  // Leaves use_fbo_ false and samples_ 0, so a format with stencil, auxiliary or accumulation
  // buffers gets pbuffers.
  if (stencil != 0 || aux != 0 || accum != 0) return;
  const DXLDispatch *gl = context_ ? DXLGetDispatch(context_) : nullptr;
  if (samples > 1 && gl) {
    const char *extensions = reinterpret_cast<const char *>(gl->GetString(kGLExtensions));
    if (search_extension_list(extensions, "GL_EXT_framebuffer_multisample") &&
        search_extension_list(extensions, "GL_EXT_framebuffer_blit")) {
      int most = 0;
      gl->GetIntegerv(kGLMaxSamples, &most);
      // Clamped to the context's limit: 8 samples asked with a limit of 4 gives 4. A limit of 0
      // leaves samples_ at 0, which turns the pooled framebuffer off.
      samples_ = uint32_t(std::max(0, std::min(samples, most)));
    }
  }
  use_fbo_ = true;
  if (depth > 0) {
    // Rounds up to a format's size: 16 bits gives kGLDepth16, 20 gives kGLDepth24 and 32 gives
    // kGLDepth32. The first choice is remembered so that the search for a usable format knows when
    // it has come full circle.
    depth_format_ = depth <= 16 ? kGLDepth16 : depth <= 24 ? kGLDepth24 : kGLDepth32;
    first_depth_format_ = depth_format_;
  }
}

// Used buffers outlive the pool. They hold their own context reference and are deleted by
// release() once their link is cleared.
OpenGLBufferPool::~OpenGLBufferPool() {
  lock_pools();
  invalidate_used_buffers();
  OpenGLBuffer *taken = free_;
  free_ = nullptr;
  unlock_pools();
  destroy_list(taken);
  // Has to precede the release of the context, since each deletion record retains it.
  queue_pooled_deletions();
  DXLReleasePixelFormat(format_);
  DXLReleaseContext(context_);
}

void OpenGLBufferPool::destroy_list(OpenGLBuffer *list) {
  while (list) {
    OpenGLBuffer *next = list->next;
    list->pool = nullptr;
    delete list;
    list = next;
  }
}

void OpenGLBufferPool::invalidate_used_buffers() {
  for (OpenGLBuffer *b = used_; b; b = b->next) b->pool = nullptr;
  used_ = nullptr;
}

// Reuse takes the most recently released buffer, so surplus ones stay at the back of the list and
// grow old enough for collect().
OpenGLBuffer *OpenGLBufferPool::create_buffer() {
  lock_pools();
  OpenGLBuffer *b = free_;
  if (b) {
    free_ = b->next;
  } else {
    // The queue is passed only when a buffer is made. Buffers already on the free list keep the id
    // they had when the queue changes.
    b = use_fbo_ ? make_plexa_buffer(this, image_queue_) : make_pbuffer_buffer(this);
    if (!b) {
      unlock_pools();
      return nullptr;
    }
    ++buffers_made_;
  }
  b->next = used_;
  used_ = b;
  unlock_pools();
  return b;
}

void OpenGLBufferPool::collect() {
  lock_pools();
  if (!free_) {
    unlock_pools();
    return;
  }
  const double now = pool_media_time();
  OpenGLBuffer *taken = nullptr;
  for (OpenGLBuffer **link = &free_; *link;) {
    OpenGLBuffer *b = *link;
    // The comparison is strict: a buffer released at 10.0 stays at 11.0 and goes at 11.5. When one
    // is unlinked, link stays where it is, because it already leads to the following entry.
    if (now > b->release_time + 1.0) {
      *link = b->next;
      b->next = taken;
      taken = b;
    } else {
      link = &b->next;
    }
  }
  unlock_pools();
  destroy_list(taken);
}

void OpenGLBufferPool::set_size(uint32_t width, uint32_t height) {
  lock_pools();
  const bool changed = width != width_ || height != height_;
  OpenGLBuffer *taken = nullptr;
  // Free buffers have the old size and are destroyed now. Used ones are only orphaned, as a
  // consumer may still hold them.
  if (changed) {
    width_ = width;
    height_ = height;
    invalidate_used_buffers();
    taken = free_;
    free_ = nullptr;
  }
  unlock_pools();
  destroy_list(taken);
  if (changed) queue_pooled_deletions();
}

// Zeroing the names makes the next use build new objects at the current size. depth_format_ is
// left alone, so the format settled on, or 0 for none, carries over a resize.
void OpenGLBufferPool::queue_pooled_deletions() {
  if (color_renderbuffer_) AsyncDeletion::delete_renderbuffer(context_, color_renderbuffer_);
  if (depth_renderbuffer_) AsyncDeletion::delete_renderbuffer(context_, depth_renderbuffer_);
  if (framebuffer_) AsyncDeletion::delete_fbo_texture(context_, framebuffer_, 0);
  color_renderbuffer_ = depth_renderbuffer_ = framebuffer_ = 0;
}

// --- Pooled GL objects ---------------------------------------------------

namespace {

// Colour and depth are both made with the pool's sample count, because a framebuffer whose
// attachments differ in samples is not complete.
unsigned make_renderbuffer(const DXLDispatch *gl, unsigned format, uint32_t samples, uint32_t w, uint32_t h) {
  unsigned name = 0;
  gl->GenRenderbuffers(1, &name);
  gl->BindRenderbuffer(kGLRenderbuffer, name);
  if (samples > 0)
    gl->RenderbufferStorageMultisample(kGLRenderbuffer, int(samples), format, int(w), int(h));
  else
    gl->RenderbufferStorage(kGLRenderbuffer, format, int(w), int(h));
  gl->BindRenderbuffer(kGLRenderbuffer, 0);
  return name;
}

}  // namespace

unsigned OpenGLBufferPool::color_buffer() {
  if (!color_renderbuffer_)
    color_renderbuffer_ = make_renderbuffer(DXLGetDispatch(context_), kGLRGBA8, samples_, width_, height_);
  return color_renderbuffer_;
}

unsigned OpenGLBufferPool::depth_buffer() {
  if (depth_format_ && !depth_renderbuffer_)
    depth_renderbuffer_ = make_renderbuffer(DXLGetDispatch(context_), depth_format_, samples_, width_, height_);
  return depth_renderbuffer_;
}

// Works on whichever framebuffer is bound, the pool's or a buffer's own. Each failed check drops
// the renderbuffer and changes the format, so the loop ends after at most three tries.
void OpenGLBufferPool::attach_depth() {
  const DXLDispatch *gl = DXLGetDispatch(context_);
  while (depth_format_) {
    gl->FramebufferRenderbuffer(kGLFramebuffer, kGLDepthAttachment, kGLRenderbuffer, depth_buffer());
    if (gl->CheckFramebufferStatus(kGLFramebuffer) == kGLFramebufferComplete) return;
    select_next_depth_format();
  }
  // Reached with no format left: attaching 0 removes the last renderbuffer that was tried.
  gl->FramebufferRenderbuffer(kGLFramebuffer, kGLDepthAttachment, kGLRenderbuffer, 0);
}

// Leaves framebuffer 0 bound after making the object, so the caller must bind the returned name.
unsigned OpenGLBufferPool::framebuffer() {
  if (framebuffer_) return framebuffer_;
  const DXLDispatch *gl = DXLGetDispatch(context_);
  gl->GenFramebuffers(1, &framebuffer_);
  gl->BindFramebuffer(kGLFramebuffer, framebuffer_);
  gl->FramebufferRenderbuffer(kGLFramebuffer, kGLColorAttachment0, kGLRenderbuffer, color_buffer());
  attach_depth();
  gl->BindFramebuffer(kGLFramebuffer, 0);
  return framebuffer_;
}

void OpenGLBufferPool::select_next_depth_format() {
  // Without a renderbuffer the current format has not been tried, so it is kept.
  if (!depth_renderbuffer_) return;
  // The renderbuffer may still be attached to a framebuffer another thread
  // draws with: it goes through the deletion queue.
  AsyncDeletion::delete_renderbuffer(context_, depth_renderbuffer_);
  depth_renderbuffer_ = 0;
  const uint32_t next = depth_format_ == kGLDepth16 ? kGLDepth24 : depth_format_ == kGLDepth24 ? kGLDepth32 : kGLDepth16;
  // Starting from 24 bits the order is 24, 32, 16, and then 0, since the step after 16 leads back
  // to the first.
  depth_format_ = next == first_depth_format_ ? 0 : next;
}

// --- Deferred deletion ---------------------------------------------------

void AsyncDeletion::delete_renderbuffer(DXLContextObj context, unsigned name) {
  // The record holds its own context reference, so it stays valid when the pool or buffer goes
  // away first.
  auto *r = new AsyncDeletion{DXLRetainContext(context)};
  r->renderbuffer = name;
  DispatchGroup::call_async(&AsyncDeletion::callback, r);
}

void AsyncDeletion::delete_fbo_texture(DXLContextObj context, unsigned framebuffer, unsigned texture) {
  auto *r = new AsyncDeletion{DXLRetainContext(context)};
  r->framebuffer = framebuffer;
  r->texture = texture;
  DispatchGroup::call_async(&AsyncDeletion::callback, r);
}

// Owns the record: it gives back the context reference and deletes it. Names of 0 are skipped, as
// when the pool hands over a framebuffer without a texture.
void AsyncDeletion::callback(void *record) {
  auto *r = static_cast<AsyncDeletion *>(record);
  // The work-queue thread cannot make the context current while its owner
  // draws with it; the names wait on the context for the owner.
  DXLLockContext(r->context);
  if (r->framebuffer) DXLDeferDeletion(r->context, kDXLObjectFramebuffer, r->framebuffer);
  if (r->texture) DXLDeferDeletion(r->context, kDXLObjectTexture, r->texture);
  if (r->renderbuffer) DXLDeferDeletion(r->context, kDXLObjectRenderbuffer, r->renderbuffer);
  DXLUnlockContext(r->context);
  DXLReleaseContext(r->context);
  delete r;
}

}  // namespace LV
