// The GL back-end context on the software rasteriser: creation and the
// speed requirement, options at creation and afterwards, the texture
// budget, destination formats.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "image/engine/format.h"
#include "image/engine/params_holder.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/razador/number.h"
#include "tests/image/gpu/gl/gl_backend_support.h"

namespace {

using fe_gl_test::GLBackendTest;

// The returned Ref lives until the end of the full expression, so number(x).get() can be passed
// straight into a call. The bare pointer must not be kept beyond that statement.
Ref<MRObject> number(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); }

// Owns one back-end context for a scope. Creation can fail and leave c null, so tests check c
// before using the other methods, and the destructor may pass null to fe_release.
struct GLContext {
  fe_context_struct *c;
  GLContext(DXLContextObj gl, void *format, const fe_params_struct *options,
            const fe_accel_vtable *vtable = fe_accel_dxl_vtable())
      : c(fe_context_gl_new(gl, format, vtable, const_cast<fe_params_struct *>(options))) {}
  ~GLContext() { fe_release(c); }
  fe_context_gl_struct *gl() const { return static_cast<fe_context_gl_struct *>(c); }
  bool set(const char *key, MRObject *value) const {
    return fe_gl_set(c, MRString::stringWithUTF8String(key).get(), value);
  }
  Ref<MRObject> get(const char *key) const {
    // The getter's result already belongs to the caller, so it is adopted here, unlike the plain
    // construction in number(). An option that cannot be read gives a Ref holding null.
    return Ref<MRObject>::adopt(fe_gl_get(c, MRString::stringWithUTF8String(key).get()));
  }
  double get_number(const char *key) const {
    Ref<MRObject> v = get(key);
    auto *n = dynamic_cast<MRNumber *>(v.get());
    // NaN stands for a missing option or one that is not a number. NaN equals nothing, so an
    // EXPECT_EQ on such a result fails and cannot match a real value by accident.
    return n != nullptr ? n->doubleValue() : std::nan("");
  }
};

TEST_F(GLBackendTest, RequiredSpeedDecidesCreation) {
  fe_params_holder fast;
  fast.add("required_speed", number(15).get());
  // With the pixel format this renderer is class 2 with speed 1. A required speed of 15 is more
  // than that, so there is no context, whereas the 0 below is met.
  EXPECT_EQ(GLContext(context, format, fast.get()).c, nullptr);
  fe_params_holder any;
  any.add("required_speed", number(0).get());
  GLContext made(context, format, any.get());
  ASSERT_NE(made.c, nullptr);
  EXPECT_EQ(fe_context_gl_context(made.c), static_cast<void *>(context));
  EXPECT_FALSE(fe_context_gl_is_DXLS_based(made.c));
  double size[2] = {0, 0};
  uint64_t budget = 0;
  fe_gl_texture_limits(made.c, size, &budget);
  // One sixth of the 67108864 that the accelerator reports for key 2 is 11184810.67, and this is
  // that value rounded to a whole number.
  EXPECT_EQ(budget, 11184811u);
  EXPECT_GT(size[0], 0);
  // Without the pixel format llvmpipe is classed by its string: class 0,
  // speed 0, so speed 1 is too much.
  fe_params_holder one;
  one.add("required_speed", number(1).get());
  EXPECT_EQ(GLContext(context, nullptr, one.get()).c, nullptr);
}

TEST_F(GLBackendTest, OptionsAtCreation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char *key;
    double value, read_back;
  } table[] = {
      {"image_tile_size", 8, 32},        {"image_tile_size", -4, 32},   {"image_tile_size", 512, 512},
      {"image_tile_size", nan, 256},     {"image_tile_size", 1e300, 256}, {"image_tile_size", 40.5, 256},
      {"max_cache_size", 4096, 4096},    {"max_cache_size", -1, 0},     {"max_cache_size", nan, 0},
      {"max_cache_fraction", 0.5, 0.5},  {"max_cache_fraction", nan, 1.0f / 3.0f},
  };
  // A whole tile size below 32 is raised to 32, as 8 and -4 show. NaN, 1e300 and 40.5 are no
  // usable whole number and give the default 256. A negative or NaN cache size becomes 0, and a
  // NaN fraction becomes one third.
  for (const auto &row : table) {
    fe_params_holder options;
    options.add(row.key, number(row.value).get());
    // A fresh context for each row, so a value that reads back as the default cannot be left over
    // from an earlier row.
    GLContext made(context, format, options.get());
    ASSERT_NE(made.c, nullptr);
    // Compared in single precision, because the default fraction is the float 1.0f / 3.0f, which
    // differs from one third as a double.
    EXPECT_FLOAT_EQ(made.get_number(row.key), row.read_back) << row.key << " " << row.value;
  }
}

TEST_F(GLBackendTest, OptionsAfterCreation) {
  GLContext made(context, format, nullptr);
  ASSERT_NE(made.c, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char *key;
    double value, read_back;
  } table[] = {
      // Stored without the lower bound of creation; below 1 is no size.
      {"image_tile_size", 8, 8},        {"image_tile_size", 0, 256},     {"image_tile_size", -3, 256},
      {"image_tile_size", nan, 256},    {"image_tile_size", 1e300, 256}, {"max_cache_size", 100, 100},
      {"max_cache_size", -100, 0},      {"max_cache_fraction", 0.25, 0.25},
      {"max_cache_fraction", nan, 1.0f / 3.0f}, {"max_cache_fraction", -1, 1.0f / 3.0f},
  };
  // The rows share one context, so their order matters. Tile size 0 comes after 8 was stored and
  // reads back as 256: a bad value brings back the default and does not keep the previous one. In
  // the same way -100 follows a cache size of 100 and gives 0.
  for (const auto &row : table) {
    // The result tells whether the key was consumed, not whether the value was good. NaN and
    // negative values return true as well.
    EXPECT_TRUE(made.set(row.key, number(row.value).get())) << row.key;
    EXPECT_FLOAT_EQ(made.get_number(row.key), row.read_back) << row.key << " " << row.value;
  }
  // A string is no number.
  EXPECT_TRUE(made.set("image_tile_size", MRString::stringWithUTF8String("64").get()));
  EXPECT_EQ(made.get_number("image_tile_size"), 256);

  // "software_fallback" changes the flag but is not consumed.
  EXPECT_EQ(made.get_number("software_fallback"), 1);
  // False here does not mean that nothing happened, as the next line reads the changed flag. A
  // caller cannot use the result alone to decide whether the option took effect.
  EXPECT_FALSE(made.set("software_fallback", MRNumber::falseValue()));
  EXPECT_EQ(made.get_number("software_fallback"), 0);
  EXPECT_TRUE(made.set("pixel_aligned", MRNumber::trueValue()));
  EXPECT_TRUE(fe_gl_pixel_aligned_p(made.c));
  EXPECT_FALSE(made.set("unknown", MRNumber::trueValue()));
  // Not consumed once the context exists, just like a key nobody knows.
  EXPECT_FALSE(made.set("share_context", MRNumber::trueValue()));
  EXPECT_EQ(made.get("unknown").get(), nullptr);
  // An option of creation only: it decides whether a context is made and cannot be read back from
  // it.
  EXPECT_EQ(made.get("required_speed").get(), nullptr);
}

TEST_F(GLBackendTest, FramebufferObjectsFromOptionEnvironmentAndRenderer) {
  {
    GLContext plain(context, format, nullptr);
    ASSERT_NE(plain.c, nullptr);
    // With neither the option nor the environment variable set, the accelerator's answer for key
    // 15 decides.
    EXPECT_EQ(plain.get_number("enable_fbos"), fe_accel_get(fe_context_accel(plain.c), 15, 0));
  }
  fe_params_holder off;
  off.add("enable_fbos", MRNumber::falseValue());
  EXPECT_EQ(GLContext(context, format, off.get()).get_number("enable_fbos"), 0);
  const struct {
    const char *env;
    double read_back;
  } table[] = {{"0", 0}, {"x", 0}, {"1", 1}, {"7", 1}};
  for (const auto &row : table) {
    // Set before the context is made, since the value is looked for while the options are applied.
    // The last argument 1 overwrites the value of the row before.
    setenv("FE_ENABLE_FBOS", row.env, 1);
    fe_params_holder on;
    on.add("enable_fbos", MRNumber::trueValue());
    // The environment overrules an option that asks for framebuffer objects: "0" turns them off,
    // and so does "x", which holds no number. "7" reads back as 1 because the result is a flag and
    // not the number given.
    EXPECT_EQ(GLContext(context, format, on.get()).get_number("enable_fbos"), row.read_back) << row.env;
  }
  // The environment belongs to the whole process, so a value left here would reach the contexts of
  // later tests.
  unsetenv("FE_ENABLE_FBOS");
}

TEST_F(GLBackendTest, DestinationFormatsAndBlending) {
  GLContext made(context, format, nullptr);
  ASSERT_NE(made.c, nullptr);
  EXPECT_TRUE(fe_gl_buffer_format_p(made.c, FE_FORMAT_BGRA_8));
  EXPECT_FALSE(fe_gl_buffer_format_p(made.c, FE_FORMAT_ALPHA_8));
  // 63 is the highest bit position in the 64-bit mask of tested formats, so it can still be asked
  // about, and the answer is no.
  EXPECT_FALSE(fe_gl_buffer_format_p(made.c, 63));
  const uint64_t tested = made.gl()->tested_formats;
  // The mask has one bit for each format number, set once that format has been tried. The BGRA_8
  // question above is what set this one.
  EXPECT_NE(tested & (1ull << FE_FORMAT_BGRA_8), 0u);
  // The client's blending is recorded off until a render reads it.
  int previous = -1;
  EXPECT_TRUE(fe_gl_set_blend(made.c, 0, &previous));
  EXPECT_EQ(previous, 0);
  // The place for the previous value is optional, so null is passed here.
  EXPECT_FALSE(fe_gl_set_blend(made.c, 1, nullptr));
  EXPECT_FALSE(fe_gl_update(made.c));  // the same virtual screen
}

TEST(AcceleratorTables, OneRecordEach) {
  const fe_accel_vtable *hardware = fe_accel_dxl_vtable();
  const fe_accel_vtable *software = fe_accel_dxls_vtable();
  // Asking again gives the same address, so tables can be compared by pointer.
  EXPECT_EQ(fe_accel_dxl_vtable(), hardware);
  EXPECT_EQ(fe_accel_dxls_vtable(), software);
  EXPECT_EQ(hardware->hardware, 1);
  EXPECT_EQ(software->hardware, 0);
  // The software table's memory size does not depend on the display mask, not even for 0, which
  // names no display.
  for (uint32_t mask : {0u, 1u, 0xFFu}) EXPECT_EQ(software->total_vram(mask), 67108864u);
}

}  // namespace
