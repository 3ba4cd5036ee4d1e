// Kernels drawn end to end on real GL into an accel-buffer destination and
// read back, held against the CPU back end drawing the same quads: the
// framebuffer-object path, the split path with float pixels hidden, the
// bordered path of renderer class 4 and the pbuffer path with framebuffer
// objects off.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/cpu/sw_context.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxls.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

constexpr uint32_t kW = 24, kH = 16;

// Writes local 0 to the whole quad and samples nothing, so texture coordinates don't affect it.
const char *const kConstant =
    "##kernel constant\n##params vec4#0:color\n!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
// Computes texel * local 0 + local 1. RECT lookups take coordinates in texels, not 0 to 1, which
// is why the tests pass 0 to kW and 0 to kH as texture coordinates.
const char *const kScaleBias =
    "##kernel scale_bias\n##params sampler#0:src vec4#0:scale vec4#4:bias\n!!ARBfp1.0\nTEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMAD result.color, r0, program.local[0], program.local[1];\n"
    "END\n";
// Row 0 is the colour of kConstant and the scale of kScaleBias; row 1 is the bias, which kConstant
// does not read. The third value, 1.25, is above one, so a fixed-point destination has to clamp it
// while a float one can hold it.
const float kLocals[2][4] = {{0.5f, 0.75f, 1.25f, 1}, {0.125f, 0, 0.0625f, 0}};

// Source pixel (x, y) as bytes B, G, R, A.
uint32_t source_pixel(uint64_t x, uint64_t y) {
  // At this size nothing wraps: blue reaches 23 * 7 + 3 = 164, green 15 * 11 + 5 = 170 and red 69
  // + 75 = 144. Blue differs in each column and green in each row, so a shifted or flipped picture
  // shows. Pixel (1, 2) has b 10, g 27 and r 13, packed as 0xFF0D1B0A.
  const uint32_t b = uint32_t(x * 7 + 3) & 0xFF, g = uint32_t(y * 11 + 5) & 0xFF;
  const uint32_t r = uint32_t(x * 3 + y * 5) & 0xFF, a = 0xFF;
  return b | g << 8 | r << 16 | a << 24;
}

// x and y are the tile's origin in the whole picture while i and j run inside the tile, so they
// are added before source_pixel is asked. A tile starting at x = 16 begins with blue 16 * 7 + 3 =
// 115, the value the GL upload has there too.
void fill_source(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *) {
  for (uint64_t j = 0; j < tile->height; j++)
    for (uint64_t i = 0; i < tile->width; i++) {
      const uint32_t v = source_pixel(x + i, y + j);
      std::memcpy(static_cast<uint8_t *>(tile->data) + int64_t(j) * tile->rowbytes + i * 4, &v, 4);
    }
}

// The pixels of a bitmap as floats in [0, 1] (or as they are for floats),
// row by row, four channels.
std::vector<double> channels(const fe_bitmap_struct &b) {
  // Value n is channel n % 4 of pixel n / 4, in the format's memory order; callers rely on this to
  // pick the expected value.
  std::vector<double> out;
  const uint32_t format = b.format & 0x3F;
  for (uint64_t y = 0; y < b.height; y++) {
    const auto *row = static_cast<const uint8_t *>(b.data) + int64_t(y) * b.rowbytes;
    for (uint64_t i = 0; i < b.width * 4; i++) {
      // The last branch takes one byte per channel for every other format, so a half-float bitmap
      // would be misread here.
      if (format == FE_FORMAT_RGBA_F)
        out.push_back(reinterpret_cast<const float *>(row)[i]);
      else if (format == FE_FORMAT_RGBA_16)
        out.push_back(reinterpret_cast<const uint16_t *>(row)[i] / 65535.0);
      else
        out.push_back(row[i] / 255.0);
    }
  }
  return out;
}

struct Path {
  // Becomes the test name's suffix, so it must be unique and made of letters, digits and
  // underscores.
  const char *name;
  int32_t renderer_id;  // 0: the renderer's own
  const char *hidden;   // an extension hidden, or none
  bool fbos;
  uint32_t format;      // of the destination
  // Largest absolute difference allowed per channel, on the scale that channels() returns.
  double tolerance;
};

class RenderPathsTest : public GLEngineTest, public testing::WithParamInterface<Path> {
 protected:
  // Draws the kernel over the destination on GL and on the CPU back end,
  // sampling the source texture on unit 0 when sampled.
  void draw_both(const char *text, bool sampled, std::vector<double> *gl_out, std::vector<double> *cpu_out) {
    const Path &path = GetParam();
    // The renderer ID and the hidden extension are set before make(), so they are in force when
    // the context is created.
    if (path.renderer_id != 0) DXLTestSetRendererID(path.renderer_id);
    if (path.hidden != nullptr) DXLTestHideExtension(path.hidden);
    fe_context_gl_struct *c = make();
    ASSERT_NE(c, nullptr);
    // Set before the accel buffer is created, since this switch decides whether a texture or a
    // pbuffer backs it.
    fe_gl_set(c, MRString::stringWithUTF8String("enable_fbos").get(),
              path.fbos ? MRNumber::trueValue() : MRNumber::falseValue());
    const DXRect whole = DXRectMake(0, 0, kW, kH);
    fe_kernel_struct *kernel = fe_kernel_new_with_string(text, 0);
    ASSERT_NE(kernel, nullptr);
    fe_kernel_request_entry sampler = {FE_FORMAT_BGRA_8, 0, {}};
    fe_kernel_request_entry output = {uint8_t(path.format), 0, {}};
    // The first field is the sampler count; at 0 the sampler entry is pointed to but not counted.
    // The GL key and the CPU key are both made from this request, so the two back ends build the
    // kernel for the same formats.
    fe_kernel_request request = {sampled ? 1 : 0, 1, &sampler, &output};

    // GL: an application texture of the source, wrapped; an engine buffer
    // whose accel buffer is the destination.
    unsigned name = 0;
    {
      fe_gl_scoped_current current(context);
      std::vector<uint32_t> pixels(size_t(kW) * kH);
      for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) pixels[y * kW + x] = source_pixel(x, y);
      const DXLDispatch *d = DXLGetDispatch(context);
      d->GenTextures(1, &name);
      d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
      // With GL_BGRA and 8_8_8_8_REV each 32-bit word has blue in its low byte and alpha in its
      // high one, just as source_pixel packs it. The rectangle target matches the kernel's RECT
      // lookup.
      d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    pixels.data());
      d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    }
    fe_buffer_struct *buffer = fe_buffer_new(path.format, &whole);

    fe_accel_buffer_struct *accel_buffer =
        fe_buffer_ensure_accel(buffer, accel(), 1, false, FE_BUFFER_MODE_CREATE | FE_BUFFER_MODE_CLEAR, 2);
    ASSERT_NE(accel_buffer, nullptr);
    fe_gl_buffer_activate(c, buffer, accel_buffer);
    // The GL name stays with the test, which deletes it after releasing the wrapper. The settings
    // 1, 2, 3 are repeated for the CPU texture so that both sides sample alike.
    fe_texture_object_struct *foreign = fe_gl_texture_wrap(c, name, FE_FORMAT_BGRA_8, 1, 2, 3, &whole);
    fe_kernel_target key;
    fe_context_kernel_target(c, &request, &key);
    ASSERT_TRUE(fe_gl_load_kernel(c, kernel, &key, false));
    if (sampled) fe_gl_bind_texture_object(c, foreign, 0);
    fe_gl_set_local_variables(c, 2, kLocals);
    fe_context_begin(c);
    // Source and destination rectangles coincide, so the centre of pixel x samples the centre of
    // texel x and filtering cannot mix neighbours.
    fe_context_rect(c, 0, 0, kW, kH, 0, 0, kW, kH);
    fe_context_end(c);
    if (sampled) fe_gl_unbind_texture_object(c, 0, 0);
    // The path taken is the one named.
    EXPECT_EQ(fe_accel_buffer_split_p(accel_buffer), path.format == FE_FORMAT_RGBA_16);
    EXPECT_EQ(fe_accel_buffer_has_border_p(accel_buffer), path.renderer_id == 0x022402);
    // Without these checks a fallback to another kind of storage could still draw the right
    // pixels, and the named path would pass untested.
    if (path.fbos) {
      EXPECT_NE(accel_buffer->textures[0], 0u);
    } else {
      EXPECT_NE(accel_buffer->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY, 0);
      EXPECT_NE(accel_buffer->pbuffers[0], nullptr);
    }
    if (fe_accel_buffer_split_p(accel_buffer)) {
      ASSERT_NE(c->current_program, nullptr);
      EXPECT_NE(c->current_program->names[2], 0u);
    }
    fe_bitmap_struct read = {};
    ASSERT_TRUE(fe_bitmap_init(&read, kW, kH, 1, path.format));
    if (fe_accel_buffer_split_p(accel_buffer)) {
      // Both planes are read, on another accel context when the drawing one
      // is in use: what was drawn is submitted first.
      fe_gl_flush(c);
      fe_accel_buffer_read_bitmap(accel_buffer, &read);
    }
    else
      EXPECT_EQ(fe_gl_get_bitmap(c, &read, &whole), 1);
    *gl_out = channels(read);
    fe_bitmap_free(&read);
    // The destination is detached before the buffer is released, so the context is not left
    // pointing at it.
    fe_gl_buffer_activate(c, nullptr, nullptr);
    fe_release(foreign);
    fe_release(buffer);
    {
      fe_gl_scoped_current current(context);
      DXLGetDispatch(context)->DeleteTextures(1, &name);
    }

    // CPU: the same kernel and locals over a tiled bitmap of the source.
    fe_context_struct *sw = fe_context_sw_new(nullptr);
    const fe_context_class_struct *ops = fe_context_class(sw);
    fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(kW, kH, 16, 16, FE_FORMAT_BGRA_8, fill_source, nullptr, nullptr);
    fe_texture_object_struct *texture = ops->load_texture(sw, tiled, &whole, 1, 2, 3);
    fe_bitmap_struct target = {};
    ASSERT_TRUE(fe_bitmap_init(&target, kW, kH, 1, path.format));
    // The bitmap needs storage before it becomes the destination: the CPU back end draws into it
    // and channels() reads it directly.
    ASSERT_TRUE(fe_bitmap_ensure_data(&target));
    ASSERT_TRUE(fe_context_sw_set_dest(sw, &target, &whole));
    if (sampled) {
      ops->bind_texture(sw, texture, 0);
      ops->wrap_mode(sw, 0, 2);
    }
    fe_kernel_target sw_key;
    // The key is made from the context as well as the request, so the CPU side gets its own.
    fe_context_kernel_target(sw, &request, &sw_key);
    ASSERT_TRUE(ops->load_kernel(sw, kernel, &sw_key, false));
    ops->set_local_variables(sw, 2, kLocals);
    fe_context_rect(sw, 0, 0, kW, kH, 0, 0, kW, kH);
    *cpu_out = channels(target);
    // Detached before target is freed, so the context keeps no pointer to freed memory.
    fe_context_sw_unset_dest(sw);
    if (sampled) ops->unbind_texture(sw, 0, 0);
    fe_bitmap_free(&target);
    fe_release(texture);
    fe_release(tiled);
    fe_release(sw);
    fe_release(kernel);
  }

  void expect_close(const std::vector<double> &gl_pixels, const std::vector<double> &cpu_pixels) {
    ASSERT_EQ(gl_pixels.size(), cpu_pixels.size());
    // Reporting stops after eight mismatches, so a wholly wrong picture does not print all 24 * 16
    // * 4 = 1536 channels.
    int bad = 0;
    for (size_t i = 0; i < gl_pixels.size() && bad < 8; i++) {
      // Split planes carry 256 v as high and low bytes, so values from
      // 255/256 up saturate at 0xFF00; below, both bytes count.
      double tolerance = GetParam().tolerance;
      // The constant 1.25 is such a case: the CPU stores 1, the split planes give 0xFF00 / 65535 =
      // 0.9961, and the gap of 0.0039 is within 2 / 255 = 0.0078 but far over 2 / 65535.
      if (GetParam().format == FE_FORMAT_RGBA_16 && cpu_pixels[i] >= 255.0 / 256) tolerance = 2 / 255.0;
      // The negated <= makes a NaN on either side count as a mismatch; a plain > would let it
      // pass.
      if (!(std::fabs(gl_pixels[i] - cpu_pixels[i]) <= tolerance)) {
        ADD_FAILURE() << "channel " << i << ": GL " << gl_pixels[i] << " CPU " << cpu_pixels[i];
        bad++;
      }
    }
  }
};

TEST_P(RenderPathsTest, ConstantKernel) {
  std::vector<double> gl_pixels, cpu_pixels;
  draw_both(kConstant, false, &gl_pixels, &cpu_pixels);
  // An ASSERT inside draw_both returns from that function only, so the test must look for the
  // failure itself before it indexes vectors that may be empty.
  if (HasFatalFailure() || IsSkipped()) return;
  expect_close(gl_pixels, cpu_pixels);
  // The comparison would also hold if both back ends were wrong in the same way, so red is checked
  // against its known 0.5. Eight bits store that as 127 or 128 of 255, well within 0.01.
  EXPECT_NEAR(gl_pixels[0], 0.5 + 0, 1e-2);
}

TEST_P(RenderPathsTest, KernelSamplingAnApplicationTexture) {
  std::vector<double> gl_pixels, cpu_pixels;
  draw_both(kScaleBias, true, &gl_pixels, &cpu_pixels);
  if (HasFatalFailure() || IsSkipped()) return;
  expect_close(gl_pixels, cpu_pixels);
}

// Two 8-bit steps are 2 / 255; the added 1e-9 keeps a difference of exactly two steps from failing
// on double rounding. Float destinations do not round to bytes, so their rows can ask for 1e-4.
const Path kPaths[] = {
    {"fbo", 0, nullptr, true, FE_FORMAT_RGBA_8, 2 / 255.0 + 1e-9},
    {"fbo_float", 0, nullptr, true, FE_FORMAT_RGBA_F, 1e-4},
    {"split", 0, "GL_DUZIDE_float_pixels", true, FE_FORMAT_RGBA_16, 2 / 65535.0},
    {"bordered", 0x022402, nullptr, true, FE_FORMAT_RGBA_F, 1e-4},
    {"pbuffer", 0, nullptr, false, FE_FORMAT_RGBA_8, 2 / 255.0 + 1e-9},
};

INSTANTIATE_TEST_SUITE_P(Paths, RenderPathsTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

class EngineBufferTest : public fe_gl_test::GLEngineTest {};

// An engine buffer begun on the GL context is drawn in its accel buffer,
// sampled by a second kernel through a texture over that accel buffer, and
// read back into its bitmap.
TEST_F(EngineBufferTest, BufferDrawnOnGLIsSampledAndReadBack) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_kernel_struct *constant = fe_kernel_new_with_string(kConstant, 0);
  fe_kernel_struct *scale = fe_kernel_new_with_string(kScaleBias, 0);
  ASSERT_NE(constant, nullptr);
  ASSERT_NE(scale, nullptr);
  fe_kernel_request_entry sampler = {FE_FORMAT_RGBA_8, 0, {}}, output = {FE_FORMAT_RGBA_8, 0, {}};
  // The sampler count is 0 for the constant kernel and is raised to 1 for the second pass, where
  // the key is made again because it depends on the request.
  fe_kernel_request request = {0, 1, &sampler, &output};
  fe_kernel_target key;

  fe_buffer_struct *first = fe_buffer_new(FE_FORMAT_RGBA_8, &whole);
  ASSERT_TRUE(fe_buffer_begin(c, first, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  ASSERT_NE(first->gpu_copy, nullptr);
  EXPECT_EQ(c->destination, first->gpu_copy);
  fe_context_kernel_target(c, &request, &key);
  ASSERT_TRUE(fe_gl_load_kernel(c, constant, &key, false));
  const float color[1][4] = {{0.25f, 0.5f, 0.75f, 1}};
  fe_gl_set_local_variables(c, 1, color);
  fe_context_begin(c);
  fe_context_rect(c, 0, 0, kW, kH, 0, 0, kW, kH);
  fe_context_end(c);
  // Drawing into the first buffer ends before it is sampled, so it is never source and destination
  // at once.
  fe_buffer_end(c, first);

  // The second buffer samples the first through its accel buffer.
  fe_buffer_struct *second = fe_buffer_new(FE_FORMAT_RGBA_8, &whole);
  fe_texture_object_struct *texture = fe_buffer_texture(c, first, 1, 2, 3);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->source, first->gpu_copy);
  ASSERT_TRUE(fe_buffer_begin(c, second, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  request.n_samplers = 1;
  fe_context_kernel_target(c, &request, &key);
  ASSERT_TRUE(fe_gl_load_kernel(c, scale, &key, false));
  fe_gl_bind_texture_object(c, texture, 0);
  fe_gl_set_local_variables(c, 2, kLocals);
  fe_context_begin(c);
  fe_context_rect(c, 0, 0, kW, kH, 0, 0, kW, kH);
  fe_context_end(c);
  fe_gl_unbind_texture_object(c, 0, 0);
  fe_buffer_end(c, second);
  fe_release(texture);

  const double expected_first[4] = {0.25, 0.5, 0.75, 1};
  double expected_second[4];
  // The first result is stored in bytes, so the second is predicted from the rounded value: 0.25
  // becomes 64 / 255 = 0.25098, and 0.25098 * 0.5 + 0.125 = 0.2505. fmin mirrors the clamp of an
  // 8-bit destination.
  for (int k = 0; k < 4; k++)
    expected_second[k] = std::fmin(1.0, std::round(expected_first[k] * 255) / 255 * kLocals[0][k] + kLocals[1][k]);
  const struct {
    fe_buffer_struct *buffer;
    const double *expected;
  } table[] = {{first, expected_first}, {second, expected_second}};
  // Both buffers are read after both passes, so this also checks that sampling left the first one
  // intact.
  for (const auto &row : table) {
    fe_bitmap_struct *bitmap = fe_buffer_get_bitmap(row.buffer);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<double> got = channels(*bitmap);
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], row.expected[i % 4], 2 / 255.0 + 1e-9) << i;
  }
  fe_release(second);
  fe_release(first);
  fe_release(scale);
  fe_release(constant);
}

}  // namespace

namespace {

TEST_F(EngineBufferTest, QuadWithANaNVertexDrawsNothing) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_kernel_struct *constant = fe_kernel_new_with_string(kConstant, 0);
  ASSERT_NE(constant, nullptr);
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {0, 1, nullptr, &output};
  fe_kernel_target key;
  fe_buffer_struct *buffer = fe_buffer_new(FE_FORMAT_RGBA_8, &whole);
  ASSERT_TRUE(fe_buffer_begin(c, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  fe_context_kernel_target(c, &request, &key);
  ASSERT_TRUE(fe_gl_load_kernel(c, constant, &key, false));
  // White, so that any pixel drawn by mistake differs from the cleared zero.
  const float color[1][4] = {{1, 1, 1, 1}};
  fe_gl_set_local_variables(c, 1, color);
  fe_vertex_struct quad[4] = {};
  const float corners[4][2] = {{0, 0}, {float(kW), 0}, {float(kW), float(kH)}, {0, float(kH)}};
  for (int v = 0; v < 4; v++) {
    quad[v].position[0] = corners[v][0];
    quad[v].position[1] = corners[v][1];
    quad[v].position[3] = 1;
  }
  // Only one corner's y is bad, so the other three still form a valid triangle; the quad must be
  // dropped whole. Infinity is held to the same rule as NaN.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    quad[2].position[1] = bad;
    fe_context_begin(c);
    fe_context_quad(c, quad);
    fe_context_end(c);
  }
  fe_buffer_end(c, buffer);
  fe_bitmap_struct *bitmap = fe_buffer_get_bitmap(buffer);
  ASSERT_NE(bitmap, nullptr);
  for (double v : channels(*bitmap)) ASSERT_EQ(v, 0.0);
  fe_release(buffer);
  fe_release(constant);
}

}  // namespace

namespace {

// The software GL table serves no display (display mask 0); its pbuffers
// are attached on the displays of the context's screen all the same.
TEST(SoftwareTableRender, PbufferDestinationOnTheSoftwareTable) {
  void *software_format = nullptr;
  DXLContextObj software = fe_dxls_create_context(nullptr, FE_FORMAT_BGRA_8, nullptr, &software_format);
  if (software == nullptr) GTEST_SKIP() << "no software GL context";
  fe_context_struct *engine = fe_context_gl_new(software, software_format, fe_accel_dxls_vtable(), nullptr);
  ASSERT_NE(engine, nullptr);
  auto *c = static_cast<fe_context_gl_struct *>(engine);
  EXPECT_EQ(static_cast<fe_accel_struct *>(c->accelerator)->display_mask, 0u);
  // With framebuffer objects off the buffer has to be drawn through a pbuffer, which is the case
  // under test.
  fe_gl_set(c, MRString::stringWithUTF8String("enable_fbos").get(), MRNumber::falseValue());
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_kernel_struct *constant = fe_kernel_new_with_string(kConstant, 0);
  ASSERT_NE(constant, nullptr);
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {0, 1, nullptr, &output};
  fe_kernel_target key;
  fe_buffer_struct *buffer = fe_buffer_new(FE_FORMAT_RGBA_8, &whole);
  // Capturing runs from before fe_buffer_begin until after the read back, so a message about
  // attaching the pbuffer at any step between lands in log.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(fe_buffer_begin(c, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  fe_context_kernel_target(c, &request, &key);
  ASSERT_TRUE(fe_gl_load_kernel(c, constant, &key, false));
  const float color[1][4] = {{0.25f, 0.5f, 0.75f, 1}};
  fe_gl_set_local_variables(c, 1, color);
  fe_context_begin(c);
  fe_context_rect(c, 0, 0, kW, kH, 0, 0, kW, kH);
  fe_context_end(c);
  fe_buffer_end(c, buffer);
  fe_bitmap_struct *bitmap = fe_buffer_get_bitmap(buffer);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("fe_dxls_set_pbuffer"), std::string::npos) << log;
  ASSERT_NE(bitmap, nullptr);
  const std::vector<double> got = channels(*bitmap);
  for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], color[0][i % 4], 2 / 255.0 + 1e-9) << i;
  fe_release(buffer);
  fe_release(constant);
  // The engine context was built on the GL context, so it goes first; the test created the GL
  // context and destroys it itself.
  fe_release(engine);
  fe_accel_dxls_vtable()->destroy_context(software, nullptr);
}

}  // namespace
