// Editing recipes: walking, overrides stored as differences, tree changes,
// ambiguity and saving.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>
#include <string>

#include "platform/razador/error.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "tests/uibundle/test_kind.h"
#include "uibundle/recipe_node.h"

namespace {

namespace fs = std::filesystem;

// A root naming every parameter, with subnodes a (holding b) and b
// (holding a) and x.
const char* kRecipe = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>properties</key><dict>
  <key>flag</key><false/><key>count</key><integer>1</integer><key>width</key><real>10</real>
  <key>name</key><string>n</string><key>height</key><real>4</real><key>other</key><true/>
  <key>level</key><integer>0</integer><key>title</key><string>t</string>
 </dict>
 <key>subnodes</key><dict>
  <key>a</key><dict><key>properties</key><dict><key>count</key><integer>2</integer></dict></dict>
  <key>b</key><dict><key>subnodes</key><dict><key>a</key><dict/></dict></dict>
 </dict>
</dict></plist>)";

class RecipeEditing : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("uibundle-edit-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "Contents" / "Recipes");
    kind_ = makeTestKind(folder_.c_str());
    Ref<MRData> data = MRData::dataWithBytes(kRecipe, std::strlen(kRecipe));
    kind_->openCategoryFileForEditing_withData(MRSTR("c.xml").get(), data.get());
    ASSERT_TRUE(kind_->rootIsOpen());
  }
  void TearDown() override { fs::remove_all(folder_); }

  MRDictionary* propertiesOfNode() { return uibundle::propertiesOf(kind_->currentNode()); }

  fs::path folder_;
  Ref<TestKind> kind_;
};

TEST_F(RecipeEditing, GreedyWalkStopsWhereThePathEnds) {
  EXPECT_FALSE(kind_->setPathForEditing(MRSTR("c.x.a").get()));
  EXPECT_EQ(kind_->nodeStack()->count(), 2u);
  EXPECT_EQ(kind_->path()->utf8(), "c.a");
  EXPECT_EQ(kind_->recipeStack()->count(), 2u);
  // The walk is greedy: a is taken first and b is not below it.
  EXPECT_FALSE(kind_->setPathForEditing(MRSTR("c.a.b").get()));
  EXPECT_EQ(kind_->path()->utf8(), "c.a");
  EXPECT_TRUE(kind_->setPathForEditing(MRSTR("c.b.a").get()));
  EXPECT_EQ(kind_->path()->utf8(), "c.b.a");
  EXPECT_EQ(kind_->nodeStack()->count(), 3u);
}

TEST_F(RecipeEditing, OverridesAreStoredAsDifferences) {
  ASSERT_TRUE(kind_->setPathForEditing(MRSTR("c.a").get()));
  EXPECT_EQ(kind_->intParameterValue(1), 2);
  kind_->setFloatParameterValue_forResolution_to(2, 3, 12);  // width at 200 ppi
  kind_->setIntParameterValue_to(6, 5);                      // level
  kind_->popSubnode();
  EXPECT_TRUE(kind_->changes());
  EXPECT_FLOAT_EQ(kind_->floatParameterValue_forResolution(2, 3), 10);  // the root's values again
  EXPECT_EQ(kind_->intParameterValue(1), 1);
  MRDictionary* child = uibundle::propertiesOf(
      uibundle::subnodeNamed(uibundle::subnodesOf(kind_->currentNode()), MRSTR("a").get()));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->count(), 3u);  // count, width and level
  EXPECT_NE(dynamic_cast<MRArray*>(child->objectForKey(MRSTR("width").get())), nullptr);
  EXPECT_EQ(static_cast<MRNumber*>(child->objectForKey(MRSTR("level").get()))->intValue(), 5);

  // Setting the value back to the parent's removes the override.
  kind_->pushSubnodeForEditing(MRSTR("a").get());
  kind_->setIntParameterValue_to(6, 0);
  kind_->setFloatParameterValue_to(2, 10);
  kind_->setIntParameterValue_to(1, 1);
  kind_->saveRecipeChanges();
  EXPECT_EQ(propertiesOfNode()->count(), 0u);
}

TEST_F(RecipeEditing, FloatsDifferByTolerance) {
  auto pairs = [](float v) {
    Ref<MRMutableArray> a = MRMutableArray::array();
    for (float x : {100.0f, v, 200.0f, 2.0f}) a->addObject(MRNumber::numberWithFloat(x).get());
    return a;
  };
  auto recipeWith = [](MRObject* width) {
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    d->setObject(width, MRSTR("width").get());
    return d;
  };
  EXPECT_FALSE(kind_->parameter_differs_from(2, recipeWith(pairs(1.0f).get()).get(), recipeWith(pairs(1.0005f).get()).get()));
  EXPECT_TRUE(kind_->parameter_differs_from(2, recipeWith(MRNumber::numberWithFloat(1.0f).get()).get(),
                                            recipeWith(MRNumber::numberWithFloat(1.0005f).get()).get()));
  EXPECT_TRUE(kind_->parameter_differs_from(2, recipeWith(pairs(1).get()).get(),
                                            recipeWith(MRNumber::numberWithFloat(1).get()).get()));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(kind_->parameter_differs_from(2, MRDictionary::dictionary().get(), recipeWith(pairs(1).get()).get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "parameter:differs:from: new recipe key width is nil\n");
}

TEST_F(RecipeEditing, Ambiguity) {
  ASSERT_TRUE(kind_->setPathForEditing(MRSTR("c.a").get()));
  EXPECT_FALSE(kind_->isAmbiguousAfterRenamingNodeToNewName(MRSTR("a").get()));
  EXPECT_TRUE(kind_->isAmbiguousAfterAddingNewSubnodeWithName(MRSTR("b").get()));  // c.b.a exists
  EXPECT_FALSE(kind_->isAmbiguousAfterAddingNewSubnodeWithName(MRSTR("z").get()));
  EXPECT_TRUE(kind_->isAmbiguousAfterRenamingNodeToNewName(MRSTR("b").get()));
  Ref<MRMutableDictionary> pasted = MRMutableDictionary::dictionary();
  pasted->setObject(MRMutableDictionary::dictionary().get(), MRSTR("b").get());
  EXPECT_TRUE(kind_->isAmbiguousAfterPastingSubtree(pasted.get()));
  Ref<MRMutableDictionary> other = MRMutableDictionary::dictionary();
  other->setObject(MRMutableDictionary::dictionary().get(), MRSTR("q").get());
  EXPECT_FALSE(kind_->isAmbiguousAfterPastingSubtree(other.get()));
}

TEST_F(RecipeEditing, DeleteAndRename) {
  ASSERT_TRUE(kind_->setPathForEditing(MRSTR("c.b.a").get()));
  kind_->deleteNode();  // the last subnode of b
  EXPECT_EQ(kind_->path()->utf8(), "c.b");
  EXPECT_EQ(uibundle::subnodesOf(kind_->currentNode()), nullptr);
  EXPECT_FALSE(kind_->isSubtree());

  // A renamed node can be renamed and deleted again without walking to it.
  kind_->renameNode(MRSTR("d").get());
  EXPECT_EQ(kind_->path()->utf8(), "c.d");
  kind_->renameNode(MRSTR("d").get());  // its own name: nothing changes
  kind_->renameNode(MRSTR("e").get());
  EXPECT_EQ(kind_->path()->utf8(), "c.e");
  MRDictionary* top = uibundle::subnodesOf(kind_->root());
  EXPECT_EQ(top->objectForKey(MRSTR("b").get()), nullptr);
  EXPECT_EQ(top->objectForKey(MRSTR("d").get()), nullptr);
  EXPECT_NE(top->objectForKey(MRSTR("e").get()), nullptr);
  testing::internal::CaptureStderr();
  kind_->deleteNode();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(top->objectForKey(MRSTR("e").get()), nullptr);
  EXPECT_TRUE(kind_->atRoot());
}

TEST_F(RecipeEditing, AddCopyPasteAndRestore) {
  kind_->addSubnode(MRSTR("n").get());
  kind_->pushSubnodeForEditing(MRSTR("n").get());
  EXPECT_EQ(kind_->path()->utf8(), "c.n");
  kind_->setIntParameterValue_to(1, 9);
  kind_->restorePreviousParameterValue(MRSTR("count").get());
  EXPECT_EQ(kind_->intParameterValue(1), 1);
  kind_->popSubnode();
  Ref<MRMutableDictionary> copied = kind_->copySubtreePattern();
  ASSERT_TRUE(copied);
  kind_->pushSubnodeForEditing(MRSTR("n").get());
  kind_->pasteSubtreePattern(copied.get());
  EXPECT_TRUE(kind_->isSubtree());
  // The paste is a deep copy: changing it leaves the source alone.
  EXPECT_NE(uibundle::subnodesOf(kind_->currentNode())->objectForKey(MRSTR("a").get()),
            copied->objectForKey(MRSTR("a").get()));
}

TEST_F(RecipeEditing, SavedRecipeReadsBack) {
  ASSERT_TRUE(kind_->setPathForEditing(MRSTR("c.a").get()));
  kind_->setFloatParameterValue_to(4, 6);
  testing::internal::CaptureStderr();
  kind_->closeRoot();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(kind_->changes());
  fs::path file = folder_ / "Contents" / "Recipes" / "c.xml";
  ASSERT_TRUE(fs::exists(file));
  Ref<MRData> data = MRData::dataWithContentsOfFile(file.c_str());
  MRPropertyListFormat format{};
  Ref<BQError> error;
  ASSERT_TRUE(MRPropertyListSerialization::propertyListWithData(data.get(), 0, &format, &error));
  EXPECT_EQ(format, MRPropertyListBinaryFormat);

  Ref<TestKind> reader = makeTestKind(folder_.c_str());
  ASSERT_TRUE(reader->setPath(MRSTR("c.a").get()));
  EXPECT_FLOAT_EQ(reader->floatParameterValue_forResolution(4, 2), 6);
  EXPECT_EQ(reader->intParameterValue(1), 2);
  ASSERT_TRUE(reader->setPath(MRSTR("c").get()));
  EXPECT_FLOAT_EQ(reader->floatParameterValue_forResolution(4, 2), 4);
}

}  // namespace
