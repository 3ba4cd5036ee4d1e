/*
 * Checks formatStringV, which handles printf conversions itself and passes %@ arguments to a
 * callback.
 */
#include "platform/razador/string_format.h"

#include <gtest/gtest.h>

using namespace mr;

namespace {
// A null object must not reach this callback, since appending a null C string is undefined.
void describe(const void* object, std::string& out) { out += static_cast<const char*>(object); }
std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = formatStringV(fmt, ap, describe);
    va_end(ap);
    return s;
}
}  // namespace

TEST(StringFormat, PrintfConversionsAndObjects) {
    EXPECT_EQ(format("%d %5.2f %s %x %%", -3, 3.14159, "hi", 255), "-3  3.14 hi ff %");
    // With hh, 300 is reduced to one byte: 300 - 256 = 44.
    EXPECT_EQ(format("%ld %lld %zu %hhd %c", 1L << 40, -5LL, size_t(7), 300, 'A'), "1099511627776 -5 7 44 A");
    EXPECT_EQ(format("%*d|%-*s|%.*f", 4, 7, 3, "a", 1, 2.25), "   7|a  |2.2");
    EXPECT_EQ(format("<%@> <%@>", "obj", nullptr), "<obj> <(null)>");
    EXPECT_EQ(format("%s", nullptr), "(null)");
    int sink = 0;
    // The argument is consumed but not written to.
    EXPECT_EQ(format("a%nb", &sink), "ab");
    EXPECT_EQ(sink, 0);
    EXPECT_EQ(format("trailing %"), "trailing %");
    std::string longText(500, 'x');
    // The 501-character result must not be cut by a fixed-size buffer.
    EXPECT_EQ(format("%s!", longText.c_str()), longText + "!");
}
