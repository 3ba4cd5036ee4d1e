/*
 * Exercises reading and writing dictionaries and arrays by key and by dotted path. A dictionary
 * answers from its own entries, while an array passes the key on to its elements and gathers the
 * answers in a new array. Setting goes the same two ways. Each test builds its own containers, so
 * the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"

namespace {

Ref<MRString> S(const char* s) { return MRString::stringWithUTF8String(s); }

TEST(CollectionKeyValue, DictionaryEntriesByKey) {
  Ref<MRDictionary> inner = MRDictionary::dictionaryWithPairs({{S("b").get(), MRNumber::numberWithInt(2).get()}});
  Ref<MRDictionary> d = MRDictionary::dictionaryWithPairs({{S("a").get(), inner.get()}});
  EXPECT_EQ(d->valueForKey(S("a").get()).get(), inner.get());
  EXPECT_EQ(d->valueForKey(S("missing").get()), nullptr);
  // The path is taken one step at a time: "a" gives inner, then "b" asked of inner gives the
  // number 2.
  EXPECT_EQ(static_cast<MRNumber*>(d->valueForKeyPath(S("a.b").get()).get())->intValue(), 2);
  // The raw look-up is still there under its own name.
  EXPECT_EQ(d->valueForRawKey(S("a").get()), inner.get());
}

TEST(CollectionKeyValue, MutableDictionarySetsAndRemoves) {
  Ref<MRMutableDictionary> inner = MRMutableDictionary::dictionary();
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setValue_forKey(inner.get(), S("a").get());
  d->setValue_forKeyPath(MRNumber::numberWithInt(5).get(), S("a.b").get());
  // Read through the local reference, which shows that d holds inner itself and not a copy.
  EXPECT_EQ(static_cast<MRNumber*>(inner->objectForKey(S("b").get()))->intValue(), 5);
  // Setting null removes the entry, so the count falls from 1 to 0.
  d->setValue_forKey(nullptr, S("a").get());
  EXPECT_EQ(d->count(), 0u);
}

TEST(CollectionKeyValue, DictionaryWithRawKeysUsesTheRootSearch) {
  // The key is the integer 7 dressed as a pointer, so nothing may dereference it. A string key
  // therefore cannot be matched against the entries, and the look-up raises instead of returning
  // null.
  const void* keys[] = {reinterpret_cast<const void*>(uintptr_t{7})};
  Ref<MRNumber> one = MRNumber::numberWithInt(1);
  MRObject* values[] = {one.get()};
  Ref<MRDictionary> raw = MRDictionary::dictionaryWithKeyCallBacks(keys, values, 1, nullptr);
  EXPECT_THROW(raw->valueForKey(S("count").get()), MRException);
}

TEST(CollectionKeyValue, ArraysMapKeysOverTheirElements) {
  Ref<MRMutableDictionary> first = MRMutableDictionary::dictionary();
  first->setObject(MRNumber::numberWithInt(1).get(), S("n").get());
  // Left without an "n" so that one element has no answer; the result must still have one place
  // per element.
  Ref<MRMutableDictionary> second = MRMutableDictionary::dictionary();
  Ref<MRArray> array = MRArray::arrayWithObjects({first.get(), second.get()});
  Ref<MRObject> values = array->valueForKey(S("n").get());
  ASSERT_TRUE(values->isKindOfClass(MRArray::classRecord()));
  auto* list = static_cast<MRArray*>(values.get());
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(static_cast<MRNumber*>(list->objectAtIndex(0))->intValue(), 1);
  EXPECT_EQ(list->objectAtIndex(1), MRNull::null());  // nil stands as the null object
  // Replaces the 1 in first and adds a new entry to second.
  array->setValue_forKey(MRNumber::numberWithInt(9).get(), S("n").get());
  EXPECT_EQ(static_cast<MRNumber*>(second->objectForKey(S("n").get()))->intValue(), 9);
  EXPECT_EQ(static_cast<MRNumber*>(first->objectForKey(S("n").get()))->intValue(), 9);
}

}  // namespace
