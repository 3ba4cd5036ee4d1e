// Unary draws: an IMAGE or AFFINE node drawn from one texture, with
// pixel-exact affine chains folded into the quad positions; and EDGE nodes.

#include <cmath>

#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/graph/render.h"
#include "image/engine/graph/render_quads.h"
#include "image/engine/graph/render_shape.h"
#include "image/engine/shape_transform.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/server/region.h"
#include "platform/libsystem/log.h"

namespace {

// Draws one texture object as a series of quads, one for each rectangle of the shape. The shape
// lies in the space of the source node: texture_matrix takes its corners to texture coordinates,
// while matrix, when not null, takes the same corners to the destination. The record must hold its
// object before the call; for tiled textures unary_tile_callback puts it there.
void render_unary_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *shape,
                    const DXAffineTransform *matrix, fe_tree_texture_record *record) {
  if (fe_render_shape_empty_p(shape)) return;
  fe_context_struct *context = tree->context;
  fe_render_bind(context, record->object, 0);
  fe_context_load_id_kernel(context, fe_texture_format(record->texture), record->filter_mode,
                            (record->flags & FE_TREE_TEXTURE_OPAQUE) != 0, node->format,
                            (node->flags & FE_TREE_OPAQUE) != 0);
  DXAffineTransform texture_matrix;
  fe_texture_texture_matrix(&texture_matrix, record->texture, record->object, record->tile, record->matrix);
  fe_context_begin(context);
  // Stays null when the iterator hands back a lone rectangle without an enumerator; the loop then
  // stops after one pass and there is nothing to release.
  DXSRegionEnumeratorRef enumerator = nullptr;
  for (const DXRect *rect = fe_shape_iterator_init(&enumerator, shape); rect != nullptr;
       rect = enumerator != nullptr ? DXSNextRect(enumerator) : nullptr) {
    // An abort leaves the loop but not the function, so that the end call, the enumerator's
    // release and the unbind still match what was opened above.
    if (fe_render_aborted_p(context)) break;
    fe_render_trace(tree, node, rect);
    fe_vertex_struct vertices[4];
    fe_render_rect_vertices(vertices, *rect, matrix, texture_matrix);
    fe_context_quad(context, vertices);
  }
  fe_context_end(context);
  if (enumerator != nullptr) DXSReleaseRegionEnumerator(enumerator);
  fe_render_unbind(context, 0, (record->flags & FE_TREE_TEXTURE_IN_PLACE) != 0);
}

// Carries the arguments of a tiled draw through the untyped info pointer of the tile map. The
// pointers are borrowed, some of them from locals of fe_tree_render_unary, so the closure must not
// outlive that call.
struct unary_tile_closure {
  fe_tree_context_struct *tree;
  fe_tree_node_struct *node;
  const fe_shape *shape;
  const DXAffineTransform *matrix;
  fe_tree_texture_record *record;
};

// Draws the part of the shape that falls on one tile. It lends the tile's object and rectangle to
// the shared record for the length of the draw, since render_unary_1 reads both from there.
void unary_tile_callback(fe_texture_object_struct *object, void *info, const DXRect *tile) {
  auto *closure = static_cast<unary_tile_closure *>(info);
  fe_shape shape;
  // Each tile works on its own copy: cutting closure->shape itself down to one tile would leave
  // nothing to draw on the tiles after it.
  fe_shape_init_with_shape(&shape, closure->shape);
  fe_render_shape_intersect_rect(&shape, *tile);
  closure->record->object = object;
  closure->record->tile = tile;
  render_unary_1(closure->tree, closure->node, &shape, closure->matrix, closure->record);
  // The record goes back to the state it had before the callback, so the later
  // fe_tree_texture_record_release does not meet an object that was merely lent.
  closure->record->object = nullptr;
  closure->record->tile = nullptr;
  fe_render_shape_release(&shape);
}

// Grows the shape of a texture drawn through a turn or a fractional scale
// with linear filtering across the outline of the texels. Sampled so, the
// image reaches half a texel beyond its texels, where its edge texels blend
// with the transparent ones around it; drawn with the texels' own outline,
// the quads would leave out the pixels of that border. The shape grows only
// on the sides where the region of interest reaches the domain of
// definition: a side the region of interest cut lies within the image,
// where the texture holds nothing more. A region grows by whole pixels (the
// texture reads transparent beyond the half texel).
void outset_filter_reach(fe_shape *shape, const DXRect &roi, const DXRect &dod) {
  if (DXRectIsEmpty(roi) || DXRectIsInfinite(roi)) return;
  const double x0 = roi.origin.x, y0 = roi.origin.y, x1 = x0 + roi.size.width, y1 = y0 + roi.size.height;
  const bool infinite = DXRectIsInfinite(dod);
  const double dx0 = dod.origin.x, dy0 = dod.origin.y, dx1 = dx0 + dod.size.width, dy1 = dy0 + dod.size.height;
  // A side moves out by one pixel where the region of interest meets or passes the domain. With a
  // region from 0 to 50 in a domain from 0 to 100, left becomes -1 and right stays 50. An infinite
  // domain has no outline, so nothing moves.
  const double left = !infinite && x0 <= dx0 ? x0 - 1 : x0, right = !infinite && x1 >= dx1 ? x1 + 1 : x1;
  const double bottom = !infinite && y0 <= dy0 ? y0 - 1 : y0, top = !infinite && y1 >= dy1 ? y1 + 1 : y1;
  const DXRect reach = DXRectMake(left, bottom, right - left, top - bottom);
  if (shape->region == nullptr) {
    // The growth goes half a texel to all sides and is then cut back by reach: a rectangle from 0
    // to 50 becomes -0.5 to 50.5, and a reach from -1 to 50 leaves -0.5 to 50.
    shape->rect = DXRectIntersection(DXRectInset(shape->rect, -0.5, -0.5), reach);
    return;
  }
  DXSRegionRef grown = nullptr;
  // When the region cannot be grown the shape stays as it was, and the draw goes on without the
  // blended border.
  if (DXSInsetRegion(shape->region, -0.5f, -0.5f, &grown) != kDXSErrorSuccess || grown == nullptr) return;
  fe_shape_set_region(shape, grown);
  fe_render_shape_intersect_rect(shape, reach);
}

}  // namespace

// Fills the four corners of a quad in order around the rectangle. Position and texture coordinate
// come from the same untransformed corner, so the two matrices are independent; a null position
// matrix leaves the corner where it is. The arithmetic is done in doubles and narrowed to float at
// the very end.
void fe_render_rect_vertices(fe_vertex_struct vertices[4], const DXRect &rect, const DXAffineTransform *position,
                             const DXAffineTransform &texture) {
  const double x0 = rect.origin.x, y0 = rect.origin.y;
  const double x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    vertices[i] = fe_vertex_struct{};
    DXPoint corner = DXPointMake(corners[i][0], corners[i][1]);
    DXPoint p = position != nullptr ? DXPointApplyAffineTransform(corner, *position) : corner;
    DXPoint t = DXPointApplyAffineTransform(corner, texture);
    vertices[i].position[0] = static_cast<float>(p.x);
    vertices[i].position[1] = static_cast<float>(p.y);
    // The fourth component is 1 and the third keeps the zero of the initialiser, which makes the
    // corner a plain two-dimensional point.
    vertices[i].position[3] = 1;
    vertices[i].n_texcoords = 1;
    vertices[i].texcoord[0][0] = static_cast<float>(t.x);
    vertices[i].texcoord[0][1] = static_cast<float>(t.y);
    vertices[i].texcoord[0][3] = 1;
  }
}

// A context without a class table, or whose table lacks this entry, is left alone;
// fe_render_unbind and fe_render_wrap_mode follow the same rule.
void fe_render_bind(fe_context_struct *context, fe_texture_object_struct *object, int unit) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->bind_texture != nullptr) ops->bind_texture(context, object, unit);
}

void fe_render_unbind(fe_context_struct *context, int unit, bool in_place) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->unbind_texture != nullptr) ops->unbind_texture(context, unit, in_place ? 1 : 0);
}

void fe_render_wrap_mode(fe_context_struct *context, int unit, int wrap_mode) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->wrap_mode != nullptr) ops->wrap_mode(context, unit, wrap_mode);
}

// A raised abort flag counts only while the suppression field is zero, so work done under
// suppression runs to its end.
bool fe_render_aborted_p(const fe_context_struct *context) {
  return context->abort_flag != 0 && context->abort_suppression == 0;
}

void fe_render_trace(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXRect *rect) {
  if (fe_tree_print_mask(tree) & FE_PRINT_TRACE) fe_tree_print_trace(tree, node, rect);
}

// Walks down the chain of affine nodes, multiplies their transforms into one matrix, and draws the
// node below them with that matrix applied to the quads. The clip is given in destination space
// and may be null. Both early returns come before setup, so setup and finish run as a pair or not
// at all.
void fe_tree_render_unary(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                          fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_context_struct *context = tree->context;
  DXAffineTransform matrix = DXAffineTransformIdentity;
  bool folded = false;
  fe_tree_node_struct *source = node;
  while (source->kind == FE_TREE_AFFINE && source->u.affine.input != nullptr) {
    // Under a clip the walk stops at the first transform that is not pixel exact, and that affine
    // node itself becomes the source texture. Without a clip the whole chain is folded.
    if (clip != nullptr && !fe_tree_pixel_exact_p(source->u.affine.transform)) break;
    // The deeper transform goes on the left because it acts first. A move by (5, 0) above a move
    // by (0, 3) folds into a move by (5, 3).
    matrix = DXAffineTransformConcat(source->u.affine.transform, matrix);
    folded = true;
    source = source->u.affine.input;
  }

  fe_shape shape = fe_shape_of_rect(source->roi);
  if (clip != nullptr) {
    fe_shape seen = fe_render_shape_copy(clip);
    if (folded) {
      // The shape must be in the source's space, so the clip is taken back through the chain. With
      // the move by (5, 3), a clip starting at (5, 3) becomes one starting at (0, 0).
      const DXAffineTransform inverse = DXAffineTransformInvert(matrix);
      fe_shape_transform(&seen, &inverse, 1);
    }
    fe_render_shape_intersect_rect(&seen, source->roi);
    shape = seen;
  }
  if (source->domain_region != nullptr) fe_shape_intersect_region(&shape, source->domain_region);
  if (fe_render_shape_empty_p(&shape)) {
    fe_render_shape_release(&shape);
    return;
  }

  // Judged on the product and not on the single transforms, as it is the product that places the
  // texels.
  const bool exact = !folded || fe_tree_pixel_exact_p(matrix);
  fe_tree_texture_record record;
  if (!fe_tree_create_texture(tree, source, 1, 1, exact, exact, &record, 0)) {
    fe_render_shape_release(&shape);
    return;
  }
  if (setup != nullptr) setup(context, data, node->format);
  // Has to follow the creation of the texture, since the filter and wrap modes are read from the
  // record.
  if (folded && !exact && record.filter_mode != 3 && record.wrap_mode == 1) outset_filter_reach(&shape, source->roi, source->dod);
  const DXAffineTransform *position = folded ? &matrix : nullptr;
  // A record without an object stands for a texture drawn tile by tile; the tile map then supplies
  // the objects.
  if (record.object != nullptr) {
    render_unary_1(tree, node, &shape, position, &record);
  } else {
    unary_tile_closure closure{tree, node, &shape, position, &record};
    fe_texture_tile_map(context, record.texture, &shape, record.filter_mode, unary_tile_callback, &closure);
  }
  fe_tree_texture_record_release(&record);
  fe_render_shape_release(&shape);
  fe_pass_counter.fetch_add(1, std::memory_order_relaxed);
  if (finish != nullptr) finish(context, data);
}

namespace {

// One rectangle of the destination sampling the part of the edge rectangle
// given in working space.
void edge_rect(fe_context_struct *context, const DXRect &rect, const DXRect &from, const DXAffineTransform &tm) {
  if (DXRectIsEmpty(rect)) return;
  // Maps the rectangle's corners onto those of the source part.
  const double sx = rect.size.width > 0 ? from.size.width / rect.size.width : 0;
  // A source part of no height gives a scale of 0, so both ends of the quad sample the same line.
  // edge_clamp uses this to smear one row or column outward.
  const double sy = rect.size.height > 0 ? from.size.height / rect.size.height : 0;
  // For a rectangle starting at 20 and 10 wide, and a source part starting at 3 and 5 wide, the
  // scale is 0.5 and the offset 3 - 20 * 0.5 = -7, so 20 maps to 3 and 30 to 8.
  DXAffineTransform onto = DXAffineTransformMake(sx, 0, 0, sy, from.origin.x - rect.origin.x * sx,
                                                 from.origin.y - rect.origin.y * sy);
  fe_vertex_struct vertices[4];
  fe_render_rect_vertices(vertices, rect, nullptr, DXAffineTransformConcat(onto, tm));
  fe_context_quad(context, vertices);
}

// Cuts the region of interest r into up to nine pieces around the edge rectangle e, and draws the
// outer ones by stretching the border texels of e.
void edge_clamp(fe_context_struct *context, const DXRect &e, const DXRect &r, const DXAffineTransform &tm) {
  const double ex0 = e.origin.x, ey0 = e.origin.y, ex1 = ex0 + e.size.width, ey1 = ey0 + e.size.height;
  const double rx0 = r.origin.x, ry0 = r.origin.y, rx1 = rx0 + r.size.width, ry1 = ry0 + r.size.height;
  // Columns and rows: before the edge rectangle, across it, after it; the
  // parts outside sample a line half a texel inside the edge.
  const double xs[3][2] = {{rx0, ex0}, {ex0, ex1}, {ex1, rx1}};
  const double ys[3][2] = {{ry0, ey0}, {ey0, ey1}, {ey1, ry1}};
  // With e from 0 to 10 and r from -5 to 15, the columns are -5 to 0 sampling 0.5, 0 to 10
  // sampling itself, and 10 to 15 sampling 9.5.
  const double fx[3][2] = {{ex0 + 0.5, ex0 + 0.5}, {ex0, ex1}, {ex1 - 0.5, ex1 - 0.5}};
  const double fy[3][2] = {{ey0 + 0.5, ey0 + 0.5}, {ey0, ey1}, {ey1 - 0.5, ey1 - 0.5}};
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      // Clipping to r also settles the case where r misses e. For r from 20 to 30 and e from 0 to
      // 10, the first two columns come out inverted and are skipped, and the third covers 20 to
      // 30.
      const double x0 = std::fmax(xs[i][0], rx0), x1 = std::fmin(xs[i][1], rx1);
      const double y0 = std::fmax(ys[j][0], ry0), y1 = std::fmin(ys[j][1], ry1);
      if (x1 <= x0 || y1 <= y0) continue;
      const DXRect rect = DXRectMake(x0, y0, x1 - x0, y1 - y0);
      // Within the edge rectangle the part sampled follows the rectangle.
      const double gx0 = i == 1 ? x0 : fx[i][0], gx1 = i == 1 ? x1 : fx[i][1];
      const double gy0 = j == 1 ? y0 : fy[j][0], gy1 = j == 1 ? y1 : fy[j][1];
      edge_rect(context, rect, DXRectMake(gx0, gy0, gx1 - gx0, gy1 - gy0), tm);
    }
}

// Repeats e over the region of interest r. Copies keep their full size, so those at the border may
// reach beyond r.
void edge_periodic(fe_context_struct *context, const DXRect &e, const DXRect &r, const DXAffineTransform &tm) {
  const double w = e.size.width, h = e.size.height;
  // Written so that a NaN size is turned away along with zero and negative ones, before the
  // divisions below.
  if (!(w > 0 && h > 0)) return;
  // The last grid position at or before the start of r, counted in whole widths from e. For e at
  // 10 with width 4 and r starting at 3, the ceiling of 7 / 4 is 2 and the start is 10 - 8 = 2.
  const double x_start = e.origin.x - std::ceil((e.origin.x - r.origin.x) / w) * w;
  const double y_start = e.origin.y - std::ceil((e.origin.y - r.origin.y) / h) * h;
  const double rx1 = r.origin.x + r.size.width, ry1 = r.origin.y + r.size.height;
  // A region of interest far larger than the edge rectangle would make
  // countless copies; such a draw is refused rather than run for ever.
  if (!((rx1 - x_start) / w * ((ry1 - y_start) / h) <= 1e6)) return;
  for (double y = y_start; y < ry1; y += h)
    for (double x = x_start; x < rx1; x += w) {
      if (fe_render_aborted_p(context)) return;
      edge_rect(context, DXRectMake(x, y, w, h), e, tm);
    }
}

}  // namespace

// Draws the input once and extends it past the edge rectangle as the wrap mode asks. As in
// fe_tree_render_unary, failing to get the texture returns before setup, so finish is not called
// either.
void fe_tree_render_edge(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_render_setup_fn setup,
                         fe_render_finish_fn finish, void *data) {
  fe_context_struct *context = tree->context;
  const uint32_t wrap = node->u.edge.wrap_mode;
  fe_tree_texture_record record;
  if (node->u.edge.input == nullptr ||
      !fe_tree_create_texture(tree, node->u.edge.input, 1, 1, wrap == 1, false, &record, 0))
    return;
  if (setup != nullptr) setup(context, data, node->format);
  fe_render_bind(context, record.object, 0);
  fe_context_load_id_kernel(context, fe_texture_format(record.texture), record.filter_mode,
                            (record.flags & FE_TREE_TEXTURE_OPAQUE) != 0, node->format,
                            (node->flags & FE_TREE_OPAQUE) != 0);
  DXAffineTransform tm;
  fe_texture_texture_matrix(&tm, record.texture, record.object, nullptr, record.matrix);
  const DXRect &e = node->u.edge.rect;
  fe_context_begin(context);
  // Mode 2 stretches the border, mode 3 repeats the rectangle, and other modes draw the rectangle
  // alone.
  if (wrap == 2)
    edge_clamp(context, e, node->roi, tm);
  else if (wrap == 3)
    edge_periodic(context, e, node->roi, tm);
  else
    edge_rect(context, e, e, tm);
  fe_context_end(context);
  fe_render_unbind(context, 0, (record.flags & FE_TREE_TEXTURE_IN_PLACE) != 0);
  fe_tree_texture_record_release(&record);
  fe_pass_counter.fetch_add(1, std::memory_order_relaxed);
  if (finish != nullptr) finish(context, data);
}
