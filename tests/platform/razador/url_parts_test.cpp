/*
 * Exercises the URL helpers as text in, text out: parseURL fills a URLParts, joinURL turns it back
 * into a string, and resolveURL combines a parsed base with a parsed reference. The last two tests
 * cover percent escaping and path splitting, which take bare path strings and no URLParts.
 */
#include "platform/razador/url_parts.h"

#include <gtest/gtest.h>

using namespace mr;

TEST(URLParts, ParseAndJoin) {
    URLParts p;
    ASSERT_TRUE(parseURL("http://host:80/a/b?q=1#frag", p));
    EXPECT_EQ(p.scheme, "http");
    EXPECT_EQ(p.authority, "host:80");
    EXPECT_EQ(p.path, "/a/b");
    EXPECT_EQ(p.query, "q=1");
    EXPECT_EQ(p.fragment, "frag");
    EXPECT_EQ(joinURL(p), "http://host:80/a/b?q=1#frag");
    ASSERT_TRUE(parseURL("file:///tmp/x%20y", p));
    EXPECT_TRUE(p.hasAuthority);
    EXPECT_EQ(p.authority, "");
    EXPECT_EQ(p.path, "/tmp/x%20y");
    ASSERT_TRUE(parseURL("images/a.png", p));
    EXPECT_EQ(p.scheme, "");
    EXPECT_FALSE(parseURL("has space", p));
    EXPECT_FALSE(parseURL("1bad:x", p));
}

TEST(URLParts, ResolvesReferences) {
    URLParts base;
    ASSERT_TRUE(parseURL("http://a/b/c/d;p?q", base));
    // The base path is "/b/c/d;p", so "../g" drops "d;p", then "c", and gives "/b/g". A ".."
    // beyond the root is discarded, and an empty reference keeps the base query.
    struct Case { const char* ref; const char* expected; } cases[] = {
        {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},          {"//g", "http://g"},           {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},   {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},      {"../../../g", "http://a/g"},  {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const Case& c : cases) {
        URLParts ref;
        ASSERT_TRUE(parseURL(c.ref, ref));
        EXPECT_EQ(joinURL(resolveURL(base, ref)), c.expected) << c.ref;
    }
}

TEST(URLParts, PercentEscapes) {
    // The slash stays as a separator, while a multibyte character is escaped byte by byte.
    EXPECT_EQ(escapePath("/a b/\xC3\xA9%"), "/a%20b/%C3%A9%25");
    std::string out;
    ASSERT_TRUE(percentUnescape("/a%20b/%c3%a9", out));
    EXPECT_EQ(out, "/a b/\xC3\xA9");
    EXPECT_FALSE(percentUnescape("%2", out));
    EXPECT_FALSE(percentUnescape("%zz", out));
    EXPECT_FALSE(percentUnescape("abc%", out));
}

TEST(URLParts, PathComponents) {
    // A trailing slash does not count as an empty last component, and a leading dot does not start
    // an extension.
    struct Case { const char* path; const char* last; const char* deleting; const char* ext; } cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b", "txt"}, {"/a/b/", "b", "/a", ""}, {"/", "/", "/", ""},
        {"/a", "a", "/", ""},                   {"a", "a", "", ""},       {"/x/.hidden", ".hidden", "/x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(deletingLastPathComponent(c.path), c.deleting) << c.path;
        EXPECT_EQ(pathExtension(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(appendingPathComponent("/a", "b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("", "b"), "b");
}
