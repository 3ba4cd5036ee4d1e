// The compositor's part of render filters: its callback table for the
// blur, and the image-API operations wrapping filters reach through the
// render tree's hooks.

#include <gtest/gtest.h>

#include "compositor/filters/render_filter_hooks.h"
#include "filters/processing/jx_crop.h"
#include "helvin/LVRenderOGL.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace {

using LV::Render::Filter;

// The key and value go in as parallel arrays of length 1. leak() gives up the Ref's hold on the
// vector, so the raw pointer in value stays good after this statement instead of dangling when the
// temporary ends.
Ref<Filter> blur(double radius) {
  const LVAtom key = LVInternAtomWithCString("inputRadius", true);
  LV::Render::Object* value = LV::Render::Vector::new_vector(1, &radius).leak();
  return Filter::new_filter(LVInternAtomWithCString("gaussianBlur", true), nullptr, 1, &key, &value, false);
}

TEST(RenderFilterHooks, TheBlurTableSaysWhenABlurChangesNothingAndHowFarItReaches) {
  // Both tests install the hooks themselves, so neither depends on the other having run first.
  LV::OGL::install_render_filter_hooks();
  Ref<Filter> none = blur(0);
  Ref<Filter> four = blur(4);
  ASSERT_TRUE(four->callbacks());
  // Pointer equality: the filter holds the very table the registry returns for its type, not a
  // copy.
  EXPECT_EQ(four->callbacks(), LV::Render::lookup_filter(LVInternAtomWithCString("gaussianBlur", false)));
  EXPECT_TRUE(four->callbacks()->identity(none.get(), nullptr));
  EXPECT_FALSE(four->callbacks()->identity(four.get(), nullptr));
  EXPECT_FALSE(four->identity_dod());
  DXRect r = DXRectMake(0, 0, 10, 10);
  four->apply_dod(nullptr, &r);
  // Radius 4 reaches 11.2 on each side, 2.8 times the radius: the origin moves from 0 to -11.2 and
  // each extent becomes 10 + 2 * 11.2 = 32.4.
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(-11.2, -11.2, 32.4, 32.4)));
  // An infinite rectangle has to come back infinite; growing it by 11.2 like a finite one could
  // leave a value that no longer tests as infinite.
  r = DXRectInfinite;
  four->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectIsInfinite(r));
  // The other slots the renderer does not fill.
  EXPECT_EQ(four->callbacks()->slot0, nullptr);
  EXPECT_EQ(four->callbacks()->slot5, nullptr);
}

TEST(RenderFilterHooks, PlaceholdersHaveTheRectanglesExtentAndTheInfiniteOneIsKept) {
  LV::OGL::install_render_filter_hooks();
  const LV::Render::FilterHooks hooks = LV::Render::filter_hooks();
  ASSERT_TRUE(hooks.placeholder_image && hooks.image_extent && hooks.archive_classes);
  Ref<MRObject> a = hooks.placeholder_image(DXRectMake(3, 4, 5, 6));
  EXPECT_TRUE(DXRectEqualToRect(hooks.image_extent(a.get()), DXRectMake(3, 4, 5, 6)));
  Ref<MRObject> i1 = hooks.placeholder_image(DXRectInfinite);
  Ref<MRObject> i2 = hooks.placeholder_image(DXRectInfinite);
  // Identity matters here, not just an equal extent: both requests yield one shared object.
  EXPECT_EQ(i1.get(), i2.get());
  EXPECT_TRUE(DXRectIsInfinite(hooks.image_extent(i1.get())));
  // Archives may make registered filters and their values, nothing else.
  Ref<MRArray> classes = hooks.archive_classes();
  // The list holds class names as strings, so membership is tested by string value.
  EXPECT_TRUE(classes->containsObject(MRSTR("JXCrop").get()));
  EXPECT_TRUE(classes->containsObject(MRSTR("JXVector").get()));
  EXPECT_FALSE(classes->containsObject(MRSTR("MRKeyedArchiver").get()));
}

}  // namespace
