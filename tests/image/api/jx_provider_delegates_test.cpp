/*
 * Two kinds of go-between are tested here: a delegate that fills a pixel buffer by messaging a
 * renderer object, and a filter placed in the window server under a connection number. For the
 * first, a counting renderer is handed to the delegate, the resulting image is drawn from one or
 * several threads, and the count and context are read back after the threads are joined. For the
 * second, calls go in through the filter object and their effect is read from the server's side
 * with DXSCopyJXFilterState.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_dxs_filter.h"
#include "image/api/jx_image_provider.h"
#include "image/api/jx_provider_delegates.h"
#include "platform/dizuzi/server/window_filter.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

// Counts the renders it is asked for.
class CountingRenderer : public MRObject {
  MR_DECLARE_CLASS(CountingRenderer, MRObject)

 public:
  // Atomic so that renders arriving from several threads at once are all counted; a lost increment
  // would hide a second render.
  std::atomic<int> renders{0};
  // Plain, since it is read only after the drawing threads have been joined.
  DXLContextObj context = nullptr;
};

// The receiver and selector come first, then one argument for each colon of the selector; the user
// data is ignored.
static void count_render(MRObject* self, MRSelector, DXLContextObj context, MRObject*) {
  auto* r = static_cast<CountingRenderer*>(self);
  r->context = context;
  r->renders++;
}

// This selector entry is the only route to count_render, as the class overrides no render method
// in C++.
MR_DEFINE_CLASS(CountingRenderer, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("renderIntoContext:withUserData:"), &count_render);
})

namespace {

Ref<MRDictionary> plain_output() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()}});
}

// The pixels are thrown away; what matters is the effect on the renderer. Each call has its own
// memory and context, so threads share only the image.
void render(JXImage* image, int width, int height) {
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), width * 4, DXRectMake(0, 0, width, height), kJXFormatRGBA8, plain_output().get());
  context->render(image);
}

}  // namespace

// The renderer draws once per delegate, into a buffer of the render size
// with the delegate's own context, however often and from however many
// threads the image is drawn.
TEST(JXRenderProviderDelegate, RendersOnce) {
  MRAutoreleasePool pool;
  // An arbitrary address that this test only compares and never reads through.
  auto* gl = reinterpret_cast<DXLContextObj>(uintptr_t(0x1000));
  // One thread shows that repeated draws reuse the buffer; four let the first draws compete.
  for (int threads : {1, 4}) {
    Ref<CountingRenderer> renderer = MRMake<CountingRenderer>();
    // The width 8.7 is expected as a buffer 8 pixels wide below, so the fraction is dropped and
    // not rounded up to 9.
    Ref<JXRenderProviderDelegate> delegate =
        MRMake<JXRenderProviderDelegate>(renderer.get(), DXSizeMake(8.7, 6), gl, nullptr);
    Ref<JXImage> image = JXImageWithImageProvider(delegate.get(), 8, 6, kJXFormatARGB8, nullptr, nullptr);
    ASSERT_TRUE(image);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; i++)
      running.emplace_back([&] {
        MRAutoreleasePool inner;
        render(image.get(), 8, 6);
        render(image.get(), 8, 6);
      });
    // The threads use image by reference, so they must end before it does and before the counter
    // is read.
    for (auto& t : running) t.join();
    EXPECT_EQ(renderer->renders.load(), 1) << threads;
    EXPECT_EQ(renderer->context, gl);
    // The argument is null, yet the buffer must carry gl, the context the delegate was made with.
    ZVOpenGLBufferRef buffer = delegate->_getRenderedBufferWithContext(nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(ZVPixelBufferGetWidth(buffer), 8u);
    EXPECT_EQ(ZVOpenGLBufferGetAttachedContext(buffer), gl);
    EXPECT_EQ(renderer->renders.load(), 1);
  }
  // A size that gives no buffer renders nothing and gives no buffer.
  Ref<CountingRenderer> renderer = MRMake<CountingRenderer>();
  // One zero side is enough to give no buffer, even with a height of 5.
  Ref<JXRenderProviderDelegate> empty = MRMake<JXRenderProviderDelegate>(renderer.get(), DXSizeMake(0, 5), gl, nullptr);
  EXPECT_EQ(empty->_getRenderedBufferWithContext(nullptr), nullptr);
  EXPECT_EQ(renderer->renders.load(), 0);
}

// A filter placed in the window server: nil without a connection, its
// description, values sent as one-entry archives, windows added and
// removed, and the filter released with the object.
TEST(JXDXSFilter, LifecycleAndValues) {
  MRAutoreleasePool pool;
  Ref<JXFilter> filter = JXFilter::filterWithName(S("JXColorMatrix").get());
  ASSERT_TRUE(filter);
  EXPECT_FALSE(JXDXSFilter::filterWithFilter(filter.get(), 0));
  EXPECT_FALSE(JXDXSFilter::filterWithFilter(nullptr, 7));
  // Kept outside the block so the server can still be asked about the id once the filter object is
  // gone.
  uint32_t id = 0;
  {
    Ref<JXDXSFilter> placed = JXDXSFilter::filterWithFilter(filter.get(), 7);
    ASSERT_TRUE(placed);
    id = placed->filterID();
    EXPECT_NE(id, 0u);
    char want[96];
    std::snprintf(want, sizeof want, "{JXDXSFilter cid 0x7; id 0x%x}", id);
    EXPECT_EQ(api_test::text(placed->description().get()), want);

    placed->setValue_forKey(MRNumber::numberWithDouble(0.5).get(), S("inputAmount").get());
    DXSJXFilterState state;
    ASSERT_TRUE(DXSCopyJXFilterState(7, id, &state));
    EXPECT_FALSE(state.archive.empty());
    Ref<MRData> values = MRData::dataWithBytes(state.values.data(), state.values.size());
    // The archive holds a dictionary with a string key and a number value, so all three classes
    // are listed.
    Ref<MRObject> decoded =
        MRKeyedUnarchiver::unarchivedObjectOfClasses({"MRDictionary", "MRNumber", "MRString"}, values.get());
    ASSERT_TRUE(decoded && decoded->isKindOfClass(MRDictionary::classRecord()));
    EXPECT_EQ(static_cast<MRDictionary*>(decoded.get())->count(), 1u);

    EXPECT_EQ(placed->addToWindow(40, 0), kDXSErrorSuccess);
    // Copied again because state is a snapshot taken before the window was added.
    ASSERT_TRUE(DXSCopyJXFilterState(7, id, &state));
    EXPECT_EQ(state.windows, std::vector<uint32_t>{40});
    EXPECT_EQ(placed->removeFromWindow(40), kDXSErrorSuccess);
    EXPECT_NE(placed->removeFromWindow(40), kDXSErrorSuccess);  // the code comes back unchanged
  }
  EXPECT_FALSE(DXSCopyJXFilterState(7, id, nullptr));
}
