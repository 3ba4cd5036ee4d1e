// Fonts by name: an exact PostScript or full name opens the font's face;
// any other name, however close, gives no font.
#include <gtest/gtest.h>

#include "platform/dizuzi/font.h"

namespace {

Ref<DXFont> font_named(const char* name) {
  Ref<MRString> s = MRString::stringWithUTF8String(name);
  return DXFontCreateWithName(s.get());
}

TEST(DXFont, ExactNamesOnly) {
  const struct {
    const char* name;
    const char* postscript;  // null: no font
  } cases[] = {
      {"DejaVuSans", "DejaVuSans"},
      {"DejaVu Sans", "DejaVuSans"},
      {"DejaVu Sans Bold", "DejaVuSans-Bold"},
      {"dejavu sans", nullptr},
      {"DejaVu", nullptr},
      {"DejaVu Sans ", nullptr},
      {"Helvetica", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    Ref<DXFont> font = font_named(c.name);
    if (!c.postscript) {
      EXPECT_FALSE(font) << c.name;
      continue;
    }
    ASSERT_TRUE(font) << c.name;
    EXPECT_TRUE(font->face());
    EXPECT_STREQ(font->name()->UTF8String(), c.name);
    EXPECT_STREQ(DXFontCopyPostScriptName(font.get())->UTF8String(), c.postscript);
  }
  EXPECT_FALSE(DXFontCreateWithName(nullptr));
}

}  // namespace
