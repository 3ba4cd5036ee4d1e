// Quads on the software context: bands on the work queue, the quad
// operation, and images drawn into bitmaps through the engine, held against
// the interpreter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/quad_render.h"
#include "image/cpu/sw_context.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/image.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/params.h"
#include "image/engine/params_holder.h"
#include "image/engine/system_queries.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "tests/image/cpu/sw_image_support.h"

namespace {

// A CPU program that records the rows it is asked to draw.
struct Recorder {
  fe_cpu_program header{record, nullptr};
  std::mutex mutex;
  struct Band {
    int32_t count;
    int32_t first, end;  // rows
  };
  std::vector<Band> bands;

  static void record(const void *program, const fe_fragment_state *state, int32_t count, const fe_vertex *v) {
    auto *self = static_cast<Recorder *>(const_cast<void *>(program));
    float top = v[0].y, bottom = v[0].y;
    for (int32_t i = 1; i < count; i++) {
      top = std::min(top, v[i].y);
      bottom = std::max(bottom, v[i].y);
    }
    Band band{count, static_cast<int32_t>(lroundf(top)), static_cast<int32_t>(lroundf(bottom))};
    if (state->banded) {
      band.first = std::max(band.first, state->band_first_row);
      band.end = std::min(band.end, state->band_end_row);
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->bands.push_back(band);
  }
  std::vector<Band> sorted() {
    std::vector<Band> b = bands;
    std::sort(b.begin(), b.end(), [](const Band &x, const Band &y) { return x.first < y.first; });
    return b;
  }
};
static_assert(offsetof(Recorder, header) == 0);

// A destination of 4-byte pixels and a state over all of it.
struct Target {
  std::vector<uint32_t> pixels;
  fe_bitmap_struct bitmap{};
  fe_fragment_state state{};
  Target(uint32_t w, uint32_t h, uint32_t format = FE_FORMAT_RGBA_8) : pixels(size_t{w} * h, 0) {
    fe_bitmap_init_with_data(&bitmap, pixels.data(), w * 4, 0, w, h, 1, format);
    fe_fragment_state_init(&state, &bitmap);
  }
};

// A quad over (x0, y0) to (x1, y1) whose texture coordinate set 0 is the position.
void rect_quad(fe_vertex out[4], float x0, float y0, float x1, float y1) {
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    out[i] = fe_vertex{};
    out[i].x = corners[i][0];
    out[i].y = corners[i][1];
    out[i].w = 1;
    out[i].count = 1;
    out[i].attr[0][0] = corners[i][0];
    out[i].attr[0][1] = corners[i][1];
    out[i].attr[0][3] = 1;
  }
}

// Pixel (x, y) of a w x h BGRA_8 source: distinct bytes in every channel.
uint32_t source_pixel(uint64_t x, uint64_t y) {
  const uint32_t b = static_cast<uint32_t>(x * 7 + 3) & 0xFF, g = static_cast<uint32_t>(y * 11 + 5) & 0xFF;
  const uint32_t r = static_cast<uint32_t>(x * 3 + y * 5) & 0xFF, a = 0xFF;
  return b | g << 8 | r << 16 | a << 24;  // bytes B, G, R, A in memory
}

void fill_source(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *) {
  for (uint64_t j = 0; j < tile->height; j++)
    for (uint64_t i = 0; i < tile->width; i++) {
      uint32_t v = source_pixel(x + i, y + j);
      std::memcpy(static_cast<uint8_t *>(tile->data) + static_cast<int64_t>(j) * tile->rowbytes + i * 4, &v, 4);
    }
}

// An image over a tiled bitmap that hands its pixels to the context's
// texture loading.
// A buffer image over a tiled BGRA_8 bitmap of the source pixels, rows
// top down.
fe_image_struct *tiled_image(uint64_t w, uint64_t h, uint64_t tile) {
  fe_tiled_bitmap_struct *pixels = fe_tiled_bitmap_new(w, h, tile, tile, FE_FORMAT_BGRA_8, fill_source, nullptr, nullptr);
  fe_params_holder options;
  Ref<MRNumber> no = MRNumber::numberWithBool(false);
  options.add("flipped", no.get());
  fe_image_struct *image = fe_image_new_with_tiled_bitmap(pixels, options.get());
  fe_release(pixels);
  return image;
}

template <class T>
struct Held {
  T *p;
  explicit Held(T *object) : p(object) {}
  ~Held() { fe_release(reinterpret_cast<fe_object_struct *>(p)); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  T *get() const { return p; }
};

const char *const kScaleBias =
    "##kernel scale_bias\n"
    "##params sampler#0:src vec4#0:scale vec4#4:bias\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD result.color, r0, program.local[0], program.local[1];\n"
    "END\n";

// The program text that the interpreter runs directly as the reference.
const char *const kScaleBiasProgram =
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD result.color, r0, program.local[0], program.local[1];\n"
    "END\n";

}  // namespace

// A quad exactly covering a 64 x 64 destination at version 7 on 4
// processors: 4 bands of 16 rows (ceil(64 / 8) = 8, raised to 16).
TEST(SoftwareQuads, BandsFollowTheProcessorCount) {
  struct Case {
    uint32_t mode;
    int32_t processors;
    int32_t height;
    std::vector<int32_t> firsts;
  };
  const Case cases[] = {
      {7, fe_processor_count_for("4"), 64, {0, 16, 32, 48}},
      {5, 1, 100, {0, 16, 32, 48, 64, 80, 96}},  // 7 jobs, the last of 4 rows
      {7, 1, 64, {0}},                          // one processor at version 7: drawn directly
      {7, 16, 64, {0, 16, 32, 48}},             // never bands under 16 rows
  };
  for (const Case &k : cases) {
    Target target(64, static_cast<uint32_t>(k.height));
    target.state.mode = k.mode;
    fe_vertex quad[4];
    rect_quad(quad, 0, 0, 64, static_cast<float>(k.height));
    Recorder recorder;
    fe_fragment_render_quad_on(quad, &recorder, &target.state, nullptr, k.processors);
    std::vector<Recorder::Band> bands = recorder.sorted();
    ASSERT_EQ(bands.size(), k.firsts.size()) << k.mode << " " << k.processors;
    for (size_t i = 0; i < bands.size(); i++) {
      EXPECT_EQ(bands[i].first, k.firsts[i]);
      EXPECT_EQ(bands[i].end, std::min(k.firsts[i] + (bands.size() > 1 ? 16 : k.height), k.height));
      EXPECT_GE(bands[i].count, 4);
    }
  }
}

// The same quad drawn with one and with eight processors gives the same
// bytes: here a rotated, linearly sampled texture through a kernel.
TEST(SoftwareQuads, ProcessorCountDoesNotChangeThePixels) {
  fe_context_struct *context = fe_context_sw_new(nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(96, 80, 0, 0, FE_FORMAT_BGRA_8, fill_source, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, 96, 80);
  fe_texture_object_struct *texture = fe_sw_load_texture(context, tiled, &whole, FE_TARGET_RECT, 0, FE_FILTER_LINEAR);
  ASSERT_NE(texture, nullptr);
  std::string error;
  fe_fragment_vm_program *program = fe_fragment_vm_program_from_text(kScaleBiasProgram, &error);
  ASSERT_NE(program, nullptr) << error;
  alignas(16) float locals[64][4] = {{0.5f, 0.75f, 1.25f, 1}, {0.125f, 0, 0.0625f, 0}};

  std::vector<std::vector<uint32_t>> results;
  for (const char *count : {"1", "8"}) {
    Target target(120, 100);
    target.state.mode = 7;
    auto *record = &static_cast<fe_sw_texture_struct *>(texture)->record;
    record->wrap = FE_WRAP_CLAMP;
    record->filter = FE_FILTER_LINEAR;
    record->target = FE_TARGET_RECT;
    target.state.units[0] = record;
    target.state.params = &locals[0][0];
    target.state.param_count = 64;
    // A quad turned by 10 degrees whose texture coordinates run along it.
    fe_vertex quad[4];
    rect_quad(quad, 0, 0, 96, 80);
    const double c = std::cos(0.1745), s = std::sin(0.1745);
    for (fe_vertex &v : quad) {
      const double x = v.x, y = v.y;
      v.x = static_cast<float>(12 + x * c - y * s);
      v.y = static_cast<float>(5 + x * s + y * c);
    }
    fe_fragment_render_quad_on(quad, program, &target.state, nullptr, fe_processor_count_for(count));
    results.push_back(target.pixels);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(std::count(results[0].begin(), results[0].end(), 0u), static_cast<long>(results[0].size()));
  fe_fragment_program_free(program);
  fe_release(texture);
  fe_release(tiled);
  fe_release(context);
}

// The quad operation on an explicit destination: the texture bound to unit 0
// copied without a kernel (BGRA_8 into RGBA_8), then through a kernel with
// the context's locals, giving the interpreter's result for every pixel.
TEST(SoftwareQuads, QuadOperationDrawsTheBoundTexture) {
  fe_context_struct *context = fe_context_sw_new(nullptr);
  const fe_context_class_struct *ops = fe_context_class(context);
  const uint32_t w = 40, h = 24;
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(w, h, 16, 16, FE_FORMAT_BGRA_8, fill_source, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, w, h);
  fe_texture_object_struct *texture =
      ops->load_texture(context, tiled, &whole, FE_TARGET_RECT, FE_WRAP_CLAMP, FE_FILTER_NEAREST);
  ASSERT_NE(texture, nullptr);
  Target target(w, h);
  ASSERT_TRUE(fe_context_sw_set_dest(context, &target.bitmap, &whole));
  ops->bind_texture(context, texture, 0);
  ops->wrap_mode(context, 0, FE_WRAP_CLAMP);

  fe_kernel_request_entry sampler = {FE_FORMAT_BGRA_8, 0, {}};
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  ASSERT_TRUE(ops->load_kernel(context, nullptr, &key, false));
  fe_context_rect(context, 0, 0, w, h, 0, 0, w, h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const uint32_t s = source_pixel(x, y);
      const uint32_t rgba = (s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | (s & 0xFF000000u);
      ASSERT_EQ(target.pixels[y * w + x], rgba) << x << "," << y;
    }

  fe_kernel_struct *kernel = fe_kernel_new_with_string(kScaleBias, 0);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(ops->load_kernel(context, kernel, &key, false));
  const float locals[2][4] = {{0.5f, 0.75f, 1.25f, 1}, {0.125f, 0, 0.0625f, 0}};
  ops->set_local_variables(context, 2, locals);
  fe_context_rect(context, 0, 0, w, h, 0, 0, w, h);

  Target reference(w, h);
  reference.state.units[0] = &static_cast<fe_sw_texture_struct *>(texture)->record;
  alignas(16) float params[64][4] = {};
  std::memcpy(params, locals, sizeof locals);
  reference.state.params = &params[0][0];
  reference.state.param_count = 64;
  std::string error;
  fe_fragment_vm_program *program = fe_fragment_vm_program_from_text(kScaleBiasProgram, &error);
  ASSERT_NE(program, nullptr) << error;
  for (uint32_t y = 0; y < h; y++) fe_fragment_render_row(program, &reference.state, 0, static_cast<int32_t>(y), w);
  EXPECT_EQ(target.pixels, reference.pixels);
  EXPECT_NE(target.pixels[5], source_pixel(5, 0));

  fe_fragment_program_free(program);
  fe_context_sw_unset_dest(context);
  ops->unbind_texture(context, 0, 0);
  fe_release(kernel);
  fe_release(texture);
  fe_release(tiled);
  fe_release(context);
}

// Nothing to draw into: the quad is dropped.
TEST(SoftwareQuads, QuadWithoutDestinationDrawsNothing) {
  fe_context_struct *context = fe_context_sw_new(nullptr);
  fe_context_rect(context, 0, 0, 8, 8, 0, 0, 8, 8);
  fe_release(context);
}

// An image over a tiled BGRA_8 bitmap drawn into an RGBA_8 bitmap through
// the engine on the software context, and a kernel applied to it.
// A software context without colour matching.
fe_context_struct *unmatched_context() {
  Ref<MRString> working = MRString::stringWithUTF8String("working_color_space");
  Ref<MRString> output = MRString::stringWithUTF8String("output_color_space");
  Ref<MRNumber> none = MRNumber::numberWithInt(0);
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, working.get(), none.get());
  fe_params_add(&options, output.get(), none.get());
  fe_context_struct *context = fe_context_sw_new(&options);
  fe_params_free(&options);
  return context;
}

TEST(SoftwareImages, ImageOverABitmapRendersItsPixels) {
  fe_context_struct *context = unmatched_context();
  const uint32_t w = 37, h = 21;
  Held<fe_image_struct> image(tiled_image(w, h, 16));
  Target target(w, h);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, image.get(), nullptr, &target.bitmap, 0, 0, &identity);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const uint32_t s = source_pixel(x, y);
      const uint32_t rgba = (s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | (s & 0xFF000000u);
      ASSERT_EQ(target.pixels[y * w + x], rgba) << x << "," << y;
    }
  EXPECT_EQ(context->render_depth, 0);
  fe_release(context);
}


// A kernel applied to the image gives, for every pixel, what the interpreter
// computes from the program text over the image's pixels.
TEST(SoftwareImages, KernelAppliedGivesTheInterpretersResult) {
  const char *kernel_text =
      "##kernel tint\n"
      "##params sampler#0:src vec4#0:scale\n"
      "!!ARBfp1.0\n"
      "TEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
      "MAD result.color, r0, program.local[0], {0.125, 0, 0.0625, 0};\n"
      "END\n";
  const char *program_text =
      "!!ARBfp1.0\n"
      "TEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
      "MAD result.color, r0, program.local[0], {0.125, 0, 0.0625, 0};\n"
      "END\n";
  fe_context_struct *context = unmatched_context();
  const uint32_t w = 33, h = 19;
  Held<fe_image_struct> image(tiled_image(w, h, 16));
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kernel_text, 0));
  ASSERT_NE(kernel.get(), nullptr);
  const float scale[4] = {0.5f, 0.75f, 1.25f, 1};
  Held<fe_image_struct> applied(sw_test_apply(kernel.get(), image.get(), scale));
  ASSERT_NE(applied.get(), nullptr);
  Target target(w, h);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, applied.get(), nullptr, &target.bitmap, 0, 0, &identity);

  // The reference: the interpreter over the source pixels, row by row.
  fe_bitmap_struct source{};
  std::vector<uint32_t> pixels(size_t{w} * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) pixels[y * w + x] = source_pixel(x, y);
  fe_bitmap_init_with_data(&source, pixels.data(), w * 4, 0, w, h, 1, FE_FORMAT_BGRA_8);
  fe_fragment_texture_unit unit{};
  unit.bitmap = &source;
  unit.wrap = FE_WRAP_CLAMP;
  unit.filter = FE_FILTER_NEAREST;
  unit.target = FE_TARGET_RECT;
  unit.width = w;
  unit.height = h;
  unit.depth = 1;
  Target reference(w, h);
  reference.state.units[0] = &unit;
  alignas(16) float params[64][4] = {};
  std::memcpy(params[0], scale, sizeof scale);
  reference.state.params = &params[0][0];
  reference.state.param_count = 64;
  std::string error;
  fe_fragment_vm_program *program = fe_fragment_vm_program_from_text(program_text, &error);
  ASSERT_NE(program, nullptr) << error;
  for (uint32_t y = 0; y < h; y++) fe_fragment_render_row(program, &reference.state, 0, static_cast<int32_t>(y), w);
  fe_fragment_program_free(program);
  for (uint32_t i = 0; i < w * h; i++) ASSERT_EQ(target.pixels[i], reference.pixels[i]) << i % w << "," << i / w;
  EXPECT_NE(target.pixels[40], pixels[40]);
  fe_release(context);
}

// A kernel of fifteen reads at other offsets (each its own hoisted
// coordinate set, the last ones included) gives what the interpreter
// computes from the program text, away from the edges where the reads
// leave the image.
TEST(SoftwareImages, KernelOfFifteenReadsGivesTheInterpretersResult) {
  std::string body = "TEMP r0, r1, r2;\nMOV r0, {0, 0, 0, 0};\n";
  for (int k = 0; k < 15; k++) {
    const int dx = k % 5, dy = k / 5;
    body += "ADD r1, fragment.texcoord[0], {" + std::to_string(dx) + ", " + std::to_string(dy) + ", 0, 0};\n";
    body += "TEX r2, r1, texture[0], RECT;\n";
    body += "MAD r0, r2, {" + std::to_string(0.0625 * (k + 1)) + ", 0.0625, 0.03125, 0.0625}, r0;\n";
  }
  body += "MUL result.color, r0, program.local[0];\nEND\n";
  const std::string kernel_text = "##kernel taps\n##params sampler#0:src vec4#0:scale\n!!ARBfp1.0\n" + body;
  const std::string program_text = "!!ARBfp1.0\n" + body;
  fe_context_struct *context = unmatched_context();
  const uint32_t w = 40, h = 21;
  Held<fe_image_struct> image(tiled_image(w, h, 16));
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kernel_text.c_str(), 0));
  ASSERT_NE(kernel.get(), nullptr);
  const float scale[4] = {0.5f, 0.75f, 1, 1};
  Held<fe_image_struct> applied(sw_test_apply(kernel.get(), image.get(), scale));
  ASSERT_NE(applied.get(), nullptr);
  Target target(w, h);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, applied.get(), nullptr, &target.bitmap, 0, 0, &identity);

  fe_bitmap_struct source{};
  std::vector<uint32_t> pixels(size_t{w} * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) pixels[y * w + x] = source_pixel(x, y);
  fe_bitmap_init_with_data(&source, pixels.data(), w * 4, 0, w, h, 1, FE_FORMAT_BGRA_8);
  fe_fragment_texture_unit unit{};
  unit.bitmap = &source;
  unit.wrap = FE_WRAP_CLAMP;
  unit.filter = FE_FILTER_NEAREST;
  unit.target = FE_TARGET_RECT;
  unit.width = w;
  unit.height = h;
  unit.depth = 1;
  Target reference(w, h);
  reference.state.units[0] = &unit;
  alignas(16) float params[64][4] = {};
  std::memcpy(params[0], scale, sizeof scale);
  reference.state.params = &params[0][0];
  reference.state.param_count = 64;
  std::string error;
  fe_fragment_vm_program *program = fe_fragment_vm_program_from_text(program_text.c_str(), &error);
  ASSERT_NE(program, nullptr) << error;
  for (uint32_t y = 0; y < h; y++) fe_fragment_render_row(program, &reference.state, 0, static_cast<int32_t>(y), w);
  fe_fragment_program_free(program);
  for (uint32_t y = 0; y + 2 < h; y++)
    for (uint32_t x = 0; x + 4 < w; x++)
      ASSERT_EQ(target.pixels[y * w + x], reference.pixels[y * w + x]) << x << "," << y;
  EXPECT_NE(target.pixels[3 * w + 5], pixels[3 * w + 5]);
  fe_release(context);
}

// Operator images render through the software context: a crop keeps its
// input's pixels inside the rectangle and draws nothing outside it.
TEST(SoftwareImages, OperatorImagesRender) {
  fe_context_struct *context = unmatched_context();
  const uint32_t w = 20, h = 10;
  Held<fe_image_struct> image(tiled_image(w, h, 8));
  const DXRect crop = DXRectMake(3, 2, 8, 5);
  Held<fe_image_struct> cropped(fe_image_operator_new(image.get(), FE_OPERATOR_CROP, &crop));
  ASSERT_NE(cropped.get(), nullptr);
  Target target(w, h);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, cropped.get(), nullptr, &target.bitmap, 0, 0, &identity);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const bool inside = x >= 3 && x < 11 && y >= 2 && y < 7;
      const uint32_t s = source_pixel(x, y);
      const uint32_t rgba = (s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | (s & 0xFF000000u);
      ASSERT_EQ(target.pixels[y * w + x], inside ? rgba : 0u) << x << "," << y;
    }
  fe_release(context);
}

// Two 2-vector parameters share one local: the second starts at its third
// component, and each argument lands where the program reads it.
TEST(SoftwareImages, SmallVectorArgumentsShareOneLocal) {
  const char *kernel_text =
      "##kernel pair\n"
      "##params sampler#0:src vec2#0:a vec2#2:b\n"
      "!!ARBfp1.0\n"
      "MOV result.color, program.local[0];\n"
      "END\n";
  fe_context_struct *context = unmatched_context();
  Held<fe_image_struct> image(tiled_image(4, 3, 16));
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kernel_text, 0));
  ASSERT_NE(kernel.get(), nullptr);
  const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 1.0f};
  Held<fe_image_struct> applied(sw_test_apply2(kernel.get(), image.get(), a, b));
  ASSERT_NE(applied.get(), nullptr);
  Target target(4, 3);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, applied.get(), nullptr, &target.bitmap, 0, 0, &identity);
  for (uint32_t pixel : target.pixels) {
    EXPECT_NEAR(double(pixel & 0xFF), 0.25 * 255, 1);
    EXPECT_NEAR(double(pixel >> 8 & 0xFF), 0.5 * 255, 1);
    EXPECT_NEAR(double(pixel >> 16 & 0xFF), 0.75 * 255, 1);
    EXPECT_EQ(pixel >> 24, 0xFFu);
  }
  fe_release(context);
}

namespace {

// Draws a turned, linearly sampled quad through the software context's quad
// operation (which takes its processor count from JX_CPU_COUNT) and
// returns the pixels.
std::vector<uint32_t> draw_through_the_context() {
  fe_context_struct *context = fe_context_sw_new(nullptr);
  const fe_context_class_struct *ops = fe_context_class(context);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(96, 80, 32, 32, FE_FORMAT_BGRA_8, fill_source, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, 96, 80);
  fe_texture_object_struct *texture = ops->load_texture(context, tiled, &whole, FE_TARGET_RECT, 0, FE_FILTER_LINEAR);
  Target target(130, 110);
  const DXRect area = DXRectMake(0, 0, 130, 110);
  fe_context_sw_set_dest(context, &target.bitmap, &area);
  ops->bind_texture(context, texture, 0);
  ops->wrap_mode(context, 0, FE_WRAP_CLAMP);
  fe_kernel_struct *kernel = fe_kernel_new_with_string(kScaleBias, 0);
  fe_kernel_request_entry sampler = {FE_FORMAT_BGRA_8, 0, {}};
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  ops->load_kernel(context, kernel, &key, false);
  const float locals[2][4] = {{0.5f, 0.75f, 1.25f, 1}, {0.125f, 0, 0.0625f, 0}};
  ops->set_local_variables(context, 2, locals);
  fe_vertex quad[4];
  rect_quad(quad, 0, 0, 96, 80);
  fe_vertex_struct vertices[4];
  const double c = std::cos(0.3), s = std::sin(0.3);
  for (int i = 0; i < 4; i++) {
    const double x = quad[i].x, y = quad[i].y;
    quad[i].x = static_cast<float>(30 + x * c - y * s);
    quad[i].y = static_cast<float>(2 + x * s + y * c);
    std::memcpy(&vertices[i], &quad[i], sizeof vertices[i]);
  }
  ops->quad(context, vertices);
  fe_context_sw_unset_dest(context);
  ops->unbind_texture(context, 0, 0);
  fe_release(kernel);
  fe_release(texture);
  fe_release(tiled);
  fe_release(context);
  return target.pixels;
}

// Runs this test program's one test in a process of its own with
// JX_CPU_COUNT set, and returns the pixels it wrote.
std::vector<uint32_t> pixels_of_a_run(const char *count) {
  char path[] = "/tmp/helvin-cpu-count-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::string cpu = std::string("JX_CPU_COUNT=") + count, out = std::string("HELVIN_TEST_QUAD_OUT=") + path;
  std::string filter = "--gtest_filter=SoftwareQuads.ProcessorCountFromTheEnvironment";
  char self[] = "/proc/self/exe";
  char *argv[] = {self, filter.data(), nullptr};
  char *envp[] = {cpu.data(), out.data(), nullptr};
  pid_t pid;
  std::vector<uint32_t> pixels;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pixels.resize(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
  }
  unlink(path);
  return pixels;
}

}  // namespace

// JX_CPU_COUNT 1 and 8 give the same pixels through the context.
TEST(SoftwareQuads, ProcessorCountFromTheEnvironment) {
  if (const char *out = std::getenv("HELVIN_TEST_QUAD_OUT")) {
    std::vector<uint32_t> pixels = draw_through_the_context();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(pixels.data()),
                                               static_cast<std::streamsize>(pixels.size() * 4));
    return;
  }
  std::vector<uint32_t> one = pixels_of_a_run("1"), eight = pixels_of_a_run("8");
  ASSERT_EQ(one.size(), size_t{130} * 110);
  EXPECT_EQ(one, eight);
  EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint32_t p) { return p != 0; }), 5000);
}
