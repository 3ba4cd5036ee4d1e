// Documents written to hurt the reader: entities that expand without
// bound or nest deeply, external entities and subsets, deep nesting, long
// text, bytes that are not UTF-8, and objects left half made.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/markup/markup_test_support.h"

namespace {

using namespace markup_test;

// Ten levels of ten references each: 10^10 bytes if fully expanded.
std::string billion_laughs(const std::string& where) {
  std::string d = "<!DOCTYPE lvml [\n<!ENTITY l0 \"lollollollol\">\n";
  for (int i = 1; i <= 10; ++i) {
    d += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) d += "&l" + std::to_string(i - 1) + ";";
    d += "\">\n";
  }
  d += "]>\n";
  return d + (where == "text" ? "<lvml><string>&l10;</string></lvml>" : "<lvml><string value=\"&l10;\"/></lvml>");
}

std::string first_line(const std::string& log) { return log.substr(0, log.find('\n') + 1); }

size_t line_count(const std::string& log) { return size_t(std::count(log.begin(), log.end(), '\n')); }

TEST(MarkupHostile, EntityExpansionIsBounded) {
  // Deep amplification: libxml2's own count of entities within entities,
  // or the reader's bound, refuses it, with a few lines.
  for (const char* where : {"text", "attribute"}) {
    const Reading r = read(billion_laughs(where));
    EXPECT_EQ(r.result, "(none)") << where;
    EXPECT_FALSE(r.chunks[0]) << where;
    EXPECT_LE(line_count(r.log), 20u) << where << ": " << r.log;
  }
  // Wide amplification of large entities that libxml2 lets through: 10 MB
  // from a document of 100 kB.
  std::string wide = "<!DOCTYPE lvml [<!ENTITY a \"" + std::string(100000, 'x') +
                     "\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><lvml><string>";
  for (int i = 0; i < 10; ++i) wide += "&b;";
  const Reading refused = read(wide + "</string></lvml>");
  EXPECT_EQ(refused.result, "(none)");
  EXPECT_FALSE(refused.chunks[0]);
  EXPECT_EQ(refused.log, "LVML error:1: Entity `a' expands the document past its bound\n");
  // A document may still expand its entities to more than itself.
  const std::string fine = "<!DOCTYPE lvml [<!ENTITY a \"0123456789\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                           "<lvml><string>&b;&b;</string></lvml>";
  const Reading r = read(fine);
  EXPECT_EQ(r.result.size(), 202u);
  EXPECT_EQ(r.log, "");
}

TEST(MarkupHostile, EntityNestingIsBounded) {
  auto chain = [](int levels) {
    std::string d = "<!DOCTYPE lvml [<!ENTITY e0 \"x\">";
    for (int i = 1; i <= levels; ++i)
      d += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
    return d + "]><lvml><string>&e" + std::to_string(levels) + ";</string></lvml>";
  };
  EXPECT_EQ(read(chain(15)).result, "\"x\"");
  const Reading deep = read(chain(20));
  EXPECT_EQ(deep.result, "(none)");
  EXPECT_EQ(first_line(deep.log), "LVML error:1: Entity `e20' nests other entities too deeply\n");
  // An entity that refers to itself through another.
  const Reading loop = read("<!DOCTYPE lvml [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><lvml><string>&a;</string></lvml>");
  EXPECT_EQ(loop.result, "(none)");
  EXPECT_EQ(first_line(loop.log), "LVML error:1: Entity `a' nests other entities too deeply\n");
}

// Watches a file for being opened.
struct OpenWatch {
  int fd;
  explicit OpenWatch(const std::string& path) : fd(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd); }
  bool opened() const {
    char buffer[4096];
    return read(fd, buffer, sizeof buffer) > 0;
  }
};

TEST(MarkupHostile, ExternalEntitiesAreNeverRead) {
  char folder[] = "/tmp/markup-external-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string secret = std::string(folder) + "/secret.txt";
  std::ofstream(secret) << "<real>42</real>";
  const std::string url = "file://" + secret;
  OpenWatch watch(secret);
  struct {
    std::string document;
    std::string result;
    std::string log_start;
  } cases[] = {
      {"<!DOCTYPE lvml [<!ENTITY x SYSTEM \"" + url + "\">]><lvml><MRArray>&x;</MRArray></lvml>", "[]",
       "LVML error:1: External entity `x' is not read\n"},
      {"<!DOCTYPE lvml [<!ENTITY x PUBLIC \"-//p\" \"" + url + "\">]><lvml><string>a&x;b</string></lvml>",
       "\"ab\"", "LVML error:1: External entity `x' is not read\n"},
      {"<!DOCTYPE lvml SYSTEM \"" + url + "\"><lvml><real>1</real></lvml>", "1", ""},
      {"<!DOCTYPE lvml [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><lvml><real>1</real></lvml>", "(none)",
       "LVML error:1: PEReference: %p; not found\n"},
  };
  for (const auto& c : cases) {
    const Reading r = read(c.document);
    EXPECT_EQ(r.result, c.result) << c.document;
    EXPECT_EQ(r.log.substr(0, c.log_start.size()), c.log_start) << c.document << "\n" << r.log;
  }
  EXPECT_FALSE(watch.opened());
  std::remove(secret.c_str());
  rmdir(folder);
}

TEST(MarkupHostile, DeepNestingLongTextAndBadBytes) {
  // libxml2 bounds the depth of the documents it is pushed only by their
  // size.
  std::string deep = "<lvml>";
  for (int i = 0; i < 5000; ++i) deep += "<MRArray>";
  for (int i = 0; i < 5000; ++i) deep += "</MRArray>";
  const Reading nested = read(deep + "</lvml>");
  EXPECT_EQ(nested.result, "(none)");
  EXPECT_EQ(nested.log, "LVML error:1: Elements nest deeper than 256\n");
  std::string within = "<lvml>";
  for (int i = 0; i < 255; ++i) within += "<MRArray>";
  for (int i = 0; i < 255; ++i) within += "</MRArray>";
  EXPECT_EQ(read(within + "</lvml>").log, "");

  // Text in runs between comments, pushed in pieces, so that libxml2's own
  // bounds on one run and on its look-ahead do not see it.
  std::string text = "<lvml><string>";
  for (int i = 0; i < 11; ++i) text += std::string(1u << 20, 'a') + "<!---->";
  text += "</string></lvml>";
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  testing::internal::CaptureStderr();
  size_t failed = 0;
  for (size_t at = 0; at < text.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, text.size() - at);
    if (!LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(text.data()) + at, n)) ++failed;
  }
  EXPECT_EQ(describe(LVBQLVMLParserGetResult(parser)), "(none)");
  BQRelease(parser);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LVML error:1: Text of element longer than 10485760 bytes\n");
  EXPECT_EQ(failed, 1u);

  const Reading bad = read("<lvml><string>\xff\xfe</string></lvml>");
  EXPECT_EQ(bad.result, "(none)");
  EXPECT_FALSE(bad.chunks[0]);
  EXPECT_EQ(bad.log.rfind("LVML error:1: ", 0), 0u) << bad.log;
}

TEST(MarkupHostile, UnfinishedDocumentsFreeTheirStates) {
  // The leak checker of the sanitizer build sees states left open.
  for (const char* document : {"<lvml><LVLayer><sublayers><LVLayer><bounds>1 2", "<lvml><MRArray><string>abc",
                               "<lvml><MRDictionary><p key=\"k\"><LVBasicAnimation duration=\"1\">"}) {
    const Reading r = read(document);
    EXPECT_EQ(r.result, "(none)") << document;
    EXPECT_NE(r.log.find("LVML error:1: "), std::string::npos) << document;
  }
}

TEST(MarkupHostile, PropertiesOfAFilterThatWasNotMade) {
  const Reading r = read(
      "<lvml><MRArray><LVFilter inputRadius=\"3\"><inputColor><DXColor>red</DXColor></inputColor>"
      "<p key=\"inputScale\" type=\"real\">2</p></LVFilter><real>1</real></MRArray></lvml>");
  EXPECT_EQ(r.result, "[1]");
  EXPECT_EQ(r.log,
            "LVML error:1: Filter name not specified\n"
            "LVML warning:1: Ignoring untyped attribute `inputRadius'\n");
}

}  // namespace
