/*
 * Checks that preference values set for a domain are written to a property list file, read back
 * from it and converted to booleans and integers. Values pass through a cache in the process:
 * setting changes what later reads return, synchronizing exchanges the state with the file, and
 * preferencesResetCache drops it so that the next read needs the file. Each test holds a
 * ConfigHome for its whole body, which moves the files to a temporary folder and clears the cache
 * at both ends, so no values pass from one test to the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/boquel/preferences.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"

namespace {

namespace fs = std::filesystem;

// Points $XDG_CONFIG_HOME at a folder of its own for one test.
struct ConfigHome {
  fs::path folder;
  std::string saved;
  // Tells a variable that was unset from one that was set but empty; saved alone would look the
  // same for both.
  bool had;
  ConfigHome() {
    char name[] = "/tmp/helvin-config-XXXXXX";
    folder = mkdtemp(name);
    const char *old = getenv("XDG_CONFIG_HOME");
    had = old != nullptr;
    // Copied at once, because the setenv call below may invalidate the pointer from getenv.
    if (old) saved = old;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // Must follow the change of the variable, or values cached for the previous folder could still
    // be returned.
    bq::preferencesResetCache();
  }
  ~ConfigHome() {
    if (had)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    // Comes after the variable is restored, so that nothing from the temporary folder stays in
    // memory once it is deleted.
    bq::preferencesResetCache();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

TEST(Preferences, WrittenValueIsReadBackFromItsFile) {
  ConfigHome home;
  auto domain = MRSTR("org.helvin.Rizod");
  auto key = MRSTR("debugGravlets");
  BQPreferencesSetAppValue(key.get(), MRNumber::numberWithBool(true).get(), domain.get());
  BQPreferencesSetAppValue(MRSTR("name").get(), MRSTR("value").get(), domain.get());
  ASSERT_TRUE(BQPreferencesAppSynchronize(domain.get()));

  // The path is made of the config folder, helvin, and the domain with .plist added.
  fs::path file = home.folder / "helvin/org.helvin.Rizod.plist";
  EXPECT_EQ(bq::preferencesFile(domain.get()), file.string());
  ASSERT_TRUE(fs::exists(file));

  // A fresh process would read the file: drop the cache and read back.
  bq::preferencesResetCache();
  // Starts as false, so a true result has to come from the call.
  BQBoolean valid = false;
  EXPECT_TRUE(BQPreferencesGetAppBooleanValue(key.get(), domain.get(), &valid));
  EXPECT_TRUE(valid);
  auto *value = static_cast<const MRString *>(BQPreferencesCopyAppValue(MRSTR("name").get(), domain.get()));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->utf8(), "value");
  BQRelease(value);

  // Removing a key and synchronising removes it from the file too.
  BQPreferencesSetAppValue(MRSTR("name").get(), nullptr, domain.get());
  ASSERT_TRUE(BQPreferencesAppSynchronize(domain.get()));
  // With the cache gone the null below must come from the file and not from memory.
  bq::preferencesResetCache();
  EXPECT_EQ(BQPreferencesCopyAppValue(MRSTR("name").get(), domain.get()), nullptr);
}

TEST(Preferences, BooleanAndIntegerForms) {
  ConfigHome home;
  auto domain = MRSTR("org.helvin.forms");
  // One stored value with the results expected from both getters. The text "12" reads as true and
  // 12, "YES" as true and 1; "maybe" and a dictionary are invalid and read as false and 0.
  struct Case {
    Ref<MRObject> value;
    bool valid;
    bool boolean;
    long integer;
  } cases[] = {
      {MRNumber::numberWithBool(false), true, false, 0},
      {MRNumber::numberWithInt(7), true, true, 7},
      {MRSTR("YES"), true, true, 1},
      {MRSTR("true"), true, true, 1},
      {MRSTR("no"), true, false, 0},
      {MRSTR("12"), true, true, 12},
      {MRSTR("maybe"), false, false, 0},
      {MRDictionary::dictionary(), false, false, 0},
  };
  auto key = MRSTR("k");
  for (const Case &c : cases) {
    BQPreferencesSetAppValue(key.get(), c.value.get(), domain.get());
    // Starts non-zero, so the invalid cases fail unless the call really writes false.
    BQBoolean valid = 2;
    EXPECT_EQ(bool(BQPreferencesGetAppBooleanValue(key.get(), domain.get(), &valid)), c.boolean);
    EXPECT_EQ(bool(valid), c.valid);
    EXPECT_EQ(BQPreferencesGetAppIntegerValue(key.get(), domain.get(), &valid), c.integer);
  }
  BQBoolean valid = 2;
  EXPECT_FALSE(BQPreferencesGetAppBooleanValue(MRSTR("absent").get(), domain.get(), &valid));
  EXPECT_FALSE(valid);
}

TEST(Preferences, FileChangedOutsideIsReadOnSynchronize) {
  ConfigHome home;
  auto domain = MRSTR("org.helvin.outside");
  auto key = MRSTR("ZRELogInvalidPaths");
  // The domain is read once before its file exists, so synchronizing has to look at the file again
  // and not keep this first answer.
  EXPECT_EQ(BQPreferencesCopyAppValue(key.get(), domain.get()), nullptr);
  auto values = MRMutableDictionary::dictionary();
  values->setObject(MRNumber::numberWithBool(true).get(), key.get());
  Ref<BQError> error;
  // Binary this time, so the reader must accept that form as well as the one the preferences write
  // themselves.
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(values.get(), MRPropertyListBinaryFormat, &error);
  ASSERT_TRUE(data);
  fs::create_directories(home.folder / "helvin");
  std::ofstream(home.folder / "helvin/org.helvin.outside.plist", std::ios::binary)
      .write(static_cast<const char *>(data->bytes()), std::streamsize(data->length()));
  ASSERT_TRUE(BQPreferencesAppSynchronize(domain.get()));
  // A caller that does not care whether the value was usable may pass null.
  EXPECT_TRUE(BQPreferencesGetAppBooleanValue(key.get(), domain.get(), nullptr));
}

TEST(Preferences, DamagedFileAndUnsafeDomains) {
  ConfigHome home;
  fs::create_directories(home.folder / "helvin");
  std::ofstream(home.folder / "helvin/org.helvin.damaged.plist") << "<plist><dict><key>x";
  auto damaged = MRSTR("org.helvin.damaged");
  EXPECT_EQ(BQPreferencesCopyAppValue(MRSTR("x").get(), damaged.get()), nullptr);

  // A domain becomes part of a file name, so one that leads elsewhere gets no file. "../escape"
  // would end up as escape.plist beside the helvin folder, which is checked after the loop.
  for (const char *name : {"../escape", "a/b", "..", ""}) {
    auto domain = MRSTR(name);
    EXPECT_EQ(bq::preferencesFile(domain.get()), "") << name;
    // Setting has no result to check, so the refusal shows in the failed synchronize and in the
    // null read that follows.
    BQPreferencesSetAppValue(MRSTR("k").get(), MRSTR("v").get(), domain.get());
    EXPECT_FALSE(BQPreferencesAppSynchronize(domain.get())) << name;
    EXPECT_EQ(BQPreferencesCopyAppValue(MRSTR("k").get(), domain.get()), nullptr) << name;
  }
  EXPECT_FALSE(fs::exists(home.folder / "escape.plist"));
}

TEST(Preferences, CurrentApplicationDomain) {
  ConfigHome home;
  // The test program has no bundle identifier: its domain is its name.
  EXPECT_EQ(bq::preferencesFile(kBQPreferencesCurrentApplication),
            (home.folder / "helvin" / (std::string(program_invocation_short_name) + ".plist")).string());
  BQPreferencesSetAppValue(MRSTR("k").get(), MRSTR("v").get(), kBQPreferencesCurrentApplication);
  EXPECT_TRUE(BQPreferencesAppSynchronize(kBQPreferencesCurrentApplication));
}

}  // namespace
