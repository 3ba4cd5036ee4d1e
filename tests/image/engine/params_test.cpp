/*
 * Exercises a list of key and value pairs that starts in an array inside the struct and moves to
 * the heap when full, then lookups by string object or C string and the conversion of values to
 * bool and int with a default. Each list goes through fe_params_init before its first add and
 * through fe_params_free after its last use. The Ref handles outlive the lists, so the raw
 * pointers added stay valid throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/engine/params.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

TEST(Params, InlineStorageThenHeap) {
  std::vector<Ref<MRString>> keys;
  // One key more than the 30 entries the inline buffer holds, so the last add has to grow the
  // list.
  for (int i = 0; i < 31; i++) keys.push_back(MRString::stringWithFormat("key%d", i));
  Ref<MRNumber> value = MRNumber::numberWithInt(1);

  fe_params_struct list;
  fe_params_init(&list);
  for (int i = 0; i < 30; i++) fe_params_add(&list, keys[i].get(), value.get());
  EXPECT_EQ(list.params, list.buffer);
  EXPECT_EQ(list.n_allocated_params, 30);
  // The list is full at 30 of 30, so this add doubles the capacity to 60 and moves the entries out
  // of the struct.
  fe_params_add(&list, keys[30].get(), value.get());
  EXPECT_NE(list.params, list.buffer);
  EXPECT_EQ(list.n_params, 31);
  EXPECT_EQ(list.n_allocated_params, 60);
  // The same pointers in the same order show that growing carried the first 30 entries over.
  for (int i = 0; i < 31; i++) EXPECT_EQ(list.params[i].key, keys[i].get());
  fe_params_free(&list);
  EXPECT_EQ(list.params, list.buffer);
}

TEST(Params, LaterEntriesOverrideEarlierOnes) {
  Ref<MRString> key1 = MRString::stringWithUTF8String("color_cube_size");
  Ref<MRString> key2 = MRString::stringWithFormat("%s", "color_cube_size");
  Ref<MRNumber> first = MRNumber::numberWithInt(16);
  Ref<MRNumber> second = MRNumber::numberWithInt(32);
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add(&list, key1.get(), first.get());
  fe_params_add(&list, key2.get(), second.get());
  // The lookup matches the text and the last match wins: key1 finds the 32 added under key2, not
  // its own 16.
  EXPECT_EQ(fe_params_get(&list, key1.get()), second.get());
  EXPECT_EQ(fe_params_get(&list, "color_cube_size"), second.get());
  EXPECT_EQ(fe_params_get_int(&list, "color_cube_size", 0), 32);
  EXPECT_EQ(fe_params_get(&list, "missing"), nullptr);
  EXPECT_EQ(fe_params_get_int(&list, "missing", 9), 9);
  EXPECT_EQ(fe_params_get(nullptr, "color_cube_size"), nullptr);
  // The cast picks the string object overload; a bare nullptr would fit the C string one as well.
  EXPECT_EQ(fe_params_get(&list, static_cast<const MRString *>(nullptr)), nullptr);
  fe_params_free(&list);
}

TEST(Params, BoolValues) {
  Ref<MRObject> yes = MRString::stringWithUTF8String("yes");
  Ref<MRObject> no = MRString::stringWithUTF8String("no");
  Ref<MRObject> text_true = MRString::stringWithUTF8String("true");
  Ref<MRObject> two = MRNumber::numberWithInt(2);
  Ref<MRObject> zero = MRNumber::numberWithDouble(0.0);
  Ref<MRObject> half = MRNumber::numberWithDouble(0.5);
  Ref<MRObject> big = MRNumber::numberWithDouble(1e12);
  // The strings yes and no and the numbers 2 and 0 decide the result against the default. The text
  // true and 0.5 give the default back, shown with both defaults. 1e12 does so too, where a plain
  // non-zero test would give true.
  struct Case {
    const MRObject *value;
    bool default_value, expected;
  } cases[] = {
      {nullptr, true, true},
      {MRNumber::trueValue(), false, true},
      {MRNumber::falseValue(), true, false},
      {yes.get(), false, true},
      {no.get(), true, false},
      {text_true.get(), false, false},
      {text_true.get(), true, true},
      {two.get(), false, true},
      {zero.get(), true, false},
      {half.get(), false, false},
      {half.get(), true, true},
      {big.get(), false, false},
  };
  for (const Case &c : cases) EXPECT_EQ(fe_bool_value(c.value, c.default_value), c.expected);
}

TEST(Params, IntValues) {
  Ref<MRObject> value = MRNumber::numberWithDouble(2.7);
  Ref<MRObject> text = MRString::stringWithUTF8String("12");
  // The fraction is cut off, as rounding would give 3. Text is not parsed, so "12" yields the
  // default.
  EXPECT_EQ(fe_int_value(value.get(), 5), 2);
  EXPECT_EQ(fe_int_value(text.get(), 5), 5);
  EXPECT_EQ(fe_int_value(nullptr, 5), 5);
}

TEST(Params, AddingListsAndDictionaries) {
  Ref<MRString> a = MRString::stringWithUTF8String("a");
  Ref<MRString> b = MRString::stringWithUTF8String("b");
  Ref<MRNumber> one = MRNumber::numberWithInt(1);
  Ref<MRNumber> two = MRNumber::numberWithInt(2);
  fe_params_struct first, second;
  fe_params_init(&first);
  fe_params_init(&second);
  fe_params_add(&first, a.get(), one.get());
  fe_params_add(&first, b.get(), two.get());
  fe_params_add_params(&second, &first);
  fe_params_add_params(&second, nullptr);
  ASSERT_EQ(second.n_params, 2);
  EXPECT_EQ(second.params[1].value, two.get());

  Ref<MRMutableDictionary> dictionary = MRMutableDictionary::dictionary();
  dictionary->setObject(two.get(), a.get());
  fe_params_add_dict(&second, dictionary.get());
  fe_params_add_dict(&second, nullptr);
  // The dictionary's pair is appended, not merged: the first entry still holds one under a, and
  // the lookup finds the newer two.
  ASSERT_EQ(second.n_params, 3);
  EXPECT_EQ(fe_params_get(&second, "a"), two.get());

  char buffer[16];
  EXPECT_STREQ(fe_params_key(&second, 0, buffer, sizeof buffer), "a");
  fe_params_free(&first);
  fe_params_free(&second);
}

TEST(Params, KeysWithoutAnEightBitForm) {
  Ref<MRString> cyrillic = MRString::stringWithUTF8String("\xD0\x96");  // no form in the Roman set
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add(&list, cyrillic.get(), nullptr);
  char buffer[16];
  // The key is one character in two UTF-8 bytes, so the three marks replace the key as a whole.
  EXPECT_STREQ(fe_params_key(&list, 0, buffer, sizeof buffer), "???");
  fe_params_free(&list);
}

}  // namespace
