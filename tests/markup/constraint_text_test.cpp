// Constraint text: read, written back and read again; malformed text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer/layout/constraint.h"
#include "markup/constraint_text.h"
#include "platform/razador/string.h"

namespace {

// Reads constraint texts through LVML::read_constraint and compares the parsed parts and the
// reported messages with tables. A Recorder serves as the report object and keeps errors and
// warnings in order of arrival, so a test can look at the first of either kind. Well-formed rows
// are also written out with markupText and parsed again; malformed rows show that a constraint may
// still come back beside a message.
struct Recorder : LVML::ConstraintTextReport {
  std::vector<std::string> errors, warnings;
  void error(const std::string& m) override { errors.push_back(m); }
  void warning(const std::string& m) override { warnings.push_back(m); }
};

TEST(ConstraintText, ReadsAndWritesBack) {
  struct Case {
    const char* text;
    int attr;
    // A text with nothing before the dot, such as `.width`, names the superlayer.
    const char* source;
    int srcAttr;
    // Numbers after folding: `/ 4` becomes scale 0.25, `- 4` becomes offset -4, `+ -3` stays -3
    // and 1in gives 72.
    double scale, offset;
  } cases[] = {
      {"maxY = title.minY - 4", 6, "title", 4, 1, -4},
      {"  WIDTH=.width*0.5", 3, "superlayer", 3, 0.5, 0},
      {"midx = superlayer.midx / 4 + 2.5", 1, "superlayer", 1, 0.25, 2.5},
      {"height = a.height * 2 + -3", 7, "a", 7, 2, -3},
      {"minx = b.maxx + 1in", 0, "b", 2, 1, 72},  // units are read by the number reader
  };
  for (const Case& c : cases) {
    Recorder r;
    Ref<LVConstraint> k = LVML::read_constraint(c.text, &r);
    ASSERT_TRUE(k) << c.text;
    EXPECT_TRUE(r.errors.empty()) << c.text;
    EXPECT_TRUE(r.warnings.empty()) << c.text;
    EXPECT_EQ(k->attribute(), c.attr) << c.text;
    EXPECT_EQ(std::string(k->sourceName()->UTF8String()), c.source) << c.text;
    EXPECT_EQ(k->sourceAttribute(), c.srcAttr) << c.text;
    EXPECT_DOUBLE_EQ(k->scale(), c.scale) << c.text;
    if (c.offset != 0) {
      EXPECT_DOUBLE_EQ(k->offset(), c.offset) << c.text;
    }
    // Written back and read again: the same constraint.
    Ref<LVConstraint> again = LVML::read_constraint(k->markupText()->UTF8String(), &r);
    ASSERT_TRUE(again) << k->markupText()->UTF8String();
    EXPECT_EQ(again->attribute(), k->attribute());
    EXPECT_TRUE(again->sourceName()->isEqualToString(k->sourceName()));
    EXPECT_EQ(again->sourceAttribute(), k->sourceAttribute());
    // Scale and offset have passed through decimal text here, so they are compared within 1e-4 and
    // not exactly.
    EXPECT_NEAR(again->scale(), k->scale(), 1e-4);
    EXPECT_NEAR(again->offset(), k->offset(), 1e-4);
  }
}

TEST(ConstraintText, MalformedText) {
  struct Case {
    const char* text;
    // Independent of the error: `maxy title.miny` lacks its `=`, reports a syntax error and still
    // gives a constraint.
    bool made;
    const char* error;    // first error, or ""
    const char* warning;  // first warning, or ""
  } cases[] = {
      {"maxy = title", false, "Invalid constraint syntax", "Ignoring trailing characters: title"},
      {"maxy title.miny", true, "Invalid constraint syntax", ""},
      {"depth = title.miny", false, "Unknown constraint attribute: depth = title.miny", ""},
      {"maxy = title.deep", false, "Unknown constraint attribute: deep", "Ignoring trailing characters: deep"},
      {"maxy = title.miny + 4 extra", true, "", "Ignoring trailing characters: extra"},
      {"", false, "Unknown constraint attribute: ", ""},
      {"=.", false, "Unknown constraint attribute: =.", ""},
  };
  for (const Case& c : cases) {
    Recorder r;
    Ref<LVConstraint> k = LVML::read_constraint(c.text, &r);
    EXPECT_EQ(bool(k), c.made) << c.text;
    // An empty list counts as "", so an empty column expects no message of that kind; messages
    // after the first are not compared.
    EXPECT_EQ(r.errors.empty() ? std::string() : r.errors[0], c.error) << c.text;
    EXPECT_EQ(r.warnings.empty() ? std::string() : r.warnings[0], c.warning) << c.text;
  }
}

}  // namespace
