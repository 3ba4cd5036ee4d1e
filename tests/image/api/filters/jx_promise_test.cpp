/*
 * Checks promises, images that are made by sending a selector to a filter once the engine applies
 * their closure to a context. TestForcer is the filter and reports through static fields;
 * TestContextImpl is the object behind the context, whose transform is swapped for the render's
 * during the call and put back afterwards. The forcing test follows that path once with success
 * and once with an exception. The others check the extent, the count on the record that a promise
 * shares with its invocations, and that archiving raises.
 */
#include "image/api/filters/jx_promise.h"

#include <gtest/gtest.h>

#include "image/api/filters/jx_filter.h"
#include "image/engine/context_null.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/api/filters/filter_test_coder.h"

using namespace api_test;

// Stands in for a rendering context implementation: a current transform
// reached by selector.
class TestContextImpl : public MRObject {
  MR_DECLARE_CLASS(TestContextImpl, MRObject)

 public:
  TestContextImpl() = default;
  DXAffineTransform CTM() const { return ctm; }
  void setCTM(DXAffineTransform t) { ctm = t; }
  // Starts at scale 2 while the test renders at scale 3, so each transform can be told from the
  // other.
  DXAffineTransform ctm{2, 0, 0, 2, 0, 0};
};

MR_DEFINE_CLASS(TestContextImpl, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("CTM"), MRImplementation<&TestContextImpl::CTM>());
  cls->addMethod(MR_SELECTOR("setCTM:"), MRImplementation<&TestContextImpl::setCTM>());
})

// Forces promises: answers its image, noting what it saw; the second
// selector raises.
class TestForcer : public JXFilter {
  MR_DECLARE_CLASS(TestForcer, JXFilter)

 public:
  TestForcer() = default;
  Ref<JXImage> inputImage;
  // Static because the promise calls a copy of the filter; fields of the test's own object would
  // never see the call.
  static inline DXAffineTransform seenCTM{};
  static inline MRObject* seenImpl = nullptr;
  static inline int calls = 0;

  MRObject* force(MRObject* invocation) {
    auto* inv = static_cast<JXPromiseInvocation*>(invocation);
    ++calls;
    seenImpl = inv->contextImpl();
    if (seenImpl != nullptr) seenCTM = MRSend<DXAffineTransform>(seenImpl, MR_SELECTOR("CTM"));
    // Replaces the transform with the identity, and the caller of the closure finds it in its own
    // variable afterwards.
    inv->setAffineTransform(DXAffineTransform{1, 0, 0, 1, 0, 0});
    // A borrowed pointer: the filter's reference keeps the image alive.
    return inputImage.get();
  }
  MRObject* fail(MRObject*) { MRException::raise("TestFailure", "no image"); }
};

MR_DEFINE_CLASS(TestForcer, JXFilter, [](MRClass* cls) {
  MRAddIvar<&TestForcer::inputImage>(cls, "inputImage", "@\"JXImage\"");
  // The selector used when a promise is given none, as in the forcing test before it calls
  // setSelector.
  cls->addMethod(MR_SELECTOR("forcePromise:"), MRImplementation<&TestForcer::force>());
  cls->addMethod(MR_SELECTOR("failPromise:"), MRImplementation<&TestForcer::fail>());
})

namespace {

class PromiseTest : public ::testing::Test {
 protected:
  MRAutoreleasePool pool;
};

TEST_F(PromiseTest, ExtentFromOptions) {
  Ref<TestForcer> f = MRMake<TestForcer>();
  // Origin x and y, then width and height: 0, 0, 3, 1 gives an extent 3 wide and 1 high.
  Ref<MRArray> rect = MRArray::arrayWithObjects({MRNumber::numberWithDouble(0).get(), MRNumber::numberWithDouble(0).get(),
                                                 MRNumber::numberWithDouble(3).get(), MRNumber::numberWithDouble(1).get()});
  Ref<JXPromise> p = JXPromise::promise_keysAndValues(f.get(), {{S("definition").get(), rect.get()}});
  ASSERT_TRUE(p);
  DXRect e = p->extent();
  EXPECT_EQ(e.size.width, 3);
  EXPECT_EQ(e.size.height, 1);
  // Without a definition the extent is unbounded, not empty.
  Ref<JXPromise> open = JXPromise::promise_keysAndValues(f.get(), {});
  ASSERT_TRUE(open);
  EXPECT_TRUE(DXRectIsInfinite(open->extent()));
  EXPECT_FALSE(JXPromise::promise_keysAndValues(nullptr, {}));
}

TEST_F(PromiseTest, ForcingSendsTheSelectorAndRestoresTheContextTransform) {
  Ref<TestForcer> f = MRMake<TestForcer>();
  f->inputImage = image(2, 2);
  Ref<JXPromise> p = JXPromise::promise_keysAndValues(f.get(), {});
  f->inputImage = nullptr;  // the promise holds a copy of the filter

  Ref<TestContextImpl> impl = MRMake<TestContextImpl>();
  fe_params_struct options;
  fe_params_init(&options);
  // Under this key the invocation finds the object that it answers as contextImpl.
  Ref<MRString> key = S("user_info");
  fe_params_add(&options, key.get(), impl.get());
  fe_context_struct* context = fe_context_null_new(&options);
  // The options are only needed to create the context, so they are freed whether or not that
  // worked.
  fe_params_free(&options);
  ASSERT_NE(context, nullptr);

  // Belongs to the promise and is used again after setSelector, so the selector is looked up at
  // each forcing.
  auto* closure = static_cast<fe_closure_struct*>(p->_feImage());
  DXAffineTransform render{3, 0, 0, 3, 5, 5};
  fe_image_struct* got = fe_closure_apply(closure, context, &render);
  ASSERT_NE(got, nullptr);
  // The closure hands over a reference of its own, which the caller has to release.
  fe_release(got);
  // The counter is never reset, so this holds only while no earlier test in the process forces a
  // promise.
  EXPECT_EQ(TestForcer::calls, 1);
  EXPECT_EQ(TestForcer::seenImpl, impl.get());
  EXPECT_EQ(TestForcer::seenCTM.a, 3);       // the render's transform while forcing
  EXPECT_EQ(impl->ctm.a, 2);                 // and the context's own afterwards
  EXPECT_EQ(render.a, 1);                    // the invocation's transform comes back
  EXPECT_EQ(render.tx, 0);

  // Another selector: this one raises, which gives no image and still
  // restores the transform.
  p->setSelector(MR_SELECTOR("failPromise:"));
  DXAffineTransform again{3, 0, 0, 3, 5, 5};
  EXPECT_EQ(fe_closure_apply(closure, context, &again), nullptr);
  // The failing method never set a transform, so the caller's value stays at 3.
  EXPECT_EQ(again.a, 3);
  EXPECT_EQ(impl->ctm.a, 2);
  EXPECT_EQ(TestForcer::calls, 1);
  fe_release(context);
}

TEST_F(PromiseTest, InvocationOutlivesThePromise) {
  Ref<TestForcer> f = MRMake<TestForcer>();
  Ref<JXPromise> p = JXPromise::promise_keysAndValues(f.get(), {});
  auto* closure = static_cast<fe_closure_struct*>(p->_feImage());
  // The record hangs on the engine closure and carries its own count, separate from that of the
  // promise.
  auto* record = static_cast<JXPromisePrivate*>(closure->info);
  Ref<JXPromiseInvocation> inv = MRMake<JXPromiseInvocation>();
  ASSERT_TRUE(inv->initWith(record, nullptr, DXAffineTransform{1, 0, 0, 1, 0, 0}));
  // One count for the closure and one for the invocation.
  EXPECT_EQ(record->count, 2);
  p = nullptr;  // the node goes; the record stays for the invocation
  EXPECT_EQ(record->count, 1);
  EXPECT_EQ(inv->context(), nullptr);
}

TEST_F(PromiseTest, ArchivingRaises) {
  Ref<TestForcer> f = MRMake<TestForcer>();
  Ref<JXPromise> p = JXPromise::promise_keysAndValues(f.get(), {});
  Ref<TestObjectCoder> archive = MRMake<TestObjectCoder>();
  try {
    // Sent by selector, as an archiver would reach the method. If it returned, FAIL would end the
    // test.
    MRSend<void>(p.get(), MR_SELECTOR("encodeWithCoder:"), static_cast<MRObject*>(archive.get()));
    FAIL() << "a promise was archived";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXCoding");
    EXPECT_STREQ(e.reason(), "Rizod doesn't support archiving virtual images");
  }
}

}  // namespace
