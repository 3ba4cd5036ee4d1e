// LV::OpenGLBufferPool: offscreen buffers of one size for an OpenGL layer
// that draws on its own, for one GL context and pixel format. A frame is
// drawn into a buffer (attach ... detach) and handed on; released buffers
// are reused, dropped after a second unused, and everything is rebuilt when
// the size changes. A buffer is a Plexa surface drawn through a
// framebuffer object (optionally through a pooled multisampled framebuffer
// resolved into it) when the pixel format allows framebuffer objects, else
// a platform pbuffer. GL objects are deleted later, through the context's
// queue of deletions (AsyncDeletion).
#pragma once

#include <cstdint>

#include "layer/sources/image_queue.h"
#include "platform/dizuzi/gl/dxl.h"

namespace LV {

class OpenGLBufferPool;

class OpenGLBuffer {
 public:
  // What a consumer uses to find the buffer's pixels.
  enum IdKind : uint32_t { kIdNone = 0, kIdPBufferSurface = 2, kIdQueueBuffer = 3, kIdPlexa = 4 };

  virtual ~OpenGLBuffer();
  // Makes the buffer the context's drawing target.
  virtual void attach();
  // Finishes drawing into it.
  virtual void detach() = 0;

  // Back to the pool's free list, or destroyed when the pool let it go.
  void release();

  OpenGLBuffer *next = nullptr;
  OpenGLBufferPool *pool = nullptr;  // null once the pool has let it go
  DXLContextObj context;             // retained
  uint32_t width, height;
  uint32_t id_kind = kIdNone;
  uint64_t id = 0;
  double release_time = 0;

 protected:
  OpenGLBuffer(OpenGLBufferPool *pool, DXLContextObj context, uint32_t width, uint32_t height);
};

class OpenGLBufferPool {
 public:
  OpenGLBufferPool(DXLContextObj context, DXLPixelFormatObj format, uint32_t width, uint32_t height,
                   int32_t virtual_screen);
  ~OpenGLBufferPool();
  OpenGLBufferPool(const OpenGLBufferPool &) = delete;
  OpenGLBufferPool &operator=(const OpenGLBufferPool &) = delete;

  // A buffer to draw into (reused or new), on the used list; null when none
  // can be made.
  OpenGLBuffer *create_buffer();
  // Destroys free buffers released more than a second of media time ago.
  void collect();
  void set_size(uint32_t width, uint32_t height);

  // The pooled multisampled colour and depth renderbuffers and the
  // framebuffer over them (made on first use; 0 when not made).
  unsigned color_buffer();
  unsigned depth_buffer();
  unsigned framebuffer();
  // Drops the depth renderbuffer and moves to the next depth format (16,
  // 24, 32 bits, round), none once the first comes round again.
  void select_next_depth_format();
  bool has_framebuffer() const { return samples_ > 0; }
  // Clears every used buffer's pool link (each is destroyed when released)
  // and empties the used list; the caller holds the module's lock.
  void invalidate_used_buffers();

  // When set, new Plexa buffers are registered with the queue.
  void set_image_queue(LZAreraQueueRef queue) { image_queue_ = queue; }

  DXLContextObj context() const { return context_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int32_t virtual_screen() const { return virtual_screen_; }
  bool uses_framebuffer_objects() const { return use_fbo_; }
  uint32_t samples() const { return samples_; }
  uint32_t depth_format() const { return depth_format_; }
  // How many buffers create_buffer has had to make (a free one reused
  // counts nothing).
  uint64_t buffers_made() const { return buffers_made_; }
  // Attaches the pooled depth renderbuffer to the bound framebuffer,
  // moving through the depth formats until the framebuffer is complete;
  // nothing is attached once no format is left.
  void attach_depth();

 private:
  friend class OpenGLBuffer;
  static void destroy_list(OpenGLBuffer *list);
  void queue_pooled_deletions();

  DXLContextObj context_;       // retained
  DXLPixelFormatObj format_;    // retained
  uint32_t width_, height_;
  int32_t virtual_screen_;
  OpenGLBuffer *free_ = nullptr;
  OpenGLBuffer *used_ = nullptr;
  bool use_fbo_ = false;
  uint32_t samples_ = 0;
  unsigned color_renderbuffer_ = 0;
  uint32_t depth_format_ = 0, first_depth_format_ = 0;
  unsigned depth_renderbuffer_ = 0;
  unsigned framebuffer_ = 0;
  LZAreraQueueRef image_queue_ = nullptr;
  uint64_t buffers_made_ = 0;
};

// Deletion of GL objects that another thread may be drawing with: the
// names are queued on the context from the work queue and deleted when the
// context's owner next makes it current.
struct AsyncDeletion {
  DXLContextObj context;  // retained
  unsigned framebuffer = 0, texture = 0, renderbuffer = 0;

  static void delete_renderbuffer(DXLContextObj context, unsigned name);
  static void delete_fbo_texture(DXLContextObj context, unsigned framebuffer, unsigned texture);
  static void callback(void *record);
};

// Whether name occurs in the space-separated list as a whole word; false
// for a null list.
bool search_extension_list(const char *list, const char *name);

// The media-time clock of the pool (tests move it by hand); null puts the
// real one back.
void set_buffer_pool_clock(double (*clock)());

}  // namespace LV
