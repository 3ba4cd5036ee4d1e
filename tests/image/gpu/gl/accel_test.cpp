// Accelerators on the software rasteriser: capabilities, classes, the
// version and extension tests, sharing.

#include <GL/gl.h>

#include <cstring>

#include "image/gpu/gl/accel.h"
#include "tests/image/gpu/gl/gl_backend_support.h"

namespace {

using fe_gl_test::GLBackendTest;

// GL_VERSION as the test wants it.
const char *g_version = nullptr;
// The entry that version_get_string replaces. It is saved before the wrapper is installed and must
// be non-null by the first call, because the wrapper forwards through it.
const unsigned char *(*g_get_string)(unsigned) = nullptr;
// Changes the answer for GL_VERSION only, and only while g_version is non-null. Other names, such
// as the extension list and the renderer string, still come from the driver.
const unsigned char *version_get_string(unsigned name) {
  if (name == GL_VERSION && g_version != nullptr) return reinterpret_cast<const unsigned char *>(g_version);
  return g_get_string(name);
}

TEST_F(GLBackendTest, AcceleratorOfThePixelFormat) {
  fe_accel_struct *accel = fe_accel_new(fe_accel_dxl_vtable(), context, format);
  ASSERT_NE(accel, nullptr);
  const struct {
    int key;
    int32_t answer;
  } table[] = {{1, 2}, {8, 1}, {9, 1}, {0, 0}, {14, 0}, {16, 0}, {-1, 0}, {2, 67108864}, {4, 1}};
  // Keys with no answer on this renderer, 0 and -1 among them, read as 0 and not as an error. The
  // 67108864 for key 2 is 64 * 1024 * 1024, the same figure the software table gives for its
  // total_vram.
  for (const auto &row : table) EXPECT_EQ(fe_accel_get(accel, row.key, 0), row.answer) << "key " << row.key;
  EXPECT_EQ(accel->display_mask, 0u);  // a software renderer
  // Another context on the same renderer shares the accelerator; the software
  // table never does.
  DXLContextObj other = nullptr;
  ASSERT_EQ(DXLCreateContext(format, nullptr, &other), kDXLNoError);
  fe_accel_struct *again = fe_accel_new(fe_accel_dxl_vtable(), other, format);
  EXPECT_EQ(again, accel);
  // The second fe_accel_new handed out the same object with a reference of its own. This release
  // gives back that one alone, so accel stays valid for the comparison further down.
  fe_accel_release(again);
  DXLReleaseContext(other);
  // Without a GL context any accelerator of the table is found.
  fe_accel_struct *any = fe_accel_new(fe_accel_dxl_vtable(), nullptr, nullptr);
  EXPECT_EQ(any, accel);
  fe_accel_release(any);
  fe_accel_release(accel);
}

TEST_F(GLBackendTest, VersionDecidesWhetherThereIsAnAccelerator) {
  DXLDispatch *dispatch = DXLTestMutableDispatch(context);
  // Saved before the entry is replaced. In the other order g_get_string would point at the
  // wrapper, which would then call itself without end.
  g_get_string = dispatch->GetString;
  dispatch->GetString = version_get_string;
  const struct {
    const char *version;
    bool accepted;
  } table[] = {{"1.0", false}, {"x", false}, {"1.1", true}, {"2.0", true}, {"0.9", false}, {"-3.1", false},
               {"1", false},   {"", false},  {"1.1 Mesa", true}};
  // The lowest accepted version is 1.1, and both parts of the number are needed: "1" has no minor
  // part and is refused. Text after the number does no harm, so "1.1 Mesa" counts as 1.1, while
  // "-3.1" is not read as 3.1.
  for (const auto &row : table) {
    g_version = row.version;
    fe_accel_struct *accel = fe_accel_new(fe_accel_dxl_vtable(), context, format);
    EXPECT_EQ(accel != nullptr, row.accepted) << "\"" << row.version << "\"";
    // Runs for the refused rows too, where accel is null. Releasing in each round means that no
    // row still holds a reference when the next version is tried.
    fe_accel_release(accel);
  }
  g_version = nullptr;
  // Put back while the context is still alive, since the table being changed belongs to that
  // context.
  dispatch->GetString = g_get_string;
}

TEST_F(GLBackendTest, RendererStringGivesTheClassWithoutRendererId) {
  // The null pixel format leaves no renderer ID to go by, so the class has to come from the GL
  // renderer string.
  fe_accel_struct *plain = fe_accel_new(fe_accel_dxl_vtable(), context, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(fe_accel_get(plain, 1, 0), 0);  // the driver's own string is no known prefix
  // Copied out here because plain is released before the second accelerator is made, and its
  // fields must not be read after that.
  const double gl_width = plain->max_width, gl_height = plain->max_height;
  fe_accel_release(plain);

  DXLTestSetRendererString("NVIDIA GeForce FX 5200");
  fe_accel_struct *accel = fe_accel_new(fe_accel_dxl_vtable(), context, nullptr);
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(fe_accel_get(accel, 1, 0), 4);
  EXPECT_EQ(fe_accel_get(accel, 9, 0), 10);
  // This class keeps 2 less than the GL limit in each direction: a driver limit of 8192 would give
  // 8190. The check compares with the limit read above, so it does not depend on the driver's
  // actual size.
  EXPECT_EQ(accel->max_width, gl_width - 2);
  EXPECT_EQ(accel->max_height, gl_height - 2);
  fe_accel_release(accel);
}

TEST_F(GLBackendTest, RequiredExtensionsAndClassQuirks) {
  DXLTestHideExtension("GL_DUZIDE_client_storage");
  // One missing required extension is enough for a null result, even though the version and pixel
  // format are good.
  EXPECT_EQ(fe_accel_new(fe_accel_dxl_vtable(), context, format), nullptr);
  DXLTestReset();
  // A class-3 renderer has no framebuffer objects even when GL lists them,
  // and native 16-bit channels.
  DXLTestSetRendererID(0x021800);
  fe_accel_struct *accel = fe_accel_new(fe_accel_dxl_vtable(), context, format);
  ASSERT_NE(accel, nullptr);
  EXPECT_EQ(fe_accel_get(accel, 1, 0), 3);
  // Key 15 is the framebuffer object answer, the value that a context takes as its default for
  // "enable_fbos".
  EXPECT_EQ(fe_accel_get(accel, 15, 0), 0);
  EXPECT_EQ(fe_accel_get(accel, 7, 0), 1);
  fe_accel_release(accel);
  // Without float pixels other classes split 16-bit channels.
  DXLTestSetRendererID(0x024000);
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  accel = fe_accel_new(fe_accel_dxl_vtable(), context, format);
  ASSERT_NE(accel, nullptr);
  // Keys 6 and 7 are opposites here: split 16-bit channels give 1 and 0, where the class-3
  // renderer above has 1 for key 7, its native channels.
  EXPECT_EQ(fe_accel_get(accel, 6, 0), 1);
  EXPECT_EQ(fe_accel_get(accel, 7, 0), 0);
  // Index 1 selects the limits of fragment programs, as it selects the fragment program in the
  // entries of the program cache.
  EXPECT_GE(accel->limits[1][FE_LIMIT_TEXUNITS], 8);
  EXPECT_LE(accel->limits[1][FE_LIMIT_LOCALS], 32);
  fe_accel_release(accel);
}

TEST(AcceleratorText, ExtensionTestLooksAtEveryOccurrence) {
  const struct {
    const char *list;
    bool present;
  } table[] = {
      {"GL_EXT_texture_rectangle", true},
      {"GL_A GL_EXT_texture_rectangle GL_B", true},
      // The first occurrence starts a longer name; the exact one follows.
      {"GL_EXT_texture_rectangle_x GL_EXT_texture_rectangle", true},
      {"XGL_EXT_texture_rectangle", false},
      {"GL_EXT_texture_rectangle_x", false},
      {"", false},
  };
  // A match counts only as a whole word of the list. "XGL_EXT_texture_rectangle" fails at its
  // front and "GL_EXT_texture_rectangle_x" at its end, though both contain the name.
  for (const auto &row : table)
    EXPECT_EQ(fe_gl_extension_present(row.list, "GL_EXT_texture_rectangle"), row.present) << row.list;
  // A null list is treated like an empty one, so a failed GetString needs no check by the caller.
  EXPECT_FALSE(fe_gl_extension_present(nullptr, "GL_A"));
}

TEST(AcceleratorText, ClassesFromIdAndString) {
  const struct {
    uint32_t id;
    const char *renderer;
    int32_t renderer_class, speed;
  } table[] = {
      {0x020400, "llvmpipe", 2, 1},  {0x020200, nullptr, 1, 1},       {0x022402, nullptr, 4, 10},
      {0x022401, nullptr, 5, 200},   {0x021A05, nullptr, 9, 200},     {0, "NVIDIA GeForce GT 120", 11, 200},
      {0, "NVIDIA GeForce 9400", 5, 200}, {0, "ATI Radeon X1600", 8, 200}, {0, "ATI Radeon 9600", 3, 100},
      {0, "Intel GMA HD OpenGL Engine", 10, 50}, {0, "Intel GMA 950", 6, 50}, {0, "Intel HD", 7, 50},
      {0, "Generic-fragment program", 1, 1}, {0, "Generic Float", 2, 1}, {0, "llvmpipe", 0, 0},
      {0x123400, "Intel HD", 7, 50},
  };
  for (const auto &row : table) {
    // A known ID wins over the string: 0x020400 with "llvmpipe" is class 2, while the string alone
    // gives class 0. An unknown ID falls back to the string, so 0x123400 with "Intel HD" is class
    // 7, just as ID 0 is.
    const int32_t c = fe_accel_class_for(row.id, row.renderer);
    EXPECT_EQ(c, row.renderer_class) << std::hex << row.id << " " << (row.renderer ? row.renderer : "");
    // The speed depends on the class alone, however that was found: class 5 has speed 200 both
    // from 0x022401 and from "NVIDIA GeForce 9400".
    EXPECT_EQ(fe_accel_class_speed(c), row.speed);
  }
}

}  // namespace
