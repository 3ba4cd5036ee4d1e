// Accel buffers on the software rasteriser: sizes, borders and bad sizes,
// the accelerator's cache of released buffers, attaching (clearing and
// blending), and reading back, split planes included.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <limits>
#include <vector>

#include <gmock/gmock.h>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/gpu/gl/accel_buffer.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

// The tests create accel buffers on the fixture's accelerator, attach their planes to an accel
// context, clear them through GL, then check the pixels read back or the accelerator's lists of
// kept buffers and textures. A renderer id or a hidden extension is set up before make(), and
// accel() is used only after make() has succeeded. One detach ends a run of attaches, and it comes
// before the buffer or the accel context is released.
class AccelBuffersTest : public GLEngineTest {
 protected:
  // An accel context of the accelerator that shares the client's objects.
  fe_accel_context_struct *accel_context(uint32_t format) {
    return fe_accel_context(accel(), format, format_ptr(), context, true, nullptr);
  }
  // In accel_context() the parameter named format hides the fixture's member of the same name.
  // This method has no such parameter, so it can still return the member.
  void *format_ptr() const { return format; }
  // Clears the attached plane to one colour, or only pixel (x, y) of it.
  void clear(fe_accel_context_struct *c, const float rgba[4], int x = -1, int y = -1) {
    // The GL calls below take no context argument and act on the current one, so the accel context
    // must stay current until the function returns.
    fe_gl_scoped_current current(c->gl_context);
    const DXLDispatch *d = DXLGetDispatch(c->gl_context);
    // Only x decides: the default of -1 clears the whole plane. Otherwise a 1 x 1 scissor box
    // confines the clear, because glClear respects the scissor test.
    if (x >= 0) {
      d->Enable(GL_SCISSOR_TEST);
      d->Scissor(x, y, 1, 1);
    }
    d->ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    d->Clear(GL_COLOR_BUFFER_BIT);
    // Left enabled, the one-pixel box would also confine later clears in this context.
    d->Disable(GL_SCISSOR_TEST);
  }
};

// Every attach passes this region, even for buffers larger than 4 x 4.
const DXRect kRegion = {{0, 0}, {4, 4}};

TEST_F(AccelBuffersTest, SizesThatAreNotFinitePositiveMakeNoBuffer) {
  ASSERT_NE(make(), nullptr);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Each pair has one good side of 10, so a check that looks at only one dimension lets some of
  // them through.
  const double bad[][2] = {{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {nan, 10}, {10, nan}, {inf, 10}, {10, -inf}};
  for (const auto &size : bad)
    EXPECT_EQ(fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 1, size[0], size[1]), nullptr)
        << size[0] << " x " << size[1];
  // Past the maximum texture size the size is limited to it.
  fe_accel_buffer_struct *big = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, 1e12, 1e300);
  ASSERT_NE(big, nullptr);
  double size[2];
  fe_accel_buffer_size(big, size);
  // 1e300 fits no integer type and 1e12 no 32-bit one, so the limit has to be applied while the
  // sizes are still doubles.
  EXPECT_EQ(size[0], accel()->max_width);
  EXPECT_EQ(size[1], accel()->max_height);
  fe_release(big);
}

TEST_F(AccelBuffersTest, FloatBufferOnClassFourIsBorderedAndReadFromOneOne) {
  // Set before make(), because the accelerator takes its renderer class from this id; the class is
  // asserted below.
  DXLTestSetRendererID(0x022402);
  ASSERT_NE(make(), nullptr);
  ASSERT_EQ(accel()->renderer_class, 4);
  fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_RGBA_F, 1, false, 1, 100, 100);
  ASSERT_NE(b, nullptr);
  double size[2];
  fe_accel_buffer_size(b, size);
  // The buffer reports 110 for a requested 100, so callers have to ask for the real size.
  EXPECT_EQ(size[0], 110);
  EXPECT_EQ(size[1], 110);
  EXPECT_TRUE(fe_accel_buffer_has_border_p(b));
  // Matching takes the size that was asked for, 100, and not the 110 the buffer really has.
  EXPECT_TRUE(fe_accel_buffer_matches(b, accel(), 1, false, 1, 100, 100));
  fe_accel_context_struct *c = accel_context(FE_FORMAT_RGBA_F);
  ASSERT_NE(c, nullptr);
  fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
  const float zero[4] = {0, 0, 0, 0}, red[4] = {1, 0, 0, 1};
  clear(c, zero);
  // Only pixel (1, 1) is red on a plane of zeros, so the 1 x 1 read below proves where reading
  // starts: from (0, 0) both checked channels would be 0.
  clear(c, red, 1, 1);
  fe_bitmap_struct bitmap = {};
  ASSERT_TRUE(fe_bitmap_init(&bitmap, 1, 1, 1, FE_FORMAT_RGBA_F));
  fe_accel_read_bitmap(accel(), c->gl_context, &bitmap);
  const float *px = static_cast<const float *>(bitmap.data);
  EXPECT_EQ(px[0], 1.0f);
  EXPECT_EQ(px[3], 1.0f);
  fe_bitmap_free(&bitmap);
  fe_accel_buffer_detach(b, c);
  fe_accel_context_release(c);
  fe_release(b);
}

TEST_F(AccelBuffersTest, CachedBufferServesNearSizesAndAgesOut) {
  ASSERT_NE(make(), nullptr);
  // One 120 x 110 buffer at 4 bytes a pixel takes 52,800 bytes; the test wants four times that,
  // 211,200, and skips with less.
  if (accel()->video_memory < 4 * 120 * 110 * 4) GTEST_SKIP() << "too little video memory reported";
  fe_accel_buffer_struct *first = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, 120, 110);
  ASSERT_NE(first, nullptr);
  fe_release(first);  // cached: it never had a plane texture
  // A request for 110 x 100 is served by the larger cached buffer, which keeps its 120 x 110 size.
  fe_accel_buffer_struct *black = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 1, 110, 100);
  EXPECT_EQ(black, first);
  double size[2];
  fe_accel_buffer_size(black, size);
  EXPECT_EQ(size[0], 120);
  EXPECT_EQ(size[1], 110);
  fe_release(black);
  // Only the fifth argument differs from the request before, 2 instead of 1, yet a new buffer is
  // made although the larger one is back in the cache.
  fe_accel_buffer_struct *clamp = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, 110, 100);
  EXPECT_NE(clamp, first);
  fe_release(clamp);
  auto cached = [&] {
    int n = 0;
    // Empty slots of the cache are null, so only the others are counted.
    for (fe_object_struct *b : accel()->cached_buffers) n += b != nullptr;
    return n;
  };
  EXPECT_EQ(cached(), 2);
  // Age is counted in collections. No collection ran between the two releases, so both buffers
  // survive eight and both go at the ninth.
  for (int i = 0; i < 8; i++) fe_accel_collect(accel());
  EXPECT_EQ(cached(), 2);
  fe_accel_collect(accel());
  EXPECT_EQ(cached(), 0);
}

TEST_F(AccelBuffersTest, SplitPlanesReadBackAsSixteenBitChannels) {
  // Without this extension the accelerator reports FE_ACCEL_SPLIT_16, and a 16-bit buffer is kept
  // as two 8-bit planes.
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  ASSERT_NE(make(), nullptr);
  ASSERT_NE(accel()->capabilities & FE_ACCEL_SPLIT_16, 0u);
  fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_RGBA_16, 1, false, 2, 4, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(fe_accel_buffer_split_p(b));
  EXPECT_EQ(b->storage_format, FE_FORMAT_BGRA_8);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_RGBA_16);
  ASSERT_NE(c, nullptr);
  // Plane 0 holds the high bytes and plane 1 the low ones: 0x12 * 256 + 0x34 = 0x1234, while
  // swapped planes would read 0x3412. All channels are equal, so their order plays no part.
  const float high[4] = {0x12 / 255.0f, 0x12 / 255.0f, 0x12 / 255.0f, 0x12 / 255.0f};
  const float low[4] = {0x34 / 255.0f, 0x34 / 255.0f, 0x34 / 255.0f, 0x34 / 255.0f};
  fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
  clear(c, high);
  fe_accel_buffer_attach(b, 1, c, c->virtual_screen, true, &kRegion);
  clear(c, low);
  fe_accel_buffer_detach(b, c);
  fe_accel_context_release(c);
  fe_bitmap_struct bitmap = {};
  ASSERT_TRUE(fe_bitmap_init(&bitmap, 4, 4, 1, FE_FORMAT_RGBA_16));
  fe_accel_buffer_read_bitmap(b, &bitmap);
  for (int y = 0; y < 4; y++) {
    // Rows are stepped by rowbytes, which may exceed the 32 bytes of four pixels.
    const auto *row = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(bitmap.data) + y * bitmap.rowbytes);
    for (int i = 0; i < 4 * 4; i++) ASSERT_EQ(row[i], 0x1234) << y << " " << i;
  }
  fe_bitmap_free(&bitmap);
  fe_release(b);
}

TEST_F(AccelBuffersTest, BlendingFollowsTheBufferBlendMode) {
  ASSERT_NE(make(), nullptr);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_BGRA_8);
  ASSERT_NE(c, nullptr);
  fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, 4, 4);
  ASSERT_NE(b, nullptr);
  // The order matters: mode 1 turns blending on first, so mode 2 passes only if attaching also
  // turns it off again. The buffer stays attached between rows, so each new attach has to apply
  // the changed mode.
  const struct {
    int mode;
    bool blending;
  } table[] = {{1, true}, {2, false}, {0, false}};
  for (const auto &row : table) {
    fe_accel_buffer_set_blend_mode(b, row.mode);
    fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
    fe_gl_scoped_current current(c->gl_context);
    EXPECT_EQ(DXLGetDispatch(c->gl_context)->IsEnabled(GL_BLEND) != 0, row.blending) << row.mode;
  }
  fe_accel_buffer_detach(b, c);
  fe_accel_context_release(c);
  fe_release(b);
}

}  // namespace

namespace {

// The dispatch table holds plain function pointers, which can't capture, so the last red value and
// the real function live in globals. -1 means that no clear was recorded.
float g_clear_value = -1;
void (*g_clear_color)(float, float, float, float) = nullptr;
void recording_clear_color(float r, float g, float b, float a) {
  g_clear_value = r;
  g_clear_color(r, g, b, a);
}

TEST_F(AccelBuffersTest, SplitFourteenBitPlanesClearToTheirHalvesOfZero) {
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  ASSERT_NE(make(), nullptr);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_RGBA_14v0);
  ASSERT_NE(c, nullptr);
  fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_RGBA_14v0, 1, false, 2, 4, 4);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(fe_accel_buffer_split_p(b));
  DXLDispatch *d = DXLTestMutableDispatch(c->gl_context);
  // Saved before the replacement; taken afterwards, the recorder would call itself without end.
  g_clear_color = d->ClearColor;
  d->ClearColor = recording_clear_color;
  // Zero is not stored as 0 in this format, and the planes need different clear colours. The clear
  // is therefore seen when each plane is attached.
  fe_accel_buffer_clear(b);
  fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
  EXPECT_FLOAT_EQ(g_clear_value, 0.25000098f);
  fe_accel_buffer_attach(b, 1, c, c->virtual_screen, true, &kRegion);
  EXPECT_FLOAT_EQ(g_clear_value, 0.0019531327f);
  // Cleared once: attaching again leaves the planes alone.
  g_clear_value = -1;
  fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
  EXPECT_EQ(g_clear_value, -1);
  // Only EXPECT checks stand between the replacement and this line, so a failure can't return
  // early and leave the recorder in the table.
  d->ClearColor = g_clear_color;
  fe_accel_buffer_detach(b, c);
  fe_accel_context_release(c);
  fe_release(b);
}

TEST_F(AccelBuffersTest, PlaneTexturesAreSharedWhileTheFilterAgrees) {
  fe_context_gl_struct *gl = make();
  ASSERT_NE(gl, nullptr);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_BGRA_8);
  ASSERT_NE(c, nullptr);
  fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, 4, 4);
  ASSERT_NE(b, nullptr);
  fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
  fe_accel_buffer_detach(b, c);
  fe_accel_context_release(c);
  ASSERT_NE(b->textures[0], 0u);
  // The buffer itself counts as one user of its textures.
  EXPECT_EQ(b->texture_users, 1u);
  uint32_t names[2] = {};
  EXPECT_TRUE(fe_accel_buffer_retain_textures(b, context, names, 3));
  EXPECT_EQ(names[0], b->textures[0]);
  EXPECT_TRUE(fe_accel_buffer_retain_textures(b, context, names, 3));
  EXPECT_EQ(b->texture_users, 3u);
  // The two retains above used 3, so 2 is refused while they hold. Refused calls add no user: 1 +
  // 2 retains - 2 releases leaves the 1 expected below.
  EXPECT_FALSE(fe_accel_buffer_retain_textures(b, context, names, 2));
  EXPECT_FALSE(fe_accel_buffer_retain_textures(b, nullptr, names, 3));  // another owner
  fe_accel_buffer_release_textures(b, context);
  fe_accel_buffer_release_textures(b, context);
  EXPECT_EQ(b->texture_users, 1u);
  EXPECT_NE(b->textures[0], 0u);
  fe_release(b);
}

TEST_F(AccelBuffersTest, FinalizedPlaneTexturesServeTheNextBufferOfTheirSize) {
  ASSERT_NE(make(), nullptr);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_BGRA_8);
  ASSERT_NE(c, nullptr);
  // Attaching is what gives the buffer its plane texture, without which its release would put it
  // in the buffer cache instead.
  auto attached = [&](double w, double h) {
    fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), FE_FORMAT_BGRA_8, 1, false, 2, w, h);
    if (b != nullptr) {
      fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
      fe_accel_buffer_detach(b, c);
    }
    return b;
  };
  auto spares = [&] {
    std::vector<uint32_t> names;
    for (const fe_accel_spare_planes &s : accel()->spares)
      if (s.textures[0] != 0) names.push_back(s.textures[0]);
    return names;
  };
  using ::testing::ElementsAre;
  fe_accel_buffer_struct *first = attached(40, 30);
  ASSERT_NE(first, nullptr);
  const uint32_t name = first->textures[0];
  ASSERT_NE(name, 0u);
  fe_release(first);  // finalized at once: it has a plane texture
  EXPECT_THAT(spares(), ElementsAre(name));

  // Another size makes its own texture; the same size takes the spare.
  fe_accel_buffer_struct *other = attached(30, 40);
  ASSERT_NE(other, nullptr);
  // 30 x 40 has the same area as 40 x 30, so the spare has to be matched by width and height.
  EXPECT_NE(other->textures[0], name);
  EXPECT_THAT(spares(), ElementsAre(name));
  fe_accel_buffer_struct *same = attached(40, 30);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->textures[0], name);
  EXPECT_EQ(same->texture_users, 1u);
  EXPECT_TRUE(spares().empty());
  // The kept texture is drawn into and read back as a new one is.
  fe_accel_buffer_attach(same, 0, c, c->virtual_screen, true, &kRegion);
  const float green[4] = {0, 1, 0, 1};
  clear(c, green);
  fe_bitmap_struct bitmap = {};
  ASSERT_TRUE(fe_bitmap_init(&bitmap, 1, 1, 1, FE_FORMAT_BGRA_8));
  fe_accel_read_bitmap(accel(), c->gl_context, &bitmap);
  EXPECT_EQ(static_cast<const uint8_t *>(bitmap.data)[1], 255);
  fe_bitmap_free(&bitmap);
  fe_accel_buffer_detach(same, c);
  // Copied now, because the buffer must not be read once it is released.
  const uint32_t other_name = other->textures[0];
  fe_release(same);
  // Ages the first spare once before the second joins, so that they expire one call apart. Each
  // goes at its fourth ageing: the first has 1 + 2 + 1 at its deletion, when the second has only
  // 3.
  fe_accel_age_spare(accel());
  fe_release(other);
  EXPECT_THAT(spares(), ElementsAre(name, other_name));

  // Unused for a few collections, each spare is deleted.
  for (int i = 0; i < 2; i++) fe_accel_age_spare(accel());
  EXPECT_THAT(spares(), ElementsAre(name, other_name));
  fe_accel_age_spare(accel());
  EXPECT_THAT(spares(), ElementsAre(other_name));
  fe_accel_age_spare(accel());
  EXPECT_TRUE(spares().empty());
  for (const fe_accel_spare_planes &s : accel()->spares) EXPECT_EQ(s.owner, nullptr);
  fe_accel_context_release(c);
}

TEST_F(AccelBuffersTest, SparePlanesServeOnlyBuffersSplitAsTheirsWere) {
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  ASSERT_NE(make(), nullptr);
  ASSERT_NE(accel()->capabilities & FE_ACCEL_SPLIT_16, 0u);
  fe_accel_context_struct *c = accel_context(FE_FORMAT_RGBA_16);
  ASSERT_NE(c, nullptr);
  auto attached = [&](uint32_t format) {
    fe_accel_buffer_struct *b = fe_accel_buffer_new(accel(), format, 1, false, 2, 20, 10);
    if (b != nullptr) {
      fe_accel_buffer_attach(b, 0, c, c->virtual_screen, true, &kRegion);
      // The low plane gets its texture only when it is attached too.
      if (fe_accel_buffer_split_p(b)) fe_accel_buffer_attach(b, 1, c, c->virtual_screen, true, &kRegion);
      fe_accel_buffer_detach(b, c);
    }
    return b;
  };
  fe_accel_buffer_struct *split = attached(FE_FORMAT_RGBA_16);
  ASSERT_NE(split, nullptr);
  const uint32_t high = split->textures[0], low = split->textures[1];
  ASSERT_NE(low, 0u);
  fe_release(split);
  // Both planes are BGRA_8 textures of that size, but a second name would
  // make this buffer's textures split.
  fe_accel_buffer_struct *plain = attached(FE_FORMAT_BGRA_8);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->textures[0], high);
  EXPECT_EQ(plain->textures[1], 0u);
  fe_accel_buffer_struct *again = attached(FE_FORMAT_RGBA_16);
  ASSERT_NE(again, nullptr);
  // The plain buffer left the pair alone, so it returns whole and in order, high plane first.
  EXPECT_EQ(again->textures[0], high);
  EXPECT_EQ(again->textures[1], low);
  fe_release(again);
  fe_release(plain);
  fe_accel_context_release(c);
}

}  // namespace
