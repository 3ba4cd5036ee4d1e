// The software quad path: a kernel whose fragment program exceeds the
// renderer's native limits is drawn on the CPU and composited into the GL
// destination; its pixels are held against the GL program's.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/kernel_target.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_sw_quads.h"
#include "image/gpu/gl/gl_texture.h"
#include "image/gpu/gl/gl_texture_load.h"
#include "image/gpu/gl/gl_tiles.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLBackendTest;

// Computes a * (s * s + 1) for texel s and amount a: a byte of 153 is s = 0.6, so a = 0.5 gives
// 0.68. The program declares two temporaries, so a reported limit of one puts it over the native
// limits.
const char kScale[] =
    "##kernel scale\n##params sampler#0:src vec4#0:amount\n!!ARBfp1.0\nTEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL r1, r0, program.local[0];\n"
    "MAD result.color, r1, r0, program.local[0];\nEND\n";

// A negative value leaves the renderer's own answer alone.
int g_max_temps = -1;
// The GL entry point has no parameter for user data, so the replaced function is kept in a global
// where the hook can call it.
void (*g_get_program)(unsigned, unsigned, int *) = nullptr;
void limited_get_program(unsigned target, unsigned pname, int *out) {
  g_get_program(target, pname, out);
  if (pname == GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB && g_max_temps >= 0) *out = g_max_temps;
}

class SoftwareQuadsTest : public GLBackendTest {
 protected:
  void SetUp() override {
    GLBackendTest::SetUp();
    if (IsSkipped()) return;
    DXLDispatch *d = DXLTestMutableDispatch(context);
    g_get_program = d->GetProgramivARB;
    d->GetProgramivARB = limited_get_program;
    g_max_temps = -1;
  }
  void TearDown() override {
    // The real entry point goes back before the base class tears the context down.
    if (context != nullptr) DXLTestMutableDispatch(context)->GetProgramivARB = g_get_program;
    g_max_temps = -1;
    GLBackendTest::TearDown();
  }

  // The entry and unit pointers are for comparison only, as draw releases its engine context
  // before it returns.
  struct Result {
    std::vector<uint8_t> pixels;
    bool software = false;
    // 99 means no quad was drawn; draw sets 0 if output_plane was the same after the quad and 1 if
    // it changed.
    uint32_t plane = 99;
    fe_gl_program_entry *entry_before = nullptr, *entry_after = nullptr;
    fe_texture_object_struct *unit0_before = nullptr, *unit0_after = nullptr;
  };

  // Draws the kernel over a 16 × 8 BGRA_8 destination sampling a gradient.
  Result draw(int max_temps, uint32_t destination_format) {
    Result out;
    // Set before the context is created and the kernel loaded, so the limit holds for both.
    g_max_temps = max_temps;
    fe_context_struct *c = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    if (c == nullptr) return out;
    auto *g = static_cast<fe_context_gl_struct *>(c);
    fe_kernel_struct *kernel = fe_kernel_new_with_string(kScale, 0);
    std::vector<uint8_t> source(16 * 8 * 4);
    // Bytes step by 5 and wrap at 256: index 50 gives 253 and index 51 gives 2.
    for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t(i * 5 + 3);
    fe_bitmap_struct b{};
    fe_bitmap_describe(&b, source.data(), 64, 64 * 8, 16, 8, 1, FE_FORMAT_RGBA_8, nullptr);
    fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr);
    const DXRect rect = {{0, 0}, {16, 8}};
    fe_gl_before_render(c);
    fe_buffer_struct *buffer = fe_buffer_new(destination_format, &rect);
    if (buffer != nullptr && fe_buffer_begin(c, buffer, 1, 2, false, 0)) {
      DXRect r = rect;
      fe_texture_object_struct *texture = fe_gl_texture_load(c, tiled, &r, 1, 2, 1, nullptr);
      fe_gl_bind_texture_object(c, texture, 0);
      fe_kernel_request_entry sampler = {FE_FORMAT_RGBA_8, 0, {}};
      fe_kernel_request_entry output = {uint8_t(destination_format), 0, {}};
      fe_kernel_request request = {1, 1, &sampler, &output};
      fe_kernel_target key{};
      fe_context_kernel_target(c, &request, &key);
      testing::internal::CaptureStderr();
      const bool loaded = fe_gl_load_kernel(c, kernel, &key, false);
      testing::internal::GetCapturedStderr();
      const float locals[1][4] = {{0.5f, 0.25f, 0.75f, 1.0f}};
      fe_gl_set_local_variables(c, 1, locals);
      if (loaded && g->current_program != nullptr) {
        out.software = (g->current_program->flags & FE_GL_PROGRAM_SOFTWARE) != 0;
        // State is noted before the quad and again after it, because the software path composites
        // through this same context and must put back what it changes.
        out.entry_before = g->current_program;
        out.unit0_before = g->units[0];
        const uint32_t plane = g->output_plane;
        fe_vertex_struct quad[4] = {};
        const float corners[4][2] = {{0, 0}, {16, 0}, {16, 8}, {0, 8}};
        for (int v = 0; v < 4; v++) {
          quad[v].position[0] = corners[v][0];
          quad[v].position[1] = corners[v][1];
          quad[v].position[3] = 1;
          quad[v].n_texcoords = 1;
          quad[v].texcoord[0][0] = corners[v][0];
          quad[v].texcoord[0][1] = corners[v][1];
          quad[v].texcoord[0][3] = 1;
        }
        fe_gl_begin(c);
        fe_gl_quad(c, quad);
        fe_gl_end(c);
        out.entry_after = g->current_program;
        out.unit0_after = g->units[0];
        out.plane = g->output_plane == plane ? 0 : 1;
      }
      fe_gl_unbind_texture_object(c, 0, 0);
      fe_release(texture);
      fe_buffer_end(c, buffer);
      if (fe_bitmap_struct *read = fe_buffer_get_bitmap(buffer)) {
        const auto *p = static_cast<const uint8_t *>(read->data);
        // The pixel size comes from the bitmap that was read, 4 bytes for 8-bit channels and 8 for
        // half floats. Copying row by row leaves out padding, so two results can be compared by
        // index.
        const size_t bpp = fe_format_bits_per_pixel(read->format & 63u) / 8u;
        for (uint64_t y = 0; y < read->height; y++)
          out.pixels.insert(out.pixels.end(), p + y * uint64_t(read->rowbytes),
                            p + y * uint64_t(read->rowbytes) + read->width * bpp);
      }
    }
    fe_release(buffer);
    fe_gl_after_render(c);
    fe_release(tiled);
    fe_release(kernel);
    fe_release(c);
    return out;
  }
};

TEST_F(SoftwareQuadsTest, KernelForcedToSoftwareDrawsTheGLProgramsPixels) {
  const Result gpu = draw(-1, FE_FORMAT_BGRA_8);
  // Forced by lowered native limits, then by a renderer without fragment
  // programs.
  const Result lowered = draw(1, FE_FORMAT_BGRA_8);
  DXLTestHideExtension("GL_ARB_fragment_program");
  const Result hidden = draw(-1, FE_FORMAT_BGRA_8);
  // Extensions are restored before an ASSERT can return, so a failure here does not leave one
  // hidden.
  DXLTestReset();
  ASSERT_FALSE(gpu.software);
  for (const Result *forced : {&lowered, &hidden}) {
    const Result &cpu = *forced;
    ASSERT_TRUE(cpu.software);
    ASSERT_EQ(gpu.pixels.size(), 16u * 8 * 4);
    ASSERT_EQ(cpu.pixels.size(), gpu.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < gpu.pixels.size(); i++)
      worst = std::max(worst, std::abs(int(gpu.pixels[i]) - cpu.pixels[i]));
    // Rounding may differ by one step of 255 between the CPU and GL.
    EXPECT_LE(worst, 1);
    // Some pixel is not zero: the software result reached the destination.
    bool any = false;
    for (uint8_t v : cpu.pixels) any |= v != 0;
    EXPECT_TRUE(any);
    // Program, unit 0 and output plane must be as they were before the quad, or a following quad
    // would be drawn with the wrong state.
    EXPECT_EQ(cpu.entry_after, cpu.entry_before);
    EXPECT_EQ(cpu.unit0_after, cpu.unit0_before);
    EXPECT_EQ(cpu.plane, 0u);
  }
}

}  // namespace

namespace {

float half_value(const uint8_t *p) {
  uint16_t h = 0;
  std::memcpy(&h, p, 2);
  // Five exponent bits are biased by 15 and ten mantissa bits have a hidden 1024. 0x3C00 has e =
  // 15 and m = 0, giving 1024 * 2^-10 = 1. With e = 0 there is no hidden bit and m counts units of
  // 2^-24. Exponent 31 is not treated apart, so infinity would read as 65536.
  const int e = (h >> 10) & 31, m = h & 1023;
  const float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m | 1024), e - 25);
  return (h & 0x8000) != 0 ? -v : v;
}

TEST_F(SoftwareQuadsTest, HalfFloatDestinationAgreesWithTheGLProgram) {
  const Result gpu = draw(-1, FE_FORMAT_RGBA_H);
  const Result cpu = draw(1, FE_FORMAT_RGBA_H);
  ASSERT_FALSE(gpu.software);
  ASSERT_TRUE(cpu.software);
  ASSERT_EQ(gpu.pixels.size(), 16u * 8 * 8);
  ASSERT_EQ(cpu.pixels.size(), gpu.pixels.size());
  // A channel is two bytes, hence the step of 2 and the channel index i / 2 in the message.
  // Between 1 and 2 neighbouring half floats lie 2^-10 = 0.00098 apart, so 2e-3 allows about two
  // steps.
  for (size_t i = 0; i < gpu.pixels.size(); i += 2)
    ASSERT_NEAR(half_value(&cpu.pixels[i]), half_value(&gpu.pixels[i]), 2e-3) << i / 2;
}

TEST(SoftwareQuadsFormat, WorkingFormatOfTheCPURendering) {
  fe_context_gl_struct c{};
  int buffer = 0;
  // With no destination the format field is ignored and BGRA_8 results, even for RGBA_F. An
  // unsplit half-float destination is widened to RGBA_F, a split one is worked in BGRA_8, and
  // RGBA_8 keeps its own channel order.
  const struct {
    bool destination;
    uint8_t format;
    bool split;
    uint32_t working;
  } table[] = {
      {false, FE_FORMAT_RGBA_F, false, FE_FORMAT_BGRA_8}, {true, FE_FORMAT_RGBA_H, false, FE_FORMAT_RGBA_F},
      {true, FE_FORMAT_RGBA_H, true, FE_FORMAT_BGRA_8},   {true, FE_FORMAT_RGBA_8, false, FE_FORMAT_RGBA_8},
  };
  for (const auto &row : table) {
    c.destination = row.destination ? reinterpret_cast<fe_object_struct *>(&buffer) : nullptr;
    c.destination_format = row.format;
    EXPECT_EQ(fe_gl_sw_working_format(&c, row.split), row.working) << int(row.format) << " split " << row.split;
  }
}

}  // namespace

namespace {

using fe_gl_test::GLEngineTest;

class ReadBackTest : public GLEngineTest {};

// A 3-D texture is read back with its own depth, not its width, so a
// texture shallower than it is wide doesn't overrun the bitmap.
TEST_F(ReadBackTest, ThreeDimensionalTextureKeepsItsDepth) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_gl_before_render(c);
  DXLContextObj gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  ASSERT_NE(gl_context, nullptr);
  {
    fe_gl_scoped_current current(gl_context);
    const DXLDispatch *d = DXLGetDispatch(gl_context);
    // 8 * 4 * 2 texels of four bytes make 256 bytes, so each byte value occurs once and a
    // misplaced row or slice cannot compare equal.
    std::vector<uint8_t> texels(8 * 4 * 2 * 4);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i);
    unsigned name = 0;
    d->GenTextures(1, &name);
    d->ActiveTexture(GL_TEXTURE0);
    d->BindTexture(GL_TEXTURE_3D, name);
    d->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    d->TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const DXRect rect = {{0, 0}, {8, 4}};
    // The rectangle gives only width and height; the depth of 2 has to be found from the texture
    // itself.
    fe_texture_object_struct *t = fe_gl_texture_wrap(c, name, FE_FORMAT_RGBA_8, 4, 2, 1, &rect);
    ASSERT_NE(t, nullptr);
    fe_bitmap_struct out{};
    ASSERT_TRUE(fe_gl_sw_read_texture(c, gl_context, t, 0, &out));
    EXPECT_EQ(out.width, 8u);
    EXPECT_EQ(out.height, 4u);
    EXPECT_EQ(out.depth, 2u);
    const auto *p = static_cast<const uint8_t *>(out.data);
    // The bitmap is stepped by its own imagebytes and rowbytes, the source by packed rows of 32
    // bytes: slice 1, row 2 starts at (4 + 2) * 32 = 192.
    for (uint64_t z = 0; z < 2; z++)
      for (uint64_t y = 0; y < 4; y++)
        EXPECT_EQ(std::memcmp(p + z * uint64_t(out.imagebytes) + y * uint64_t(out.rowbytes),
                              texels.data() + (z * 4 + y) * 32, 32),
                  0)
            << "slice " << z << " row " << y;
    fe_bitmap_free(&out);
    // The wrapper is released before the name it refers to is deleted, and both happen while the
    // context is still current.
    fe_release(t);
    d->DeleteTextures(1, &name);
  }
  fe_gl_after_render(c);
}

}  // namespace
