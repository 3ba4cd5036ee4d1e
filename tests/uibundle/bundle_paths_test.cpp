// The recipe tree: path resolution with node overrides, refused tokens,
// dotted strings and resources.

#include <gtest/gtest.h>

#include <string>

#include "tests/uibundle/test_kind.h"

namespace {

TEST(JXUIBundlePaths, ResolvesPermutedPathsToTreePaths) {
  // In the button tree small lies below push, so both orders of the request lead to the same node.
  // Under cat both orders exist as separate nodes, and the different counts, 21 and 12, tell which
  // one was loaded.
  struct Case {
    const char* request;
    const char* tree;
    int count;
  } cases[] = {
      {"button.push.small", "button.push.small", 2},
      {"button.small.push", "button.push.small", 2},
      {"button.push", "button.push", 2},
      {"cat.b.a", "cat.b.a", 21},  // the earliest requested component first
      {"cat.a.b", "cat.a.b", 12},
  };
  // One object serves all cases, so each path must also replace the values loaded by the one
  // before it.
  Ref<TestKind> kind = makeTestKind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ASSERT_TRUE(kind->setPath(MRSTR(c.request).get()));
    EXPECT_EQ(kind->treeOrderPath()->utf8(), c.tree);
    EXPECT_EQ(kind->path()->utf8(), c.tree);
    EXPECT_EQ(kind->intParameterValue(1), c.count);
  }
}

TEST(JXUIBundlePaths, EachNodeOverridesItsAncestors) {
  Ref<TestKind> kind = makeTestKind();
  ASSERT_TRUE(kind->setPath(MRSTR("button.small.push").get()));
  EXPECT_TRUE(kind->boolParameterValue(0));                   // small
  EXPECT_EQ(kind->intParameterValue(1), 2);                   // push
  // The level argument is 3 here and 1 in the next check.
  EXPECT_FLOAT_EQ(kind->floatParameterValue_forResolution(2, 3), 5);  // small
  EXPECT_FLOAT_EQ(kind->floatParameterValue_forResolution(4, 1), 2.5f);  // root's pairs
  EXPECT_EQ(kind->stringParameterValue(3)->utf8(), "plain");
  // The category alone loads only the root.
  ASSERT_TRUE(kind->setPath(MRSTR("button").get()));
  // Values of the path set before must not linger: the flag that small had set is off again and
  // the count falls back from 2 to the root's 1.
  EXPECT_FALSE(kind->boolParameterValue(0));
  EXPECT_EQ(kind->intParameterValue(1), 1);
  EXPECT_TRUE(kind->atRoot());
}

TEST(JXUIBundlePaths, UnplaceablePathsAndUnsafeTokensAreNotResolved) {
  // The length is given explicitly because a plain C string would end at the zero byte. What is
  // left would be button, a path that does resolve.
  const std::string nul("button\0x.push", 13);
  // The first four name nodes that can't be placed: an unknown child, small without the push above
  // it, an unknown category and a category whose recipe does not load. The others hold dots or
  // slashes that would step out of the recipe folder if they were used in a file name.
  const char* paths[] = {"button.push.large", "button.small", "missing.push", "broken.a",
                         "../Recipes/button.push", "./button.push", "..", ".", "a/b.push"};
  Ref<TestKind> kind = makeTestKind();
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kind->setPath(MRSTR(p).get()));
    std::string log = testing::internal::GetCapturedStderr();
    // The message repeats the path exactly as requested, which helps to find the wrong request.
    EXPECT_NE(log.find(std::string("path can not be resolved: ") + p + "\n"), std::string::npos) << log;
  }
  testing::internal::CaptureStderr();
  Ref<MRString> withNul = MRString::stringWithUTF8Bytes(nul.data(), nul.size());
  EXPECT_FALSE(kind->setPath(withNul.get()));
  EXPECT_FALSE(kind->verifyPath(withNul.get()));
  testing::internal::GetCapturedStderr();
}

TEST(JXUIBundlePaths, VerifyPathOfCategoryAnswersYesOnceOpened) {
  Ref<TestKind> kind = makeTestKind();
  testing::internal::CaptureStderr();
  // For a category alone it is enough that its recipe was opened, even though it leaves no root.
  // As soon as a component follows, the missing root makes the answer no.
  EXPECT_TRUE(kind->verifyPath(MRSTR("broken").get()));
  EXPECT_TRUE(kind->rootIsNil());
  EXPECT_FALSE(kind->verifyPath(MRSTR("broken.x").get()));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(kind->verifyPath(MRSTR("cat.b").get()));
  EXPECT_EQ(kind->intParameterValue(1), 0);  // nothing loaded
}

// Each text is taken apart from both ends. Without a dot, first and last are both the whole text,
// but dropping the first component leaves nothing while dropping the last leaves the text as it
// is. A dot at the end counts as a last component that is empty.
TEST(JXUIBundlePaths, DottedStrings) {
  struct Case {
    const char* text;
    const char* first;
    const char* dropFirst;
    const char* last;
    const char* dropLast;
  } cases[] = {
      {"a.b.c", "a", "b.c", "c", "a.b"},
      {"abc", "abc", "", "abc", "abc"},
      {"", "", "", "", ""},
      {"a.", "a", "", "", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<MRString> t = MRSTR(c.text);
    EXPECT_EQ(JXUIBundleBase::firstComponent(t.get())->utf8(), c.first);
    EXPECT_EQ(JXUIBundleBase::dropFirstComponent(t.get())->utf8(), c.dropFirst);
    EXPECT_EQ(JXUIBundleBase::lastComponent(t.get())->utf8(), c.last);
    EXPECT_EQ(JXUIBundleBase::dropLastComponent(t.get())->utf8(), c.dropLast);
  }
  // An empty text has no components at all, not one empty component.
  EXPECT_EQ(JXUIBundleBase::componentsOf_separatedByString(MRSTR("").get(), MRSTR("/").get())->count(), 0u);
  EXPECT_EQ(JXUIBundleBase::componentsOf_separatedByString(MRSTR("x.y").get(), MRSTR("/").get())->count(), 2u);
}

TEST(JXUIBundlePaths, SubnodesDictionaryForPath) {
  Ref<TestKind> kind = makeTestKind();
  // Only the category is loaded; the lookup then walks down from its root, and the returned
  // dictionary lists the children by name.
  ASSERT_TRUE(kind->setPath(MRSTR("button").get()));
  MRDictionary* subnodes = kind->subnodesDictionaryForPath(MRSTR("button.push").get());
  ASSERT_NE(subnodes, nullptr);
  EXPECT_NE(subnodes->objectForKey(MRSTR("small").get()), nullptr);
  // An unknown node gives null and not an empty dictionary, so callers have to check before they
  // use it.
  EXPECT_EQ(kind->subnodesDictionaryForPath(MRSTR("button.nothing").get()), nullptr);
}

TEST(JXUIBundleResources, PathsAreCachedByNameAndPicturesDecoded) {
  Ref<TestKind> kind = makeTestKind();
  Ref<MRString> png = kind->pathForResource_ofType(MRSTR("dot").get(), MRSTR("png").get());
  ASSERT_TRUE(png);
  // The cache goes by name alone. The first request stored the PNG path for dot, so asking for a
  // PDF of that name gives the PNG path again.
  Ref<MRString> again = kind->pathForResource_ofType(MRSTR("dot").get(), MRSTR("pdf").get());
  ASSERT_TRUE(again);
  EXPECT_EQ(png->utf8(), again->utf8());
  // A name that climbs out of the resource folder is refused, although a recipe can be meant by
  // it.
  EXPECT_FALSE(kind->pathForResource_ofType(MRSTR("../Recipes/button").get(), MRSTR("xml").get()));

  JXImage* image = kind->imageWithPath(png.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->extent().size.width, 2);
  // The same pointer comes back, so a picture is decoded once per path and stays owned by the
  // bundle.
  EXPECT_EQ(kind->imageWithPath(png.get()), image);  // remembered
  Ref<MRString> pdf = kind->pathForResource_ofType(MRSTR("arrow").get(), MRSTR("pdf").get());
  ASSERT_TRUE(pdf);
  // A path that exists but does not lead to a picture file gives null.
  EXPECT_EQ(kind->imageWithPath(pdf.get()), nullptr);
}

}  // namespace
