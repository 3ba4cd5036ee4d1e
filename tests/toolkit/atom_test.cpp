/*
 * Checks the mapping between key names and integer ids in both directions. Built-in names have
 * fixed ids, another text gets the next id from 317 on if the last argument allows adding it, and
 * the reverse calls turn an id back into text. Added atoms stay for the whole process, so a new id
 * depends on which tests ran before. The tests therefore use a fresh process, compare with an id
 * just returned, or accept a range.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "helvin/Lumavis.h"
#include "platform/razador/string.h"
#include "toolkit/atom_names.h"
#include "tests/toolkit/fresh_process.h"

namespace {

// A null string becomes a visible text, so a failed comparison prints it instead of dereferencing
// null. The text differs from "<nil>" and "<unknown>", which are real results of LVAtomGetString.
std::string text_of(BQStringRef s) { return s ? s->utf8() : std::string("<null pointer>"); }

}  // namespace

TEST(Atoms, BuiltinIdsAreFixed) {
  struct Case {
    const char *name;
    LVAtom id;
  };
  // These pairs pin the numbers themselves. The round trip in the next test would still pass if
  // the whole table were renumbered consistently.
  for (Case c : {Case{"DODFunction", 1}, Case{"actions", 3}, Case{"bounds", 41}, Case{"opacity", 198},
                 Case{"position", 208}, Case{"transform", 286}, Case{"xor", 309}, Case{"zPosition", 315},
                 Case{"animationTimingFunction", 15}, Case{"needsLayoutOnGeometryChange", 192}}) {
    EXPECT_EQ(LVInternAtomWithCString(c.name, false), c.id) << c.name;
    EXPECT_EQ(LVInternAtom(MRSTR(c.name).get(), false), c.id) << c.name;
    EXPECT_STREQ(LVAtomGetCString(c.id), c.name);
  }
}

TEST(Atoms, EveryBuiltinNameRoundTrips) {
  for (LVAtom id = 1; id <= x_atom::kBuiltinAtomCount; ++id) {
    const char *name = x_atom::builtin_name(id);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(x_atom::builtin_atom(name), id) << name;
    EXPECT_EQ(text_of(LVAtomGetString(id)), name);
  }
}

// Expects that no atom was added yet, which other tests of this program
// may have done: it runs in a fresh copy of the program.
TEST(Atoms, DynamicIdsStartAt317) {
  in_fresh_process([] {
    EXPECT_EQ(LVAtomGetLastAtom(), 316u);
    // With false as the last argument an unknown name gives 0 and adds nothing, so the last id is
    // still 316 afterwards.
    EXPECT_EQ(LVInternAtomWithCString("someNewKey", false), 0u);
    EXPECT_EQ(LVAtomGetLastAtom(), 316u);
    const LVAtom first = LVInternAtom(MRSTR("someNewKey").get(), true);
    EXPECT_EQ(first, 317u);
    EXPECT_EQ(LVInternAtomWithCString("anotherKey", true), 318u);
    EXPECT_EQ(LVAtomGetLastAtom(), 318u);
    // The same text from another string object, or as a C string.
    Ref<MRString> again = MRString::stringWithString(MRSTR("someNewKey").get());
    // Atoms are found by their text, not by the string's address, and passing true for a known
    // text returns its old id: both calls give 317, not 319.
    EXPECT_EQ(LVInternAtom(again.get(), false), 317u);
    EXPECT_EQ(LVInternAtomWithCString("someNewKey", true), 317u);
    EXPECT_EQ(text_of(LVAtomGetString(318)), "anotherKey");
    EXPECT_STREQ(LVAtomGetCString(317), "someNewKey");
  });
}

TEST(Atoms, SpecialIds) {
  EXPECT_EQ(text_of(LVAtomGetString(0)), "<nil>");
  // Id 316 has no text although LVAtomGetLastAtom reports it before any atom is added: zPosition
  // is 315 and the first added atom gets 317.
  EXPECT_EQ(LVAtomGetString(316), nullptr);
  // The string array holds ids below 317 until the first dynamic atom.
  if (LVAtomGetLastAtom() == 316) {
    EXPECT_EQ(text_of(LVAtomGetString(317)), "<unknown>");
  }
  // Adding an atom here makes sure the string array has grown past the built-in ids. Nothing may
  // be interned before the next line, which needs first + 1 to be unassigned.
  const LVAtom first = LVInternAtomWithCString("specialIdsKey", true);
  EXPECT_EQ(LVAtomGetString(first + 1), nullptr);  // within the array, not assigned yet
  EXPECT_EQ(text_of(LVAtomGetString(100000)), "<unknown>");
  EXPECT_EQ(LVAtomGetCString(316), nullptr);
  EXPECT_EQ(LVInternAtom(nullptr, true), 0u);
  EXPECT_EQ(LVInternAtomWithCString(nullptr, true), 0u);
}

TEST(Atoms, LongNamesNeverMatchBuiltins) {
  // One character longer than needsLayoutOnGeometryChange, which has 27. The cases below are near
  // misses: a prefix, an extra letter and a different case.
  const std::string long_name(28, 'a');
  EXPECT_EQ(x_atom::builtin_atom(long_name), 0u);
  EXPECT_EQ(x_atom::builtin_atom(""), 0u);
  EXPECT_EQ(x_atom::builtin_atom("opacit"), 0u);
  EXPECT_EQ(x_atom::builtin_atom("opacityX"), 0u);
  EXPECT_EQ(x_atom::builtin_atom("Opacity"), 0u);
  const LVAtom id = LVInternAtomWithCString("needsLayoutOnGeometryChangeX", true);
  EXPECT_GE(id, 317u);
}

TEST(Atoms, FirstAtomOfAKeyPath) {
  EXPECT_EQ(LVInternFirstAtomInKeyPath(MRSTR("bounds.size").get(), false), 41u);
  EXPECT_EQ(LVInternFirstAtomInKeyPath(MRSTR("opacity").get(), false), 198u);
  // Must precede the creating call below, which would make this lookup find the atom. Only the
  // part before the dot is interned, so "bounds.size" gives the id of "bounds", 41.
  EXPECT_EQ(LVInternFirstAtomInKeyPath(MRSTR("unseenKey.x").get(), false), 0u);
  const LVAtom id = LVInternFirstAtomInKeyPath(MRSTR("unseenKey.x").get(), true);
  EXPECT_EQ(text_of(LVAtomGetString(id)), "unseenKey");
  EXPECT_EQ(LVInternFirstAtomInKeyPath(nullptr, true), 0u);
}

TEST(Atoms, RomanCStringsAndUnicodeStringsAgree) {
  // 0x8E is e with acute accent in the Roman set.
  const LVAtom id = LVInternAtomWithCString("caf\x8E", true);
  EXPECT_EQ(LVInternAtom(MRString::stringWithUTF8String("caf\xC3\xA9").get(), false), id);
  // The text comes back as UTF-8, where the single Roman byte has become the two bytes C3 A9.
  EXPECT_EQ(text_of(LVAtomGetString(id)), "caf\xC3\xA9");
}

TEST(Atoms, InArray) {
  // The ids are in ascending order. The absent ids tried below lie before the first entry (0, 1),
  // just after a member (42 after 41, 199 after 198) and beyond the last (316, 1000).
  const uint16_t atoms[] = {3, 10, 41, 58, 100, 150, 198, 208, 240, 260, 286, 300, 315};
  const size_t n = sizeof atoms / sizeof atoms[0];
  for (uint16_t a : atoms) EXPECT_TRUE(LVAtomInArray(n, atoms, a)) << a;
  for (LVAtom a : {0u, 1u, 42u, 199u, 316u, 1000u}) EXPECT_FALSE(LVAtomInArray(n, atoms, a)) << a;
  // The count decides, not the contents: 3 is the first element, yet a count of 0 finds nothing.
  EXPECT_FALSE(LVAtomInArray(0, atoms, 3));
  EXPECT_TRUE(LVAtomInArray(1, atoms, 3));
}

TEST(Atoms, DictionaryKeyCallbacks) {
  // The keys are the ids themselves cast to pointers, not objects, so there is nothing to retain
  // or release.
  const BQDictionaryKeyCallBacks &cb = kLVAtomBQDictionaryKeyCallbacks;
  EXPECT_EQ(cb.retain, nullptr);
  EXPECT_EQ(cb.release, nullptr);
  EXPECT_TRUE(cb.equal(reinterpret_cast<void *>(5), reinterpret_cast<void *>(5)));
  EXPECT_FALSE(cb.equal(reinterpret_cast<void *>(5), reinterpret_cast<void *>(6)));
  EXPECT_EQ(cb.hash(reinterpret_cast<void *>(198)), 198u);
  BQStringRef d = cb.copyDescription(reinterpret_cast<void *>(198));
  EXPECT_EQ(text_of(d), "opacity");
  // The copied description belongs to the caller and is released here. The cast is needed because
  // BQStringRef points to a const string.
  const_cast<MRString *>(d)->release();
  EXPECT_EQ(cb.copyDescription(reinterpret_cast<void *>(316)), nullptr);
}

TEST(Atoms, ConcurrentInterningGivesOneIdPerText) {
  std::vector<std::thread> threads;
  std::vector<std::vector<LVAtom>> ids(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &ids] {
      for (int i = 0; i < 200; ++i) {
        // Each thread appends only to its own vector, and the outer one never changes size, so the
        // test needs no lock of its own.
        ids[t].push_back(LVInternAtomWithCString(("shared" + std::to_string(i)).c_str(), true));
      }
    });
  }
  for (auto &th : threads) th.join();
  for (int t = 1; t < 8; ++t) EXPECT_EQ(ids[t], ids[0]);
  std::vector<LVAtom> sorted = ids[0];
  std::sort(sorted.begin(), sorted.end());
  // Equal lists show that the threads agree on each text. This shows the reverse, that the 200
  // texts got 200 different ids.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}
