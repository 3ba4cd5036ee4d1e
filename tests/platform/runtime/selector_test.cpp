/*
 * Checks that registering a selector name interns it, so that equal names give equal selectors and
 * one shared name pointer, even from several threads at once.
 */
#include "platform/runtime/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(MRSelectorTest, EqualNamesGiveTheSameSelector) {
  std::string name = "setRadius:";
  MRSelector a = MRSelectorRegisterName("setRadius:");
  MRSelector b = MRSelectorRegisterName(name.c_str());
  EXPECT_EQ(a, b);
  EXPECT_EQ(MRSelectorGetName(a), MRSelectorGetName(b));
  EXPECT_STREQ(MRSelectorGetName(a), "setRadius:");
  // The selector keeps its own copy of the text, so the caller's buffer may change or go away.
  EXPECT_NE(MRSelectorGetName(a), name.c_str());
  EXPECT_FALSE(MRSelectorRegisterName("radius") == a);
  EXPECT_EQ(MR_SELECTOR("setRadius:"), a);
}

TEST(MRSelectorTest, NullAndEmptyNames) {
  MRSelector none = MRSelectorRegisterName(nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(MRSelectorGetName(none), nullptr);
  MRSelector empty = MRSelectorRegisterName("");
  // An empty name is a real selector; only a null name gives the null one.
  EXPECT_TRUE(empty);
  EXPECT_STREQ(MRSelectorGetName(empty), "");
}

TEST(MRSelectorTest, ConcurrentRegistrationInternsOnce) {
  std::vector<std::thread> threads;
  std::vector<const char*> seen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 200; ++k) MRSelectorRegisterName(("concurrent" + std::to_string(k)).c_str());
      // Each thread writes only its own slot, so the vector needs no lock.
      seen[i] = MRSelectorGetName(MRSelectorRegisterName("concurrent7"));
    });
  }
  for (auto& t : threads) t.join();
  for (const char* s : seen) EXPECT_EQ(s, seen[0]);
}
