// Drawing of the software context: vertex arrays turned into polygons,
// the image slots resolved for the span pipeline, and surface blurs.

#include <cmath>
#include <cstring>
#include <vector>

#include "compositor/ogl/gl_shader.h"
#include "compositor/software/sw_context.h"
#include "compositor/software/sw_math.h"
#include "platform/dozedo/tent_convolve.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"

namespace LV::OGL {

namespace {

// A vertex colour (bytes red, green, blue, alpha in memory order) as
// 0xAARRGGBB.
inline uint32_t argb_of(uint32_t rgba_bytes) {
  // Bytes FF 80 00 40 in memory load as 0x400080FF on a little-endian machine and come out as
  // 0x40FF8000.
  uint32_t const r = rgba_bytes & 0xFF, g = (rgba_bytes >> 8) & 0xFF, b = (rgba_bytes >> 16) & 0xFF,
                 a = rgba_bytes >> 24;
  return a << 24 | r << 16 | g << 8 | b;
}

// Functions whose per-vertex colours are interpolated.
inline bool interpolates_color(unsigned function) {
  // For the other functions the whole polygon takes the colour of its first vertex.
  return function == 0 || function == 2 || function == 3 || function == 4 || function == 7;
}

// Whether an image of the format can be read with the given size and row
// bytes without leaving its rows.
bool rows_fit(uint32_t format, uint32_t width, size_t rowbytes) {
  // Counted in 64 bits so that no width can wrap. Formats 6 and 7 store pixels in pairs of 4
  // bytes, and an odd width rounds up to a whole pair: 5 pixels need 12 bytes.
  uint64_t need;
  switch (format) {
    case 0: case 1: case 2: case 3: need = uint64_t(width) * 4; break;
    case 4: case 5: need = uint64_t(width) * 2; break;
    case 6: case 7: need = (uint64_t(width) + 1) / 2 * 4; break;
    case 8: case 9: need = width; break;
    default: return true;  // sampled as opaque white, never read
  }
  return rowbytes >= need;
}

}  // namespace

// Turns a slot's kind and handle into pixel memory, row bytes, size and two samplers.
void SWContext::resolve_unit(unsigned slot, SWTexture *out) {
  *out = SWTexture();
  // The incomplete sampler is set first, so every early break below leaves a usable 1 by 1 texture
  // with no pixel memory instead of a half-filled one.
  out->min = out->mag = sw_sample_incomplete;
  ContextState const &st = pending_state();
  uint16_t const kind = st.texture_target[slot];
  uint64_t const object = st.texture_name[slot];
  int32_t w = 1, h = 1;
  switch (kind) {
    case kSWUnitSurface: {
      auto *s = reinterpret_cast<SWSurface *>(uintptr_t(object));
      if (!s || !s->pixels) break;
      unsigned const format = s->image_kind == 0 ? LV::Render::kFormatBGRA8888 : LV::Render::kFormatA8;
      out->data = s->pixels;
      out->rowbytes = s->rowbytes;
      w = s->bounds.width, h = s->bounds.height;
      out->min = sw_sampler_function(s->min_filter, format);
      out->mag = sw_sampler_function(s->mag_filter, format);
      break;
    }
    case kSWUnitImage:
    case kSWUnitOpaqueImage: {
      auto *record = reinterpret_cast<Image *>(uintptr_t(object));
      LV::Render::Image *image = record ? record->render_image : nullptr;
      // The record may have lost its image through delete_image, and an image may have no data to
      // give; neither case may reach the samplers.
      if (!image || !image->data(0) || image->width() < 1 || image->height() < 1) break;
      uint32_t const format = image->format();
      // Rows shorter than the width would make a sampler read past them, so such an image stays
      // incomplete.
      if (!rows_fit(format, image->width(), image->rowbytes(0))) break;
      out->data = image->data(0);
      out->rowbytes = int64_t(image->rowbytes(0));
      w = int32_t(image->width()), h = int32_t(image->height());
      out->min = sw_sampler_function(record->min_filter, format);
      out->mag = sw_sampler_function(record->mag_filter, format);
      break;
    }
    case kSWUnitShape:
      out->min = out->mag = object == 1 ? sw_sample_square : object == 2 ? sw_sample_circle : sw_sample_incomplete;
      break;
    default:
      break;
  }
  out->set_size(w, h);
}

// Cuts the vertex array into polygons, transforms them and passes them to the scan converter with
// one shared SWScanInfo. The state and the textures are resolved once, before the first polygon.
void SWContext::draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices, Vertex const *vertices,
                              unsigned, unsigned) {
  unsigned size, step;
  switch (mode) {
    // Size is the vertices per polygon and step the distance between polygon starts. A strip of 5
    // vertices starts triangles at 0, 1 and 2, while leftover vertices that do not fill a polygon
    // are dropped by the loop condition.
    case kPrimitiveQuads: size = 4, step = 4; break;
    case kPrimitiveTriangles: size = 3, step = 3; break;
    case kPrimitiveTriangleStrip: size = 3, step = 1; break;
    default: return;
  }
  // The target is switched lazily, on the first draw after the top surface changed. This also runs
  // a pending clear before new pixels land.
  if (surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  int x0 = target_.x0, y0 = target_.y0, x1 = target_.x1, y1 = target_.y1;
  // Narrows the target's edges to the scissor. Its far edges are summed in 64 bits so that a huge
  // width cannot wrap: a scissor at 10 of width 20 on a target from 0 to 25 leaves 10 to 25.
  if (pending_scissor_enabled_) {
    LV::Bounds const &s = pending_scissor_;
    x0 = std::max(x0, s.x);
    y0 = std::max(y0, s.y);
    x1 = int(std::min<int64_t>(x1, int64_t(s.x) + s.width));
    y1 = int(std::min<int64_t>(y1, int64_t(s.y) + s.height));
  }
  ContextState const &st = pending_state();
  SWScanInfo info;
  info.target = &target_;
  info.function = st.function;
  info.blend = st.blend;
  // The function argument becomes a fixed-point weight from 0 to 256, so 0.5 gives 128. Values
  // outside are clamped to the ends.
  info.mix = int32_t(st.function_arg * 256.0f + 0.5f);
  if (!(info.mix >= 0)) info.mix = 0;
  if (info.mix > 256) info.mix = 256;
  unsigned const image_count = std::min(function_image_count(st.function), 3u);
  // One bit per image the function reads: two images give binary 11. Slots beyond that are neither
  // resolved nor given coordinates.
  info.image_mask = (1u << image_count) - 1;
  bool derivatives = false;
  bool any_lookup = false;
  for (unsigned i = 0; i < 3; i++) {
    info.lookup_mode[i] = st.texcoord_mode[i];
    if (!(info.image_mask & (1u << i))) continue;
    any_lookup |= st.texcoord_mode[i] != 0;
    resolve_unit(i, &info.textures[i]);
    SWTexture const &t = info.textures[i];
    // Derivatives are requested when the two filters differ, as choosing between them depends on
    // the scale on screen, and for the square and circle shapes.
    if (t.min != t.mag || t.min == sw_sample_square || t.min == sw_sample_circle) derivatives = true;
  }
  bool const interpolate = interpolates_color(st.function);
  LVTransform3D const *transform = vertex_transform_;
  // Without a transform, or with one known to only translate, adding m41 and m42 replaces the full
  // matrix product and w passes through unchanged.
  bool const translation = !transform || (render_flags_ & kRenderTranslationOnly);

  for (unsigned start = 0; start + size <= count; start += step) {
    ogl_poly poly;
    poly.count = uint16_t(size);
    // The mask tells the clipper and the scan converter which vertex fields are filled in, so a
    // bit has to be set whenever its fields are meant to be interpolated.
    unsigned mask = kPolyMaskPosition;
    if (info.image_mask & 1) mask |= kPolyMaskImage0;
    if (info.image_mask & 2) mask |= kPolyMaskImage1;
    if (info.image_mask & 4) mask |= kPolyMaskImage2;
    unsigned const first_index = indices ? indices[start] : start;
    uint32_t const flat = vertices[first_index].color;
    for (unsigned k = 0; k < size; k++) {
      Vertex const &v = vertices[indices ? indices[start + k] : start + k];
      ogl_poly_vert &p = poly.v[k];
      float x, y, w;
      if (translation) {
        double const tx = transform ? transform->m41 : 0.0, ty = transform ? transform->m42 : 0.0;
        x = float(v.x + tx), y = float(v.y + ty), w = float(v.w);
      } else {
        LVPoint pt{v.x, v.y, v.z, v.w};
        LVPointApplyTransform_(&pt, transform);
        x = float(pt.x), y = float(pt.y), w = float(pt.w);
      }
      // Q is the reciprocal of w, so a w of 2 gives about 0.5. One vertex with w other than 1
      // marks the whole polygon as still to be divided; otherwise Q is carried only when an image
      // uses a non-zero coordinate mode.
      float q = 1.0f;
      if (w == 1.0f) {
        if (any_lookup) mask |= kPolyMaskQ;
      } else {
        q = sw_recip(w);
        mask |= kPolyMaskDividePending | kPolyMaskQ;
      }
      p.f[kPolyX] = x, p.f[kPolyY] = y, p.f[kPolyW] = w, p.f[kPolyQ] = q;
      // Colour is interpolated only if some vertex differs from the first one, which keeps evenly
      // coloured polygons on the flat path.
      if (v.color != flat && interpolate) mask |= kPolyMaskColor;
      float const st_[3][2] = {{v.s0, v.t0}, {v.s1, v.t1}, {v.s2, v.t2}};
      for (unsigned i = 0; i < 3; i++)
        if (info.image_mask & (1u << i)) {
          // The scale set at bind time brings surface coordinates from pixels to the 0 to 1 range:
          // 50 on a surface 200 wide becomes about 0.25. Images and shapes have a scale of 1.
          p.f[kPolyS0 + 2 * i] = st_[i][0] * st.texcoord_scale[i][0];
          p.f[kPolyS0 + 2 * i + 1] = st_[i][1] * st.texcoord_scale[i][1];
        }
    }
    // Colours need a second pass because the mask is not settled until the last vertex has been
    // seen. Channels go from the low byte up, red first, scaled from 0 to 255 down to 0 to 1, so
    // 0x80 becomes about 0.502.
    if (mask & kPolyMaskColor) {
      for (unsigned k = 0; k < size; k++) {
        uint32_t const c = vertices[indices ? indices[start + k] : start + k].color;
        for (unsigned ch = 0; ch < 4; ch++) poly.v[k].f[kPolyR + ch] = float((c >> (8 * ch)) & 0xFF) * 0.003921569f;
      }
    } else {
      info.flat_color = argb_of(flat);
    }
    poly.mask = uint16_t(mask);
    ogl_poly clipped;
    ogl_poly *p = &poly;
    // Vertices with w near or below zero cannot be divided, so the polygon is clipped against a
    // small positive w first. A null result drops this polygon and the loop goes on with the next.
    if (mask & kPolyMaskDividePending) {
      ogl_poly const *r = ogl_poly_clip_w(&poly, &clipped, 0.00001f);
      if (!r) continue;
      p = const_cast<ogl_poly *>(r);
    }
    ogl_poly_scan(p, derivatives ? 1 : 0, x0, y0, x1, y1, sw_scanline, &info, sw_scanline_rows);
  }
  // Unlocking waits until the last polygon is scanned, because all of them read the same resolved
  // textures.
  for (SWTexture const &t : info.textures)
    if (t.unlock) t.unlock(t.unlock_arg);
  if (surface_top_) surface_top_->is_clear = false;
}

namespace {

// The widest tent half-width drawn: a wider blur spreads any content below
// one 8-bit step, and its margins would not fit in memory.
constexpr double kMaxBlurReach = 4096;

}  // namespace

// Convolves the source into a larger temporary surface, then draws that surface into the target
// that was current before. Nothing is drawn when the temporary cannot be created, for instance
// when the padded size exceeds kSWMaxImageSize.
void SWContext::blur_surface(Surface *source, DXSize const *radius, DXSize const *offset) {
  if (!source || !radius) return;
  // A radius that is not a finite number has no blur to draw.
  if (!std::isfinite(radius->width) || !std::isfinite(radius->height)) return;
  auto *src = static_cast<SWSurface *>(source);
  // The tent's half-width per axis: the blur reaches that far beyond the
  // source, which is transparent outside its bounds.
  auto half_width = [](double r) {
    // A radius of 4 gives floor(7.52 + 0.5) = 8. Zero and negative radii give 0, which leaves that
    // axis unblurred.
    double const k = std::floor(r * 1.87997120597325 + 0.5);
    return uint32_t(k > 0 ? (k < kMaxBlurReach ? k : kMaxBlurReach) : 0);
  };
  uint32_t const kx = half_width(radius->width), ky = half_width(radius->height);
  size_t const w = size_t(source->bounds.width), h = size_t(source->bounds.height);
  // The margin is added on both sides: a source 100 wide with a half-width of 8 needs 116 pixels,
  // and its left edge moves 8 to the left.
  size_t const pw = w + 2 * size_t(kx), ph = h + 2 * size_t(ky);
  LV::Bounds const padded(source->bounds.x - int32_t(kx), source->bounds.y - int32_t(ky), int32_t(pw), int32_t(ph));
  Surface *blurred = create_surface(&padded);
  if (!blurred) return;
  auto *dst = static_cast<SWSurface *>(blurred);
  push_surface(blurred, true);
  // The convolution below writes to the pixels directly, without draw_elements. The switch is made
  // by hand so that a pending clear runs now and cannot wipe the finished blur later.
  if (surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  if (src->image_kind == 0 && dst->image_kind == 0 && w && h) {
    // The source within a transparent margin of the half-width.
    std::vector<uint32_t> margin(pw * ph, 0);
    // Copied row by row because source rows may carry padding while the margin buffer is packed.
    // With half-widths of 8 and a padded width of 116, source row 0 starts at word 8 * 116 + 8 =
    // 936.
    for (size_t y = 0; y < h; y++)
      std::memcpy(&margin[(y + ky) * pw + kx], src->pixels + y * size_t(src->rowbytes), w * 4);
    DozedoBuffer const in{margin.data(), ph, pw, pw * 4};
    DozedoBuffer const out{dst->pixels, ph, pw, size_t(dst->rowbytes)};
    // The kernel height comes before the width, and 2k + 1 keeps both odd and centred. Extending
    // the edges repeats transparent margin pixels on any axis that is blurred.
    DozedoTentConvolve_ARGB8888(&in, &out, nullptr, 0, 0, 2 * ky + 1, 2 * kx + 1, nullptr, kDozedoEdgeExtend);
  }
  // The blurred surface is still on top here, so this has to come before the pop. After the pop,
  // the next draw sees a different top surface and restores its target.
  if (surface_top_) surface_top_->is_clear = false;
  pop_surface();

  // Starting from the padded origin keeps the blur centred on the source's own position.
  double x = padded.x, y = padded.y;
  if (offset) x += offset->width, y += offset->height;
  // The quad has the size of the surface, so nearest sampling suffices where the position falls on
  // whole pixels.
  bind_surface(blurred, 0, kFilterNearest, kFilterNearest);
  uint32_t const color = pending_state().color;
  Context::ClippedArray loop(*this, false, true);
  LV::Bounds r;
  while (loop.next_rect(r)) {
    array_check(1);
    array_rect(x, y, x + double(pw), y + double(ph));
    // Texture coordinates are given in pixels, since bind_surface set the slot's scale to one over
    // the padded size.
    array_tex_rect(0, 0, 0, double(pw), double(ph));
    array_color(color);
  }
  // The array is emptied before the unbind and the release, because its draws reach the blurred
  // surface through the plain pointer in slot 0.
  array_empty();
  unbind_surface(blurred, 0);
  release_surface(blurred);
}

}  // namespace LV::OGL
