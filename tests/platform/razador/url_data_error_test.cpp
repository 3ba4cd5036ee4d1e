/*
 * Covers the smaller value classes: file URLs and their resolution against a base, data objects
 * with file access and borrowed memory, errors, affine transforms and logging. Several tests
 * depend on process state, namely the current directory, a temporary file and standard error. The
 * data test is one sequence in which the same path is written, read, overwritten and removed, so
 * its steps cannot be reordered.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

TEST(MRURL, FileURLsAndPaths) {
    Ref<MRURL> u = MRURL::fileURLWithPath("/tmp/a dir/file.lvml");
    ASSERT_TRUE(u);
    // The string form escapes the space, while path() below returns it decoded.
    EXPECT_STREQ(u->relativeString()->UTF8String(), "file:///tmp/a%20dir/file.lvml");
    EXPECT_TRUE(u->isFileURL());
    EXPECT_STREQ(u->path()->UTF8String(), "/tmp/a dir/file.lvml");
    EXPECT_STREQ(u->lastPathComponent()->UTF8String(), "file.lvml");
    EXPECT_STREQ(u->pathExtension()->UTF8String(), "lvml");
    Ref<MRURL> dir = u->URLByDeletingLastPathComponent();
    // The trailing slash stays and marks a directory. The # appended next has to be escaped, since
    // it would otherwise begin a fragment.
    EXPECT_STREQ(dir->relativeString()->UTF8String(), "file:///tmp/a%20dir/");
    EXPECT_STREQ(dir->URLByAppendingPathComponent(MRSTR("x#y").get())->relativeString()->UTF8String(),
                 "file:///tmp/a%20dir/x%23y");
    EXPECT_STREQ(MRURL::fileURLWithPath("/tmp", true)->relativeString()->UTF8String(), "file:///tmp/");
    Ref<MRURL> relative = MRURL::fileURLWithPath("rel.txt");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // A relative path is resolved against the current directory of the process.
    EXPECT_EQ(relative->fileSystemPath(), std::string(cwd) + "/rel.txt");
}

TEST(MRURL, RelativeToBase) {
    Ref<MRURL> base = MRURL::URLWithUTF8String("file:///doc/scene.lvml");
    Ref<MRURL> img = MRURL::URLWithUTF8String("images/../pics/a%20b.png", base.get());
    ASSERT_TRUE(img);
    EXPECT_STREQ(img->relativeString()->UTF8String(), "images/../pics/a%20b.png");  // its own string
    EXPECT_EQ(img->baseURL(), base.get());
    // The last component of the base, scene.lvml, is replaced, and images/.. cancels out.
    EXPECT_STREQ(img->absoluteString()->UTF8String(), "file:///doc/pics/a%20b.png");
    EXPECT_STREQ(img->path()->UTF8String(), "/doc/pics/a b.png");
    EXPECT_FALSE(MRURL::URLWithUTF8String("relative/only"));  // no base
    EXPECT_FALSE(MRURL::URLWithUTF8String("file:///bad path"));
    // Creation accepts the bad escape; it shows up as a null path when decoding is attempted. The
    // raw space in the URL before it is refused at creation.
    Ref<MRURL> badEscape = MRURL::URLWithUTF8String("file:///x%zz");
    ASSERT_TRUE(badEscape);
    EXPECT_FALSE(badEscape->path());
    EXPECT_TRUE(img->isEqual(MRURL::URLWithUTF8String("images/../pics/a%20b.png", base.get()).get()));
}

TEST(MRData, FilesAndMutation) {
    char path[] = "/tmp/helvin-data-XXXXXX";
    // mkstemp fills in the X characters and creates the file. Just the name is needed later, so
    // the descriptor is closed at once.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Ref<MRMutableData> m = MRMutableData::dataWithLength(4);
    EXPECT_EQ(static_cast<const uint8_t*>(m->bytes())[3], 0);
    m->appendBytes("xyz", 3);
    // The content is now a, b, two zero bytes and xyz, seven bytes in total, so the comparison
    // after reading also covers embedded zeros.
    m->replaceBytes(0, 2, "ab");
    ASSERT_TRUE(m->writeToFile(path, true));
    Ref<MRData> back = MRData::dataWithContentsOfURL(MRURL::fileURLWithPath(path).get());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(m.get()));
    EXPECT_EQ(back->length(), 7u);
    Ref<BQError> error;
    ASSERT_TRUE(MRData::dataWithBytes("h\xC3\xA9", 3)->writeToFile(path, false));
    Ref<MRString> text = MRString::stringWithContentsOfURL(MRURL::fileURLWithPath(path).get(), mr::kEncodingUTF8, &error);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->length(), 2u);
    ASSERT_TRUE(MRData::dataWithBytes("\xFF", 1)->writeToFile(path, false));
    EXPECT_FALSE(MRString::stringWithContentsOfURL(MRURL::fileURLWithPath(path).get(), mr::kEncodingUTF8, &error));
    EXPECT_TRUE(error);
    std::remove(path);
    EXPECT_FALSE(MRData::dataWithContentsOfFile(path));
    // Cleared so that the error left by the decoding failure cannot pass for the one expected from
    // the missing file.
    error = nullptr;
    EXPECT_FALSE(MRString::stringWithContentsOfURL(MRURL::fileURLWithPath(path).get(), mr::kEncodingUTF8, &error));
    ASSERT_TRUE(error);
    // The code of a failed file read is the errno value itself.
    EXPECT_EQ(error->code(), ENOENT);
    bool freed = false;
    {
        static char block[4] = "abc";
        // The data object borrows the block, which is static and outlives it. The deallocator has
        // to run when the last reference goes at the closing brace, so freed is declared outside
        // that scope.
        Ref<MRData> wrapped = MRData::dataWithBytesNoCopyDeallocator(block, 3, [&](void*, size_t n) { freed = n == 3; });
        EXPECT_EQ(wrapped->bytes(), block);
    }
    EXPECT_TRUE(freed);
}

TEST(BQError, DomainCodeAndUserInfo) {
    Ref<BQError> e = BQError::errorWithDescription("LVML", 1, "bad element %s", "x");
    EXPECT_STREQ(e->domain()->UTF8String(), "LVML");
    EXPECT_EQ(e->code(), 1);
    EXPECT_STREQ(e->localizedDescription()->UTF8String(), "bad element x");
    Ref<BQError> plain = BQError::errorWithDomain(MRSTR("D").get(), 7, nullptr);
    // A null user info reads back as an empty dictionary, and the description is then built from
    // the domain and the code.
    EXPECT_EQ(plain->userInfo()->count(), 0u);
    EXPECT_STREQ(plain->localizedDescription()->UTF8String(), "The operation could not be completed. (D error 7.)");
    // Equality goes by content: this error was made without formatting, yet has the same text.
    EXPECT_TRUE(e->isEqual(BQError::errorWithDescription("LVML", 1, "bad element x").get()));
}

TEST(MRAffineTransform, ComposesInOrder) {
    Ref<MRAffineTransform> t = MRAffineTransform::transform();
    t->translateXBy(10, 0);
    t->scaleBy(2);  // scales first, then translates
    // (1, 1) is scaled to (2, 2) and then moved to (12, 2), so the call made last acts on the
    // point first.
    DXPoint p = t->transformPoint({1, 1});
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 2);
    Ref<MRAffineTransform> r = MRAffineTransform::transform();
    r->rotateByDegrees(90);
    // Appending works the other way round and acts after what is already there: (12, 2) turns into
    // (-2, 12). The cosine of 90 degrees is not exactly zero in floating point, hence the
    // tolerance.
    t->appendTransform(r.get());  // then rotates
    p = t->transformPoint({1, 1});
    EXPECT_NEAR(p.x, -2, 1e-12);
    EXPECT_NEAR(p.y, 12, 1e-12);
    // Copied first because invert changes the transform in place; the copy maps the point forward
    // and the inverse brings it back.
    Ref<MRObject> copy = t->copy();
    ASSERT_TRUE(t->invert());
    p = t->transformPoint(static_cast<MRAffineTransform*>(copy.get())->transformPoint({3, 4}));
    EXPECT_NEAR(p.x, 3, 1e-12);
    EXPECT_NEAR(p.y, 4, 1e-12);
    // The four linear coefficients are zero, so points collapse onto (1, 1) and no inverse exists.
    Ref<MRAffineTransform> singular = MRAffineTransform::transformWithStruct({0, 0, 0, 0, 1, 1});
    EXPECT_FALSE(singular->invert());
}

TEST(MRLog, WritesOneLineToStandardError) {
    testing::internal::CaptureStderr();
    MRLog("value %@ and %d", MRSTR("x").get(), 5);
    MRLog("ends with newline\n");
    // A newline is added where the message lacks one and is not doubled where it has one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "value x and 5\nends with newline\n");
}
