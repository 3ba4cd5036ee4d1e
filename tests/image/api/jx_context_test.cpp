/*
 * Tests the context facade and the implementation it forwards to, with a stub that records draws
 * and with real bitmap and recording contexts. The stub shows what drawImage sets up: bounds and
 * transform are changed on the implementation, render() is called, and both are put back, so
 * render() sees other values than the facade reports afterwards. Other tests follow options into
 * the dictionary or the engine context, find facades from engine contexts, and check the pixel
 * representation chosen. Tests that make objects declare an autorelease pool first, so that it
 * drains after their local references are gone.
 */
#include "image/api/jx_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_recording_context.h"
#include "image/engine/nodes/image_nodes.h"
#include "platform/runtime/message.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

// An implementation that records what render() was asked to draw.
class RecordingImpl : public JXContextImpl {
  MR_DECLARE_CLASS(RecordingImpl, JXContextImpl)

 public:
  struct Draw {
    Ref<JXImage> image;  // kept: a cropped image lives only while it is drawn
    DXRect bounds;
    DXAffineTransform ctm;
  };
  std::vector<Draw> draws;
  // Bounds and transform are read during the call, because drawImage restores them as soon as
  // render() returns. The base render() is not called, so no pixels are needed.
  void render(JXImage* image) override { draws.push_back({Ref<JXImage>(image), bounds(), CTM()}); }
};
MR_DEFINE_CLASS(RecordingImpl, JXContextImpl)

namespace {

// Hands the implementation back through impl as well, so a test holds its own reference and can
// read draws even after the facade is invalidated.
Ref<JXContext> facade_over(Ref<RecordingImpl>* impl) {
  *impl = MRMake<RecordingImpl>();
  (*impl)->initWithOptions(nullptr);
  Ref<JXContext> context = MRMake<JXContext>();
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(context->_initWithImpl(*impl));
  return context;
}

// Compares exactly, without a tolerance. A NaN component never equals itself, so tests that use
// NaN need a check of their own.
bool same(DXAffineTransform a, DXAffineTransform b) { return DXAffineTransformEqualToTransform(a, b); }

}  // namespace

TEST(JXContext, CurrentVersionIsSix) { EXPECT_EQ(JXContext::currentVersion(), 6); }

// The source rectangle is tested first; nothing is drawn and the transform
// stays.
TEST(JXContextDraw, InfiniteRectanglesRaise) {
  MRAutoreleasePool pool;
  Ref<RecordingImpl> impl;
  Ref<JXContext> context = facade_over(&impl);
  Ref<JXImage> image = api_test::image(4, 4);
  // Not the identity, so a transform that was reset instead of left alone would show at the end.
  const DXAffineTransform scale = DXAffineTransformMakeScale(2, 2);
  context->setCTM(scale);
  // With both rectangles infinite the source is the one reported, which fixes the order of the two
  // tests.
  struct Case {
    DXRect in, from;
    const char* name;
    const char* reason;
  } cases[] = {
      {DXRectInfinite, DXRectInfinite, "JXContextInfiniteSource", "Infinite source rectangle to drawImage method"},
      {DXRectMake(0, 0, 4, 4), DXRectInfinite, "JXContextInfiniteSource", "Infinite source rectangle to drawImage method"},
      {DXRectInfinite, DXRectMake(0, 0, 4, 4), "JXContextInfiniteDestination",
       "Infinite destination rectangle to drawImage method"},
  };
  for (const Case& c : cases) {
    try {
      context->drawImage(image.get(), c.in, c.from);
      // Records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), c.name);
      EXPECT_STREQ(e.reason(), c.reason);
    }
  }
  EXPECT_TRUE(impl->draws.empty());
  EXPECT_TRUE(same(context->CTM(), scale));
}

// A transform of unit scale and whole translation draws the image itself,
// limited by the bounds; any other draws the image cropped to the source
// under the unchanged bounds. Both restore bounds and transform.
TEST(JXContextDraw, FastAndSlowPaths) {
  MRAutoreleasePool pool;
  // Larger than the source rectangle, which spans 50 to 150 on both axes. Cropping therefore
  // changes the extent, and the result is exactly that rectangle.
  Ref<JXImage> image = api_test::image(200, 200);
  const DXRect in = DXRectMake(0, 0, 100, 100), from = DXRectMake(50, 50, 100, 100);
  // The translations bracket the tolerance: 0.0005 off a whole number still counts as whole, 0.002
  // does not. A mirrored axis and swapped axes count as unit scale, a rotation by 0.3 does not,
  // and NaN must fall to the slow path.
  struct Case {
    DXAffineTransform ctm;
    bool fast;
  } cases[] = {
      {DXAffineTransformIdentity, true},
      {DXAffineTransformMakeScale(2, 2), false},
      {DXAffineTransformMakeTranslation(3.0005, 7), true},
      {DXAffineTransformMakeTranslation(3.002, 7), false},
      {DXAffineTransformMake(1, 0, 0, -1, 0, 40), true},
      {DXAffineTransformMake(0, 1, 1, 0, 0, 0), true},
      {DXAffineTransformMakeRotation(0.3), false},
      {DXAffineTransformMakeTranslation(NAN, 0), false},
  };
  for (const Case& c : cases) {
    Ref<RecordingImpl> impl;
    Ref<JXContext> context = facade_over(&impl);
    context->setCTM(c.ctm);
    context->drawImage(image.get(), in, from);
    ASSERT_EQ(impl->draws.size(), 1u);
    const RecordingImpl::Draw& d = impl->draws[0];
    // Moving the source origin (50, 50) to (0, 0) is a shift of -50 applied before the context's
    // transform. Under the scale of 2 it becomes a translation of -100.
    const DXAffineTransform expected = DXAffineTransformTranslate(c.ctm, -50, -50);
    EXPECT_TRUE(same(d.ctm, expected) || std::isnan(c.ctm.tx));
    if (c.fast) {
      // The fast path passes the very same object, so identity is compared, not content.
      EXPECT_EQ(d.image.get(), image.get());
      EXPECT_TRUE(DXRectEqualToRect(d.bounds, in));
    } else {
      EXPECT_NE(d.image.get(), image.get());
      EXPECT_TRUE(DXRectEqualToRect(d.image->extent(), from));
      EXPECT_TRUE(DXRectIsInfinite(d.bounds));
    }
    // Checked on the facade after the draw: the fast path narrowed the bounds to the destination
    // and must have widened them again.
    EXPECT_TRUE(DXRectIsInfinite(context->bounds()));
    EXPECT_TRUE(same(context->CTM(), c.ctm) || std::isnan(c.ctm.tx));
  }
}

// drawImage:atPoint: keeps the source's size; the scale maps fromRect onto
// inRect.
TEST(JXContextDraw, AtPointAndScaledDestination) {
  MRAutoreleasePool pool;
  Ref<RecordingImpl> impl;
  Ref<JXContext> context = facade_over(&impl);
  Ref<JXImage> image = api_test::image(20, 20);
  // The shift is the point minus the source origin: (5 - 1, 6 - 2) = (4, 4). The destination is
  // that point with the source's 8 x 8 size.
  context->drawImage(image.get(), DXPointMake(5, 6), DXRectMake(1, 2, 8, 8));
  // Each axis scales by itself: 16 / 8 = 2 across and 4 / 8 = 0.5 up. Both origins are zero, so no
  // translation is added.
  context->drawImage(image.get(), DXRectMake(0, 0, 16, 4), DXRectMake(0, 0, 8, 8));
  ASSERT_EQ(impl->draws.size(), 2u);
  EXPECT_TRUE(same(impl->draws[0].ctm, DXAffineTransformMakeTranslation(4, 4)));
  EXPECT_TRUE(DXRectEqualToRect(impl->draws[0].bounds, DXRectMake(5, 6, 8, 8)));
  EXPECT_TRUE(same(impl->draws[1].ctm, DXAffineTransformMakeScale(2, 0.5)));
}

// Keys the engine context knows live there; others stay in the options.
TEST(JXContextOptions, EngineKeysAndDictionaryKeys) {
  MRAutoreleasePool pool;
  Ref<MRDictionary> given = MRDictionary::dictionaryWithPairs({{S("quality").get(), S("high").get()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithOptions(given.get());
  ASSERT_TRUE(context);
  EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(context->optionsDictionary()->objectForKey(S("quality").get()))),
            "high");
  // This key goes to the engine context, so the dictionary must lack it while objectForKey still
  // finds it.
  context->setObject_forKey(MRNumber::numberWithInt(32).get(), S("color_cube_size").get());
  EXPECT_EQ(context->optionsDictionary()->objectForKey(S("color_cube_size").get()), nullptr);
  // The reference must outlive cube, which is a plain pointer into the same object.
  Ref<MRObject> value = context->objectForKey(S("color_cube_size").get());
  auto* cube = dynamic_cast<MRNumber*>(value.get());
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->intValue(), 32);

  context->setObject_forKey(S("yes").get(), S("my_own_key").get());
  EXPECT_NE(context->optionsDictionary()->objectForKey(S("my_own_key").get()), nullptr);
  EXPECT_NE(context->objectForKey(S("my_own_key").get()).get(), nullptr);
  // This dictionary adds two keys to the context's options. The stored options must not pick them
  // up, or later renders would see them too.
  const MRDictionary* aligned = context->optionsDictionaryWithPixelAligment();
  EXPECT_NE(aligned->objectForKey(S("pixel_aligned").get()), nullptr);
  EXPECT_NE(aligned->objectForKey(S("transient_rendering").get()), nullptr);
  EXPECT_EQ(context->optionsDictionary()->objectForKey(S("pixel_aligned").get()), nullptr);
  // A null value removes the key rather than storing null.
  context->setObject_forKey(nullptr, S("my_own_key").get());
  EXPECT_EQ(context->optionsDictionary()->objectForKey(S("my_own_key").get()), nullptr);

  // Replacing all options removes those the new dictionary lacks.
  Ref<MRDictionary> replacement = MRDictionary::dictionaryWithPairs({{S("other").get(), S("x").get()}});
  context->setOptionsDictionary(replacement.get());
  EXPECT_EQ(context->optionsDictionary()->objectForKey(S("quality").get()), nullptr);
  EXPECT_NE(context->optionsDictionary()->objectForKey(S("other").get()), nullptr);
}

// A promise callback finds the implementation as the engine context's user
// info and reaches its transform, owner and options by selector.
TEST(JXContextImpl, AnswersThePromiseSelectors) {
  MRAutoreleasePool pool;
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithOptions(nullptr);
  ASSERT_TRUE(context);
  // Held as a plain MRObject, so that the calls below can only go by selector, as they do from a
  // callback that does not know the class.
  MRObject* impl = context->_impl();
  ASSERT_NE(impl, nullptr);
  // The scales differ so that a mix-up of a and d would show. The template types must match the
  // method, since the transform travels by value.
  MRSend<void>(impl, MR_SELECTOR("setCTM:"), DXAffineTransformMakeScale(3, 2));
  DXAffineTransform got = MRSend<DXAffineTransform>(impl, MR_SELECTOR("CTM"));
  EXPECT_EQ(got.a, 3);
  EXPECT_EQ(got.d, 2);
  EXPECT_EQ(MRSend<MRObject*>(impl, MR_SELECTOR("owner")), static_cast<MRObject*>(context.get()));
  context->setObject_forKey(S("yes").get(), S("my_own_key").get());
  // The cast makes the argument an MRObject pointer, the type the method is to be sent, whatever
  // string class S returns.
  EXPECT_NE(MRSend<MRObject*>(impl, MR_SELECTOR("objectForKey:"), static_cast<MRObject*>(S("my_own_key").get())),
            nullptr);
}

// The engine's list of live contexts leads back to their facades.
TEST(JXContext, AllContextsFindsLiveFacades) {
  MRAutoreleasePool pool;
  // Compares by address and takes a null list as an empty one.
  auto contains = [](const MRArray* all, const JXContext* context) {
    for (size_t i = 0; all != nullptr && i < all->count(); i++)
      if (all->objectAtIndex(i) == context) return true;
    return false;
  };
  Ref<JXBitmapContext> bitmap = JXBitmapContext::context();
  Ref<JXRecordingContext> recording = JXRecordingContext::context();
  ASSERT_TRUE(bitmap && recording);
  Ref<MRArray> all = JXContext::_allContexts();
  EXPECT_TRUE(contains(all.get(), bitmap.get()));
  EXPECT_TRUE(contains(all.get(), recording.get()));
  EXPECT_EQ(JXContext::_contextByfeContext(bitmap->_impl()->_feContext()), bitmap.get());
  // The facade is still referenced here, so it is the invalidation and not its destruction that
  // takes it off the list. The list is then fetched anew, as the first one was made before.
  bitmap->invalidate();
  all = JXContext::_allContexts();
  EXPECT_FALSE(contains(all.get(), bitmap.get()));
  EXPECT_TRUE(contains(all.get(), recording.get()));
}

// The init callback sees every new facade.
namespace {
// A global, because the callback is a plain function and can capture nothing. It holds no
// reference and is only compared by address.
JXContext* last_made = nullptr;
void note(JXContext* context) { last_made = context; }
}  // namespace

TEST(JXContext, InitCallbackSeesNewFacades) {
  MRAutoreleasePool pool;
  JXContext::_setInitCallback(note);
  Ref<JXRecordingContext> context = JXRecordingContext::context();
  // The callback is shared by all contexts, so it is taken out before another one is made. The
  // second context must then leave last_made unchanged.
  JXContext::_setInitCallback(nullptr);
  EXPECT_EQ(last_made, context.get());
  Ref<JXRecordingContext> later = JXRecordingContext::context();
  EXPECT_EQ(last_made, context.get());
}

// The representation a 2D-graphics context would use.
TEST(JXContext, GetRepresentation) {
  MRAutoreleasePool pool;
  // The depth asked for is rounded up to 8, 16 or 32: 9 and 12 give 16, 17 gives 32. When 0 is
  // asked the format decides, 34 giving 32 and 27 giving 16, and with no format it is 8. Under the
  // software key, the number false keeps the answer true, while the string "no" and the number 1
  // make it false; the depth is filled in either way.
  struct Case {
    int32_t asked;
    // Plain pointers: the table's objects are leaked into the pool, which keeps them alive for the
    // whole loop.
    MRObject* format;
    MRObject* software;
    int32_t bits;
    bool answer;
  } cases[] = {
      {12, nullptr, nullptr, 16, true},
      {0, MRNumber::numberWithInt(34).leak()->autorelease(), nullptr, 32, true},
      {0, MRNumber::numberWithInt(27).leak()->autorelease(), nullptr, 16, true},
      {0, nullptr, nullptr, 8, true},
      {17, nullptr, MRNumber::numberWithBool(false).leak()->autorelease(), 32, true},
      {8, nullptr, S("no").leak()->autorelease(), 8, false},
      {9, nullptr, MRNumber::numberWithInt(1).leak()->autorelease(), 16, false},
  };
  for (const Case& c : cases) {
    Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
    if (c.format) options->setObject(c.format, S("default_DXImage_format").get());
    if (c.software) options->setObject(c.software, S("software_renderer").get());
    // bits goes in as the request and comes back as the answer. The intent starts at 7 so that
    // writing 0 to it can be seen.
    int32_t bits = c.asked, intent = 7;
    DXColorSpace* space = nullptr;
    EXPECT_EQ(JXContext::getRepresentation(nullptr, options.get(), &space, &intent, &bits, nullptr), c.answer);
    EXPECT_EQ(bits, c.bits) << c.asked;
    EXPECT_EQ(intent, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(DXColorSpaceGetModel(space), kDXColorSpaceModelRGB);
  }
  // An image made from a 2D-graphics image hands that image back.
  Ref<DXImage> source = api_test::rgba_image(3, 3);
  Ref<JXImage> image = JXImage::imageWithDXImage(source.get());
  Ref<DXImage> out;
  // Null is accepted for the outputs that are not wanted, and for the options.
  EXPECT_TRUE(JXContext::getRepresentation(image.get(), nullptr, nullptr, nullptr, nullptr, &out));
  EXPECT_EQ(out.get(), source.get());
}

// A facade without an implementation answers zero and does nothing.
TEST(JXContext, InvalidatedFacadeForwardsNothing) {
  MRAutoreleasePool pool;
  Ref<RecordingImpl> impl;
  Ref<JXContext> context = facade_over(&impl);
  // A facade that already has an implementation refuses a second one and keeps the first.
  EXPECT_FALSE(context->_initWithImpl(MRMake<RecordingImpl>()));
  context->invalidate();
  // Invalidating also clears the implementation's way back to the facade. The implementation
  // itself lives on through the test's own reference.
  EXPECT_EQ(impl->owner(), nullptr);
  context->render(api_test::image(2, 2).get());
  context->drawImage(api_test::image(2, 2).get(), DXRectMake(0, 0, 2, 2), DXRectMake(0, 0, 2, 2));
  EXPECT_TRUE(impl->draws.empty());
  EXPECT_FALSE(context->createDXImage(api_test::image(2, 2).get()));
  EXPECT_EQ(context->optionsDictionary(), nullptr);
}

// The recording context runs the render path and writes nothing; its
// bounds are infinite by default.
TEST(JXRecordingContext, RendersWithoutPixels) {
  MRAutoreleasePool pool;
  Ref<JXRecordingContext> context = JXRecordingContext::context();
  ASSERT_TRUE(context);
  EXPECT_TRUE(DXRectIsInfinite(context->bounds()));
  EXPECT_TRUE(same(context->CTM(), DXAffineTransformIdentity));
  Ref<JXImage> image = api_test::image(8, 8);
  context->render(image.get());
  // The source lies inside the 8 x 8 image and equals the destination in size, so this is a plain
  // shift by (-2, -2).
  context->drawImage(image.get(), DXRectMake(0, 0, 4, 4), DXRectMake(2, 2, 4, 4));
  context->compileImage(image.get(), DXRectMake(0, 0, 4, 4), DXRectMake(2, 2, 4, 4));
  // A null image is accepted and must leave the context usable for the call after it.
  context->render(nullptr);
  EXPECT_TRUE(context->testImage(image.get()));
}
