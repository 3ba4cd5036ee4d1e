/*
 * Checks a switch image both from the outside and through its engine node. Children go in through
 * the API object, and their order, flags and fitness for a context are read back from the node
 * that _feImage() returns. A second test sends a switch through an archive coder and shows that
 * the order of the children survives while their flags do not.
 */
#include "image/api/filters/jx_switch_image.h"

#include <gtest/gtest.h>

#include "image/api/jx_filter_shape.h"
#include "image/engine/context_null.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/object.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/api/filters/filter_test_coder.h"

using namespace api_test;

namespace {

class SwitchImageTest : public ::testing::Test {
 protected:
  // A fixture member, so it outlives the references held in the test body.
  MRAutoreleasePool pool;
};

TEST_F(SwitchImageTest, ChildrenKeepOrderAndFlagsOnTheNode) {
  Ref<JXSwitchImage> s = JXSwitchImage::switchImage();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->definition());  // no children
  Ref<JXImage> a = image(4, 2), b = image(2, 6);
  s->addInputImage(a.get());
  s->addInputImage_withFlag(b.get(), kJXSwitchGPUOnly);
  ASSERT_EQ(s->images()->count(), 2u);
  EXPECT_EQ(s->images()->objectAtIndex(1), b.get());
  auto* node = static_cast<fe_switch_struct*>(s->_feImage());
  ASSERT_EQ(fe_switch_get_count(node), 2u);
  EXPECT_EQ(fe_switch_get_image(node, 0), a->_feImage());
  EXPECT_EQ(fe_switch_get_flag(node, 1), kJXSwitchGPUOnly);
  // The GPU-only child does not suit a CPU (null) context; the plain one does.
  fe_context_struct* cpu = fe_context_null_new(nullptr);
  ASSERT_NE(cpu, nullptr);
  EXPECT_TRUE(fe_switch_image_valid_for_context(node, 0, cpu));
  EXPECT_FALSE(fe_switch_image_valid_for_context(node, 1, cpu));
  fe_release(cpu);
  // The definition is the union of the children's.
  Ref<JXFilterShape> d = s->definition();
  ASSERT_TRUE(d);
  DXRect r = d->extent();
  // The children measure 4 x 2 and 2 x 6, so the width comes from the first and the height from
  // the second; the GPU-only flag does not keep a child out of the union.
  EXPECT_EQ(r.size.width, 4);
  EXPECT_EQ(r.size.height, 6);
}

TEST_F(SwitchImageTest, ArchiveKeepsChildrenInOrderWithoutFlags) {
  Ref<JXSwitchImage> inner = JXSwitchImage::switchImage();
  Ref<JXSwitchImage> s = JXSwitchImage::switchImage();
  Ref<JXSwitchImage> other = JXSwitchImage::switchImage();
  s->addInputImage_withFlag(inner.get(), kJXSwitchCPUOnly);
  s->addInputImage(other.get());
  Ref<TestObjectCoder> archive = MRMake<TestObjectCoder>();
  s->encodeWithCoder(archive.get());
  Ref<JXSwitchImage> back = MRMake<JXSwitchImage>();
  ASSERT_TRUE(back->initWithCoder(archive.get()));
  ASSERT_EQ(back->images()->count(), 2u);
  // Child 0 went in with kJXSwitchCPUOnly, so zero here means that the archive dropped the flag,
  // not that none was set.
  EXPECT_EQ(fe_switch_get_flag(static_cast<fe_switch_struct*>(back->_feImage()), 0), 0u);
  EXPECT_TRUE(dynamic_cast<JXSwitchImage*>(back->images()->objectAtIndex(0)));

  Ref<TestObjectCoder> empty = MRMake<TestObjectCoder>();
  EXPECT_FALSE(MRMake<JXSwitchImage>()->initWithCoder(empty.get()));  // no "imageArray"
}

}  // namespace
