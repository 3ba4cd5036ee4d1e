// Kernel applications: the input textures, the kernel-target key and the
// locals of an APPLY node, and its quads.

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/compiler/ir/program.h"
#include "image/cpu/vertex_program.h"
#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/graph/render.h"
#include "image/engine/graph/render_quads.h"
#include "image/engine/graph/render_shape.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"

namespace {

// Draws an APPLY node by turning its children into textures, choosing the kernel variant that
// suits their formats, filling the program's locals and emitting one quad per rectangle of the
// shape. fe_tree_render_apply owns the textures and the shape from start to end, and
// fe_tree_render_apply_1 does the drawing with what is bound. At most one input may be tiled; then
// the closure carries the whole draw state to a callback that repeats the drawing for each tile.
// The locals array is shared by those repeats, and the matrices in it are rewritten every time.
struct apply_tile_closure {
  fe_tree_context_struct *tree;
  fe_tree_node_struct *node;
  const fe_shape *shape;
  const fe_kernel_target *target;
  int32_t n_locals;
  float (*locals)[4];
  fe_tree_texture_record *inputs;
  // Points at one entry of inputs, so that setting its object and tile is seen by the drawing
  // code.
  fe_tree_texture_record *tiled;
  int unit;
};

void apply_tile_callback(fe_texture_object_struct *object, void *info, const DXRect *tile) {
  auto *c = static_cast<apply_tile_closure *>(info);
  fe_context_struct *context = c->tree->context;
  fe_shape shape;
  // Cuts a copy to the tile, because the full shape is needed again for the next tile.
  fe_shape_init_with_shape(&shape, c->shape);
  fe_render_shape_intersect_rect(&shape, *tile);
  fe_render_bind(context, object, c->unit);
  // Both fields must be set before drawing, since the texture matrices are derived from them.
  c->tiled->object = object;
  c->tiled->tile = tile;
  if (!fe_render_shape_empty_p(&shape))
    fe_tree_render_apply_1(c->tree, c->node, &shape, c->target, c->n_locals, c->locals, c->inputs);
  fe_render_unbind(context, c->unit, 0);
  // The object belongs to this call only. Clearing it also keeps the caller's final loop from
  // unbinding this unit a second time.
  c->tiled->object = nullptr;
  c->tiled->tile = nullptr;
  fe_render_shape_release(&shape);
}

void store_local(float (*locals)[4], int32_t n_locals, int32_t k, float x, float y, float z, float w) {
  // Slots outside the array are dropped, so a matrix pair or extent that the chosen variant has no
  // room for does no harm.
  if (k < 0 || k >= n_locals) return;
  locals[k][0] = x;
  locals[k][1] = y;
  locals[k][2] = z;
  locals[k][3] = w;
}

// Compares exactly: a tiny difference counts as a different layout and costs a redraw, not a wrong
// reading.
bool same_transform(const DXAffineTransform &x, const DXAffineTransform &y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

// The direct texture units of a program (read at the output position, with
// no transform pair of their own) all read at the one coordinate set, which
// fe_tree_render_apply_1 maps into the texture of unit 0. When the textures
// of two such units lie differently (inputs of other extents, a flipped
// image, a folded move), those units are redrawn upright over the area
// drawn, so that every one reads what lies at the output position.
void align_direct_units(fe_context_struct *context, const sl_kernel_struct *program, int32_t count,
                        fe_tree_texture_record *inputs, const DXRect &area) {
  if (program == nullptr) return;
  std::vector<int32_t> units;
  // The unit masks hold 32 bits, so higher units are not considered.
  for (int32_t i = 0; i < count && i < 32 && i < SL_KERNEL_MAX_SAMPLERS; i++)
    if (((program->direct_texunits & ~program->table_texunits) >> i) & 1 &&
        program->sampler_matrix[i] == SL_KERNEL_NO_LOCAL)
      units.push_back(i);
  if (units.size() < 2) return;
  std::vector<DXAffineTransform> matrices(units.size());
  bool same = true;
  for (size_t k = 0; k < units.size(); k++) {
    const fe_tree_texture_record &input = inputs[units[k]];
    // One unit that has no texture object, or that reads in place from the destination, leaves all
    // the inputs as they are.
    if (input.texture == nullptr || input.object == nullptr || (input.flags & FE_TREE_TEXTURE_IN_PLACE)) return;
    fe_texture_texture_matrix(&matrices[k], input.texture, input.object, nullptr, input.matrix);
    if (k > 0 && !same_transform(matrices[k], matrices[0])) same = false;
  }
  if (same) return;
  const DXRect r = DXRectIntegral(area);
  if (DXRectIsEmpty(r) || DXRectIsInfinite(r)) return;
  // Maps the corner of the area to the texture's origin: for an area at (10, 20) the move is (-10,
  // -20).
  const DXAffineTransform upright = DXAffineTransformMakeTranslation(-r.origin.x, -r.origin.y);
  for (size_t k = 0; k < units.size(); k++) {
    if (same_transform(matrices[k], upright)) continue;
    fe_tree_texture_record &input = inputs[units[k]];
    fe_texture_object_struct *object = nullptr;
    fe_texture_struct *copy =
        fe_texture_copy_placed(context, input.texture, input.object, input.filter_mode, &object, &r, input.matrix);
    // When no copy can be made the input keeps its old texture, still owned by the record.
    if (copy == nullptr) continue;
    // The old texture is the source of the copy, so it is released only once the copy exists.
    fe_texture_release(context, input.texture, input.object);
    input.texture = copy;
    input.object = object;
    // The folded transform went into the copy; leaving it here would apply it twice.
    input.matrix = DXAffineTransformIdentity;
  }
}

}  // namespace

void fe_tree_render_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                          fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_context_struct *context = tree->context;
  fe_kernel_struct *kernel = node->u.apply.kernel;
  if (kernel == nullptr) return;
  // Starts from a copy of the clip, so that the cuts below do not touch the caller's shape.
  // Without a clip the node's region is the shape.
  fe_shape shape = clip != nullptr ? fe_render_shape_copy(clip) : fe_shape_of_rect(node->roi);
  if (clip != nullptr) fe_render_shape_intersect_rect(&shape, node->roi);
  if (node->domain_region != nullptr) fe_shape_intersect_region(&shape, node->domain_region);
  // Leaves before set-up, so neither destination callback runs for an empty shape. The same holds
  // when a texture cannot be made: once set-up has run there is no early return, and finish
  // follows.
  if (fe_render_shape_empty_p(&shape)) {
    fe_render_shape_release(&shape);
    return;
  }

  const int32_t count = node->u.apply.count > 0 ? node->u.apply.count : 0;
  std::vector<fe_tree_texture_record> inputs(static_cast<size_t>(count));
  // Inputs without a sampler argument keep filter 1, and those without a sampler parameter keep
  // dimension 0.
  std::vector<int> filters(static_cast<size_t>(count), 1), dimensions(static_cast<size_t>(count), 0);
  for (int32_t p = 0; p < kernel->n_params; p++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[p];
    if (desc.kind != FE_PARAM_SAMPLER || desc.index >= count) continue;
    auto *sampler = static_cast<fe_tree_sampler_struct *>(node->u.apply.arguments[p]);
    if (sampler != nullptr) filters[desc.index] = sampler->filter_mode;
    dimensions[desc.index] = desc.size;
  }

  const uint32_t foldable = kernel->program != nullptr ? kernel->program->direct_texunits : 0;
  int tiled = -1;
  std::vector<int32_t> made;
  for (int32_t i = 0; i < count; i++) {
    // The node may prescribe the order in which its inputs are made; c is the child and its
    // texture unit, i merely the step.
    const int32_t c = node->u.apply.order != nullptr ? node->u.apply.order[i] : i;
    if (c < 0 || c >= count) continue;
    // Only direct units may fold a transform or be tiled, and tiling is offered until one input
    // has taken it.
    const bool fold = c < 32 && ((foldable >> c) & 1);
    if (!fe_tree_create_texture(tree, node->u.apply.children[c], filters[c], dimensions[c], fold, fold && tiled < 0,
                                &inputs[c], c)) {
      // Undoes only the inputs already made, last one first.
      for (auto it = made.rbegin(); it != made.rend(); ++it) fe_tree_texture_record_release(&inputs[*it]);
      fe_render_shape_release(&shape);
      return;
    }
    made.push_back(c);
    // A successful record without an object is a tiled input; its objects arrive one at a time
    // through the callback.
    if (inputs[c].object == nullptr) tiled = c;
  }

  // Skipped with a tiled input, which has no object yet to take a matrix from.
  if (tiled < 0) align_direct_units(context, kernel->program, count, inputs.data(), fe_render_shape_bounds(&shape));

  std::vector<fe_kernel_request_entry> samplers(static_cast<size_t>(count));
  for (int32_t c = 0; c < count; c++) {
    samplers[c].format = fe_texture_format(inputs[c].texture);
    // Bit 0 is opacity and the filter mode sits above it: an opaque linear input gives 1 | 2 << 1
    // = 5, a nearest one that is not opaque gives 6.
    samplers[c].flags = static_cast<uint8_t>(((inputs[c].flags & FE_TREE_TEXTURE_OPAQUE) ? 1 : 0) |
                                             inputs[c].filter_mode << 1);
  }
  fe_kernel_request_entry result{node->format, static_cast<uint8_t>((node->flags & FE_TREE_OPAQUE) ? 1 : 0), {}};
  fe_kernel_request request{count, 1, samplers.data(), &result};
  if (setup != nullptr) setup(context, data, node->format);
  fe_kernel_target target{};
  fe_context_kernel_target(context, &request, &target);

  // The locals: the variant's, and at least those the arguments fill.
  int32_t n_locals = fe_kernel_get_n_locals(kernel, &target);
  for (int32_t p = 0; p < kernel->n_params; p++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[p];
    // Rounds a component index up to a count of locals: index 5 lies in the second local, and (5 +
    // 4) / 4 is 2.
    if (desc.kind == FE_PARAM_VECTOR || desc.kind == FE_PARAM_COLOR)
      n_locals = std::max<int32_t>(n_locals, (desc.index + 4) / 4);
  }
  // The four spare floats leave room for a vector that starts late in the last local: index 7 with
  // two locals may write components 7 to 10. The zeros are what a missing argument reads as.
  std::vector<float> storage(static_cast<size_t>(n_locals) * 4 + 4, 0.0f);
  auto *locals = reinterpret_cast<float(*)[4]>(storage.data());
  // A local parameter's index is its first component (4 · local + component),
  // so two small vectors can share one local.
  for (int32_t p = 0; p < kernel->n_params; p++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[p];
    void *argument = node->u.apply.arguments != nullptr ? node->u.apply.arguments[p] : nullptr;
    if (argument == nullptr) continue;
    if (desc.kind == FE_PARAM_VECTOR)
      std::memcpy(&storage[desc.index], argument, sizeof(float) * (desc.size < 4 ? desc.size : 4));
    else if (desc.kind == FE_PARAM_COLOR)
      fe_context_convert_color(context, &storage[desc.index], static_cast<DXColor *>(argument));
  }

  for (int32_t c = 0; c < count; c++) {
    // A tiled input is bound by the callback for each tile, but its wrap mode is set here once.
    if (inputs[c].object != nullptr) fe_render_bind(context, inputs[c].object, c);
    fe_render_wrap_mode(context, c, inputs[c].wrap_mode);
  }
  if (tiled < 0) {
    fe_tree_render_apply_1(tree, node, &shape, &target, n_locals, locals, inputs.data());
  } else {
    apply_tile_closure closure{tree, node, &shape, &target, n_locals, locals, inputs.data(), &inputs[tiled], tiled};
    fe_texture_tile_map(context, inputs[tiled].texture, &shape, inputs[tiled].filter_mode, apply_tile_callback,
                        &closure);
  }
  // Units are unbound before the records let go of their textures.
  for (int32_t c = 0; c < count; c++)
    if (inputs[c].object != nullptr)
      fe_render_unbind(context, c, (inputs[c].flags & FE_TREE_TEXTURE_IN_PLACE) != 0);
  for (int32_t c = 0; c < count; c++) fe_tree_texture_record_release(&inputs[c]);
  fe_render_shape_release(&shape);
  // Counts one pass per node, however many tiles were drawn. Relaxed order is enough for a plain
  // tally.
  fe_pass_counter.fetch_add(1, std::memory_order_relaxed);
  if (finish != nullptr) finish(context, data);
}

void fe_tree_render_apply_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *shape,
                            const fe_kernel_target *target, int32_t n_locals, float (*locals)[4],
                            fe_tree_texture_record *inputs) {
  fe_context_struct *context = tree->context;
  fe_kernel_struct *kernel = node->u.apply.kernel;
  // When the kernel cannot be loaded nothing is drawn, but the caller still releases its inputs
  // and calls finish.
  if (!fe_context_load_kernel(context, kernel, target)) return;
  const sl_kernel_struct *program = kernel->program;
  // A position-invariant program gives the same result wherever it runs, so the node's
  // transformation is left out.
  const bool invariant = program != nullptr && (program->attributes & SL_KERNEL_POSITION_INVARIANT);
  const DXAffineTransform node_transform =
      node->ctm != nullptr && !invariant ? *node->ctm : DXAffineTransformIdentity;
  // Takes an output position back to the space before the node's transformation; this is the
  // coordinate set unless unit 0 changes it below.
  const DXAffineTransform destination = DXAffineTransformInvert(node_transform);

  // A direct texture unit reads its texture at the destination coordinate
  // itself. When unit 0 is such a unit without a transform pair and its
  // texture is not laid out as the working space (a flipped image, a tile
  // away from the origin), the coordinate set is mapped into the texture,
  // as a transform pair would map it. The transform pairs map the
  // coordinate set into their own textures (a merged program reads some
  // units directly and others through pairs): each then maps it back first.
  DXAffineTransform texcoords = destination, from_texcoords = DXAffineTransformIdentity;
  if (program != nullptr && (program->direct_texunits & 1) && !(program->table_texunits & 1) &&
      program->sampler_matrix[0] == SL_KERNEL_NO_LOCAL && node->u.apply.count > 0 && inputs[0].texture != nullptr) {
    DXAffineTransform t;
    fe_texture_texture_matrix(&t, inputs[0].texture, inputs[0].object, inputs[0].tile, inputs[0].matrix);
    if (!DXAffineTransformIsIdentity(t)) {
      // The inverse and the node's transformation cancel, which leaves t. If t moves x by -256,
      // output position 300 gets coordinate 44.
      texcoords = DXAffineTransformConcat(destination, DXAffineTransformConcat(node_transform, t));
      // Takes the changed coordinate back to the space before the node's transformation. In the
      // same example, without a node transformation, 44 returns to 300, and a pair can then map
      // 300 into its own texture.
      from_texcoords = DXAffineTransformInvert(DXAffineTransformConcat(node_transform, texcoords));
    }
  }

  for (int32_t i = 0; program != nullptr && i < node->u.apply.count && i < SL_KERNEL_MAX_SAMPLERS; i++) {
    fe_tree_texture_record &input = inputs[i];
    if (input.texture == nullptr) continue;
    const bool table = (program->table_texunits >> i) & 1;
    if (program->sampler_matrix[i] != SL_KERNEL_NO_LOCAL) {
      DXAffineTransform t;
      fe_texture_texture_matrix(&t, input.texture, input.object, input.tile, input.matrix);
      // Table units are not read by position, so their matrix is stored without the node's
      // transformation or the way back.
      if (!table) t = DXAffineTransformConcat(from_texcoords, DXAffineTransformConcat(node_transform, t));
      const int32_t k = program->sampler_matrix[i];
      // Each local is one row, to be multiplied with (x, y, 0, 1). A flip in a texture 100 high
      // gives (1, 0, 0, 0) and (0, -1, 0, 100).
      store_local(locals, n_locals, k, static_cast<float>(t.a), static_cast<float>(t.c), 0, static_cast<float>(t.tx));
      store_local(locals, n_locals, k + 1, static_cast<float>(t.b), static_cast<float>(t.d), 0,
                  static_cast<float>(t.ty));
    }
    if (program->sampler_extent[i] != SL_KERNEL_NO_LOCAL && input.node != nullptr) {
      // The extent is the input's domain carried through the folded transform, stored as x, y,
      // width and height.
      DXAffineTransform m = input.matrix;
      if (!table) m = DXAffineTransformConcat(node_transform, m);
      const DXRect r = DXRectApplyAffineTransform(input.node->dod, m);
      store_local(locals, n_locals, program->sampler_extent[i], static_cast<float>(r.origin.x),
                  static_cast<float>(r.origin.y), static_cast<float>(r.size.width), static_cast<float>(r.size.height));
    }
  }

  // Runs once the matrices and extents are in place and before the locals are passed on, so
  // anything it writes there reaches the vertex program and the context.
  if (sl_program_struct *primitive = fe_kernel_get_program(kernel, target, FE_KERNEL_STAGE_PRIMITIVE))
    fe_primitive_execute_program(primitive, static_cast<uint32_t>(n_locals), locals);
  // Stays null unless the context runs vertex programs on the CPU; the corners then go out
  // unchanged.
  sl_program_struct *vertex = nullptr;
  if (context->flags & FE_CONTEXT_CPU_VERTEX_PROGRAMS)
    vertex = fe_kernel_get_program(kernel, target, FE_KERNEL_STAGE_VERTEX);
  fe_context_set_local_variables(context, n_locals, locals);

  fe_context_begin(context);
  DXSRegionEnumeratorRef enumerator = nullptr;
  // A shape that needs no enumerator yields a single rectangle, and the loop ends after it.
  for (const DXRect *rect = fe_shape_iterator_init(&enumerator, shape); rect != nullptr;
       rect = enumerator != nullptr ? DXSNextRect(enumerator) : nullptr) {
    // Breaks instead of returning, so that the begin is still matched by an end and the enumerator
    // is released.
    if (fe_render_aborted_p(context)) break;
    fe_render_trace(tree, node, rect);
    fe_vertex_struct vertices[4];
    fe_render_rect_vertices(vertices, *rect, nullptr, texcoords);
    if (vertex != nullptr) {
      static_assert(sizeof(fe_vertex) == sizeof(fe_vertex_struct), "the two vertex records share one layout");
      fe_vertex corners[4];
      // The records are copied across and back because the vertex program takes a different type
      // of the same size.
      std::memcpy(corners, vertices, sizeof corners);
      fe_vertex_execute_program(vertex, 4, corners, static_cast<uint32_t>(n_locals), locals, nullptr, nullptr);
      std::memcpy(vertices, corners, sizeof corners);
    }
    fe_context_quad(context, vertices);
  }
  fe_context_end(context);
  if (enumerator != nullptr) DXSReleaseRegionEnumerator(enumerator);
}
