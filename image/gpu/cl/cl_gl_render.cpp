// The tiled render of an OpenCL context into a GL context: the GL context
// and its texture-range extension, the tile plan, the render tile by tile
// into shared textures drawn as quads, and the GL state put back after.

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/cl/cl_gl_texture.h"
#include "image/gpu/gl/accel.h"
#include "platform/libsystem/log.h"

namespace {

// FE_CL_GL_MAX_TILE_SIZE, read at the first tiled render of the process.
int64_t g_tile_limit = 0;
// Guards the one read of g_tile_limit, so contexts rendering on several threads see the finished
// value.
std::once_flag g_tile_checked;

// Text that is not a number gives 0 from atoll, and zero or a negative value means no limit to
// fe_cl_gl_plan_tiles.
void read_tile_limit() {
  if (const char *text = std::getenv("FE_CL_GL_MAX_TILE_SIZE")) g_tile_limit = std::atoll(text);
  if (g_tile_limit > 0) x_log("setting CL GL max tile size to %d\n", static_cast<int>(g_tile_limit));
}

// The cast is unchecked; callers test fe_context_cl_p first.
fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

// A side as a whole number of pixels: NaN, negative and oversized sides
// give none.
uint64_t whole_side(double v) {
  // Written as a negated test because NaN fails every comparison and so lands here too. Fractions
  // round up: 100.25 gives 101, so the partly covered last pixel gets a tile.
  if (!(v > 0 && v <= 2147483647.0)) return 0;
  return static_cast<uint64_t>(std::ceil(v));
}

// The GL state a tiled render changes, saved before and put back after.
struct SavedState {
  int framebuffer = 0;
  float color[4] = {1, 1, 1, 1};
  bool rect_enabled = false;
  int rect_binding = 0;
};

// Besides reading the state this enables rectangle texturing when it was off, which the flag in
// the result lets restore_state undo. It has to run before the render binds its own framebuffer,
// or that one would be saved as the caller's.
SavedState save_state(const DXLDispatch *d) {
  SavedState s;
  d->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &s.framebuffer);
  d->GetFloatv(GL_CURRENT_COLOR, s.color);
  s.rect_enabled = d->IsEnabled(GL_TEXTURE_RECTANGLE_ARB) != 0;
  if (!s.rect_enabled) d->Enable(GL_TEXTURE_RECTANGLE_ARB);
  d->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &s.rect_binding);
  return s;
}

void restore_state(const DXLDispatch *d, const SavedState &s) {
  if (!s.rect_enabled) d->Disable(GL_TEXTURE_RECTANGLE_ARB);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<unsigned>(s.rect_binding));
  using Color4f = void (*)(float, float, float, float);
  // The colour is put back only when the lookup by name finds the function.
  if (auto color = reinterpret_cast<Color4f>(d->GetProcAddress("glColor4f")))
    color(s.color[0], s.color[1], s.color[2], s.color[3]);
  d->BindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<unsigned>(s.framebuffer));
}

}  // namespace

// A null GL context is ignored and the one set before stays. The pointer is stored without a
// retain here, so the GL context must stay alive until it is replaced or fe_cl_context_release_GL
// has run.
void fe_cl_context_set_GL_context(fe_context_struct *context, DXLContextObj gl_context) {
  if (!fe_context_cl_p(context) || gl_context == nullptr) return;
  fe_context_cl_struct *c = cl_of(context);
  if (c->gl_target == nullptr || c->gl_target != gl_context) {
    // GetString answers for the current GL context, so the new one is made current first. The
    // extension is looked up only when the context changes.
    fe_gl_scoped_current current(gl_context);
    const auto *extensions = reinterpret_cast<const char *>(DXLGetDispatch(gl_context)->GetString(GL_EXTENSIONS));
    if (extensions != nullptr && fe_gl_extension_present(extensions, "GL_DUZIDE_texture_range"))
      c->cl_flags |= FE_CL_TEXTURE_RANGE;
    else
      c->cl_flags &= static_cast<uint8_t>(~FE_CL_TEXTURE_RANGE);
    c->cl_flags |= FE_CL_HAS_GL_CONTEXT;
  }
  // Applied on each call, after the lookup, so the environment switch wins over what the extension
  // list says.
  if (fe_cl_environment_switches().texture_range_disabled) c->cl_flags &= static_cast<uint8_t>(~FE_CL_TEXTURE_RANGE);
  if (c->gl_target != gl_context && c->gl_target != nullptr && c->framebuffer != 0) {
    // The framebuffer object belongs to the GL context it was made in.
    fe_gl_scoped_current current(static_cast<DXLContextObj>(c->gl_target));
    DXLGetDispatch(static_cast<DXLContextObj>(c->gl_target))->DeleteFramebuffers(1, &c->framebuffer);
    c->framebuffer = 0;
  }
  // Stored last, since the deletion above still needs the old context.
  c->gl_target = gl_context;
}

void fe_cl_context_set_max_rect_GL_texture(fe_context_struct *context, float size) {
  if (fe_context_cl_p(context)) cl_of(context)->max_rect = size;
}

// Example: 1000.5 x 600 with max_rect 512, no tile limit and a larger device gives 512 x 512
// tiles. The width rounds up to 1001, so there are 2 columns, the last 489 wide, and 2 rows, the
// last 88 high.
fe_cl_gl_tile_plan fe_cl_gl_plan_tiles(double width, double height, float max_rect, int64_t tile_limit,
                                       double device_width, double device_height) {
  fe_cl_gl_tile_plan plan;
  if (!(max_rect > 0)) return plan;
  double tile = max_rect;
  if (tile_limit > 0) tile = std::min(tile, static_cast<double>(tile_limit));
  const double tw = std::min(tile, device_width), th = std::min(tile, device_height);
  // A side below 1 would truncate to 0 and become the divisor further down.
  if (!(tw >= 1) || !(th >= 1)) return plan;
  plan.tile_width = static_cast<uint64_t>(tw);
  plan.tile_height = static_cast<uint64_t>(th);
  const uint64_t w = whole_side(width), h = whole_side(height);
  if (w == 0 || h == 0) return plan;
  plan.columns = (w + plan.tile_width - 1) / plan.tile_width;
  plan.rows = (h + plan.tile_height - 1) / plan.tile_height;
  // An exact multiple leaves remainder 0, and then the last tile is a full one: 1024 over 512
  // gives 512, not 0.
  plan.last_width = w % plan.tile_width != 0 ? w % plan.tile_width : plan.tile_width;
  plan.last_height = h % plan.tile_height != 0 ? h % plan.tile_height : plan.tile_height;
  return plan;
}

// Each tile gets a shared texture, which is cleared through the context's framebuffer object,
// filled by function as the OpenCL destination and then drawn as a quad into the framebuffer the
// caller had bound. No return lies between save_state and restore_state, so the GL state is put
// back even when no tile is drawn.
void fe_cl_context_render_with_gpu(fe_context_struct *context, fe_cl_render_fn function, uint32_t texture_format,
                                   uint32_t render_format, void *info, DXRect rect, DXAffineTransform matrix) {
  if (!fe_context_cl_p(context) || function == nullptr) return;
  fe_context_cl_struct *c = cl_of(context);
  auto *gl = static_cast<DXLContextObj>(c->gl_target);
  if (gl == nullptr) return;
  fe_gl_scoped_current current(gl);
  const DXLDispatch *d = DXLGetDispatch(gl);
  const SavedState saved = save_state(d);
  // Made on first use and kept for later renders, until the GL context changes or is released.
  if (c->framebuffer == 0) d->GenFramebuffers(1, &c->framebuffer);
  d->BindFramebuffer(GL_FRAMEBUFFER_EXT, c->framebuffer);
  if (c->max_rect > 0) {
    std::call_once(g_tile_checked, read_tile_limit);
    double limits[2] = {0, 0};
    fe_cl_texture_limits(context, limits, nullptr);
    const fe_cl_gl_tile_plan plan =
        fe_cl_gl_plan_tiles(rect.size.width, rect.size.height, c->max_rect, g_tile_limit, limits[0], limits[1]);
    for (uint64_t row = 0; row < plan.rows; row++) {
      const uint64_t th = row + 1 == plan.rows ? plan.last_height : plan.tile_height;
      for (uint64_t column = 0; column < plan.columns; column++) {
        const uint64_t tw = column + 1 == plan.columns ? plan.last_width : plan.tile_width;
        // Positions count from 0 in whole tiles: with 512-wide tiles, column 1 starts at x = 512
        // even when it is narrower itself.
        const DXRect tile = {{static_cast<double>(column * plan.tile_width), static_cast<double>(row * plan.tile_height)},
                             {static_cast<double>(tw), static_cast<double>(th)}};
        fe_cl_buffer_struct *buffer =
            fe_cl_context_create_buffer_with_texture(context, CL_MEM_READ_WRITE, texture_format, tw, th, gl);
        if (buffer == nullptr) {
          x_log("fe_cl_context_create_buffer_with_texture() failed.\n");
          break;
        }
        auto *texture = static_cast<fe_cl_gl_texture_struct *>(fe_cl_buffer_get_texture(buffer));
        // Bound again for each tile, because the previous one left the caller's framebuffer bound
        // for its quad.
        d->BindFramebuffer(GL_FRAMEBUFFER_EXT, c->framebuffer);
        fe_cl_gl_texture_attach_to_fbo(texture, c->framebuffer);
        fe_cl_gl_texture_clear(texture);
        // Submits the clear to GL before function renders into the same texture.
        d->Flush();
        d->BindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<unsigned>(saved.framebuffer));
        // When the destination is refused, the tile is neither rendered nor drawn, but its buffer
        // is still released below.
        if (fe_context_cl_set_dest(context, buffer, &tile)) {
          function(context, render_format, info, tile, matrix);
          fe_context_cl_unset_dest(context);
          fe_cl_gl_texture_render_to_quad(texture, tile);
        }
        // The texture came from the buffer and is not retained here, so this release has to follow
        // the quad.
        fe_release(buffer);
      }
    }
  }
  restore_state(d, saved);
}

void fe_cl_context_release_GL(fe_context_struct *context) {
  if (!fe_context_cl_p(context)) return;
  fe_context_cl_struct *c = cl_of(context);
  for (fe_cl_gl_texture_struct *&texture : c->gl_textures) {
    fe_release(texture);
    texture = nullptr;
  }
  // Deleting needs the owning GL context to be current, so it happens before gl_target is cleared.
  // The zeroed framebuffer makes a later render create a new one.
  if (c->framebuffer != 0 && c->gl_target != nullptr) {
    auto *gl = static_cast<DXLContextObj>(c->gl_target);
    fe_gl_scoped_current current(gl);
    DXLGetDispatch(gl)->DeleteFramebuffers(1, &c->framebuffer);
  }
  c->framebuffer = 0;
  c->gl_target = nullptr;
}
