// The graphics state of drawing contexts: saving and restoring, the
// current transform, colours, alpha, line settings, blend mode,
// interpolation, antialiasing, shadows and transparency layers.

#include <algorithm>
#include <cmath>

#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/geometry.h"

namespace dx {

// Flips y and shifts by the height, so user y 0 is the bottom edge of the surface. At height 100,
// point (10, 20) lands at (10, 80), and (10, 80) goes back to (10, 20), so the matrix is its own
// inverse. DXContextGetCTM relies on that.
cairo_matrix_t base_matrix(const DXContext *c) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, 1, 0, 0, -1, 0, double(c->height));
  return m;
}

cairo_operator_t blend_operator(DXBlendMode mode) {
  switch (mode) {
    case kDXBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case kDXBlendModeScreen: return CAIRO_OPERATOR_SCREEN;
    case kDXBlendModeOverlay: return CAIRO_OPERATOR_OVERLAY;
    case kDXBlendModeDarken: return CAIRO_OPERATOR_DARKEN;
    case kDXBlendModeLighten: return CAIRO_OPERATOR_LIGHTEN;
    case kDXBlendModeColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case kDXBlendModeColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case kDXBlendModeSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case kDXBlendModeHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case kDXBlendModeDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case kDXBlendModeExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case kDXBlendModeHue: return CAIRO_OPERATOR_HSL_HUE;
    case kDXBlendModeSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case kDXBlendModeColor: return CAIRO_OPERATOR_HSL_COLOR;
    case kDXBlendModeLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kDXBlendModeClear: return CAIRO_OPERATOR_CLEAR;
    case kDXBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
    case kDXBlendModeSourceIn: return CAIRO_OPERATOR_IN;
    case kDXBlendModeSourceOut: return CAIRO_OPERATOR_OUT;
    case kDXBlendModeSourceAtop: return CAIRO_OPERATOR_ATOP;
    case kDXBlendModeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case kDXBlendModeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case kDXBlendModeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case kDXBlendModeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case kDXBlendModeXOR: return CAIRO_OPERATOR_XOR;
    // Cairo has no darkening sum; the saturating sum is the nearest.
    case kDXBlendModePlusDarker: return CAIRO_OPERATOR_ADD;
    case kDXBlendModePlusLighter: return CAIRO_OPERATOR_ADD;
    // Normal and any value without a case of its own draw as plain source-over.
    default: return CAIRO_OPERATOR_OVER;
  }
}

// The components hold the colour parts first and alpha straight after them, so alpha sits at index
// n. A grey colour {0.25, 0.8} has n = 1 and comes out as 0.25, 0.25, 0.25 with alpha 0.8. Without
// a space, three parts and an alpha are read.
void match_color(const DXContext *c, DXColorSpaceRef space, const double *components, double out[4]) {
  const size_t n = space ? space->componentCount() : 3;
  out[3] = std::clamp(components[n], 0.0, 1.0);
  double rgb[3] = {0, 0, 0};
  bool converted = false;
  DXColorSpace *target = c->space.get();
  // Matching is skipped when it would change nothing: either space is absent, both are the same or
  // equal, or both are device RGB.
  const bool same = !target || !space || target == space || target->isEqual(space) ||
                    (target->kind() == DXColorSpace::Kind::DeviceRGB && space->kind() == DXColorSpace::Kind::DeviceRGB);
  if (!same && target->model() == kDXColorSpaceModelRGB) {
    // The transform is built on the first colour that needs it and shared with
    // DXContextGetColorTransform.
    if (!c->transform) c->transform = DXColorTransformCreate(target);
    converted = c->transform && c->transform->convert(space, components, rgb);
  }
  // Reached when no conversion was needed, when the target is not an RGB space, or when the
  // conversion failed. The components then pass through as they are, and all three entries of rgb
  // are overwritten, so nothing from a failed attempt is left behind.
  if (!converted) {
    if (n >= 3) {
      for (int i = 0; i < 3; ++i) rgb[i] = components[i];
    } else {
      // A single grey value is spread over the three channels; with no components the result is
      // black.
      rgb[0] = rgb[1] = rgb[2] = n ? components[0] : 0;
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(rgb[i], 0.0, 1.0);
}

}  // namespace dx

// --- Graphics state -----------------------------------------------------------

void DXContextSaveGState(DXContextRef c) {
  if (!c) return;
  // Cairo's stack and the saved vector must grow and shrink together. Each push here needs its
  // cairo_save, or a later restore would pair cairo's state with the wrong DXGraphicsState.
  cairo_save(c->cr);
  c->saved.push_back(c->gs);
}

void DXContextRestoreGState(DXContextRef c) {
  // A cairo_restore without a matching save would put the cairo context in an error state, so
  // surplus restores are ignored.
  if (!c || c->saved.empty()) return;
  // A state saved before an open layer stays until that layer ends.
  if (!c->layers.empty() && c->saved.size() <= c->layers.back().depth) return;
  cairo_restore(c->cr);
  c->gs = c->saved.back();
  c->saved.pop_back();
}

void DXContextResetState(DXContextRef c) {
  if (!c) return;
  // Layers are unwound from the innermost out. The saves made inside a layer go first, because
  // cairo refuses to pop a group while saves within it are still open. The popped group is
  // destroyed without being painted, so unfinished layers leave no marks.
  while (!c->layers.empty()) {
    while (c->saved.size() > c->layers.back().depth) DXContextRestoreGState(c);
    cairo_pattern_destroy(cairo_pop_group(c->cr));
    c->layers.pop_back();
  }
  while (!c->saved.empty()) DXContextRestoreGState(c);
  cairo_t *cr = c->cr;
  // Emptying the stack does not undo changes made outside any save, so each setting is put back by
  // hand.
  cairo_reset_clip(cr);
  const cairo_matrix_t base = dx::base_matrix(c);
  cairo_set_matrix(cr, &base);
  cairo_new_path(cr);
  // Cairo's own default width is 2, so this has to be set explicitly.
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // Also releases the fill and stroke patterns held by the old state.
  c->gs = DXGraphicsState{};
  c->allows_antialias = true;
  c->text_position = DXPoint{0, 0};
}

// --- Transform ----------------------------------------------------------------

DXAffineTransform DXContextGetCTM(DXContextRef c) {
  if (!c) return DXAffineTransformIdentity;
  cairo_matrix_t m;
  cairo_get_matrix(c->cr, &m);
  // User to base: the cairo matrix followed by the base flip's inverse
  // (the flip is its own inverse).
  cairo_matrix_t base = dx::base_matrix(c), user;
  cairo_matrix_multiply(&user, &m, &base);
  return DXAffineTransformMake(user.xx, user.yx, user.xy, user.yy, user.x0, user.y0);
}

// Sets the matrix to the base flip rather than to cairo's identity, after which DXContextGetCTM
// returns the identity. The clip is not touched.
void DXContextResetCTM(DXContextRef c) {
  if (!c) return;
  const cairo_matrix_t base = dx::base_matrix(c);
  cairo_set_matrix(c->cr, &base);
}

DXColorTransform *DXContextGetColorTransform(DXContextRef c) {
  if (!c || !c->space) return nullptr;
  if (!c->transform) c->transform = DXColorTransformCreate(c->space.get());
  return c->transform.get();
}

void DXContextConcatCTM(DXContextRef c, DXAffineTransform t) {
  // A singular or non-finite transform would put cairo in an error state
  // for good; it is ignored.
  const double det = t.a * t.d - t.b * t.c;
  if (!c || !std::isfinite(det) || det == 0 || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
  cairo_matrix_t m;
  // The order a, b, c, d matches cairo's xx, yx, xy, yy, the same order DXContextGetCTM reads
  // back. cairo_transform applies t to points before the transform already in place.
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(c->cr, &m);
}

void DXContextTranslateCTM(DXContextRef c, double tx, double ty) {
  if (c && std::isfinite(tx) && std::isfinite(ty)) cairo_translate(c->cr, tx, ty);
}

void DXContextScaleCTM(DXContextRef c, double sx, double sy) {
  // A singular transform would put cairo in an error state for good.
  if (c && sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(c->cr, sx, sy);
}

void DXContextRotateCTM(DXContextRef c, double angle) {
  // The angle is in radians. Because the base matrix makes y point up, a positive angle turns
  // counterclockwise on the finished image.
  if (c && std::isfinite(angle)) cairo_rotate(c->cr, angle);
}

// Device space here keeps the bottom-left origin, since DXContextGetCTM takes the base flip out;
// the result is not a row number of the surface.
DXPoint DXContextConvertPointToDeviceSpace(DXContextRef c, DXPoint p) {
  if (!c) return p;
  return DXPointApplyAffineTransform(p, DXContextGetCTM(c));
}

DXPoint DXContextConvertPointToUserSpace(DXContextRef c, DXPoint p) {
  if (!c) return p;
  return DXPointApplyAffineTransform(p, DXAffineTransformInvert(DXContextGetCTM(c)));
}

// --- Colours and alpha ----------------------------------------------------------

namespace {

// Fills one colour slot and its pattern together, so that a plain colour always drops an earlier
// pattern. A pattern colour leaves the slot black and keeps only its alpha, which set_paint uses
// for the cells. A null colour means opaque black.
void set_color(DXContextRef c, double *slot, Ref<DXPattern> &pattern, DXColorRef color) {
  if (!c) return;
  pattern = Ref<DXPattern>(color ? color->pattern() : nullptr);
  if (pattern) {
    slot[0] = slot[1] = slot[2] = 0;
    slot[3] = color->alpha();
    return;
  }
  if (!color) {
    slot[0] = slot[1] = slot[2] = 0;
    slot[3] = 1;
    return;
  }
  // The cache compares addresses. Holding a reference to the matched colour keeps it alive, so a
  // new colour cannot turn up at the same address and be mistaken for it.
  if (c->matched_color.get() != color) {
    dx::match_color(c, color->colorSpace(), color->components(), c->matched);
    c->matched_color = Ref<DXColor>(color);
  }
  for (int i = 0; i < 4; ++i) slot[i] = c->matched[i];
}

// Takes the values as already being in the context's space, with no matching. NaN is turned into 0
// first because std::clamp would let it through; 1.5 becomes 1 and -0.2 becomes 0.
void set_components(DXContextRef c, double *slot, Ref<DXPattern> &pattern, double r, double g, double b, double a) {
  if (!c) return;
  pattern = nullptr;
  const double v[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) slot[i] = std::clamp(std::isnan(v[i]) ? 0.0 : v[i], 0.0, 1.0);
}

}  // namespace

void DXContextSetFillColorWithColor(DXContextRef c, DXColorRef color) {
  if (c) set_color(c, c->gs.fill, c->gs.fill_pattern, color);
}
void DXContextSetStrokeColorWithColor(DXContextRef c, DXColorRef color) {
  if (c) set_color(c, c->gs.stroke, c->gs.stroke_pattern, color);
}
void DXContextSetRGBFillColor(DXContextRef c, double r, double g, double b, double a) {
  if (c) set_components(c, c->gs.fill, c->gs.fill_pattern, r, g, b, a);
}
void DXContextSetRGBStrokeColor(DXContextRef c, double r, double g, double b, double a) {
  if (c) set_components(c, c->gs.stroke, c->gs.stroke_pattern, r, g, b, a);
}
void DXContextSetGrayFillColor(DXContextRef c, double gray, double a) {
  if (c) set_components(c, c->gs.fill, c->gs.fill_pattern, gray, gray, gray, a);
}
void DXContextSetGrayStrokeColor(DXContextRef c, double gray, double a) {
  if (c) set_components(c, c->gs.stroke, c->gs.stroke_pattern, gray, gray, gray, a);
}
// While a pattern is set the first three values are 0 and only the alpha carries meaning.
void DXContextGetFillColorComponents(DXContextRef c, double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = c ? c->gs.fill[i] : 0;
}
void DXContextGetStrokeColorComponents(DXContextRef c, double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = c ? c->gs.stroke[i] : 0;
}

void DXContextSetAlpha(DXContextRef c, double alpha) {
  if (c) c->gs.alpha = std::clamp(std::isnan(alpha) ? 0.0 : alpha, 0.0, 1.0);
}
double DXContextGetAlpha(DXContextRef c) { return c ? c->gs.alpha : 1; }

// --- Lines ------------------------------------------------------------------------

void DXContextSetLineWidth(DXContextRef c, double width) {
  // Line settings live in cairo's state alone, so cairo_save and cairo_restore cover them. A
  // negative width becomes 0, and a non-finite one leaves the old width.
  if (c && std::isfinite(width)) cairo_set_line_width(c->cr, std::max(0.0, width));
}
double DXContextGetLineWidth(DXContextRef c) { return c ? cairo_get_line_width(c->cr) : 1; }

void DXContextSetLineCap(DXContextRef c, DXLineCap cap) {
  if (!c) return;
  cairo_set_line_cap(c->cr, cap == kDXLineCapRound    ? CAIRO_LINE_CAP_ROUND
                            : cap == kDXLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void DXContextSetLineJoin(DXContextRef c, DXLineJoin join) {
  if (!c) return;
  cairo_set_line_join(c->cr, join == kDXLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : join == kDXLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void DXContextSetMiterLimit(DXContextRef c, double limit) {
  if (c && std::isfinite(limit)) cairo_set_miter_limit(c->cr, std::max(1.0, limit));
}

void DXContextSetLineDash(DXContextRef c, double phase, const double *lengths, size_t count) {
  if (!c) return;
  bool any = false;
  for (size_t i = 0; lengths && i < count; ++i) {
    // Written as a negated comparison so that NaN is refused too. One bad length rejects the whole
    // call and keeps the previous dash.
    if (!(lengths[i] >= 0) || !std::isfinite(lengths[i])) return;
    any = any || lengths[i] > 0;
  }
  // Cairo treats a dash whose lengths are all zero as an error, so {0, 0} gives a solid line, as
  // does an empty list.
  if (!lengths || count == 0 || !any) {
    cairo_set_dash(c->cr, nullptr, 0, 0);
    return;
  }
  // The count is capped before the cast to int; entries after the first 1024 are dropped. A
  // non-finite phase counts as 0.
  cairo_set_dash(c->cr, lengths, int(std::min<size_t>(count, 1024)), std::isfinite(phase) ? phase : 0);
}

// --- Blend mode, interpolation, antialiasing ---------------------------------------

void DXContextSetBlendMode(DXContextRef c, DXBlendMode mode) {
  // Only recorded here; composite applies it when something is drawn. A value outside the enum's
  // range leaves the current mode.
  if (c && mode >= kDXBlendModeNormal && mode <= kDXBlendModePlusLighter) c->gs.blend = mode;
}
DXBlendMode DXContextGetBlendMode(DXContextRef c) { return c ? c->gs.blend : kDXBlendModeNormal; }

void DXContextSetInterpolationQuality(DXContextRef c, DXInterpolationQuality quality) {
  if (c && quality >= kDXInterpolationDefault && quality <= kDXInterpolationMedium) c->gs.quality = quality;
}
DXInterpolationQuality DXContextGetInterpolationQuality(DXContextRef c) {
  return c ? c->gs.quality : kDXInterpolationDefault;
}

void DXContextSetShouldAntialias(DXContextRef c, bool should) {
  // The context-wide permission wins over the request. The result is kept in cairo's state and so
  // follows save and restore, while allows_antialias does not.
  if (c) cairo_set_antialias(c->cr, should && c->allows_antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void DXContextSetAllowsAntialiasing(DXContextRef c, bool allows) {
  if (!c) return;
  c->allows_antialias = allows;
  // Forbidding takes effect at once. Allowing again changes only the flag, and smoothing returns
  // with the next DXContextSetShouldAntialias(c, true) or when a state that had it is restored.
  if (!allows) cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
}

// --- Shadows --------------------------------------------------------------------------

void DXContextSetShadowWithColor(DXContextRef c, DXSize offset, double blur, DXColorRef color) {
  if (!c) return;
  // A shadow is one colour: a pattern colour casts none.
  if (!color || color->pattern() || !std::isfinite(offset.width) || !std::isfinite(offset.height) ||
      !std::isfinite(blur)) {
    c->gs.has_shadow = false;
    return;
  }
  c->gs.has_shadow = true;
  c->gs.shadow_offset = offset;
  c->gs.shadow_blur = std::clamp(blur, 0.0, 1000.0);
  // Matched straight into the state, not through matched_color, so the cached text colour is not
  // displaced.
  dx::match_color(c, color->colorSpace(), color->components(), c->gs.shadow_color);
  // A fully transparent shadow would show nothing, so it is switched off.
  if (c->gs.shadow_color[3] <= 0) c->gs.has_shadow = false;
}

void DXContextSetShadow(DXContextRef c, DXSize offset, double blur) {
  // The colour is needed only during the call, since its matched components are copied into the
  // state.
  Ref<DXColor> black = DXColorCreateGenericGray(0, 1.0 / 3.0);
  DXContextSetShadowWithColor(c, offset, blur, black.get());
}

// --- Transparency layers ------------------------------------------------------------------

void DXContextBeginTransparencyLayer(DXContextRef c, const void *) {
  if (!c) return;
  // The outer state is kept whole for the end of the layer. The recorded depth stops
  // DXContextRestoreGState from going below the layer's start.
  c->layers.push_back(DXContext::Layer{c->gs, c->saved.size(), false});
  cairo_push_group(c->cr);
  // Inside the layer drawing starts at full strength with no shadow, because the outer alpha,
  // blend mode and shadow are applied once to the finished group. With alpha 0.5, two overlapping
  // opaque shapes then fade as one, and the lower does not show through the upper.
  c->gs.alpha = 1;
  c->gs.blend = kDXBlendModeNormal;
  c->gs.has_shadow = false;
}

void DXContextBeginTransparencyLayerWithRect(DXContextRef c, DXRect rect, const void *aux_info) {
  if (!c) return;
  // The layer is limited to the rectangle.
  cairo_save(c->cr);
  // Saved before the layer begins, so the layer's depth includes this entry. With two states
  // already saved the depth is 3, and a restore inside the layer cannot remove the clip.
  c->saved.push_back(c->gs);
  const DXRect r = DXRectStandardize(rect);
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(c->cr);
  DXContextBeginTransparencyLayer(c, aux_info);
  // Set afterwards because the call above creates the entry with the flag off.
  c->layers.back().with_rect = true;
}

void DXContextEndTransparencyLayer(DXContextRef c) {
  if (!c || c->layers.empty()) return;
  // A copy, because the entry is removed before its values are used.
  const DXContext::Layer layer = c->layers.back();
  // States saved in the layer and not restored end with it.
  while (c->saved.size() > layer.depth) {
    // The gs copies are dropped unread, as the outer state replaces gs below. Cairo's saves must
    // be undone before the group can be popped.
    cairo_restore(c->cr);
    c->saved.pop_back();
  }
  c->layers.pop_back();
  cairo_pattern_t *group = cairo_pop_group(c->cr);
  // Must come before composite, which reads the blend mode and shadow from gs. The outer alpha is
  // applied by the paint call, as composite leaves alpha to its caller.
  c->gs = layer.outer;
  const double alpha = c->gs.alpha;
  // The group's pattern lines up with the user space it was drawn in,
  // which the compositing target keeps.
  dx::composite(c, [&](cairo_t *target) {
    cairo_set_source(target, group);
    cairo_paint_with_alpha(target, alpha);
  });
  cairo_pattern_destroy(group);
  // The rectangle's state is undone only after compositing, so its clip still bounds the painted
  // group.
  if (layer.with_rect && !c->saved.empty()) {
    cairo_restore(c->cr);
    c->gs = c->saved.back();
    c->saved.pop_back();
  }
}
