/*
 * Pins the library's version number and text to fixed values.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "helvin/Version.h"

TEST(Version, NumberAndTextAgree) {
  EXPECT_DOUBLE_EQ(HelvinVersionNumber, 0.01);
  EXPECT_STREQ(HelvinVersionString, "0.1.0");
}
