/*
 * Feeds hand-built binary property lists and XML text to the two validators, validateBinaryPlist
 * and validateXMLPlist, and checks the verdict and, in most failing cases, the exact reason
 * string. The binary inputs are lists of raw object encodings, where the first object is the root
 * and containers refer to others by index. A PlistLimits value travels with each call, so a test
 * can lower one bound and show that this bound, and not another check, caused the rejection.
 */
#include "platform/razador/plist_validate.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/razador/binary_plist_bytes.h"

using namespace mr;

namespace {

// A binary list of the objects with one-byte offsets and references.
std::vector<uint8_t> binary(const std::vector<std::vector<uint8_t>>& objects) { return binaryPlistOf(objects); }

bool valid(const std::vector<uint8_t>& b, std::string& reason, PlistLimits limits = {}) {
    return validateBinaryPlist(b.data(), b.size(), limits, reason);
}

}  // namespace

TEST(PlistValidate, BinaryAcceptsWellFormed) {
    std::string reason;
    // [ "ab", 1 ]
    EXPECT_TRUE(valid(binary({{0xA2, 1, 2}, {0x52, 'a', 'b'}, {0x10, 1}}), reason)) << reason;
}

TEST(PlistValidate, BinaryRejectsMalformed) {
    std::string reason;
    // Indices count from 0, so {0xA1, 0} holds itself and {0xA1, 5} points past a list of one
    // object. 0x5F 0x10 0x7F announces 127 characters with one present. The 0xAF 0x13 case
    // announces 2^63 - 1 elements, a count that would overflow if multiplied by an element size
    // before being compared.
    struct Case { std::vector<std::vector<uint8_t>> objects; const char* why; } cases[] = {
        {{{0xA1, 0}}, "object references itself"},
        {{{0xA1, 1}, {0xA1, 0}}, "object references itself"},
        {{{0xA1, 5}}, "object reference out of range"},
        {{{0x5F, 0x10, 0x7F, 'a'}}, "object runs past the object area"},
        {{{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, "container larger than the data"},
        {{{0x70}}, "unknown object marker"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(valid(binary(c.objects), reason));
        // The same string serves all the cases, so a rejection has to replace the text left by the
        // one before.
        EXPECT_EQ(reason, c.why);
    }
    std::vector<uint8_t> truncated = binary({{0x09}});
    // Twenty bytes cannot hold the 8-byte header and the 32-byte trailer together.
    truncated.resize(20);
    EXPECT_FALSE(valid(truncated, reason));
}

TEST(PlistValidate, BinaryBoundsDepthAndExpansion) {
    std::string reason;
    // A chain of arrays, each holding the next.
    std::vector<std::vector<uint8_t>> chain;
    // Object i refers to object i + 1, and object 20 is the boolean that ends the chain, so the
    // nesting is about twice the limit of 10.
    for (int i = 0; i < 20; ++i) chain.push_back({0xA1, static_cast<uint8_t>(i + 1)});
    chain.push_back({0x09});
    PlistLimits limits;
    limits.maxDepth = 10;
    EXPECT_FALSE(valid(binary(chain), reason, limits));
    EXPECT_EQ(reason, "property list nested too deeply");
    // Each array references the next one twice: 2^20 nodes from 21 objects.
    std::vector<std::vector<uint8_t>> doubling;
    for (int i = 0; i < 20; ++i)
        doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    doubling.push_back({0x09});
    // Back to the default depth: the limit of 10 from above would reject this list first, with the
    // other reason.
    limits = PlistLimits();
    limits.maxNodes = 10000;
    EXPECT_FALSE(valid(binary(doubling), reason, limits));
    EXPECT_EQ(reason, "property list expands to too many objects");
}

TEST(PlistValidate, XMLDepthAndEntities) {
    std::string reason;
    PlistLimits limits;
    // The array tag inside the XML comment has no closing tag, so it must be skipped and not
    // counted as an open element. A DOCTYPE that names an external DTD is accepted, while the one
    // below that declares an entity is not.
    std::string ok = "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"x.dtd\">"
                     "<plist><array><string>a</string><array/><!-- <array> --></array></plist>";
    EXPECT_TRUE(validateXMLPlist(ok.data(), ok.size(), limits, reason)) << reason;
    std::string entity = "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>";
    EXPECT_FALSE(validateXMLPlist(entity.data(), entity.size(), limits, reason));
    std::string deep = "<plist>";
    // The arrays are left open, yet the expected reason is depth, so the bound has to act while
    // elements open and not after the end is reached.
    for (int i = 0; i < 600; ++i) deep += "<array>";
    EXPECT_FALSE(validateXMLPlist(deep.data(), deep.size(), limits, reason));
    EXPECT_EQ(reason, "property list nested too deeply");
}

TEST(PlistValidate, XMLElementsCountAgainstTheNodeBound) {
    std::string reason;
    PlistLimits limits;
    limits.maxNodes = 100;
    auto document = [](int elements) {
        std::string text = "<plist><array>";
        // Starts at 1 because the enclosing array is itself an element: document(100) is one array
        // and 99 booleans. The plist tag is not counted, and a total equal to maxNodes still
        // passes.
        for (int i = 1; i < elements; ++i) text += "<true/>";
        return text + "</array></plist>";
    };
    std::string fits = document(100), over = document(101);
    EXPECT_TRUE(validateXMLPlist(fits.data(), fits.size(), limits, reason)) << reason;
    EXPECT_FALSE(validateXMLPlist(over.data(), over.size(), limits, reason));
    EXPECT_EQ(reason, "property list expands to too many objects");
}
