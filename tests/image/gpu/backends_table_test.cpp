// One table of filter graphs against the back ends that render them: the
// fragment-program interpreter is the reference, generated SSE code (a
// bitmap context) and OpenGL (an OpenGL image context with the GL back end,
// drawing into an application framebuffer) are held to it, in RGBA_8 and
// RGBA_F. The interpreter is chosen for a whole process (JX_NO_JITC is read
// once), so its column is rendered by this test program run again with
// JX_NO_JITC=1, which writes the pixels to a file.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_compositing.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/gl/gl_backend_support.h"
#include "tests/image/gpu/gl_client_target.h"

extern char **environ;

namespace {

// Wider than one tile of the source, so that some of its reads fall inside
// one texture tile.
constexpr int kW = 1024, kH = 48;
constexpr const char *kOutVariable = "HELVIN_BACKENDS_TABLE_OUT";

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

// No colour matching of the output. The working space stays, so that
// intermediate results are kept in the working format, and that format is
// RGBA_F on every back end (the GL back end would otherwise promote the
// default 14-bit one to half floats, which the CPU does not).
Ref<MRDictionary> plain() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_format").get(), MRNumber::numberWithInt(kJXFormatRGBAf).get()}});
}

// Smooth ramps with a few hard edges, premultiplied; opaque unless asked.
Ref<JXImage> pattern(int phase, bool translucent) {
  std::vector<uint8_t> bytes(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      uint8_t *p = &bytes[(size_t(y) * kW + x) * 4];
      const int a = translucent ? 64 + (x * 3 + y * 2) % 192 : 255;
      const int r = (x * 4 + phase * 37) & 0xFF, g = (y * 5 + phase * 11) & 0xFF;
      const int b = ((x / 8 + y / 8) % 2) != 0 ? 230 : 20;
      p[0] = uint8_t(r * a / 255), p[1] = uint8_t(g * a / 255), p[2] = uint8_t(b * a / 255), p[3] = uint8_t(a);
    }
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), size_t(kW) * 4, DXSizeMake(kW, kH), kJXFormatRGBA8, options.get());
}

Ref<JXImage> output(const char *name, JXImage *input, std::initializer_list<std::pair<const char *, MRObject *>> in) {
  // The classes are found by name once they have been used.
  JXColorMatrix::classRecord();
  JXGaussianBlur::classRecord();
  JXAffineTransform::classRecord();
  JXLanczosScaleTransform::classRecord();
  JXSourceOverCompositing::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return Ref<JXImage>();
  f->setDefaults();
  f->setValue_forKey(input, S("inputImage").get());
  for (const auto &[key, value] : in) f->setValue_forKey(value, S(key).get());
  return Ref<JXImage>(dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get()));
}

struct Graph {
  const char *name;
  Ref<JXImage> (*make)();
  int width, height;  // of the rendered rectangle at the origin
  bool exact_sampling;  // pixels read at their centres only: 1 LSB in 8 bits
  // RGBA_F tolerance of GL's own bilinear filtering of 8-bit textures,
  // whose weights llvmpipe keeps in 8 bits of the position between texels.
  double gl_filtered = 1e-4;
};

const Graph kGraphs[] = {
    {"colour matrix",
     [] {
       Ref<JXImage> in = pattern(0, false);
       return output("JXColorMatrix", in.get(),
                     {{"inputRVector", JXVector::vectorWithX(0.5, 0.3, 0.2, 0).get()},
                      {"inputGVector", JXVector::vectorWithX(0.1, 0.8, 0.1, 0).get()},
                      {"inputBVector", JXVector::vectorWithX(0.2, 0.1, 0.6, 0).get()},
                      {"inputAVector", JXVector::vectorWithX(0, 0, 0, 1).get()},
                      {"inputBiasVector", JXVector::vectorWithX(0.05, 0.02, 0, 0).get()}});
     },
     kW, kH, true},
    {"Gaussian sigma 2",
     [] {
       Ref<JXImage> in = pattern(1, false);
       return output("JXGaussianBlur", in.get(), {{"inputRadius", MRNumber::numberWithDouble(2).get()}});
     },
     kW, kH, false},
    {"Gaussian sigma 10",
     [] {
       Ref<JXImage> in = pattern(2, false);
       return output("JXGaussianBlur", in.get(), {{"inputRadius", MRNumber::numberWithDouble(10).get()}});
     },
     kW, kH, false},
    {"affine bilinear",
     [] {
       Ref<JXImage> in = pattern(3, false);
       Ref<MRAffineTransform> t = MRAffineTransform::transform();
       t->translateXBy(kW / 2.0, kH / 2.0);
       t->rotateByDegrees(10);
       t->scaleBy(0.9);
       t->translateXBy(-kW / 2.0, -kH / 2.0);
       return output("JXAffineTransform", in.get(), {{"inputTransform", t.get()}});
     },
     kW, kH, false, 2.5e-4},
    {"Lanczos x 0.5",
     [] {
       Ref<JXImage> in = pattern(4, false);
       return output("JXLanczosScaleTransform", in.get(), {{"inputScale", MRNumber::numberWithDouble(0.5).get()}});
     },
     kW / 2, kH / 2, false},
    {"source over",
     [] {
       Ref<JXImage> top = pattern(5, true), bottom = pattern(6, false);
       return output("JXSourceOverCompositing", top.get(), {{"inputBackgroundImage", bottom.get()}});
     },
     kW, kH, true},
};

// One graph's pixels in both formats, rows bottom first, R G B A.
struct Pixels {
  std::vector<uint8_t> bytes;
  std::vector<float> floats;
};

// The graph through a bitmap context in the process's CPU mode.
Pixels render_cpu(const Graph &g) {
  MRAutoreleasePool pool;
  Pixels out;
  Ref<JXImage> image = g.make();
  if (!image) return out;
  const DXRect rect = DXRectMake(0, 0, g.width, g.height);
  std::vector<uint8_t> bytes(size_t(g.width) * g.height * 4, 0);
  std::vector<float> floats(bytes.size(), 0);
  Ref<JXBitmapContext> b8 =
      JXBitmapContext::contextWithBitmap(bytes.data(), g.width * 4, rect, kJXFormatRGBA8, plain().get());
  Ref<JXBitmapContext> bf =
      JXBitmapContext::contextWithBitmap(floats.data(), g.width * 16, rect, kJXFormatRGBAf, plain().get());
  if (!b8 || !bf) return out;
  b8->render(image.get());
  bf->render(image.get());
  // The memory holds the top row first.
  const size_t row = size_t(g.width) * 4;
  for (int y = g.height - 1; y >= 0; y--) {
    out.bytes.insert(out.bytes.end(), bytes.begin() + ptrdiff_t(y * row), bytes.begin() + ptrdiff_t((y + 1) * row));
    out.floats.insert(out.floats.end(), floats.begin() + ptrdiff_t(y * row),
                      floats.begin() + ptrdiff_t((y + 1) * row));
  }
  return out;
}

// The graph through an OpenGL image context with the GL back end, into
// framebuffers of both kinds.
Pixels render_gl(const Graph &g, DXLContextObj context, DXLPixelFormatObj format) {
  MRAutoreleasePool pool;
  Pixels out;
  Ref<JXImage> image = g.make();
  if (!image) return out;
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionaryWithDictionary(plain().get());
  options->setObject(MRNumber::numberWithInt(0).get(), S("required_speed").get());
  Ref<JXContext> c = JXContext::contextWithDXLContext(context, format, options.get());
  auto *impl = c ? dynamic_cast<JXOpenGLContextImpl *>(c->_impl()) : nullptr;
  if (impl == nullptr) return out;
  for (const bool as_float : {false, true}) {
    gl_client::Target target(context, g.width, g.height, as_float);
    if (!target.complete()) return Pixels{};
    c->drawImage(image.get(), DXRectMake(0, 0, g.width, g.height), DXRectMake(0, 0, g.width, g.height));
    if (!impl->isAccelerated()) return Pixels{};
    if (as_float)
      out.floats = target.floats();
    else
      out.bytes = target.bytes();
  }
  // The accelerator's texture cache holds buffers of the accelerator: it is
  // emptied so that the accelerator goes with the context, as the other GL
  // tests expect.
  c->clearCaches();
  c->invalidate();
  return out;
}

bool write_all(const char *path) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (const Graph &g : kGraphs) {
    const Pixels p = render_cpu(g);
    const size_t n = size_t(g.width) * g.height * 4;
    ok = ok && p.bytes.size() == n && std::fwrite(p.bytes.data(), 1, n, f) == n &&
         std::fwrite(p.floats.data(), sizeof(float), n, f) == n;
  }
  return std::fclose(f) == 0 && ok;
}

// The interpreter's column, from this program run again.
bool interpreter_column(std::vector<Pixels> *column) {
  char path[] = "/tmp/helvin-backends-table-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> env_text;
  for (char **e = environ; *e != nullptr; e++)
    if (std::strncmp(*e, "JX_NO_JITC=", 11) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env_text.emplace_back(*e);
  env_text.push_back("JX_NO_JITC=1");
  env_text.push_back(std::string(kOutVariable) + "=" + path);
  std::vector<char *> env;
  for (std::string &s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=BackendsTable.DISABLED_InterpreterColumn";
  char disabled[] = "--gtest_also_run_disabled_tests";
  char brief[] = "--gtest_brief=1";
  char *argv[] = {exe, filter, disabled, brief, nullptr};
  pid_t pid = 0;
  bool ok = posix_spawn(&pid, exe, nullptr, nullptr, argv, env.data()) == 0;
  int status = 0;
  ok = ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  FILE *f = ok ? std::fopen(path, "rb") : nullptr;
  if (f != nullptr) {
    for (const Graph &g : kGraphs) {
      const size_t n = size_t(g.width) * g.height * 4;
      Pixels p;
      p.bytes.resize(n);
      p.floats.resize(n);
      ok = ok && std::fread(p.bytes.data(), 1, n, f) == n && std::fread(p.floats.data(), sizeof(float), n, f) == n;
      column->push_back(std::move(p));
    }
    std::fclose(f);
  } else {
    ok = false;
  }
  std::remove(path);
  return ok;
}

// The largest differences of a column from the reference: 8-bit levels
// and float.
struct Distance {
  int lsb = 0;
  double absolute = 0;
};

Distance distance(const Pixels &a, const Pixels &ref) {
  Distance d;
  for (size_t i = 0; i < ref.bytes.size() && i < a.bytes.size(); i++)
    d.lsb = std::max(d.lsb, std::abs(int(a.bytes[i]) - int(ref.bytes[i])));
  for (size_t i = 0; i < ref.floats.size() && i < a.floats.size(); i++) {
    const double e = std::fabs(double(a.floats[i]) - double(ref.floats[i]));
    d.absolute = std::max(d.absolute, e);
  }
  return d;
}

// Run only by interpreter_column, in a process of its own.
TEST(BackendsTable, DISABLED_InterpreterColumn) {
  const char *path = std::getenv(kOutVariable);
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(write_all(path));
}

class BackendsTableTest : public fe_gl_test::GLBackendTest {};

TEST_F(BackendsTableTest, EveryBackEndAgreesWithTheInterpreter) {
  std::vector<Pixels> reference;
  ASSERT_TRUE(interpreter_column(&reference));
  ASSERT_EQ(reference.size(), std::size(kGraphs));
  for (size_t i = 0; i < std::size(kGraphs); i++) {
    const Graph &g = kGraphs[i];
    const struct {
      const char *name;
      Pixels pixels;
      double float_tolerance;
    } columns[] = {
        {"generated SSE code", render_cpu(g), 1e-4},
        {"OpenGL", render_gl(g, context, format), g.gl_filtered},
    };
    for (const auto &column : columns) {
      ASSERT_EQ(column.pixels.bytes.size(), reference[i].bytes.size()) << g.name << ", " << column.name;
      ASSERT_EQ(column.pixels.floats.size(), reference[i].floats.size()) << g.name << ", " << column.name;
      const Distance d = distance(column.pixels, reference[i]);
      // Filtered sampling may round the other way. No graph here needs the
      // relative tolerance of the estimate instructions (RCP, RSQ, EX2,
      // LG2, POW, SIN, COS).
      EXPECT_LE(d.lsb, g.exact_sampling ? 1 : 2) << g.name << ", " << column.name;
      EXPECT_LE(d.absolute, column.float_tolerance) << g.name << ", " << column.name;
      std::printf("%-20s %-20s %d LSB, %.3g in RGBA_F\n", g.name, column.name, d.lsb, d.absolute);
    }
  }
}

}  // namespace
