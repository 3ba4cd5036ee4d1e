// The OpenGL image context and the GL back end's texture upload, on
// whatever OpenGL the platform context reaches (llvmpipe here):
//
// - JXColorMatrix, JXGaussianBlur (standard deviation 2) and
//   JXAffineTransform (a turn of 10 degrees about the centre, bilinear)
//   over a 2048 x 2048 RGBA_8 image, drawn through a JXOpenGLContext with
//   "required_speed" 0 (the GL back end) into an application framebuffer,
//   against libvips's recomb, gaussblur (float precision, as wide a kernel
//   as ours) and affine (bilinear) into memory. Ours is timed up to the
//   end of GL's work (glFinish); the picture stays in the framebuffer,
//   where a GL application wants it.
// - Uploading a 4096 x 4096 RGB_8 bitmap as the back end does (tiles of
//   raw bytes, unpacked by the unpack_rgb8 program into a buffer), against
//   pixman converting r8g8b8 to a8r8g8b8 plus one glTexImage2D of the
//   result, on the same GL context.
//
// llvmpipe draws with LP_NUM_THREADS threads, read when the first GL
// context is made: this program sets it to libvips's concurrency (the
// engine's processor count, JX_CPU_COUNT when set) before anything else,
// which is why it is an executable of its own. The peers of a case run
// first and compare their pictures with ours (output_distance.h); our run
// reports ours_over_<peer>, our time over the peer's (below 1: faster),
// when the pictures agree.

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <vips/vips8>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/vips_memory.h"
#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "image/api/jx_vector.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/object.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/gl/accel_vtable.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_texture_load.h"
#include "image/gpu/gl/gl_tiles.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/gl_client_target.h"

namespace {

constexpr int kSide = 2048;
constexpr int kUploadSide = 4096;
constexpr double kAngle = 10.0 * 3.14159265358979323846 / 180.0;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

// The platform GL context every case draws with, made once.
struct GL {
  DXLPixelFormatObj format = nullptr;
  DXLContextObj context = nullptr;
  GL() {
    const int32_t attributes[] = {0};
    int32_t n = 0;
    if (DXLChoosePixelFormat(attributes, &format, &n) != kDXLNoError || n < 1) return;
    if (DXLCreateContext(format, nullptr, &context) != kDXLNoError) context = nullptr;
  }
  void finish() const {
    fe_gl_scoped_current current(context);
    DXLGetDispatch(context)->Finish();
  }
};

GL &gl() {
  static GL *g = new GL();
  return *g;
}

// Random opaque pixels, rows top first.
const std::vector<uint8_t> &source_bytes() {
  static const std::vector<uint8_t> *bytes = [] {
    auto *b = new std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    std::mt19937 rng(42);
    for (size_t i = 0; i < b->size(); i += 4) {
      const uint32_t v = rng();
      (*b)[i] = uint8_t(v), (*b)[i + 1] = uint8_t(v >> 8), (*b)[i + 2] = uint8_t(v >> 16), (*b)[i + 3] = 255;
    }
    return b;
  }();
  return *bytes;
}

// A new image over the bytes every time, as an application drawing a new
// picture would: no cached result of an earlier iteration is reused.
Ref<JXImage> source_image() {
  const std::vector<uint8_t> &bytes = source_bytes();
  Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                      unmatched.get());
}

vips::VImage source_vips() {
  return vips::VImage::new_from_memory(const_cast<uint8_t *>(source_bytes().data()), source_bytes().size(), kSide,
                                       kSide, 4, VIPS_FORMAT_UCHAR);
}

// The OpenGL image context over the application framebuffer.
struct Drawing {
  gl_client::Target target;
  Ref<JXContext> context;
  Drawing() : target(gl().context, kSide, kSide) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()},
         {S("working_color_space").get(), MRNull::null()},
         {S("required_speed").get(), MRNumber::numberWithInt(0).get()}});
    context = JXContext::contextWithDXLContext(gl().context, gl().format, options.get());
  }
  bool accelerated() const {
    auto *impl = context ? dynamic_cast<JXOpenGLContextImpl *>(context->_impl()) : nullptr;
    return impl != nullptr && impl->isAccelerated();
  }
};

Drawing &drawing() {
  static Drawing *d = new Drawing();
  return *d;
}

struct Case {
  const char *filter;
  void (*configure)(JXFilter *f);
};

void colour_matrix(JXFilter *f) {
  f->setValue_forKey(JXVector::vectorWithX(0.5, 0.3, 0.2, 0).get(), S("inputRVector").get());
  f->setValue_forKey(JXVector::vectorWithX(0.1, 0.8, 0.1, 0).get(), S("inputGVector").get());
  f->setValue_forKey(JXVector::vectorWithX(0.2, 0.1, 0.6, 0).get(), S("inputBVector").get());
  f->setValue_forKey(JXVector::vectorWithX(0, 0, 0, 1).get(), S("inputAVector").get());
  f->setValue_forKey(JXVector::vectorWithX(0, 0, 0, 0).get(), S("inputBiasVector").get());
}
void blur(JXFilter *f) { f->setValue_forKey(MRNumber::numberWithDouble(2).get(), S("inputRadius").get()); }
// p' = c + R (p - c) in our image space (y up).
void turn(JXFilter *f) {
  const double c = std::cos(kAngle), s = std::sin(kAngle), h = kSide / 2.0;
  Ref<MRAffineTransform> t = MRAffineTransform::transformWithStruct({c, s, -s, c, h - c * h + s * h, h - s * h - c * h});
  f->setValue_forKey(t.get(), S("inputTransform").get());
}

const std::map<std::string, Case> &cases() {
  static const std::map<std::string, Case> all = {
      {"colour_matrix", {"JXColorMatrix", colour_matrix}},
      {"gaussian2", {"JXGaussianBlur", blur}},
      {"affine", {"JXAffineTransform", turn}},
  };
  return all;
}

// Draws the case once through the OpenGL context; false without output.
bool draw(const Case &c) {
  MRAutoreleasePool pool;
  drawing().target.clear();
  JXColorMatrix::classRecord();
  JXGaussianBlur::classRecord();
  JXAffineTransform::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S(c.filter).get());
  if (!f) return false;
  f->setDefaults();
  Ref<JXImage> input = source_image();
  f->setValue_forKey(input.get(), S("inputImage").get());
  c.configure(f.get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (out == nullptr) return false;
  drawing().context->drawImage(out, DXRectMake(0, 0, kSide, kSide), DXRectMake(0, 0, kSide, kSide));
  gl().finish();
  return true;
}

// Our picture of a case, rows top first, drawn once for the comparisons.
std::map<std::string, std::vector<uint8_t>> g_ours;
std::map<std::string, double> g_peer_seconds;

const std::vector<uint8_t> &ours(const std::string &name) {
  std::vector<uint8_t> &bytes = g_ours[name];
  if (bytes.empty() && gl().context != nullptr && drawing().context && draw(cases().at(name))) {
    const std::vector<uint8_t> framebuffer = drawing().target.bytes();
    bytes.resize(framebuffer.size());
    const size_t row = size_t(kSide) * 4;
    for (int y = 0; y < kSide; y++)
      std::copy_n(framebuffer.begin() + ptrdiff_t(size_t(kSide - 1 - y) * row), row,
                  bytes.begin() + ptrdiff_t(size_t(y) * row));
  }
  return bytes;
}

void set_rate(benchmark::State &state, int side) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = bench::peer_threads();
}

// ---- Filters through the OpenGL image context, against libvips.

constexpr OutputTolerance kTolerance{0.5, 1.0};
// libvips's affine places pixel centres at whole coordinates, ours at
// halves: the same turn is about a centre half a pixel lower for libvips.
constexpr double kVipsCentre = 0.5;

vips::VImage vips_case(const std::string &name, const vips::VImage &src) {
  if (name == "colour_matrix") {
    const std::vector<double> m = {0.5, 0.3, 0.2, 0, 0.1, 0.8, 0.1, 0, 0.2, 0.1, 0.6, 0, 0, 0, 0, 1};
    return src.recomb(vips::VImage::new_from_memory(const_cast<double *>(m.data()), m.size() * sizeof(double), 4,
                                                    4, 1, VIPS_FORMAT_DOUBLE))
        .rint()
        .cast(VIPS_FORMAT_UCHAR);
  }
  if (name == "gaussian2") {
    vips::VOption *options =
        vips::VImage::option()->set("min_ampl", 0.001)->set("precision", VIPS_PRECISION_FLOAT);
    return src.gaussblur(2, options).rint().cast(VIPS_FORMAT_UCHAR);
  }
  // The same turn seen with rows running down: the other sign of the
  // angle, about the same centre.
  const double c = std::cos(kAngle), s = std::sin(kAngle), h = kSide / 2.0;
  vips::VOption *options = vips::VImage::option()
                               ->set("interpolate", vips::VInterpolate::new_from_name("bilinear"))
                               ->set("oarea", std::vector<int>{0, 0, kSide, kSide})
                               ->set("idx", -(h - kVipsCentre))
                               ->set("idy", -(h - kVipsCentre))
                               ->set("odx", h - kVipsCentre)
                               ->set("ody", h - kVipsCentre)
                               ->set("background", std::vector<double>{0, 0, 0, 0});
  return src.affine({c, s, -s, c}, options);
}

// Margins the comparison leaves out: libvips extends edges by copying where
// we see transparent pixels.
int margin_of(const std::string &name) { return name == "gaussian2" ? 8 : name == "affine" ? 2 : 0; }

void BM_Vips(benchmark::State &state, const std::string &name) {
  bench::peer_threads();
  const std::vector<uint8_t> &mine = ours(name);
  vips::VImage src = source_vips(), out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = bench::compute(vips_case(name, src));
  const double seconds = seconds_per_iteration(state, start);
  set_rate(state, kSide);
  const std::vector<uint8_t> bytes = bench::vips_bytes(out);
  if (mine.empty() || bytes.size() != mine.size()) {
    state.SkipWithError("no output to compare");
    return;
  }
  const int m = margin_of(name);
  const OutputDistance d = output_distance(mine.data(), bytes.data(), size_t(kSide) * 4, 4, m, m, kSide - m, kSide - m);
  if (report_distance(state, d, kTolerance)) g_peer_seconds[name] = seconds;
}

void BM_OpenGLContext(benchmark::State &state, const std::string &name) {
  bench::peer_threads();
  if (ours(name).empty() || !drawing().accelerated()) {
    state.SkipWithError("no OpenGL context with the GL back end");
    return;
  }
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!draw(cases().at(name))) {
      state.SkipWithError("no output image");
      break;
    }
  const double seconds = seconds_per_iteration(state, start);
  set_rate(state, kSide);
  if (seconds > 0 && state.iterations())
    state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  auto it = g_peer_seconds.find(name);
  if (it != g_peer_seconds.end() && it->second > 0) state.counters["ours_over_vips"] = seconds / it->second;
}

// ---- Uploading a 4096 x 4096 RGB_8 bitmap.

const std::vector<uint8_t> &rgb_bytes() {
  static const std::vector<uint8_t> *bytes = [] {
    auto *b = new std::vector<uint8_t>(size_t(kUploadSide) * kUploadSide * 3);
    std::mt19937 rng(7);
    for (uint8_t &v : *b) v = uint8_t(rng());
    return b;
  }();
  return *bytes;
}

double g_pixman_seconds = 0;

void BM_Upload_Pixman(benchmark::State &state) {
  GL &g = gl();
  if (g.context == nullptr) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<uint32_t> converted(size_t(kUploadSide) * kUploadSide);
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_r8g8b8, kUploadSide, kUploadSide,
                                                 reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(rgb_bytes().data())),
                                                 kUploadSide * 3);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kUploadSide, kUploadSide, converted.data(),
                                                 kUploadSide * 4);
  unsigned texture = 0;
  {
    fe_gl_scoped_current current(g.context);
    DXLGetDispatch(g.context)->GenTextures(1, &texture);
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kUploadSide, kUploadSide);
    fe_gl_scoped_current current(g.context);
    const DXLDispatch *d = DXLGetDispatch(g.context);
    d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kUploadSide, kUploadSide, 0, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, converted.data());
    d->Finish();
  }
  g_pixman_seconds = seconds_per_iteration(state, start);
  set_rate(state, kUploadSide);
  {
    fe_gl_scoped_current current(g.context);
    DXLGetDispatch(g.context)->DeleteTextures(1, &texture);
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// The whole bitmap loaded as one texture of a buffer: every tile sent again
// (marked dirty) and unpacked by the program, as a render of a changed
// bitmap does.
void BM_Upload_Tiles(benchmark::State &state) {
  GL &g = gl();
  fe_context_struct *engine =
      g.context != nullptr ? fe_context_gl_new(g.context, g.format, fe_accel_dxl_vtable(), nullptr) : nullptr;
  if (engine == nullptr) {
    state.SkipWithError("no GL back-end context");
    return;
  }
  auto *c = static_cast<fe_context_gl_struct *>(engine);
  fe_bitmap_struct b{};
  fe_bitmap_describe(&b, const_cast<uint8_t *>(rgb_bytes().data()), kUploadSide * 3,
                     int64_t(kUploadSide) * kUploadSide * 3, kUploadSide, kUploadSide, 1, FE_FORMAT_RGB_8, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr);
  uint64_t tx = 0, ty = 0;
  fe_tile_handle handle{};
  fe_bitmap_struct *tile = fe_tiled_bitmap_ref(tiled, 0, 0, &tx, &ty, &handle);
  fe_tiled_bitmap_unref(handle);
  bool converted = false;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fe_gl_before_render(c);
    fe_gl_dirty_bitmap(tile, nullptr);
    DXRect rect = DXRectMake(0, 0, kUploadSide, kUploadSide);
    fe_buffer_struct *buffer = nullptr;
    fe_texture_object_struct *texture = fe_gl_texture_load(c, tiled, &rect, 1, 0, 0, &buffer);
    if (texture == nullptr) {
      state.SkipWithError("the bitmap did not load");
      fe_gl_after_render(c);
      break;
    }
    converted = buffer != nullptr;
    fe_release(texture);
    fe_release(buffer);
    fe_gl_finish(c);
    fe_gl_after_render(c);
  }
  const double seconds = seconds_per_iteration(state, start);
  set_rate(state, kUploadSide);
  state.counters["unpacked"] = converted ? 1 : 0;
  if (g_pixman_seconds > 0 && seconds > 0) state.counters["ours_over_pixman"] = seconds / g_pixman_seconds;
  fe_gl_bitmap_collect(c, true);
  fe_release(tiled);
  fe_release(engine);
}

}  // namespace

int main(int argc, char **argv) {
  // Before the first GL context: llvmpipe reads its thread count once.
  setenv("LP_NUM_THREADS", std::to_string(bench::peer_threads()).c_str(), 1);
  for (const char *name : {"colour_matrix", "gaussian2", "affine"}) {
    benchmark::RegisterBenchmark((std::string("BM_Vips/") + name).c_str(), BM_Vips, std::string(name))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_OpenGLContext/") + name).c_str(), BM_OpenGLContext,
                                 std::string(name))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_Upload_Pixman", BM_Upload_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Upload_Tiles", BM_Upload_Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
