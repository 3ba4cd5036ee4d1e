#ifndef HELVIN_COMPOSITOR_OGL_GL_CONTEXT_H
#define HELVIN_COMPOSITOR_OGL_GL_CONTEXT_H

// LV::OGL::GLContext: the renderer's operations as OpenGL calls through a
// dispatch table. It mirrors the GL state it has sent (texture bindings,
// blending, scissor, program) so that a draw sends only what changed, sets
// up matrices and viewports, draws offscreen surfaces as framebuffer
// objects on rectangle textures, maps vertex buffers and draws with the
// generated shaders of compositor/ogl/gl_shader.h.

#include <cstdint>
#include <memory>
#include <string>

#include "compositor/context/context.h"
#include "platform/dizuzi/gl/dxl.h"

namespace LV::OGL {

struct GLShader;
struct GLShaderKey;
class GLShaderTable;

// How colour and texture samples are combined (the fragment templates).
enum Function : uint8_t {
  kFunctionColor = 0,
  kFunctionTexture = 1,
  kFunctionTextureColor = 2,
  kFunctionTextureColorCoverage = 3,
  kFunctionTextureColorInverseCoverage = 4,
  kFunctionMix = 5,
  kFunctionMixByCoverage = 6,
  kFunctionColorTextureAlpha = 7,
  kFunctionBlur7 = 8,
  kFunctionBlur4 = 9,
  kFunctionBlur6 = 10,
  kFunctionBlur8 = 11,
  kFunctionFixed = 12,
};

// Blend functions and their GL factors (load_blend_func).
enum BlendFunction : uint8_t {
  kBlendFunctionClear = 0,
  kBlendFunctionCopy = 1,
  kBlendFunctionSourceOver = 2,
  kBlendFunctionSourceIn = 3,
  kBlendFunctionSourceOut = 4,
  kBlendFunctionSourceAtop = 5,
  kBlendFunctionDestinationOver = 6,
  kBlendFunctionDestinationIn = 7,
  kBlendFunctionDestinationOut = 8,
  kBlendFunctionDestinationAtop = 9,
  kBlendFunctionXor = 10,
  kBlendFunctionPlus = 11,
  kBlendFunctionMultiply = 12,
};

// Properties of the GL back end beyond those of the base.
inline constexpr ContextProperty kPropertyFloatTextures = ContextProperty(6);
inline constexpr ContextProperty kPropertyTextureEnvCrossbar = ContextProperty(7);
inline constexpr ContextProperty kPropertyVertexBuffers = ContextProperty(8);
inline constexpr ContextProperty kPropertyAnalyticShapes = ContextProperty(10);
inline constexpr ContextProperty kPropertyImageSlots = ContextProperty(11);

// Capability word bits.
enum : uint32_t {
  kCapClientStorage = 0x1,
  kCapFence = 0x2,
  kCapFloatPixels = 0x4,
  kCapObjectPurgeable = 0x8,
  kCapTextureRange = 0x10,
  kCapYCbCr422 = 0x20,
  kCapFragmentShader = 0x80,
  kCapShaderObjects = 0x100,
  kCapShadingLanguage100 = 0x200,
  kCapTextureBorderClamp = 0x400,
  kCapTextureEnvCombine = 0x800,
  kCapTextureEnvCrossbar = 0x1000,
  kCapTextureNonPowerOfTwo = 0x2000,
  kCapTextureRectangle = 0x4000,
  kCapVertexBufferObject = 0x8000,
  kCapVertexShader = 0x20000,
  kCapFramebufferObject = 0x40000,
  kCapTextureFilterAnisotropic = 0x80000,
  kCapTextureLodBias = 0x100000,
  kCapNonPowerOfTwo2D = 0x200000,
  kCapAnalyticShapes = 0x400000,
  kCapSlowBranches = 0x800000,
  kCapColorLookupTables = 0x1000000,
  kCapColorCubes = 0x2000000,
  kCapFloatTextures = 0x4000000,
  // Floating-point internal formats of the core GL (uploads of float
  // render images where the platform's float-pixel extension is missing).
  kCapTextureFloat = 0x8000000,
};

class GLContext : public Context {
 public:
  // gl: the dispatch table every call goes through (not owned).
  explicit GLContext(DXLDispatch const *gl);
  ~GLContext() override;

  // --- Back-end slots ---
  uint32_t get(ContextProperty p) override;
  void purge() override;
  void init_state() override;
  // After GL calls of another party within a frame: the mirror forgets
  // what it believed bound, as at the frame's start, while the host's
  // viewport and the projection in force stay the frame's (the other
  // party may have drawn into a bound surface), and the bound target's
  // viewport is set again.
  void resync_state();
  void restore_state() override;
  using Context::draw_elements;
  void draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                     Vertex const *vertices, unsigned first, unsigned last) override;
  void draw_lines(unsigned first, unsigned count, LineVertex const *lines) override;
  void flush(bool wait) override;
  void finish() override;
  Surface *create_surface(LV::Bounds const *bounds) override;
  Surface *create_null_surface() override;
  void finalize_surface(Surface *s) override;
  void set_surface(Surface *s) override;
  bool set_surface_volatile(Surface *s, SurfaceVolatility v) override;
  bool function_supported(unsigned function) override;
  // Draws s blurred by a Gaussian of the given deviations in device
  // pixels, moved by offset, through the caller's function, colour and
  // blending, within the current clip (gl_blur.cpp).
  void blur_surface(Surface *s, DXSize const *radius, DXSize const *offset) override;
  Buffer *allocate_buffer(unsigned long index_bytes, unsigned long vertex_bytes) override;
  void finalize_buffer(Buffer *b) override;
  void set_buffer(Buffer *b) override;

  // Binds surface s as the texture of image slot `slot`.
  void bind_surface(Surface *s, unsigned slot, TextureFilter min_filter, TextureFilter mag_filter) override;
  void map_buffer(Buffer *b);
  void unmap_buffer(Buffer *b);
  // Sets numbered uniform `index` of the pending state's program.
  void function_uniform(unsigned index, unsigned long components, float const *values) override;
  // The text every shader source starts with.
  virtual char const *shader_preamble() const = 0;
  // A scissor rectangle in the coordinates of the framebuffer drawn into.
  virtual LV::Bounds window_bounds(LV::Bounds const &r) const = 0;
  // Binds a lookup-table image as a 2D texture on GL unit `unit`.
  virtual void bind_table_image(unsigned unit, LV::Render::Image *image) = 0;

  // --- GL state ---
  void set_matrices(float const *modelview, float const *projection);
  void projection_matrix();
  void projection_matrix(float left, float right, float bottom, float top);
  void viewport();
  void viewport(int x, int y, int w, int h);
  void update_state();
  void update_texture(unsigned unit);
  void set_active_texture(unsigned unit);
  void load_blend_func(unsigned function);

  // --- Generated shaders (gl_shader.cpp) ---
  void update_shader(bool bind_textures);
  GLShader *get_shader(ContextState const *state);
  GLShader *create_shader(ContextState const *state, GLShaderKey const *key, int texture_count);
  void shader_uniform(unsigned index, unsigned long components, float const *values);
  bool shader_function_supported(unsigned function);
  void purge_shaders();
  // The programs made so far (tests, diagnostics).
  size_t shader_count() const;

  // The GL unit of image slot `slot`'s first texture in state s.
  static unsigned slot_first_unit(ContextState const &s, unsigned slot);

  DXLDispatch const *gl() const { return gl_; }
  // Replaces the dispatch table (a wrapper that observes the calls).
  void set_dispatch(DXLDispatch const *gl) { gl_ = gl; }
  uint32_t capabilities() const { return capabilities_; }
  unsigned texture_units() const { return texture_units_; }
  int32_t max_texture_size() const { return max_texture_size_; }
  float const *matrix_in_force() const { return matrix_; }
  // Whether a frame's vertex array and state records are installed.
  bool in_frame() const { return vertices_ != nullptr; }

 protected:
  DXLDispatch const *gl_;

  // Limits and capabilities, read by the platform subclass.
  unsigned texture_units_ = 0;
  int32_t max_texture_size_ = 0;
  uint32_t tile_pixel_limit_ = 4194304;
  int32_t max_viewport_width_ = 0;
  uint32_t max_indices_ = 0, max_vertices_ = 0;
  uint32_t capabilities_ = 0;

  unsigned active_texture_ = 0;
  GLShader *current_shader_ = nullptr;
  unsigned vertex_shaders_[3] = {0, 0, 0};
  std::unique_ptr<GLShaderTable> shaders_;

  int32_t host_viewport_[4] = {0, 0, 0, 0};
  float host_modelview_[16] = {};
  float host_projection_[16] = {};
  float window_matrix_[16] = {};
  float ortho_matrix_[16] = {};
  float const *matrix_ = window_matrix_;
  uintptr_t client_vertices_ = 1;  // 1: none set up
  uint8_t flags_ = 0;
  uint32_t host_framebuffer_ = 0;
  uint32_t update_count_ = 0;
  Buffer *bound_buffer_ = nullptr;

  static constexpr uint8_t kTexturesChanged = 0x1;
  static constexpr uint8_t kCustomProjection = 0x4;

 private:
  void init_client_state(Vertex const *vertices);
  void init_client_state_lines(LineVertex const *lines);
  void disable_client_state();
};

}  // namespace LV::OGL

#endif
