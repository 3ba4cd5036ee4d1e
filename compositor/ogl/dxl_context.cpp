// LV::OGL::DXLContext: per-screen limits and capabilities, the hardware
// check, the shader preamble and window coordinates.

#include "compositor/ogl/dxl_context.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "compositor/ogl/gl_environment.h"
#include "compositor/ogl/gl_names.h"
#include "platform/libsystem/log.h"

namespace LV::OGL {

namespace {

// Adapts the renderer to the OpenGL context it is given. update runs on the current context: when
// the virtual screen changes it re-reads limits and extensions, derives the capability bits and
// shader preamble, and decides whether the hardware is supported. On each call it also records the
// host's framebuffer and matrices. window_bounds then maps regions to the current surface or the
// host window.
struct ExtensionBit {
  uint32_t bit;
  char const *name;
};

// update_limits tests each name here and sets its bit; capabilities that depend on the renderer
// are added afterwards by derive_capabilities.
constexpr ExtensionBit kExtensions[] = {
    {kCapClientStorage, "GL_DUZIDE_client_storage"},
    {kCapFence, "GL_DUZIDE_fence"},
    {kCapFloatPixels, "GL_DUZIDE_float_pixels"},
    {kCapObjectPurgeable, "GL_DUZIDE_object_purgeable"},
    {kCapTextureRange, "GL_DUZIDE_texture_range"},
    {kCapYCbCr422, "GL_DUZIDE_ycbcr_422"},
    {kCapFragmentShader, "GL_ARB_fragment_shader"},
    {kCapShaderObjects, "GL_ARB_shader_objects"},
    {kCapShadingLanguage100, "GL_ARB_shading_language_100"},
    {kCapTextureBorderClamp, "GL_ARB_texture_border_clamp"},
    {kCapTextureEnvCombine, "GL_ARB_texture_env_combine"},
    {kCapTextureEnvCrossbar, "GL_ARB_texture_env_crossbar"},
    {kCapTextureNonPowerOfTwo, "GL_ARB_texture_non_power_of_two"},
    {kCapTextureRectangle, "GL_ARB_texture_rectangle"},
    {kCapVertexBufferObject, "GL_ARB_vertex_buffer_object"},
    {kCapVertexShader, "GL_ARB_vertex_shader"},
    {kCapFramebufferObject, "GL_EXT_framebuffer_object"},
    {kCapTextureFilterAnisotropic, "GL_EXT_texture_filter_anisotropic"},
    {kCapTextureLodBias, "GL_EXT_texture_lod_bias"},
    {kCapTextureFloat, "GL_ARB_texture_float"},
};

// update requires all four bits together.
constexpr uint32_t kShaderSet =
    kCapShaderObjects | kCapShadingLanguage100 | kCapFragmentShader | kCapVertexShader;

bool is_one_of(uint32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t i : ids)
    if (id == i) return true;
  return false;
}

// A limit from the environment lowers the GL's value only from 1 up.
int lowered(int gl_value, int env_value) {
  // With a GL value of 16384, an environment value of 4096 gives 4096, while 0, -1 or 32768 leave
  // 16384.
  return env_value >= 1 && env_value < gl_value ? env_value : gl_value;
}

}  // namespace

// Takes its own references to the context and pixel format, which the destructor releases. A null
// pixel_format falls back to the one the context was made with.
DXLContext::DXLContext(DXLContextObj ctx, DXLPixelFormatObj pixel_format)
    : GLContext(DXLGetDispatch(ctx)),
      ctx_(DXLRetainContext(ctx)),
      pixel_format_(DXLRetainPixelFormat(pixel_format ? pixel_format : DXLGetPixelFormat(ctx))) {
  backend_ctx_ = ctx_;
}

DXLContext::~DXLContext() {
  // GL objects can only be deleted while the context is current.
  if (ctx_ && DXLGetCurrentContext() == ctx_) purge();
  DXLReleasePixelFormat(pixel_format_);
  DXLReleaseContext(ctx_);
}

// The disabled list is checked first, so a name on it counts as absent even when the driver
// reports it.
bool DXLContext::check_extension(char const *extensions, char const *more, char const *name) {
  std::string const &disabled = GLEnvironment::get().disabled_extensions;
  if (!disabled.empty() && search_extension_list(disabled.c_str(), name)) {
    x_log("Lumavis: disabling OpenGL extension %s\n", name);
    return false;
  }
  return search_extension_list(extensions, name) || search_extension_list(more, name);
}

// Clears the derived bits first, so they follow from the extension bits and id alone. For id
// 0x21900 with float pixels and non-power-of-two textures, the rules add kCapNonPowerOfTwo2D,
// kCapAnalyticShapes, kCapSlowBranches and kCapFloatTextures. The workarounds then take away
// kCapNonPowerOfTwo2D and kCapFloatTextures.
uint32_t DXLContext::derive_capabilities(uint32_t caps, uint32_t id, bool disable_workarounds) {
  caps &= ~(kCapNonPowerOfTwo2D | kCapAnalyticShapes | kCapSlowBranches | kCapColorLookupTables |
            kCapColorCubes | kCapFloatTextures);
  if (caps & kCapTextureNonPowerOfTwo) caps |= kCapNonPowerOfTwo2D;
  // An id of 0, which update_limits passes when the renderer query fails, gets no analytic shapes
  // and therefore no float textures.
  if (!is_one_of(id, {0, 0x21800, 0x24000, 0x24200})) caps |= kCapAnalyticShapes;
  if (is_one_of(id, {0x21800, 0x21900, 0x21a00, 0x22400, 0x24000, 0x24200}))
    caps |= kCapSlowBranches;
  if (is_one_of(id, {0x22400, 0x22600})) caps |= kCapColorLookupTables;
  if (is_one_of(id, {0x24000, 0x24200})) caps |= kCapColorLookupTables | kCapColorCubes;
  // Must follow the kCapAnalyticShapes step, whose result it tests.
  uint32_t const need = kCapFloatPixels | kCapTextureNonPowerOfTwo | kCapAnalyticShapes;
  if ((caps & need) == need) caps |= kCapFloatTextures;
  if (!disable_workarounds) {
    if (is_one_of(id, {0x21800, 0x21900})) caps &= ~kCapNonPowerOfTwo2D;
    if ((caps & kCapFloatTextures) && is_one_of(id, {0x21800, 0x21900, 0x22400, 0x24000, 0x24200}))
      caps &= ~kCapFloatTextures;
  }
  return caps;
}

std::string DXLContext::shader_preamble_for(uint32_t capabilities) {
  // Defining the precision qualifiers as nothing removes them from the shader text that follows.
  std::string s = "#define lowp\n#define mediump\n#define highp\n";
  if (capabilities & kCapSlowBranches) s += "#define SLOW_BRANCHES\n";
  s += "\n";
  return s;
}

void DXLContext::update_limits(int screen) {
  GLEnvironment const &env = GLEnvironment::get();
  int32_t id = 0;
  if (!pixel_format_ || DXLDescribePixelFormat(pixel_format_, screen, kDXLPFARendererID, &id) != 0)
    id = 0;
  // Drops the top and low bytes and bits 15 and 16, so 0x1024400 becomes 0x24400. The ids in
  // derive_capabilities are compared in this masked form.
  uint32_t const renderer_id = uint32_t(id) & 0xfe7f00;

  // Two elements because GL_MAX_VIEWPORT_DIMS writes two values. A failed query leaves the array
  // untouched, so it is zeroed between queries to keep an earlier limit from being taken for the
  // next.
  int v[2] = {0, 0};
  gl_->GetIntegerv(GL_MAX_TEXTURE_SIZE, v);
  int size = v[0];
  v[0] = 0;
  gl_->GetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, v);
  // Keeps the larger of the plain and rectangle texture limits.
  if (v[0] < size) size = v[0];
  v[0] = 0;
  gl_->GetIntegerv(GL_MAX_TEXTURE_UNITS, v);
  int units = v[0];
  v[0] = v[1] = 0;
  gl_->GetIntegerv(GL_MAX_VIEWPORT_DIMS, v);
  max_viewport_width_ = v[0];
  v[0] = 0;
  gl_->GetIntegerv(GL_MAX_ELEMENTS_INDICES, v);
  // Negative values become 0 before the conversion, which would otherwise turn them into huge
  // counts.
  max_indices_ = uint32_t(v[0] > 0 ? v[0] : 0);
  v[0] = 0;
  gl_->GetIntegerv(GL_MAX_ELEMENTS_VERTICES, v);
  max_vertices_ = uint32_t(v[0] > 0 ? v[0] : 0);
  tile_pixel_limit_ = 4194304;

  int const lowered_units = lowered(units, env.max_texture_units);
  if (lowered_units != units) x_log("Lumavis: maximum %d texture units\n", lowered_units);
  int const lowered_size = lowered(size, env.max_texture_size);
  if (lowered_size != size) x_log("Lumavis: maximum texture %d pixels\n", lowered_size);
  texture_units_ = unsigned(lowered_units > 0 ? lowered_units : 0);
  max_texture_size_ = lowered_size;

  auto const *extensions = reinterpret_cast<char const *>(gl_->GetString(GL_EXTENSIONS));
  uint32_t caps = 0;
  for (ExtensionBit const &e : kExtensions)
    if (check_extension(extensions, nullptr, e.name)) caps |= e.bit;
  // The preamble is built from the derived bits, so this has to come first.
  capabilities_ = derive_capabilities(caps, renderer_id, env.disable_workarounds);
  preamble_ = shader_preamble_for(capabilities_);
}

bool DXLContext::update() {
  update_count_++;
  int32_t screen = 0;
  DXLGetVirtualScreen(ctx_, &screen);
  // Limits and support depend on the renderer behind the virtual screen, so they are worked out
  // again only when it changes. The hardware warning is therefore not repeated on every update.
  if (screen != last_screen_) {
    update_limits(screen);
    int32_t db = 0;
    if (pixel_format_ && DXLDescribePixelFormat(pixel_format_, screen, kDXLPFADoubleBuffer, &db) == 0 && db)
      dxl_flags_ |= kDoubleBuffered;
    else
      dxl_flags_ &= uint8_t(~kDoubleBuffered);
    last_screen_ = screen;
    purge();
    // Gathers every unmet need, so one warning lists them all.
    std::string missing;
    if (texture_units_ < 2) missing += "; need two or more texture units";
    if (!(capabilities_ & kCapTextureRectangle)) missing += "; need ARB_texture_rectangle extension";
    if (!(capabilities_ & kCapFramebufferObject)) missing += "; need EXT_framebuffer_object extension";
    if ((capabilities_ & kShaderSet) != kShaderSet) missing += "; need ARB shader extensions";
    if (missing.empty()) {
      dxl_flags_ |= kSupported;
    } else {
      dxl_flags_ &= uint8_t(~kSupported);
      x_log_warn("Lumavis: unsupported graphics hardware%s\n", missing.c_str());
    }
  }
  // The host may change its framebuffer and matrices between calls, so these are read every time.
  int fb = 0;
  gl_->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  host_framebuffer_ = uint32_t(fb);
  gl_->GetFloatv(GL_MODELVIEW_MATRIX, host_modelview_);
  gl_->GetFloatv(GL_PROJECTION_MATRIX, host_projection_);
  // set_matrices gets copies, which keeps the recorded host matrices out of its reach.
  float mv[16], pr[16];
  std::copy(host_modelview_, host_modelview_ + 16, mv);
  std::copy(host_projection_, host_projection_ + 16, pr);
  set_matrices(mv, pr);
  return supported();
}

LV::Bounds DXLContext::window_bounds(LV::Bounds const &r) const {
  LV::Bounds w = r;
  // A surface has its own origin: with surface bounds at (100,50), a region at (120,60) moves to
  // (20,10). The flip and the scissor offsets below apply to the host window and are skipped.
  if (surface_top_) {
    w.x -= surface_top_->bounds.x;
    w.y -= surface_top_->bounds.y;
    return w;
  }
  // Flips the region vertically: with host_viewport_[3] at 600, y 10 and height 20 give 570. The
  // height is subtracted too because the opposite edge becomes the origin.
  if (feature_flags_ & 0x1) w.y = host_viewport_[3] - w.y - w.height;
  w.x += scissor_offset_x_;
  w.y += scissor_offset_y_;
  return w;
}

}  // namespace LV::OGL
