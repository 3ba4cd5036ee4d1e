// What the pool and its two kinds of buffer share: the module's lock, its
// clock, the GL names they use and the makers of the buffer kinds.
#pragma once

#include "layer/hosts/buffer_pool.h"

namespace LV {

constexpr unsigned kGLFramebuffer = 0x8D40;
constexpr unsigned kGLReadFramebuffer = 0x8CA8;
constexpr unsigned kGLDrawFramebuffer = 0x8CA9;
constexpr unsigned kGLRenderbuffer = 0x8D41;
constexpr unsigned kGLColorAttachment0 = 0x8CE0;
constexpr unsigned kGLDepthAttachment = 0x8D00;
constexpr unsigned kGLFramebufferComplete = 0x8CD5;
constexpr unsigned kGLTextureRectangle = 0x84F5;

// The one lock of every pool's lists and every buffer's pool link.
void lock_pools();
void unlock_pools();
double pool_media_time();

// A Plexa buffer of the pool's size (registered with the queue when one is
// given), or null when no surface can be made.
OpenGLBuffer *make_plexa_buffer(OpenGLBufferPool *pool, LZAreraQueueRef queue);
// A pbuffer buffer of the pool's size, or null.
OpenGLBuffer *make_pbuffer_buffer(OpenGLBufferPool *pool);

}  // namespace LV
