// The accelerator function tables: contexts through both, the software
// table's choice of a virtual screen for a pbuffer format, the software
// context kind.

#include <vector>

#include "image/engine/format.h"
#include "image/gpu/gl/accel.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/dizuzi/gl/dxls.h"
#include "tests/image/gpu/gl/gl_backend_support.h"

namespace {

using fe_gl_test::GLBackendTest;

constexpr uint32_t k32 = 0x4000;        // an 8-bit integer mode
constexpr uint32_t k64 = 0x100000;      // a 16-bit integer mode
constexpr uint32_t k128 = 0x4000000;    // a 128-bit float mode
constexpr uint32_t k256 = 0x10000000;   // a 256-bit float mode

struct Screen {
  uint32_t modes;
  int16_t rank;
  uint32_t mask;
};

// A software pixel format of the screens, linked in order.
std::vector<DXLSVirtualScreen> software_format(const std::vector<Screen> &screens) {
  std::vector<DXLSVirtualScreen> list(screens.size());
  for (size_t i = 0; i < screens.size(); i++) {
    list[i] = DXLSVirtualScreen{};
    list[i].renderer_id = kDXLRendererIDSoftwareFloat;
    list[i].color_modes = screens[i].modes;
    list[i].rank = screens[i].rank;
    list[i].display_mask = screens[i].mask;
    list[i].next = i + 1 < screens.size() ? &list[i + 1] : nullptr;
  }
  return list;
}

TEST_F(GLBackendTest, SoftwarePbufferFormatChoosesItsScreen) {
  const struct {
    std::vector<Screen> screens;
    uint32_t format;
    int32_t chosen;  // -1: cannot attach
  } table[] = {
      // Float formats on 32-bit integer screens only: after the 128-bit class
      // the retry takes the 32-bit one.
      {{{k32, 0, 1}}, FE_FORMAT_RGBA_F, 0},
      {{{k128, 2, 1}, {k256, 0, 1}, {k128, 1, 1}}, FE_FORMAT_RGBA_F, 2},
      {{{k32, 0, 1}, {k128, 0, 1}}, FE_FORMAT_RGBA_16, 1},
      {{{k64, 0, 1}, {k128, 0, 1}}, FE_FORMAT_RGBA_16, 0},
      {{{k32, 3, 1}, {k32, 1, 1}, {k32, 1, 1}}, FE_FORMAT_BGRA_8, 1},
      {{{k32, 0, 2}}, FE_FORMAT_BGRA_8, -1},   // no screen of the display
      {{{k32, 0, 1}}, FE_FORMAT_ALPHA_F, -1},  // a 32-bit float format wants nothing
  };
  for (const auto &row : table) {
    std::vector<DXLSVirtualScreen> list = software_format(row.screens);
    DXLContextObj ctx = nullptr;
    ASSERT_EQ(dxlsCreateContext(&ctx, list.data(), nullptr), kDXLNoError);
    const bool attached = fe_dxls_set_pbuffer(list.data(), ctx, nullptr, row.format, 0, 1);
    EXPECT_EQ(attached, row.chosen >= 0) << fe_format_name(row.format);
    if (attached) {
      EXPECT_EQ(dxlsGetVirtualScreen(ctx), row.chosen) << fe_format_name(row.format);
    }
    dxlsDestroyContext(ctx, list.data());
  }
}

TEST_F(GLBackendTest, ContextsThroughBothTables) {
  // Without pixel format and share context the attribute lists still find one.
  void *made = nullptr;
  DXLContextObj hardware = fe_dxl_create_context(nullptr, FE_FORMAT_BGRA_8, nullptr, &made);
  ASSERT_NE(hardware, nullptr);
  EXPECT_NE(made, nullptr);
  EXPECT_FALSE(DXLSwapLimitEnabled(hardware));
  fe_accel_dxl_vtable()->destroy_context(hardware, made);
  // One made on the given pixel format keeps its renderers.
  hardware = fe_dxl_create_context(format, FE_FORMAT_RGBA_F, nullptr, nullptr);
  ASSERT_NE(hardware, nullptr);
  fe_accel_dxl_vtable()->destroy_context(hardware, nullptr);

  void *software_format = nullptr;
  DXLContextObj software = fe_dxls_create_context(nullptr, FE_FORMAT_BGRA_8, nullptr, &software_format);
  ASSERT_NE(software, nullptr);
  EXPECT_EQ(software_format, dxlsDefaultPixelFormat());
  uint32_t mask = 0, id = 0;
  EXPECT_TRUE(fe_accel_dxls_vtable()->screen_info(software_format, 0, &mask, &id));
  EXPECT_EQ(id, uint32_t(kDXLRendererIDSoftwareFloat));
  EXPECT_FALSE(fe_accel_dxls_vtable()->screen_info(software_format, 1, &mask, &id));
  // A GL back-end context on the software table.
  fe_context_struct *c = fe_context_gl_new(software, software_format, fe_accel_dxls_vtable(), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(fe_context_gl_is_DXLS_based(c));
  EXPECT_EQ(fe_accel_get(fe_context_accel(c), 1, 0), 2);
  fe_release(c);
  fe_accel_dxls_vtable()->destroy_context(software, nullptr);
}

TEST_F(GLBackendTest, PbuffersThroughTheHardwareTable) {
  const fe_accel_vtable *t = fe_accel_dxl_vtable();
  void *pbuffer = t->create_pbuffer(FE_FORMAT_BGRA_8, 1, 8.9, 4.2);
  ASSERT_NE(pbuffer, nullptr);
  EXPECT_EQ(t->create_pbuffer(FE_FORMAT_BGRA_8, 1, 0, 4), nullptr);
  EXPECT_TRUE(t->set_pbuffer(format, context, pbuffer, FE_FORMAT_BGRA_8, 0, 1));
  EXPECT_TRUE(t->set_pbuffer(format, context, nullptr, FE_FORMAT_BGRA_8, 0, 1));
  t->destroy_pbuffer(pbuffer);
  EXPECT_EQ(t->total_vram(1), 0u);  // the renderer is not a hardware one
  EXPECT_EQ(t->context_screen(context), 0);
}

}  // namespace
