// Second-generation string parameters: where each class of string is
// stored, the pictures a light's image name loads, the recalculations a
// resource name asks for, the per-light name setters and the custom
// outline's accessors.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/outline_test_support.h"
#include "uibundle/bundle2_table.h"

namespace {

using outline_test::BundleFolder;
using outline_test::RecordingBundle;

// Finds a string field through the parameter table: the id is the index, and the entry's offset is
// counted in bytes from the start of the record. It is valid only for ids of string parameters,
// and the pointer returned is the record's own, not a new hold.
MRString* stringField(WidgetResolutionData* r, int32_t id) {
  const auto& p = uibundle::widgetParameters()[static_cast<size_t>(id)];
  return *reinterpret_cast<MRString**>(reinterpret_cast<unsigned char*>(r) + p.offset);
}

// Makes a null field readable in a failure message and distinct from an empty string.
std::string text(const MRString* s) { return s ? s->utf8() : "<null>"; }

// A recording bundle with a new recipe in all five levels, over a folder
// holding "lamp.png"; recalculations are noted, not run.
struct Fixture {
  // Declared before the bundle, so the folder is made first and destroyed last.
  BundleFolder folder;
  Ref<RecordingBundle> b;
  explicit Fixture(const std::string& name) : folder(name) {
    folder.addPNG("lamp");
    b = MRMake<RecordingBundle>();
    b->initialize(gen2_test::kPPIs);
    b->setBundlePath(MRSTR(folder.root.string().c_str()).get());
    b->initializeRecipe(DXPoint{50, 40});
    // Forgets what the setup itself recorded, so that a test counts only the calls made by its own
    // setter.
    b->calls.clear();
  }
  WidgetResolutionData* level(int n) const { return b->record(n); }
};

// GoogleTest allows one stderr capture at a time, so calls to this must not be nested.
std::string logged(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

TEST(JXUIBundle2StringParameters, Reading) {
  Fixture fx("reading");
  // An id that names no string reads as null.
  EXPECT_FALSE(fx.b->stringParameterValue(0));
  EXPECT_EQ(text(fx.b->stringParameterValue(121).get()), "checkmark");
  // A copy of the field.
  EXPECT_NE(fx.b->stringParameterValue(121).get(), fx.level(0)->CustomOutlineName);
}

TEST(JXUIBundle2StringParameters, IntoOneRecord) {
  Fixture fx("one_record");
  gen2_test::Counted<MRString> name(MRSTR("label"));
  // Figure names lie 18 ids apart from 1989, so figure 3 is 1989 + 18 * 3 = 2043.
  EXPECT_EQ(fx.b->setStringParameterValue_to_inResolutionData(2043, name.object.get(), fx.level(3)), 0);
  EXPECT_EQ(text(fx.level(3)->figure[3].Name), "label");
  EXPECT_NE(fx.level(3)->figure[3].Name, name.object.get());  // a copy
  EXPECT_NE(text(fx.level(2)->figure[3].Name), "label");
  std::vector<unsigned char> before = gen2_test::bytesOf(fx.level(3));
  // Ids that name no string also return 0, so the result alone does not show that something was
  // stored; the bytes of the record do.
  EXPECT_EQ(fx.b->setStringParameterValue_to_inResolutionData(0, name.object.get(), fx.level(3)), 0);
  EXPECT_EQ(fx.b->setStringParameterValue_to_inResolutionData(2044, name.object.get(), fx.level(3)), 0);
  EXPECT_TRUE(gen2_test::changedBytes(before, fx.level(3)).empty());
  // With only a copy stored, nothing but the test holds the original.
  EXPECT_EQ(name.others(), 0);
}

// Names that are mere labels go into level 0 alone, while names that stand for a resource go into
// all five levels. Light fields repeat every 29 ids, so light 15 of the highlight has its name at
// 1460 + 435 = 1895.
TEST(JXUIBundle2StringParameters, WhereEachClassIsStored) {
  struct Case {
    const char* name;
    int32_t id;
    std::function<MRString*(WidgetResolutionData*)> field;
    bool everyLevel;
  } cases[] = {
      {"inlay material name", 135, [](auto* r) { return r->inlay.MaterialName; }, false},
      {"highlight material name", 1458, [](auto* r) { return r->highlight.MaterialName; }, false},
      {"inlay light 0 name", 137, [](auto* r) { return r->inlay.lights[0].Name; }, false},
      {"highlight light 15 name", 1460 + 29 * 15, [](auto* r) { return r->highlight.lights[15].Name; }, false},
      {"custom outline name", 121, [](auto* r) { return r->CustomOutlineName; }, true},
      {"button material name", 694, [](auto* r) { return r->button.MaterialName; }, true},
      {"figure 1 name", 2007, [](auto* r) { return r->figure[1].Name; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx("classes");
    MRString* old4 = c.field(fx.level(4));
    // The text is taken before the setter runs, because the setter may release the string that
    // old4 points to.
    std::string before = text(old4);
    EXPECT_EQ(fx.b->setStringParameterValue_to(c.id, MRSTR("new").get()), 0);
    EXPECT_EQ(text(fx.b->stringParameterValue(c.id).get()), "new");
    EXPECT_EQ(text(c.field(fx.level(4))), c.everyLevel ? "new" : before);
    // One copy, held by every record that stores it.
    EXPECT_EQ(c.field(fx.level(0)), c.everyLevel ? c.field(fx.level(4)) : c.field(fx.level(0)));
  }
  Fixture fx("other_ids");
  std::vector<unsigned char> before = gen2_test::bytesOf(fx.level(0));
  for (int32_t id : {0, 50, 2044, -1}) EXPECT_EQ(fx.b->setStringParameterValue_to(id, MRSTR("x").get()), 0) << id;
  EXPECT_TRUE(gen2_test::changedBytes(before, fx.level(0)).empty());
}

TEST(JXUIBundle2StringParameters, LightImageNames) {
  // 718 is the image name of button light 0, and lights are 29 ids apart, which gives 805 for
  // light 3.
  const int32_t buttonLight3Image = 718 + 29 * 3;
  {
    // A missing picture: one message, 1, and no level changed when level
    // 0 held another name.
    Fixture fx("light_missing");
    // The snapshots hold the records' raw bytes, so a string or picture pointer replaced by an
    // equal one would count as a change as well.
    std::vector<unsigned char> before[5];
    for (int n = 0; n < 5; ++n) before[n] = gen2_test::bytesOf(fx.level(n));
    std::string log;
    // Starts at the opposite of the expected value, so the 1 can only come from the setter.
    int32_t result = 0;
    log = logged([&] { result = fx.b->setStringParameterValue_to(buttonLight3Image, MRSTR("candle").get()); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log, "file candle.png can not be opened\n");
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(gen2_test::changedBytes(before[n], fx.level(n)).empty()) << n;
  }
  {
    Fixture fx("light_found");
    EXPECT_EQ(fx.b->setStringParameterValue_to(buttonLight3Image, MRSTR("lamp").get()), 0);
    for (int n = 0; n < 5; ++n) {
      EXPECT_EQ(text(fx.level(n)->button.lights[3].ImageName), "lamp") << n;
      ASSERT_TRUE(fx.level(n)->button.lights[3].image) << n;
      EXPECT_EQ(fx.level(n)->button.lights[3].image->extent().size.width, 2);
    }
    // The name every level has already: nothing is looked up (the picture
    // is gone now, so a look-up would fail).
    std::filesystem::remove(fx.folder.resource("lamp.png"));
    std::string log;
    int32_t result = 1;
    log = logged([&] { result = fx.b->setStringParameterValue_to(buttonLight3Image, MRSTR("lamp").get()); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, "");
  }
  {
    // Levels already handled keep the new name when a later one fails.
    Fixture fx("light_partly");
    MRString* level1 = fx.level(1)->button.lights[3].ImageName;
    // Level 0 is given the name by hand: its old string is released and leak() passes the hold on
    // the new one to the record. The setter then finds level 0 equal and skips it, so the first
    // look-up is for level 1, and it fails because the picture is gone.
    fx.level(0)->button.lights[3].ImageName->release();
    fx.level(0)->button.lights[3].ImageName = MRString::stringWithUTF8String("lamp").leak();
    std::filesystem::remove(fx.folder.resource("lamp.png"));
    std::string log = logged([&] { EXPECT_EQ(fx.b->setStringParameterValue_to(buttonLight3Image, MRSTR("lamp").get()), 1); });
    EXPECT_EQ(log, "file lamp.png can not be opened\n");
    EXPECT_EQ(fx.level(1)->button.lights[3].ImageName, level1);
  }
}

// The custom outline is computed once, for level 0 with mask 0x2000; the other levels add bit 0
// and pass level 0 as first record, to share its result. Materials and figures are asked for level
// by level with no first record. A figure's bit is 0x4000000 shifted left by its number, so figure
// 2 gives 0x10000000.
TEST(JXUIBundle2StringParameters, RecalculationsAsked) {
  struct Case {
    const char* name;
    int32_t id;
    const char* value;
    bool readOnly;
    std::vector<std::pair<uint32_t, int>> calls;  // mask, first record's level (-1: none), levels 0-4 in order
  } cases[] = {
      {"custom outline", 121, "star", false, {{0x2000, -1}, {0x2001, 0}, {0x2001, 0}, {0x2001, 0}, {0x2001, 0}}},
      {"empty custom outline", 121, "", false, {}},
      {"read-only custom outline", 121, "star", true, {}},
      {"button material", 694, "wood", false, {{0x200, -1}, {0x200, -1}, {0x200, -1}, {0x200, -1}, {0x200, -1}}},
      {"read-only button material", 694, "wood", true, {}},
      {"figure 2", 2025, "arrow", false,
       {{0x10000000, -1}, {0x10000000, -1}, {0x10000000, -1}, {0x10000000, -1}, {0x10000000, -1}}},
      {"figure 0, read-only", 1989, "arrow", true, {}},
      {"label", 135, "cloth", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx("asked");
    // Set only after the fixture has built its recipe. Read-only stops the recalculations, not the
    // storing of the string.
    if (c.readOnly) fx.b->setReadOnly();
    EXPECT_EQ(fx.b->setStringParameterValue_to(c.id, MRSTR(c.value).get()), 0);
    // Must stop the test on a mismatch, since the loop below indexes the recorded calls by the
    // expected count.
    ASSERT_EQ(fx.b->calls.size(), c.calls.size());
    for (size_t k = 0; k < c.calls.size(); ++k) {
      // The position of a call is also its level, so this checks that levels are handled from 0 to
      // 4.
      EXPECT_EQ(fx.b->calls[k].record, fx.level(static_cast<int>(k))) << k;
      EXPECT_EQ(fx.b->calls[k].mask, c.calls[k].first) << k;
      EXPECT_EQ(fx.b->calls[k].first, c.calls[k].second < 0 ? nullptr : fx.level(c.calls[k].second)) << k;
    }
    // Stored in every level all the same, also when empty.
    if (c.id != 135) {
      // Id 135 is left out because an inlay material name is stored in level 0 only.
      for (int n = 0; n < 5; ++n) EXPECT_EQ(text(stringField(fx.level(n), c.id)), c.value) << n;
    }
  }
}

TEST(JXUIBundle2StringParameters, PerLightNameSetters) {
  Fixture fx("per_light");
  gen2_test::Counted<MRString> name(MRSTR("spot"));
  gen2_test::Counted<MRString> image(MRSTR("lamp"));
  // Holds are counted from here, so that those already there do not matter to the sums below.
  const intptr_t nameHeld = name.others(), imageHeld = image.others();
  // Sections are numbered 0 for the inlay, 2 for the button and 7 for the highlight.
  fx.b->setSection_light_nameToValue(7, 15, name.object.get());
  fx.b->setSection_light_imageNameToValue(0, 2, image.object.get());
  for (int n = 0; n < 5; ++n) {
    // The string itself, not a copy.
    EXPECT_EQ(fx.level(n)->highlight.lights[15].Name, name.object.get()) << n;
    EXPECT_EQ(fx.level(n)->inlay.lights[2].ImageName, image.object.get()) << n;
    EXPECT_TRUE(fx.level(n)->inlay.lights[2].image) << n;
  }
  // One hold for each of the five records.
  EXPECT_EQ(name.others(), nameHeld + 5);
  EXPECT_GE(image.others(), imageHeld + 5);  // and the base's path cache, by name
  // The same name again is stored again; the picture is shared.
  EXPECT_EQ(fx.level(1)->inlay.lights[2].image, fx.level(4)->inlay.lights[2].image);

  // Another section, a light outside 0-15, or a missing picture: nothing.
  std::vector<unsigned char> before[5];
  for (int n = 0; n < 5; ++n) before[n] = gen2_test::bytesOf(fx.level(n));
  std::string log = logged([&] {
    fx.b->setSection_light_imageNameToValue(4, 0, image.object.get());
    fx.b->setSection_light_nameToValue(3, 0, name.object.get());
    fx.b->setSection_light_nameToValue(2, 16, name.object.get());
    fx.b->setSection_light_nameToValue(2, -1, name.object.get());
    // The light number is checked before the file is looked up: light 16 leaves no message about
    // "nothing", and the one message logged comes from the valid light 1 below.
    fx.b->setSection_light_imageNameToValue(2, 16, MRSTR("nothing").get());
    fx.b->setSection_light_imageNameToValue(2, 1, MRSTR("candle").get());
  });
  EXPECT_EQ(log, "file candle.png can not be opened\n");
  for (int n = 0; n < 5; ++n) EXPECT_TRUE(gen2_test::changedBytes(before[n], fx.level(n)).empty()) << n;
}

TEST(JXUIBundle2StringParameters, CustomOutlineAccessors) {
  Fixture fx("accessors");
  // Any object serves here, as the accessors pass it through without looking at its content.
  Ref<MRMutableDictionary> mask = MRMutableDictionary::dictionary();
  MRObject* level1 = fx.level(1)->customOutlineMask;
  fx.b->setCustomOutlineMask(mask.get());
  EXPECT_EQ(fx.b->customOutlineMask(), mask.get());
  // The setter reaches level 0 alone; the other levels keep what they had.
  EXPECT_EQ(fx.level(1)->customOutlineMask, level1);
  fx.b->setCustomOutlineMask(nullptr);
  EXPECT_FALSE(fx.b->customOutlineMask());
}

}  // namespace
