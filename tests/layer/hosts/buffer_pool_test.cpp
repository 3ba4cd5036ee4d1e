// The offscreen buffer pool on a real EGL context: which kind of buffer a
// pixel format gets, the depth formats tried when framebuffers are
// incomplete (reported so by a wrapped dispatch entry), reuse and
// collection by media time moved by hand, size changes, pixels reaching the
// Plexa surface, and GL names deleted by the context's owner.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "layer/hosts/buffer_pool.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"
#include "platform/plexa/plexa.h"

namespace {

using LV::OpenGLBuffer;
using LV::OpenGLBufferPool;

// Runs buffer pools against a real GL context whose surroundings the tests control: time comes
// from fake_now, and entries of the context's dispatch are overwritten to force or record GL
// calls. A test calls make() before it uses ctx_ or gl_, and TearDown puts the clock back and lets
// the context go. Pools are locals of the test bodies, so they are destroyed before the context
// they were given. The replacement GL functions take no user argument, so what they record sits in
// namespace-scope variables, cleared before use.
double fake_now = 0;
double fake_clock() { return fake_now; }

// A context made current over a pixel format of the given attributes.
class PoolFixture : public ::testing::Test {
 protected:
  void make(std::vector<int32_t> attributes) {
    // The list ends with a zero, added here; callers pass only attribute and value pairs, or
    // nothing for a plain format.
    attributes.push_back(0);
    int32_t count = 0;
    ASSERT_EQ(DXLChoosePixelFormat(attributes.data(), &format_, &count), kDXLNoError);
    ASSERT_EQ(DXLCreateContext(format_, nullptr, &ctx_), kDXLNoError);
    DXLSetCurrentContext(ctx_);
    // This is the context's own dispatch, so an entry replaced through gl_ also catches the calls
    // a pool on ctx_ makes.
    gl_ = DXLTestMutableDispatch(ctx_);
  }
  void SetUp() override {
    fake_now = 0;
    LV::set_buffer_pool_clock(fake_clock);
  }
  void TearDown() override {
    LV::set_buffer_pool_clock(nullptr);
    DXLTestReset();
    DXLSetCurrentContext(nullptr);
    DXLReleaseContext(ctx_);
    DXLReleasePixelFormat(format_);
  }
  DXLPixelFormatObj format_ = nullptr;
  DXLContextObj ctx_ = nullptr;
  DXLDispatch *gl_ = nullptr;
};

// In the first case the name appears first as the start of a longer word, so the search must go on
// past that hit to the real one. The XGL case contains the name but not at the start of a word. A
// null list counts as an empty one.
TEST(SearchExtensionList, FindsWholeWordsOnly) {
  struct Case {
    const char *list;
    bool found;
  } cases[] = {
      {"GL_EXT_framebuffer_blit_more GL_EXT_framebuffer_blit", true},
      {"GL_EXT_framebuffer_blit_more", false},
      {"GL_EXT_framebuffer_blit", true},
      {"GL_A GL_EXT_framebuffer_blit GL_B", true},
      {"XGL_EXT_framebuffer_blit", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LV::search_extension_list(c.list, "GL_EXT_framebuffer_blit"), c.found) << (c.list ? c.list : "null");
}

TEST_F(PoolFixture, BufferKindFollowsThePixelFormat) {
  struct Case {
    int32_t attribute;
    bool fbo;
  } cases[] = {{kDXLPFAStencilSize, false}, {kDXLPFAAuxBuffers, false}, {kDXLPFAAccumSize, false}, {0, true}};
  // One plain context serves all four cases: the kind of buffer has to follow the format handed to
  // the pool, not the one the context was made with.
  make({});
  for (const Case &c : cases) {
    DXLPixelFormatObj format = nullptr;
    int32_t count = 0;
    std::vector<int32_t> attributes;
    // Attribute 0 stands for no pair at all, since a zero in the list would end it.
    if (c.attribute) attributes = {c.attribute, 8};
    attributes.push_back(0);
    ASSERT_EQ(DXLChoosePixelFormat(attributes.data(), &format, &count), kDXLNoError);
    {
      // The inner scope destroys the pool before its format is released.
      OpenGLBufferPool pool(ctx_, format, 16, 8, 0);
      EXPECT_EQ(pool.uses_framebuffer_objects(), c.fbo) << c.attribute;
      OpenGLBuffer *b = pool.create_buffer();
      ASSERT_NE(b, nullptr);
      b->attach();
      b->detach();
      EXPECT_EQ(b->id_kind, c.fbo ? OpenGLBuffer::kIdPlexa : OpenGLBuffer::kIdPBufferSurface) << c.attribute;
      EXPECT_NE(b->id, 0u);
      b->release();
    }
    DXLReleasePixelFormat(format);
  }
}

TEST_F(PoolFixture, SamplesNeedBothMultisampleExtensions) {
  DXLTestHideExtension("GL_EXT_framebuffer_blit");
  make({kDXLPFASamples, 4});
  OpenGLBufferPool without(ctx_, format_, 16, 8, 0);
  // Losing multisampling drops the samples to 0 but does not push the pool off framebuffer
  // objects.
  EXPECT_TRUE(without.uses_framebuffer_objects());
  EXPECT_EQ(without.samples(), 0u);
  EXPECT_FALSE(without.has_framebuffer());
  DXLTestReset();
  DXLTestAddExtension("GL_EXT_framebuffer_multisample");
  DXLTestAddExtension("GL_EXT_framebuffer_blit");
  // Same context and format as the first pool; only the extension list changed in between.
  OpenGLBufferPool with(ctx_, format_, 16, 8, 0);
  int most = 0;
  gl_->GetIntegerv(GL_MAX_SAMPLES_EXT, &most);
  // The 4 samples asked for are capped by the driver: a limit of 8 gives 4, a limit of 2 gives 2.
  EXPECT_EQ(with.samples(), uint32_t(std::min(4, most)));
}

// Every framebuffer reports itself incomplete; the depth formats given to
// renderbuffers are recorded.
std::vector<unsigned> depth_formats;
// Must be saved before recording_storage is installed, because the recorder calls through it.
void (*real_storage)(unsigned, unsigned, int, int) = nullptr;
void recording_storage(unsigned target, unsigned format, int w, int h) {
  depth_formats.push_back(format);
  real_storage(target, format, w, h);
}
unsigned never_complete(unsigned) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT; }

TEST_F(PoolFixture, IncompleteDepthIsRetriedThroughTheFormatsThenDropped) {
  make({kDXLPFADepthSize, 24});
  real_storage = gl_->RenderbufferStorage;
  gl_->RenderbufferStorage = recording_storage;
  gl_->CheckFramebufferStatus = never_complete;
  depth_formats.clear();
  OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
  // Nothing has been attached yet, so this is still the format picked from the 24 bits asked for.
  EXPECT_EQ(pool.depth_format(), unsigned(GL_DEPTH_COMPONENT24));
  OpenGLBuffer *b = pool.create_buffer();
  ASSERT_NE(b, nullptr);
  b->attach();
  // The status never becomes complete, so each format is tried once, in this order. With none left
  // the depth format falls to 0, and the buffer is used without depth.
  EXPECT_EQ(depth_formats, (std::vector<unsigned>{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT16}));
  EXPECT_EQ(pool.depth_format(), 0u);
  b->detach();
  b->release();
}

TEST_F(PoolFixture, DepthThatCompletesIsKept) {
  make({kDXLPFADepthSize, 16});
  OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
  OpenGLBuffer *b = pool.create_buffer();
  ASSERT_NE(b, nullptr);
  b->attach();
  // The status comes from the real driver here, so the first format tried stays and its
  // renderbuffer exists after attach().
  EXPECT_EQ(pool.depth_format(), unsigned(GL_DEPTH_COMPONENT16));
  EXPECT_NE(pool.depth_buffer(), 0u);
  b->detach();
  b->release();
}

TEST_F(PoolFixture, ReleasedBuffersAreReusedAndCollectedAfterASecond) {
  make({});
  OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
  OpenGLBuffer *b = pool.create_buffer();
  ASSERT_NE(b, nullptr);
  // Buffers are told apart by id, as a new object could land at the address of a destroyed one.
  const uint64_t first = b->id;
  // A steady frame rate draws into one buffer: no new surface per frame.
  for (int frame = 0; frame < 20; frame++) {
    // The frames span 0 to 0.304 s and the buffer is free only between release() and
    // create_buffer(), so no collection finds it old enough to destroy.
    fake_now = frame * 0.016;
    b->release();
    pool.collect();
    b = pool.create_buffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, first);
  }
  fake_now = 10;
  b->release();
  fake_now = 10.5;
  pool.collect();
  b = pool.create_buffer();
  EXPECT_EQ(b->id, first);  // released 0.5 s ago: kept
  // Setting the clock back stamps this release with 10 again, so the two collections see ages of
  // 1.0 and 1.5 s. The limit is strict: 1.0 stays, 1.5 goes.
  fake_now = 10;
  b->release();
  fake_now = 11;
  pool.collect();  // exactly a second: kept
  fake_now = 11.5;
  pool.collect();
  b = pool.create_buffer();
  EXPECT_NE(b->id, first);  // released 1.5 s ago: destroyed, a new one made
  b->release();
}

TEST_F(PoolFixture, BuffersInUseAtASizeChangeAreDestroyedWhenReleased) {
  make({});
  OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
  OpenGLBuffer *a = pool.create_buffer();
  OpenGLBuffer *b = pool.create_buffer();
  ASSERT_TRUE(a && b);
  // The ids are copied now because release() below may destroy both buffers.
  const std::set<uint64_t> old{a->id, b->id};
  pool.set_size(32, 8);
  // The size change cuts the buffers loose at once, but they stay valid for their users until
  // released.
  EXPECT_EQ(a->pool, nullptr);
  EXPECT_EQ(b->pool, nullptr);
  a->release();
  b->release();
  OpenGLBuffer *c = pool.create_buffer();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(old.count(c->id), 0u);
  EXPECT_EQ(c->width, 32u);
  c->release();
  // The same size again changes nothing.
  OpenGLBuffer *d = pool.create_buffer();
  pool.set_size(32, 8);
  EXPECT_EQ(d->pool, &pool);
  d->release();
}

// Reads the surface a Plexa buffer draws into.
uint32_t surface_pixel(uint64_t id, size_t x, size_t y) {
  PlexaRef s = PlexaLookup(PlexaID(id));
  // 0 cannot be mistaken for a drawn pixel, as the expected colour is opaque.
  if (!s) return 0;
  PlexaLock(s, 1, nullptr);
  // Rows are stepped by the surface's own stride, which may exceed the width times 4 bytes.
  const auto *row = static_cast<const uint8_t *>(PlexaGetBaseAddress(s)) + y * PlexaGetBytesPerRow(s);
  const uint32_t p = reinterpret_cast<const uint32_t *>(row)[x];
  PlexaUnlock(s, 1, nullptr);
  PlexaRelease(s);
  return p;
}

TEST_F(PoolFixture, DrawnPixelsReachTheSurfaceWithAndWithoutMultisampling) {
  for (int samples : {0, 4}) {
    DXLTestReset();
    if (samples) {
      DXLTestAddExtension("GL_EXT_framebuffer_multisample");
      DXLTestAddExtension("GL_EXT_framebuffer_blit");
    }
    // make() overwrites ctx_ and format_ without releasing them, so the second pass must let go of
    // the first pass's objects here. In the first pass ctx_ is still null.
    if (ctx_) {
      DXLSetCurrentContext(nullptr);
      DXLReleaseContext(ctx_);
      DXLReleasePixelFormat(format_);
    }
    make({kDXLPFASamples, samples});
    // Local to the pass, so the pool is gone before the next pass releases its context.
    OpenGLBufferPool pool(ctx_, format_, 20, 10, 0);
    OpenGLBuffer *b = pool.create_buffer();
    ASSERT_NE(b, nullptr);
    b->attach();
    gl_->ClearColor(1, 0.5f, 0, 1);
    gl_->Clear(GL_COLOR_BUFFER_BIT);
    b->detach();
    // Native 32-bit words of bytes blue, green, red, alpha.
    EXPECT_EQ(surface_pixel(b->id, 0, 0), 0xFFFF8000u) << samples;
    // Green 0.5 becomes 0x80, between full red and no blue, under full alpha. The corner opposite
    // the first shows that the clear covered all 20 x 10 pixels.
    EXPECT_EQ(surface_pixel(b->id, 19, 9), 0xFFFF8000u) << samples;
    b->release();
  }
}

TEST_F(PoolFixture, ImageQueueBuffersTakeTheQueuesIds) {
  make({});
  LZAreraQueueRef queue = LZAreraQueueCreate(16, 8, 4);
  ASSERT_NE(queue, nullptr);
  {
    // The pool ends with this scope, before the queue it draws from is released.
    OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
    pool.set_image_queue(queue);
    OpenGLBuffer *b = pool.create_buffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id_kind, OpenGLBuffer::kIdQueueBuffer);
    EXPECT_NE(b->id, 0u);
    b->release();
  }
  LZAreraQueueRelease(queue);
}

// The names deleted and the threads they were deleted on.
std::vector<unsigned> deleted_framebuffers;
std::vector<std::thread::id> deleting_threads;
void (*real_delete_framebuffers)(int, const unsigned *) = nullptr;
void recording_delete_framebuffers(int n, const unsigned *names) {
  for (int i = 0; i < n; i++) deleted_framebuffers.push_back(names[i]);
  // One entry per call, while the names above are counted one by one.
  deleting_threads.push_back(std::this_thread::get_id());
  real_delete_framebuffers(n, names);
}

TEST_F(PoolFixture, NamesAreDeletedByTheContextsOwnerNotTheWorkQueue) {
  make({});
  real_delete_framebuffers = gl_->DeleteFramebuffers;
  gl_->DeleteFramebuffers = recording_delete_framebuffers;
  deleted_framebuffers.clear();
  deleting_threads.clear();
  {
    // Leaving this scope destroys the pool, which sets off the deletion of its names.
    OpenGLBufferPool pool(ctx_, format_, 16, 8, 0);
    OpenGLBuffer *b = pool.create_buffer();
    ASSERT_NE(b, nullptr);
    b->attach();
    b->detach();
    b->release();
  }
  // The work queue hands the names (framebuffer and texture) to the
  // context while this thread keeps it current.
  for (int i = 0; i < 2000 && DXLPendingDeletionCount(ctx_) < 2; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(DXLPendingDeletionCount(ctx_), 2);
  EXPECT_TRUE(deleted_framebuffers.empty());
  // The context is already current here; setting it again is what makes this thread carry out the
  // waiting deletions.
  DXLSetCurrentContext(ctx_);
  EXPECT_EQ(DXLPendingDeletionCount(ctx_), 0);
  // Two names were waiting but only one is recorded, since the texture is deleted through another
  // entry.
  ASSERT_EQ(deleted_framebuffers.size(), 1u);
  EXPECT_EQ(deleting_threads.front(), std::this_thread::get_id());
  gl_->DeleteFramebuffers = real_delete_framebuffers;
}

}  // namespace
