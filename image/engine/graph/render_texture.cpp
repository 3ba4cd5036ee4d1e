// Input textures of the nodes being drawn: folding edge and affine nodes
// into the sampling, the texture-cache request and the render callback that
// fills a texture by executing its node.

#include <cmath>
#include <cstring>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/context_slots.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/graph/render.h"
#include "image/engine/graph/render_quads.h"
#include "image/engine/graph/tree_hash.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"

namespace {

// What the texture cache hands the render callback; the tree context and
// the node come first, as the callback reads them.
struct texture_stage_data {
  fe_texture_stage_fn setup;
  fe_texture_stage_fn finish;
  fe_texture_struct *texture;
};

// Adapts the driver's callback form to the texture cache's: the driver passes the stage record and
// a format, while the cache's function wants the texture, so the format is dropped here.
void stage_setup(fe_context_struct *context, void *data, uint32_t) {
  auto *stage = static_cast<texture_stage_data *>(data);
  if (stage->setup != nullptr) stage->setup(context, stage->texture);
}

void stage_finish(fe_context_struct *context, void *data) {
  auto *stage = static_cast<texture_stage_data *>(data);
  if (stage->finish != nullptr) stage->finish(context, stage->texture);
}

// The absolute determinant is the factor by which area grows. Scaling by 2 and 1 gives 2 and
// counts as magnifying; scaling by 0.5 and 2 gives 1 and does not.
bool magnifies(const DXAffineTransform &t) { return std::fabs(t.a * t.d - t.b * t.c) > 1; }

}  // namespace

// Executes the record's node into a texture being filled, in its format.
void fe_tree_render_texture(void *info, uint32_t format, fe_texture_stage_fn setup, fe_texture_stage_fn finish,
                    fe_texture_struct *texture) {
  auto *record = static_cast<fe_tree_texture_record *>(info);
  fe_tree_node_struct *node = record->node;
  texture_stage_data stage{setup, finish, texture};
  // The node draws in the texture's format for this one execution and then gets its own back. The
  // null clip means the whole node is drawn, whatever clip its consumer had.
  const uint8_t saved = node->format;
  node->format = static_cast<uint8_t>(format);
  fe_tree_render_(record->tree, node, nullptr, stage_setup, stage_finish, &stage);
  node->format = saved;
}

bool fe_tree_pixel_exact_p(const DXAffineTransform &m) {
  const bool rectilinear = (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
  if (!rectilinear) return false;
  // In both rectilinear forms one term of each sum is zero, so the sum picks out the scale: a
  // quarter turn with b = 1 and c = -1 gives 1 and 1. Narrowing to float absorbs tiny rounding
  // errors in the doubles, and flips pass because of the absolute value.
  if (static_cast<float>(std::fabs(m.a + m.c)) != 1.0f || static_cast<float>(std::fabs(m.b + m.d)) != 1.0f)
    return false;
  const float tx = static_cast<float>(m.tx), ty = static_cast<float>(m.ty);
  // The translation must also land on whole pixels: 3.005 passes, 3.5 does not.
  return tx - std::floor(tx) < 0.01f && ty - std::floor(ty) < 0.01f;
}

bool fe_tree_create_texture(fe_tree_context_struct *tree, fe_tree_node_struct *node, int filter, int dimension,
                            bool allow_folding, bool allow_tiling, fe_tree_texture_record *record, int unit) {
  fe_context_struct *context = tree->context;
  std::memset(record, 0, sizeof *record);
  record->flags = allow_folding ? FE_TREE_TEXTURE_FOLD : 0;
  record->matrix = DXAffineTransformIdentity;
  int wrap = 0;
  const uint32_t wrap_mask = context->flags >> FE_CONTEXT_WRAP_MODE_SHIFT;
  // Walks down from the requested node, absorbing edge and affine nodes into the wrap mode and the
  // matrix, until it reaches the node whose pixels must really exist in a texture.
  for (;;) {
    if (node->clear_state != 0) wrap = node->clear_state;
    // The bound of 8 is tested before the shift by the wrap mode. Once a wrap mode is taken, wrap
    // is nonzero and neither branch can fold further, so an affine beneath an edge remains the
    // node to be rendered, while an edge beneath an affine still folds.
    if (node->kind == FE_TREE_EDGE && node->clear_state == 0 && wrap == 0 && node->u.edge.wrap_mode < 8 &&
        ((wrap_mask >> node->u.edge.wrap_mode) & 1)) {
      wrap = static_cast<int>(node->u.edge.wrap_mode);
      node = node->u.edge.input;
      continue;
    }
    if (node->kind == FE_TREE_AFFINE && node->clear_state == 0 && filter == 1 && wrap == 0 &&
        !(node->u.affine.input->flags & FE_TREE_PREMULTIPLIED) &&
        ((context->flags & FE_CONTEXT_INLINE_AFFINE_MATRICES) || !magnifies(node->u.affine.transform))) {
      // The transform just reached lies deeper in the graph than those already gathered, so it
      // goes in front of them. Swapping the arguments would change the result, for instance with a
      // scale and a translation.
      record->matrix = DXAffineTransformConcat(node->u.affine.transform, record->matrix);
      allow_tiling = false;
      node = node->u.affine.input;
      continue;
    }
    // The record still has a null texture here, so fe_tree_texture_record_release on it does
    // nothing.
    if (node->kind == FE_TREE_COLOR || node->kind == FE_TREE_MATRIX) return false;
    break;
  }
  record->tree = tree;
  record->node = node;
  if (node->flags & FE_TREE_OPAQUE) record->flags |= FE_TREE_TEXTURE_OPAQUE;
  uint32_t digest[4];
  fe_tree_hash(tree, node, digest);
  if (wrap == 0) wrap = 1;
  // Raised after the loop because affine folding above depends on the filter still being 1.
  if (filter == 1) filter = 2;

  // A pixel-exact matrix may use filter 3. Crop, divided and over nodes raise clip_depth along
  // with execution_depth, so they cancel out: an apply inside a crop has depths 2 and 1, the
  // difference is 1, and the back end's alignment test still decides when no destination callbacks
  // are active.
  if (allow_folding && filter != 3 && fe_tree_pixel_exact_p(record->matrix)) {
    fe_context_pixel_aligned_fn aligned = fe_context_pixel_aligned_slot(context);
    if (context->callback_depth != 0 || tree->execution_depth - tree->clip_depth > 1 || aligned == nullptr ||
        aligned(context))
      filter = 3;
  }

  uint64_t key[2];
  // The four 32-bit words fill the two 64-bit ones exactly, and copying bytes avoids reading the
  // digest through a pointer of another type.
  std::memcpy(key, digest, sizeof key);
  fe_texture_request request{};
  request.key = key;
  request.image = node->kind == FE_TREE_IMAGE ? node->u.image.image : nullptr;
  request.rect = &node->roi;
  request.format = node->format;
  request.target = 1;
  request.wrap = static_cast<uint32_t>(wrap);
  request.filter = static_cast<uint32_t>(filter);
  request.priority = (node->flags & FE_TREE_NO_CACHE)  ? 0.0f
                     : fe_tree_new_caching_p()          ? static_cast<float>(node->edge_count)
                                                        : 1.0f;
  request.dependencies = node->sources;
  request.tilable_only = allow_tiling && wrap == 1;
  record->filter_mode = static_cast<uint8_t>(filter);
  fe_texture_object_struct *object = nullptr;
  // The record travels as the callback's info, and fe_tree_render_texture reads its tree and node,
  // so both must be set before this call.
  fe_texture_struct *texture = fe_texture_new(context, &request, record, fe_tree_render_texture, &object);
  if (texture == nullptr) return false;
  // Only an image's texture comes in tiles; content that could not be
  // rendered leaves nothing to sample.
  if (object == nullptr && texture->image == nullptr) {
    fe_texture_release(context, texture, object);
    return false;
  }

  // The outermost node may be asked to sample the very buffer it draws into. That is allowed in
  // place when each pixel reads its own position, with an identity matrix and filter 3; otherwise
  // a copy is sampled.
  if (tree->execution_depth == 1 && object != nullptr && fe_texture_is_buffer_p(context, object, context->current_buffer)) {
    if (allow_folding && DXAffineTransformIsIdentity(record->matrix) && filter == 3 &&
        !(context->flags & FE_CONTEXT_DO_NOT_MODIFY_INPUTS)) {
      record->flags |= FE_TREE_TEXTURE_IN_PLACE;
    } else {
      fe_texture_object_struct *copied = nullptr;
      fe_texture_struct *copy = fe_texture_copy(context, texture, object, filter, &copied, &texture->rect);
      // The original is released before the copy is tested, so both outcomes give it back.
      fe_texture_release(context, texture, object);
      if (copy == nullptr) return false;
      texture = copy;
      object = copied;
    }
  }
  record->texture = texture;
  record->object = object;
  record->dimension = static_cast<uint8_t>(dimension);
  record->wrap_mode = static_cast<uint8_t>(wrap);
  fe_render_wrap_mode(context, unit, wrap);
  return true;
}

void fe_tree_texture_record_release(fe_tree_texture_record *record) {
  if (record->texture != nullptr) fe_texture_release(record->tree->context, record->texture, record->object);
  // With the texture cleared, releasing the record again has no effect.
  record->texture = nullptr;
  record->object = nullptr;
}
