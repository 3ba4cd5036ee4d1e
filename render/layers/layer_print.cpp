// The render-tree printout of a layer: its geometry on the first line,
// then every property that differs from its default.

#include "render/layers/layer.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Writes a layer as nested parenthesised text through x_log. show opens the parenthesis and prints
// the geometry, show_fields adds an indented entry for each property that passes its test, and
// show closes it. Object-valued properties go through show_labelled, which passes a deeper indent
// and the same flags on to show_object. Plain values are tested against fixed numbers, which have
// to stay equal to the layer's real defaults or the printout misleads. c_string turns a missing
// string or a null character pointer into empty text, so %s gets a valid argument.
const char *c_string(BQStringRef string) {
  const char *text = string ? BQStringGetCStringPtr(string, kBQStringEncodingRoman) : nullptr;
  return text ? text : "";
}

// "(label " the object ")" on a new line.
void show_labelled(const char *label, const Object *object, int indent, uint32_t flags) {
  show_newline(indent + 1);
  x_log("(%s ", label);
  show_object(object, indent + 1, flags);
  x_log(")");
}

}  // namespace

void Layer::show(int indent, uint32_t flags) const {
  const DXRect b = bounds();
  const DXPoint anchor = anchor_point();
  // A layer at (10, 20) sized 100 by 50 prints as "(layer [10 20 0] [0 0 100 50] [0.5 0.5 0]":
  // position with z, bounds as origin and size, anchor with z.
  x_log("(%slayer [%g %g %g] [%g %g %g %g] [%g %g %g]", preserves_depth() ? "transform-" : "", position_.x,
        position_.y, z_position(), b.origin.x, b.origin.y, b.size.width, b.size.height, anchor.x, anchor.y,
        anchor_point_z());
  // Bit 0 of flags limits the printout to the geometry. The closing parenthesis is printed in
  // either case, so show_fields must leave its own entries balanced.
  if (!(flags & 1)) show_fields(indent, flags);
  x_log(")");
}

void Layer::show_fields(int indent, uint32_t flags) const {
  // Called as "line(), x_log(...)", a single expression, so one unbraced if governs both the line
  // break and the text.
  auto line = [indent]() { show_newline(indent + 1); };
  if (BQStringRef n = name()) {
    line();
    x_log("(name ");
    show_bqstring(n);
    x_log(")");
  }
  if (hidden()) line(), x_log("(hidden true)");
  if (masks_to_bounds()) line(), x_log("(masksToBounds true)");
  // 15 has all four low bits set. The value prints in hexadecimal, so a mask of 11 shows as b.
  if (edge_antialiasing_mask() != 15) line(), x_log("(edgeAntialiasingMask %x)", edge_antialiasing_mask());
  if (contents_gravity() != kGravityResize)
    line(), x_log("(contentsGravity %s)", c_string(string_from_gravity(contents_gravity())));
  if (const Vector *t = transform()) show_transform("transform", t->transform(), indent);
  if (const Vector *t = sublayer_transform()) show_transform("sublayerTransform", t->transform(), indent);
  if (opacity() != 1) line(), x_log("(opacity %g)", double(opacity()));
  if (corner_radius() != 0) line(), x_log("(cornerRadius %g)", corner_radius());
  // A pattern takes precedence: the packed colour is printed only when there is no pattern.
  if (const Object *pattern = background_pattern()) {
    show_labelled("backgroundColor", pattern, indent, flags);
  } else if (background_color_ != 0) {
    line(), x_log("(backgroundColor #%08x)", background_color_);
  }
  if (border_width() != 0) line(), x_log("(borderWidth %g)", border_width());
  if (const Object *pattern = border_pattern()) {
    // The default here is 255, printed as #000000ff if it were shown, while the background's
    // default is 0.
    show_labelled("borderColor", pattern, indent, flags);
  } else if (border_color() != 255) {
    line(), x_log("(borderColor #%08x)", border_color());
  }
  if (const Timing *t = timing()) {
    line();
    show_object(t, indent + 1, flags);
  }
  if (contents_) show_labelled("contents", contents_.get(), indent, flags);
  if (magnification_filter() != kImageFilterLinear)
    line(), x_log("(magnificationFilter %s)", c_string(string_from_image_filter(magnification_filter())));
  if (minification_filter() != kImageFilterLinear)
    line(), x_log("(minificationFilter %s)", c_string(string_from_image_filter(minification_filter())));
  if (lod_bias() != 0) line(), x_log("(lodBias %g)", double(lod_bias()));
  if (const Vector *t = contents_transform()) show_affine_transform("contentsTransform", t->affine_transform(), indent);
  // Presence decides, not content: a stored rectangle is printed even when it equals the unit
  // rectangle.
  if (const Vector *r = contents_rect()) show_labelled("contentsRect", r, indent, flags);
  if (const Vector *r = contents_center()) show_labelled("contentsCenter", r, indent, flags);
  if (shadow_color() != 255) line(), x_log("(shadowColor #%08x)", shadow_color());
  if (shadow_opacity() != 0) line(), x_log("(shadowOpacity %g)", double(shadow_opacity()));
  if (shadow_radius() != 3) line(), x_log("(shadowRadius %g)", shadow_radius());
  const DXSize offset = shadow_offset();
  // Either component differing prints both: (0, -3) is silent, (0, 0) gives [0 0].
  if (offset.width != 0 || offset.height != -3) line(), x_log("(shadowOffset [%g %g])", offset.width, offset.height);
  if (const Layer *m = mask()) show_labelled("mask", m, indent, flags);
  if (sublayers_) show_labelled("sublayers", sublayers_.get(), indent, flags);
  if (const Array *f = filters()) show_labelled("filters", f, indent, flags);
  if (const Array *f = background_filters()) show_labelled("backgroundFilters", f, indent, flags);
  if (const Filter *f = compositing_filter()) show_labelled("compositingFilter", f, indent, flags);
  if (animations_) show_labelled("animations", animations_.get(), indent, flags);
  if (const LayerSubclass *s = subclass_record()) show_labelled("subclass", s, indent, flags);
}

}  // namespace LV::Render
