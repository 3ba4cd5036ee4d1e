// LV::OGL::GLContext: properties, the state mirror, matrices and viewports,
// drawing from the vertex array, offscreen surfaces and vertex buffers.

#include "compositor/ogl/gl_context.h"

#include <cstring>

#include "compositor/ogl/gl_matrix.h"
#include "compositor/ogl/gl_names.h"
#include "compositor/ogl/gl_shader.h"
#include "compositor/primitives/blur.h"

namespace LV::OGL {

namespace {

// Factors for glBlendFunc(), used for colour and alpha alike.
struct BlendFactors {
  unsigned source, destination;
};

// Indexed by blend function number, so the order is fixed. The factors expect premultiplied
// colour: in the third row, half-transparent red (0.5, 0, 0, 0.5) over opaque white gives (1, 0.5,
// 0.5, 1).
constexpr BlendFactors kBlendFactors[13] = {
    {GL_ZERO, GL_ZERO},
    {GL_ONE, GL_ZERO},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_DST_ALPHA, GL_ZERO},
    {GL_ONE_MINUS_DST_ALPHA, GL_ZERO},
    {GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE_MINUS_DST_ALPHA, GL_ONE},
    {GL_ZERO, GL_SRC_ALPHA},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA},
    {GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE},
    {GL_DST_COLOR, GL_ZERO},
};

// Smallest side of a newly created surface texture: a request for 10 by 300 allocates 64 by 300,
// which can later serve other small requests from the pool.
constexpr unsigned kMinSurfaceSize = 64;

void identity(float *m) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// An unknown mode gives ~0u and not 0, because 0 is a valid GL mode, GL_POINTS.
unsigned gl_mode(PrimitiveMode mode) {
  switch (mode) {
    case kPrimitiveQuads: return GL_QUADS;
    case kPrimitiveTriangles: return GL_TRIANGLES;
    case kPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
  }
  return ~0u;
}

// Rounds up to a multiple of to: 1000 with 1024 gives 2023 / 1024 * 1024 = 1024. A multiple stays
// as it is, and 0 stays 0.
uint64_t round_up(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

}  // namespace

// Identity matrices keep coordinates unchanged until set_matrices() supplies the host's.
GLContext::GLContext(DXLDispatch const *gl) : gl_(gl) {
  identity(host_modelview_);
  identity(host_projection_);
  identity(window_matrix_);
  identity(ortho_matrix_);
}

GLContext::~GLContext() = default;

// Answers from the limits and capability bits and leaves unknown properties to the base class.
uint32_t GLContext::get(ContextProperty p) {
  switch (unsigned(p)) {
    // glGetError() clears the error it returns, so asking twice gives different answers.
    case kPropertyError: return gl_->GetError();
    case kPropertyMaxIndices: return max_indices_;
    case kPropertyMaxVertices: return max_vertices_;
    case kPropertyTextureUnits: return texture_units_;
    case kPropertyQuads: return 1;
    case kPropertyHardwareScissor: return 1;
    case kPropertyFloatTextures: return (capabilities_ & kCapFloatTextures) != 0;
    case kPropertyTextureEnvCrossbar: return (capabilities_ & kCapTextureEnvCrossbar) != 0;
    case kPropertyVertexBuffers: return (capabilities_ & kCapVertexBufferObject) != 0;
    case kPropertyAnalyticShapes: return (capabilities_ & kCapAnalyticShapes) != 0;
    case kPropertyImageSlots: return 2;
    case kPropertyColorLookupTables: return (capabilities_ & kCapColorLookupTables) != 0;
    case kPropertyColorCubesOnly: return (capabilities_ & kCapColorCubes) != 0;
    default: return Context::get(p);
  }
}

void GLContext::purge() {
  purge_shaders();
  Context::purge();
}

// Brings the mirror and GL to a common starting point. Blending, textures and shader are set in
// the mirror without GL calls, so the context must already have them off when this runs; scissor
// rectangle, dithering, clear colour and active unit are set in both.
void GLContext::init_state() {
  // The viewport found here counts as the host's, and viewport() returns to it after drawing into
  // a surface.
  gl_->GetIntegerv(GL_VIEWPORT, host_viewport_);
  matrix_ = window_matrix_;
  flags_ &= uint8_t(~kCustomProjection);
  state_generation_++;
  auto *c = const_cast<ContextState *>(committed_state());
  c->function = 0;
  memset(c->image_kind, 0, 3);
  memset(c->texcoord_mode, 0, 3);
  c->function_arg = 0;
  memset(c->color_program, 0, sizeof c->color_program);
  for (auto &s : c->texcoord_scale) s[0] = s[1] = 1;
  memset(c->texture_target, 0, sizeof c->texture_target);
  memset(c->texture_name, 0, sizeof c->texture_name);
  c->blend = kBlendFunctionCopy;
  committed_scissor_enabled_ = false;
  committed_scissor_ = LV::Bounds(0, 0, 0, 0);
  gl_->Scissor(0, 0, 0, 0);
  gl_->Disable(GL_DITHER);
  gl_->ClearColor(0, 0, 0, 0);
  gl_->ActiveTexture(GL_TEXTURE0);
  active_texture_ = 0;
  // 1 is no possible address of an aligned vertex array, so the next init_client_state() cannot
  // match it and sets the pointers.
  client_vertices_ = 1;
  flags_ |= kTexturesChanged;
}

// Resets the mirror in the middle of drawing while keeping the current target. init_state() would
// take the viewport of a bound surface for the host's and would switch back to the window matrix,
// so both are saved around it.
void GLContext::resync_state() {
  int32_t viewport_kept[4];
  std::memcpy(viewport_kept, host_viewport_, sizeof viewport_kept);
  // Keeping the pointer is enough: init_state() does not write to the matrices it may point to.
  float const *const matrix = matrix_;
  init_state();
  std::memcpy(host_viewport_, viewport_kept, sizeof viewport_kept);
  matrix_ = matrix;
  // Issues the viewport again for the surface in use, or for the host when there is none.
  if (surface_set_ && surface_set_->texture)
    viewport(0, 0, int(surface_set_->width), int(surface_set_->height));
  else
    viewport();
}

// Gives the context back to the host: arrays, shader, textures, matrices, blending and scissor
// return to plain values, and the mirror follows each step so that it still agrees with GL.
void GLContext::restore_state() {
  disable_client_state();
  if (current_shader_) {
    // The current shader's lookup table is dropped from the pending state too, or the next
    // update_texture() would bind it again.
    if (current_shader_->lut_unit >= 0 && in_frame()) {
      pending_state().texture_target[current_shader_->lut_unit] = 0;
      pending_state().texture_name[current_shader_->lut_unit] = 0;
    }
    gl_->UseProgram(0);
    current_shader_ = nullptr;
  }
  auto *c = const_cast<ContextState *>(committed_state());
  // Goes by the committed state, which holds what is really bound, and unbinds each texture from
  // the target it was bound to.
  for (unsigned u = 0; u < 6; u++) {
    if (!c->texture_name[u]) continue;
    set_active_texture(u);
    gl_->BindTexture(c->texture_target[u], 0);
    c->texture_name[u] = 0;
  }
  // The host's matrices are loaded only if update_state() replaced them for fixed-function
  // drawing. The matrix mode is left at modelview.
  if (flags_ & kCustomProjection) {
    gl_->MatrixMode(GL_PROJECTION);
    gl_->LoadMatrixf(host_projection_);
    gl_->MatrixMode(GL_MODELVIEW);
    gl_->LoadMatrixf(host_modelview_);
    flags_ &= uint8_t(~kCustomProjection);
  }
  set_active_texture(0);
  // The two tests read the committed blend state, so they must come before it is reset below.
  if (c->blend_function() != kBlendFunctionCopy) gl_->BlendFunc(GL_ONE, GL_ZERO);
  if (c->blending()) gl_->Disable(GL_BLEND);
  c->blend = kBlendFunctionCopy;
  if (committed_scissor_enabled_) gl_->Disable(GL_SCISSOR_TEST);
  committed_scissor_enabled_ = false;
  gl_->Scissor(0, 0, 0, 0);
  // Undoes the glDisable() in init_state().
  gl_->Enable(GL_DITHER);
}

// Skips the GL call when the unit is already active. This holds as long as glActiveTexture() calls
// made elsewhere also update active_texture_.
void GLContext::set_active_texture(unsigned unit) {
  if (unit == active_texture_) return;
  gl_->ActiveTexture(GL_TEXTURE0 + unit);
  active_texture_ = unit;
}

// Brings one unit's binding in line with the pending state, calling GL only for differences.
void GLContext::update_texture(unsigned u) {
  if (u >= 6) return;
  ContextState const &p = pending_state();
  auto *c = const_cast<ContextState *>(committed_state());
  if (p.texture_target[u] != c->texture_target[u]) {
    // A GL unit keeps a separate binding for each target, so the old one is cleared first. Going
    // from rectangle texture 7 to 2D texture 9 binds 0 to the rectangle target, then 9 to the 2D
    // target.
    if (c->texture_name[u]) {
      set_active_texture(u);
      gl_->BindTexture(c->texture_target[u], 0);
      c->texture_name[u] = 0;
    }
    c->texture_target[u] = p.texture_target[u];
    flags_ |= kTexturesChanged;
  }
  if (p.texture_name[u] != c->texture_name[u]) {
    if (p.texture_target[u]) {
      set_active_texture(u);
      gl_->BindTexture(p.texture_target[u], unsigned(p.texture_name[u]));
    }
    c->texture_name[u] = p.texture_name[u];
  }
}

// The bound is the last row of kBlendFactors; larger values are ignored.
void GLContext::load_blend_func(unsigned function) {
  if (function > kBlendFunctionMultiply) return;
  gl_->BlendFunc(kBlendFactors[function].source, kBlendFactors[function].destination);
}

// Sends the differences between pending and committed state to GL before a draw. The surface must
// already be set, since set_surface() chooses the matrix used here and invalidates the committed
// scissor.
void GLContext::update_state() {
  ContextState const &p = pending_state();
  auto *c = const_cast<ContextState *>(committed_state());
  unsigned const units = texture_units_ < 6 ? texture_units_ : 6;
  for (unsigned u = 0; u < units; u++) update_texture(u);

  update_shader(true);

  // With blending off the function has no effect, so a change is left pending and the committed
  // value goes on describing what GL holds.
  if (p.blending() && p.blend_function() != c->blend_function()) {
    load_blend_func(p.blend_function());
    // The enable bit keeps its committed value here, so the next test still notices when blending
    // itself has to be switched on.
    c->blend = uint8_t((c->blend & ContextState::kBlendEnabled) | p.blend_function());
  }
  if (p.blending() != c->blending()) {
    (p.blending() ? gl_->Enable : gl_->Disable)(GL_BLEND);
    c->blend = uint8_t((c->blend & 0xf) | (p.blend & ContextState::kBlendEnabled));
  }

  // The comparison uses the rectangle as requested, before window_bounds() maps it to the
  // framebuffer. A changed rectangle is not sent while scissoring is off.
  if (pending_scissor_enabled_ && !(pending_scissor_ == committed_scissor_)) {
    LV::Bounds const w = window_bounds(pending_scissor_);
    gl_->Scissor(w.x, w.y, w.width, w.height);
    committed_scissor_ = pending_scissor_;
  }
  if (pending_scissor_enabled_ != committed_scissor_enabled_) {
    (pending_scissor_enabled_ ? gl_->Enable : gl_->Disable)(GL_SCISSOR_TEST);
    committed_scissor_enabled_ = pending_scissor_enabled_;
  }

  if (p.function == kFunctionFixed) {
    // Fixed-function drawing takes its transform from GL's matrix stacks. matrix_ already holds
    // the whole transform, so it goes into the projection and the modelview becomes the identity.
    gl_->MatrixMode(GL_PROJECTION);
    gl_->LoadMatrixf(matrix_);
    gl_->MatrixMode(GL_MODELVIEW);
    gl_->LoadIdentity();
    // Tells restore_state() that the host's matrices have to be loaded again.
    flags_ |= kCustomProjection;
  }
}

// Keeps both host matrices for restore_state() and their product for drawing to the window.
void GLContext::set_matrices(float const *modelview, float const *projection) {
  memcpy(host_modelview_, modelview, sizeof host_modelview_);
  memcpy(host_projection_, projection, sizeof host_projection_);
  gl_matrix_multiply(host_projection_, host_modelview_, window_matrix_);
}

// Goes back to the window transform. The moving state_generation_ marks that the matrix has
// changed.
void GLContext::projection_matrix() {
  matrix_ = window_matrix_;
  state_generation_++;
}

void GLContext::projection_matrix(float l, float r, float b, float t) {
  float *m = ortho_matrix_;
  memset(m, 0, sizeof ortho_matrix_);
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[15] = 1;
  matrix_ = ortho_matrix_;
  state_generation_++;
}

void GLContext::viewport(int x, int y, int w, int h) { gl_->Viewport(x, y, w, h); }

void GLContext::viewport() {
  gl_->Viewport(host_viewport_[0], host_viewport_[1], host_viewport_[2], host_viewport_[3]);
}

void GLContext::init_client_state(Vertex const *vertices) {
  // Without a vertex buffer this is a memory address. With one bound, GL reads the pointer as a
  // byte offset into the buffer, so the address is replaced by that offset.
  uintptr_t address = reinterpret_cast<uintptr_t>(vertices);
  if (bound_buffer_ && bound_buffer_->vertex_name) {
    size_t offset = 0;
    if (!bound_buffer_->vertex_byte_offset(vertices, &offset)) return;
    address = offset;
  }
  // Consecutive draws from the same array skip the pointer calls. Code that changes these pointers
  // elsewhere has to reset client_vertices_.
  if (address == client_vertices_) return;
  auto const *base = reinterpret_cast<char const *>(address);
  int const stride = sizeof(Vertex);
  // Attribute 0 is the position, 1 the colour, and 2 to 4 the three texture coordinate pairs.
  // Colour bytes are normalized, so 255 reaches the shader as 1.0.
  gl_->VertexAttribPointer(0, 4, GL_DOUBLE, 0, stride, base + offsetof(Vertex, x));
  gl_->VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, 1, stride, base + offsetof(Vertex, color));
  gl_->VertexAttribPointer(2, 2, GL_FLOAT, 0, stride, base + offsetof(Vertex, s0));
  gl_->VertexAttribPointer(3, 2, GL_FLOAT, 0, stride, base + offsetof(Vertex, s1));
  gl_->VertexAttribPointer(4, 2, GL_FLOAT, 0, stride, base + offsetof(Vertex, s2));
  for (unsigned a = 0; a < 5; a++) gl_->EnableVertexAttribArray(a);
  client_vertices_ = address;
}

void GLContext::init_client_state_lines(LineVertex const *lines) {
  auto const *base = reinterpret_cast<char const *>(lines);
  int const stride = sizeof(LineVertex);
  gl_->VertexAttribPointer(0, 2, GL_FLOAT, 0, stride, base + offsetof(LineVertex, x));
  gl_->VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, 1, stride, base + offsetof(LineVertex, color));
  gl_->EnableVertexAttribArray(0);
  gl_->EnableVertexAttribArray(1);
  // A LineVertex supplies position and colour alone. Left enabled, the other arrays would still be
  // read through pointers of an earlier draw.
  for (unsigned a = 2; a < 5; a++) gl_->DisableVertexAttribArray(a);
  // Attributes 0 and 1 now describe lines, so the next Vertex draw must set its pointers again
  // even for an address used before.
  client_vertices_ = 1;
}

// Switches the arrays off and clears their pointers, so GL keeps no address of vertex memory that
// may be freed.
void GLContext::disable_client_state() {
  for (unsigned a = 0; a < 5; a++) gl_->DisableVertexAttribArray(a);
  gl_->VertexAttribPointer(0, 4, GL_FLOAT, 0, 0, nullptr);
  gl_->VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, 1, 0, nullptr);
  for (unsigned a = 2; a < 5; a++) gl_->VertexAttribPointer(a, 2, GL_FLOAT, 0, 0, nullptr);
  client_vertices_ = 1;
}

// first and last bound the index values used and are passed to glDrawRangeElements() as they are.
// Without indices, count vertices are drawn from the start of the array and the two are ignored.
void GLContext::draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                              Vertex const *vertices, unsigned first, unsigned last) {
  unsigned const m = gl_mode(mode);
  if (m == ~0u || count == 0) return;
  // Surfaces are switched only when something is drawn, so pushing and popping one without a draw
  // costs no framebuffer change. This precedes update_state(), which needs the new matrix and
  // scissor state.
  if (surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  update_state();
  init_client_state(vertices);
  if (!indices) {
    gl_->DrawArrays(m, 0, int(count));
  } else if (Buffer const *b = bound_buffer_; b && b->index_name) {
    // While an index buffer is bound the GL reads indices from it, at the
    // byte offset the pointer has inside the buffer's storage. Indices
    // from anywhere else are read from memory with the buffer unbound for
    // the call, never as an offset into a buffer they are not in.
    auto const p = reinterpret_cast<uintptr_t>(indices);
    auto const start = reinterpret_cast<uintptr_t>(b->index_data);
    // The whole index range must lie inside the buffer. With 1024 bytes and a start at byte 1000,
    // 12 indices end at 1024 and fit, while 13 do not.
    if (b->index_data && p >= start && p - start + count * sizeof(uint16_t) <= b->index_bytes) {
      gl_->DrawRangeElements(m, first, last, int(count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<void const *>(p - start));
    } else {
      gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      gl_->DrawRangeElements(m, first, last, int(count), GL_UNSIGNED_SHORT, indices);
      // Bound again because bound_buffer_ still names this buffer, and later draws rely on it.
      gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->index_name);
    }
  } else {
    gl_->DrawRangeElements(m, first, last, int(count), GL_UNSIGNED_SHORT, indices);
  }
  // After a draw the surface can no longer count as empty.
  if (surface_top_) surface_top_->is_clear = false;
}

// Same order as draw_elements(): surface, state, arrays. Here first is the starting vertex in
// lines, not a lowest index.
void GLContext::draw_lines(unsigned first, unsigned count, LineVertex const *lines) {
  if (!lines || count == 0) return;
  if (surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  update_state();
  init_client_state_lines(lines);
  gl_->DrawArrays(GL_LINES, int(first), int(count));
  if (surface_top_) surface_top_->is_clear = false;
}

// Even with wait set, glFlush() only submits the commands and does not wait for them to complete;
// finish() does.
void GLContext::flush(bool wait) { (wait ? gl_->Flush : gl_->FlushRender)(); }

void GLContext::finish() { gl_->Finish(); }

// Takes the first pooled surface that is large enough, or creates one. The result has a use count
// of 1 and may be larger than bounds. Null means the bounds are missing, empty or beyond the
// limits.
Surface *GLContext::create_surface(LV::Bounds const *bounds) {
  if (!bounds || bounds->width < 1 || bounds->height < 1) return nullptr;
  if (bounds->width > max_viewport_width_ || bounds->height > max_viewport_width_ ||
      bounds->width > max_texture_size_ || bounds->height > max_texture_size_)
    return nullptr;
  auto const w = uint32_t(bounds->width), h = uint32_t(bounds->height);
  for (Surface **at = &surface_pool_; *at; at = &(*at)->next) {
    Surface *s = *at;
    if (!s->texture || s->width < w || s->height < h) continue;
    *at = s->next;
    // Taken off the pool's list, so the link is cleared and no other request can find the surface.
    s->next = nullptr;
    s->use_count = 1;
    s->bounds = *bounds;
    set_surface_volatile(s, kSurfaceNotVolatile);
    return s;
  }
  auto *s = new Surface;
  s->use_count = 1;
  s->bounds = *bounds;
  s->width = w < kMinSurfaceSize ? kMinSurfaceSize : w;
  s->height = h < kMinSurfaceSize ? kMinSurfaceSize : h;
  s->min_filter = s->mag_filter = GL_LINEAR;
  s->target = GL_TEXTURE_RECTANGLE_ARB;
  gl_->GenTextures(1, &s->texture);
  // During a frame the new texture is bound through the mirror, which must know what unit 0 holds.
  // Otherwise it is bound directly and unbound again below.
  bool const frame = in_frame();
  if (frame) {
    pending_state().texture_target[0] = uint16_t(s->target);
    pending_state().texture_name[0] = s->texture;
    update_texture(0);
  } else {
    set_active_texture(0);
    gl_->BindTexture(s->target, s->texture);
  }
  gl_->TexParameteri(s->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_->TexParameteri(s->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_->TexParameteri(s->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_->TexParameteri(s->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A null pointer allocates the storage without filling it, so the contents are undefined until
  // something is cleared or drawn.
  gl_->TexImage2D(s->target, 0, GL_RGBA8, int(s->width), int(s->height), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  if (frame)
    pending_state().texture_name[0] = 0;
  else
    gl_->BindTexture(s->target, 0);
  return s;
}

// A surface without texture, whose width and height stay 0. finalize_surface() therefore makes no
// GL calls for it, and bind_surface() passes on just its image kind.
Surface *GLContext::create_null_surface() {
  auto *s = new Surface;
  s->use_count = 1;
  s->bounds = LV::Bounds(0, 0, 1, 1);
  s->min_filter = s->mag_filter = GL_LINEAR;
  s->image_kind = kImageNull;
  return s;
}

void GLContext::finalize_surface(Surface *s) {
  if (!s) return;
  if (s->width && s->height) {
    if (s->framebuffer) gl_->DeleteFramebuffers(1, &s->framebuffer);
    if (s->texture) gl_->DeleteTextures(1, &s->texture);
  }
  // The next set_surface() writes last_used through this pointer, so it must not outlive the
  // surface.
  if (surface_set_ == s) surface_set_ = nullptr;
  delete s;
}

// Directs drawing to s, or to the host's framebuffer when s is null or has no texture, and sets
// the matching viewport and projection. Callers record the new target in surface_set_ themselves.
void GLContext::set_surface(Surface *s) {
  if (surface_set_) surface_set_->last_used = update_count_;
  if (s && s->texture) {
    // The framebuffer object is made when the surface is first drawn into and kept until it is
    // finalized.
    if (!s->framebuffer) {
      gl_->GenFramebuffers(1, &s->framebuffer);
      gl_->BindFramebuffer(GL_FRAMEBUFFER_EXT, s->framebuffer);
      gl_->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, s->target, s->texture,
                                0);
    } else {
      gl_->BindFramebuffer(GL_FRAMEBUFFER_EXT, s->framebuffer);
    }
    viewport(0, 0, int(s->width), int(s->height));
    float const x = float(s->bounds.x), y = float(s->bounds.y);
    // Uses the allocated size, as the viewport does, so one unit stays one pixel. Bounds starting
    // at x = 100 with an allocated width of 64 project 100..164, even if only 50 were asked for.
    projection_matrix(x, x + float(s->width), y, y + float(s->height));
    if (s->clear_pending) {
      // glClear() is confined to the scissor rectangle, so scissoring goes off to reach the whole
      // texture. update_state() turns it on again where needed.
      if (committed_scissor_enabled_) {
        gl_->Disable(GL_SCISSOR_TEST);
        committed_scissor_enabled_ = false;
      }
      gl_->Clear(GL_COLOR_BUFFER_BIT);
      s->clear_pending = false;
      s->is_clear = true;
    }
  } else {
    gl_->BindFramebuffer(GL_FRAMEBUFFER_EXT, host_framebuffer_);
    viewport();
    projection_matrix();
  }
  // window_bounds() depends on the framebuffer drawn into, so the same rectangle can map
  // differently now. This impossible value forces glScissor() to be sent again.
  committed_scissor_ = LV::Bounds(-1, -1, -1, -1);
}

bool GLContext::set_surface_volatile(Surface *s, SurfaceVolatility v) {
  // Without purgeable objects a texture is never purged: its contents stay.
  if (!(capabilities_ & kCapObjectPurgeable) || !s) return true;
  s->volatility = v;
  return true;
}

// Puts the surface in the pending state as the image of a slot. The binding is normally left to
// update_state(); it happens here only if a filter has to change.
void GLContext::bind_surface(Surface *s, unsigned slot, TextureFilter min, TextureFilter mag) {
  if (!s || slot >= 3) return;
  unsigned min_filter = min, mag_filter = mag;
  ContextState &p = pending_state();
  if (s->texture) {
    unsigned const unit = slot_first_unit(p, slot);
    if (unit < 6) {
      p.texture_target[unit] = uint16_t(s->target);
      p.texture_name[unit] = s->texture;
      bool const rect = s->target != GL_TEXTURE_2D;
      // Rectangle textures are addressed in texels and need no scaling. A 2D texture 256 wide gets
      // 1/256, which turns texel positions into 0..1.
      p.texcoord_scale[slot][0] = rect ? 1.f : 1.f / float(s->width);
      p.texcoord_scale[slot][1] = rect ? 1.f : 1.f / float(s->height);
      // create_surface() allocates level 0 alone, so mipmap filtering is lowered to linear.
      if (min_filter == GL_LINEAR_MIPMAP_LINEAR) min_filter = GL_LINEAR;
      if (mag_filter == GL_LINEAR_MIPMAP_LINEAR) mag_filter = GL_LINEAR;
      if (min_filter != s->min_filter || mag_filter != s->mag_filter) {
        // glTexParameteri() acts on the texture bound to the active unit, so the pending binding
        // has to take effect first.
        update_texture(unit);
        set_active_texture(unit);
        gl_->TexParameteri(s->target, GL_TEXTURE_MIN_FILTER, int(min_filter));
        gl_->TexParameteri(s->target, GL_TEXTURE_MAG_FILTER, int(mag_filter));
        s->min_filter = uint16_t(min_filter);
        s->mag_filter = uint16_t(mag_filter);
      }
    }
  }
  p.image_kind[slot] = s->image_kind;
}

bool GLContext::function_supported(unsigned function) { return shader_function_supported(function); }

// Creates the record without any GL object; set_buffer() makes those on first use. Sizes are
// rounded up, so 100 index bytes become 1024.
Buffer *GLContext::allocate_buffer(unsigned long index_bytes, unsigned long vertex_bytes) {
  if (!(capabilities_ & kCapVertexBufferObject)) return nullptr;
  auto *b = new Buffer;
  b->index_bytes = round_up(index_bytes, 1024);
  b->vertex_bytes = round_up(vertex_bytes, 4096);
  return b;
}

void GLContext::set_buffer(Buffer *b) {
  // An offset into one buffer can equal an offset into another, so the vertex pointers must be set
  // again after any switch.
  client_vertices_ = 1;
  bound_buffer_ = b;
  if (!b) {
    gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl_->BindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }
  auto bind = [this](unsigned target, uint32_t &name, uint64_t bytes) {
    if (!bytes) return;
    // Storage is allocated once, along with the name. Binding the buffer again later keeps its
    // contents.
    bool const fresh = name == 0;
    if (fresh) gl_->GenBuffers(1, &name);
    gl_->BindBuffer(target, name);
    if (fresh) gl_->BufferData(target, intptr_t(bytes), nullptr, GL_STREAM_DRAW);
  };
  bind(GL_ELEMENT_ARRAY_BUFFER, b->index_name, b->index_bytes);
  bind(GL_ARRAY_BUFFER, b->vertex_name, b->vertex_bytes);
}

// glMapBuffer() works on whatever is bound to the target, so the buffer is bound first. A half
// that is already mapped is left alone, as mapping it twice is a GL error.
void GLContext::map_buffer(Buffer *b) {
  if (!b) return;
  if (bound_buffer_ != b) set_buffer(b);
  if (b->index_bytes && !b->index_mapped) {
    b->index_data = gl_->MapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY);
    // A failed mapping leaves the data pointer null and the flag false, so unmap_buffer() skips
    // that half.
    b->index_mapped = b->index_data != nullptr;
  }
  if (b->vertex_bytes && !b->vertex_mapped) {
    b->vertex_data = gl_->MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    b->vertex_mapped = b->vertex_data != nullptr;
  }
}

// Needed before drawing, as GL does not draw from a mapped buffer. The data pointers keep their
// old values: draw_elements() still subtracts index_data to turn an index pointer into an offset.
void GLContext::unmap_buffer(Buffer *b) {
  if (!b) return;
  if (bound_buffer_ != b) set_buffer(b);
  if (b->index_mapped) gl_->UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
  if (b->vertex_mapped) gl_->UnmapBuffer(GL_ARRAY_BUFFER);
  b->index_mapped = b->vertex_mapped = false;
  b->unmap_seed = update_seed_;
}

void GLContext::finalize_buffer(Buffer *b) {
  if (!b) return;
  // Unbinding first clears bound_buffer_, which would otherwise point to freed memory at the next
  // draw.
  if (bound_buffer_ == b) set_buffer(nullptr);
  if (b->index_name) gl_->DeleteBuffers(1, &b->index_name);
  if (b->vertex_name) gl_->DeleteBuffers(1, &b->vertex_name);
  delete b;
}

void GLContext::blur_surface(Surface *source, DXSize const *radius, DXSize const *offset) {
  // Outside a frame the call does nothing.
  if (in_frame()) blur_surface_cascade(*this, source, radius, offset);
}

}  // namespace LV::OGL
