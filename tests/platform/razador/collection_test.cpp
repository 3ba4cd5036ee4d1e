/*
 * Covers ownership, equality and removal in arrays, dictionaries and sets, and the identity of the
 * null object. The containers normally retain their contents and compare them by value; arrays and
 * dictionaries can instead be given callbacks, or null for none, and then hold bare pointers.
 * Retain counts taken before and after a container's life show what it owned. The callback test
 * counts through two file-wide counters, which it resets before use.
 */
#include <gtest/gtest.h>

#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/set.h"
#include "platform/razador/string.h"

TEST(MRArray, HoldsAndReleasesObjects) {
    Ref<MRString> s = MRString::stringWithUTF8String("x");
    // The starting count is kept because only the change matters, not its absolute value.
    uintptr_t before = s->retainCount();
    {
        Ref<MRMutableArray> a = MRMutableArray::array();
        a->addObject(s.get());
        a->addObject(nullptr);  // ignored
        // Inserting at 0 moves the string from index 0 to index 1, where the look-up below expects
        // it.
        a->insertObject(MRNumber::numberWithInt(1).get(), 0);
        EXPECT_EQ(a->count(), 2u);
        EXPECT_EQ(s->retainCount(), before + 1);
        // The search goes by equality, so another string object with the same text finds it.
        EXPECT_EQ(a->indexOfObject(MRSTR("x").get()), 1u);
        EXPECT_EQ(a->objectAtIndex(5), nullptr);
        // The source is the array being grown. Exactly the two elements present at the start are
        // appended, giving number, "x", number, "x".
        a->addObjectsFromArray(a.get());
        EXPECT_EQ(a->count(), 4u);
        a->removeObject(a->objectAtIndex(1));  // removes both equal strings
        EXPECT_EQ(a->count(), 2u);
        Ref<MRObject> frozen = a->copy();
        a->removeAllObjects();
        // The copy has its own storage, so emptying the original leaves its two numbers in place.
        EXPECT_EQ(static_cast<MRArray*>(frozen.get())->count(), 2u);
    }
    // Both the mutable array and the frozen copy are gone here, and every retain they made must
    // have been given back.
    EXPECT_EQ(s->retainCount(), before);
}

TEST(MRArray, EqualitySortingAndRawValues) {
    Ref<MRArray> a = MRArray::arrayWithObjects({MRSTR("b").get(), MRSTR("a").get(), MRSTR("c").get()});
    Ref<MRArray> sorted = a->sortedArrayUsingCompare();
    EXPECT_STREQ(static_cast<MRString*>(sorted->objectAtIndex(0))->UTF8String(), "a");
    EXPECT_TRUE(sorted->isEqual(MRArray::arrayWithObjects({MRSTR("a").get(), MRSTR("b").get(), MRSTR("c").get()}).get()));
    EXPECT_FALSE(sorted->isEqual(a.get()));
    // Without callbacks the array neither retains nor compares contents.
    int x = 0, y = 0;
    // Plain stack addresses go in below, so a retain or an equality call on them would treat an
    // int as an object.
    Ref<MRMutableArray> raw = MRMutableArray::arrayWithCallBacks(nullptr);
    raw->addValue(&x);
    raw->addValue(&y);
    EXPECT_EQ(raw->valueAtIndex(1), &y);
    EXPECT_EQ(raw->indexOfValue(&y, 0, 2), 1u);
}

TEST(MRDictionary, CopiesKeysAndRetainsValues) {
    Ref<MRMutableString> key = MRMutableString::string();
    key->appendUTF8String("k");
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    d->setObject(MRNumber::numberWithInt(1).get(), key.get());
    // Were the caller's key stored itself, this change would alter the text of a key already
    // placed by its old hash.
    key->appendUTF8String("2");  // the stored key is a copy
    EXPECT_TRUE(d->objectForKey(MRSTR("k").get()));
    EXPECT_FALSE(d->objectForKey(MRSTR("k2").get()));
    // An equal key replaces the value and leaves the count at 1.
    d->setObject(MRNumber::numberWithInt(2).get(), MRSTR("k").get());
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ(static_cast<MRNumber*>(d->objectForKey(MRSTR("k").get()))->intValue(), 2);
    // A null value for a key that is absent adds nothing.
    d->setObject(nullptr, MRSTR("n").get());
    EXPECT_EQ(d->count(), 1u);
    // The values are an int 2 and a double 2, which are equal as numbers, so the dictionaries are
    // equal too.
    Ref<MRDictionary> same = MRDictionary::dictionaryWithPairs({{MRSTR("k").get(), MRNumber::numberWithDouble(2).get()}});
    EXPECT_TRUE(d->isEqual(same.get()));
    d->removeObjectForKey(MRSTR("k").get());
    EXPECT_EQ(d->count(), 0u);
}

namespace {
int retains = 0, releases = 0;
const void* countRetain(const void* v) { ++retains; return v; }
void countRelease(const void*) { ++releases; }
// Looks at the low byte alone: 0x101, 0x201 and 0x301 all give 0x01 and so are one key.
BQBoolean sameLow(const void* a, const void* b) {
    return (reinterpret_cast<uintptr_t>(a) & 0xFF) == (reinterpret_cast<uintptr_t>(b) & 0xFF);
}
// Must use the same bits as sameLow, since keys that compare equal have to hash alike to be found.
BQHashCode lowHash(const void* v) { return reinterpret_cast<uintptr_t>(v) & 0xFF; }
const BQDictionaryKeyCallBacks kLowByteKeys = {0, countRetain, countRelease, nullptr, sameLow, lowHash};
}  // namespace

TEST(MRDictionary, KeyCallbacksAndRawKeys) {
    // The counters outlive a test, so a repeated run in the same process would otherwise start
    // from old totals.
    retains = releases = 0;
    {
        Ref<MRMutableDictionary> d = MRMutableDictionary::dictionaryWithKeyCallBacks(&kLowByteKeys);
        d->setValue(MRSTR("a").get(), reinterpret_cast<const void*>(0x101));
        d->setValue(MRSTR("b").get(), reinterpret_cast<const void*>(0x201));  // same key by the callbacks
        EXPECT_EQ(d->count(), 1u);
        EXPECT_TRUE(d->containsKey(reinterpret_cast<const void*>(0x301)));
        EXPECT_FALSE(d->hasObjectKeys());
        // The second setValue finds its key already present, so only the first key was retained.
        EXPECT_EQ(retains, 1);
    }
    EXPECT_EQ(releases, 1);
    // No callbacks: pointer keys by identity, nothing retained.
    Ref<MRMutableDictionary> raw = MRMutableDictionary::dictionaryWithKeyCallBacks(nullptr);
    // Two objects with equal text: by identity they are two keys, by value they would be one.
    Ref<MRString> k1 = MRString::stringWithUTF8String("same"), k2 = MRString::stringWithUTF8String("same");
    uintptr_t count = k1->retainCount();
    raw->setValue(MRNumber::numberWithInt(1).get(), k1.get());
    raw->setValue(MRNumber::numberWithInt(2).get(), k2.get());
    EXPECT_EQ(raw->count(), 2u);
    // The keys are not kept alive by raw. It is also declared before them and so destroyed after
    // them, which works because it does not touch its keys then.
    EXPECT_EQ(k1->retainCount(), count);
    // Atom-like integer keys.
    raw->setValue(MRNumber::numberWithInt(3).get(), reinterpret_cast<const void*>(uintptr_t{198}));
    EXPECT_EQ(static_cast<MRNumber*>(raw->valueForRawKey(reinterpret_cast<const void*>(uintptr_t{198})))->intValue(), 3);
}

TEST(MRSet, DistinctMembers) {
    Ref<MRMutableSet> s = MRMutableSet::set();
    s->addObject(MRSTR("a").get());
    s->addObject(MRString::stringWithUTF8String("a").get());
    s->addObject(MRNumber::numberWithInt(1).get());
    s->addObject(MRNumber::numberWithDouble(1.0).get());
    // Four additions leave two members: the strings are equal, and so are 1 and 1.0.
    EXPECT_EQ(s->count(), 2u);
    EXPECT_TRUE(s->containsObject(MRSTR("a").get()));
    s->removeObject(MRSTR("a").get());
    EXPECT_FALSE(s->containsObject(MRSTR("a").get()));
    // The member left may be the int or the double; set equality goes by value, so either matches.
    EXPECT_TRUE(MRSet::setWithObjects({MRNumber::numberWithInt(1).get()})->isEqual(s.get()));
}

TEST(MRNull, OneSharedObject) {
    EXPECT_EQ(MRNull::null(), MRNull::null());
    EXPECT_STREQ(MRNull::null()->description()->UTF8String(), "<null>");
    // Copying gives the same object back, so code may test for null by comparing pointers.
    EXPECT_EQ(MRNull::null()->copy().get(), MRNull::null());
}
