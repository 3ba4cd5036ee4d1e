// Regions of interest: the destination request pushed down the render graph
// node by node in topological order, so that every node knows the
// whole-pixel rectangle its consumers need. Nodes too large for the back
// end are split into halves or partitioned into copies for far-apart
// consumers; deferred nodes are realised; empty nodes are turned black.

#include <cfloat>
#include <cmath>
#include <vector>

#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/shape.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"
#include "toolkit/heap.h"
#include "platform/libsystem/log.h"

namespace {

// Rounded edges beyond this are not pixel coordinates any more: such a
// region is taken as the infinite rectangle (never as an integer).
constexpr double kMaxCoordinate = 1073741824.0;  // 2^30
// A graph that needs more sweeps than this cannot be tiled sensibly.
constexpr int kMaxSweeps = 4096;
// Samplers with this filter mode get no extra margin in request_apply.
constexpr uint8_t kFilterNearest = 3;

// One consumer's wish for a part of a node, linked into that node's list. The index names the
// input slot of the consumer, which lets rewrite_references find the pointer to change. Requests
// live on the scratch heap and last for one sweep.
struct roi_request {
  roi_request *next;
  fe_tree_node_struct *consumer;
  uint32_t index;
  DXRect rect;
};

// Shared by the steps of fe_tree_node_set_ROI. The mark is renewed by each sweep and tells current
// request lists from old ones; empty records that some node ended up with no region.
struct roi_state {
  fe_tree_context_struct *tree;
  fe_tree_node_struct *root;
  x_heap *heap;
  uint32_t mark;
  bool empty;
};

// The mark must be checked before the list is touched: a node not yet reached in this sweep may
// still point to requests on a heap that has been freed.
roi_request *requests_of(const roi_state &state, const fe_tree_node_struct *node) {
  return node->visit_mark == state.mark ? static_cast<roi_request *>(node->requests) : nullptr;
}

int count_requests(const roi_request *r) {
  int n = 0;
  for (; r != nullptr; r = r->next) n++;
  return n;
}

double area(const DXRect &r) {
  if (DXRectIsNull(r)) return 0;
  return r.size.width * r.size.height;
}

// Puts a request at the head of the child's list. The first request of a sweep drops the list of
// the sweep before.
void add_ROI(roi_state &state, fe_tree_node_struct *child, const DXRect &rect, fe_tree_node_struct *consumer,
             uint32_t index) {
  if (child == nullptr) return;
  if (child->visit_mark != state.mark) {
    child->visit_mark = state.mark;
    child->requests = nullptr;
  }
  DXRect r = DXRectStandardize(rect);
  // The child has been marked by now, so one that got nothing but empty requests has an empty list
  // and not a stale one. The form of the test turns away NaN too.
  if (!(area(r) > 0)) return;
  auto *request = static_cast<roi_request *>(x_heap_calloc(state.heap, sizeof(roi_request)));
  if (request == nullptr) return;
  request->consumer = consumer;
  request->index = index;
  request->rect = r;
  request->next = static_cast<roi_request *>(child->requests);
  child->requests = request;
}

// Bounding box of the requests, each cut to the domain first. In a domain from 0 to 100, requests
// for 10 to 20 and 90 to 120 give 10 to 100. The result is null when nothing is left.
DXRect union_source_rects(const roi_request *list, const DXRect &domain) {
  if (list == nullptr) return DXRectNull;
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  for (const roi_request *r = list; r != nullptr; r = r->next) {
    double rx0 = std::max(r->rect.origin.x, domain.origin.x);
    double ry0 = std::max(r->rect.origin.y, domain.origin.y);
    double rx1 = std::min(r->rect.origin.x + r->rect.size.width, domain.origin.x + domain.size.width);
    double ry1 = std::min(r->rect.origin.y + r->rect.size.height, domain.origin.y + domain.size.height);
    // A request outside the domain adds nothing.
    if (!(rx1 > rx0) || !(ry1 > ry0)) continue;
    x0 = std::min(x0, rx0);
    y0 = std::min(y0, ry0);
    x1 = std::max(x1, rx1);
    y1 = std::max(y1, ry1);
  }
  if (!(x1 > x0) || !(y1 > y0)) return DXRectNull;
  return DXRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The rectangle rounded outward to whole pixels; non-finite or huge
// extents give the infinite rectangle.
DXRect whole_pixels(const DXRect &r) {
  if (DXRectIsInfinite(r)) return r;
  double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  // The far edge is rounded, not the size: a rectangle from 1.25 with width 2.5 ends at 3.75 and
  // becomes 1 to 4, while rounding the width alone would end at 4 only by chance.
  double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  for (double v : {x0, y0, x1, y1})
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return DXRectInfinite;
  return DXRectMake(x0, y0, x1 - x0, y1 - y0);
}

DXRect clip_to_domain(const fe_tree_node_struct *node, const DXRect &rect) {
  if (node->domain_region != nullptr) {
    DXRect out;
    fe_DXRectIntersectRegion(&out, node->domain_region, &rect);
    return out;
  }
  DXRect out = DXRectIntersection(rect, node->dod);
  return out;
}

// Tests both the bytes and each side against the limits of the tree, since a long thin region can
// pass the first and fail the second.
bool too_large(const roi_state &state, const fe_tree_node_struct *node) {
  const DXRect &r = node->roi;
  if (DXRectIsNull(r)) return false;
  const fe_tree_context_struct *tree = state.tree;
  // In doubles: a huge region must not overflow an integer product.
  double bytes = r.size.width * r.size.height * fe_tree_bytes_per_pixel(node->format);
  return bytes > static_cast<double>(tree->max_texture_bytes) || r.size.width > tree->max_texture_width ||
         r.size.height > tree->max_texture_height;
}

void not_tilable(roi_state &state, fe_tree_node_struct *node) {
  x_log("Rizod: ROI is not tilable:\n");
  fe_tree_print(state.tree, node, fe_tree_print_mask(state.tree));
}

// Points the consumers behind these requests at another node and moves one use count per changed
// slot.
void rewrite_references(roi_request *requests, fe_tree_node_struct *from, fe_tree_node_struct *to) {
  for (roi_request *r = requests; r != nullptr; r = r->next) {
    fe_tree_node_struct *consumer = r->consumer;
    if (consumer == nullptr || consumer->kind == FE_TREE_SWITCH) continue;
    int32_t n = fe_tree_node_input_count(consumer);
    int32_t index = static_cast<int32_t>(r->index);
    // A consumer with a single input has just slot 0, whatever index the request carries.
    if (n == 1) index = 0;
    if (index < 0 || index >= n) continue;
    fe_tree_node_struct **slot = fe_tree_node_input(consumer, index);
    // Two requests may name the same slot. The second finds it already changed and is skipped, so
    // the use counts move once.
    if (*slot != from) continue;
    *slot = to;
    from->use_count--;
    to->use_count++;
  }
}

// Splits the node's requests into two groups by the centres of the
// requests and gives one to a copy of the node.
bool partition(roi_state &state, fe_tree_node_struct *node, double threshold) {
  // Needs at least two requests, which the callers check. The cut runs across the axis on which
  // the centres spread further, halfway between the outermost ones: centres at 10, 20 and 100 are
  // cut at 55 into {10, 20} and {100}.
  auto *list = static_cast<roi_request *>(node->requests);
  double min_x = DBL_MAX, min_y = DBL_MAX, max_x = -DBL_MAX, max_y = -DBL_MAX;
  for (roi_request *r = list; r != nullptr; r = r->next) {
    double cx = r->rect.origin.x + r->rect.size.width / 2;
    double cy = r->rect.origin.y + r->rect.size.height / 2;
    min_x = std::min(min_x, cx);
    max_x = std::max(max_x, cx);
    min_y = std::min(min_y, cy);
    max_y = std::max(max_y, cy);
  }
  bool along_x = max_x - min_x > max_y - min_y;
  double middle = along_x ? (min_x + max_x) / 2 : (min_y + max_y) / 2;
  roi_request *a = nullptr, *b = nullptr;
  for (roi_request *r = list, *next; r != nullptr; r = next) {
    next = r->next;
    double centre = along_x ? r->rect.origin.x + r->rect.size.width / 2 : r->rect.origin.y + r->rect.size.height / 2;
    roi_request **group = centre < middle ? &a : &b;
    r->next = *group;
    *group = r;
  }
  // When the centres coincide, none lies below the middle and they all land in one group. One
  // request is moved over so that neither side is empty and the number of requests per node still
  // falls.
  if (a == nullptr) {
    a = b;
    b = b->next;
    a->next = nullptr;
  } else if (b == nullptr) {
    b = a;
    a = a->next;
    b->next = nullptr;
  }
  // A threshold of 0 forces the partition. Otherwise it is refused when the two regions together
  // would cover more than the threshold, as happens with two requests for nearly the same area.
  if (threshold > 0 && area(union_source_rects(a, node->dod)) + area(union_source_rects(b, node->dod)) > threshold) {
    // Refused: the requests stay together (in a new order).
    roi_request *last = a;
    while (last->next != nullptr) last = last->next;
    last->next = b;
    node->requests = a;
    return false;
  }
  fe_tree_node_struct *copy = fe_tree_node_shallow_copy(state.tree, node);
  // One use is taken off because rewrite_references counts one for each slot it moves to the copy;
  // split, which stores its copy in a slot directly, takes none off.
  copy->use_count--;
  copy->next = node->next;
  // Placed right after the node, the copy is reached next in the same sweep and still comes before
  // the inputs of both. It needs the node's mark as well, or requests_of would see no requests for
  // it.
  node->next = copy;
  node->requests = a;
  copy->requests = b;
  copy->visit_mark = node->visit_mark;
  rewrite_references(b, node, copy);
  return true;
}

// Splits M into halves along x or y; false when it cannot be cut.
bool split(roi_state &state, fe_tree_node_struct *m, bool along_x) {
  double side = along_x ? m->roi.size.width : m->roi.size.height;
  // Pieces of 32 pixels or less are not cut further, which bounds the splitting. An infinite side
  // has no half.
  if (!(side > 32) || DXRectIsInfinite(m->roi)) {
    not_tilable(state, m);
    return false;
  }
  fe_tree_context_struct *tree = state.tree;
  uint8_t kind = along_x ? FE_TREE_DIVX : FE_TREE_DIVY;
  if (m->kind == FE_TREE_DIVX || m->kind == FE_TREE_DIVY) {
    // A node that is already a division keeps its kind, and each half is wrapped in a new division
    // whose two inputs are that same half. The half then receives two smaller requests, and
    // partition can give one of them to a copy.
    fe_tree_node_struct **halves[2] = {&m->u.div.first, &m->u.div.second};
    fe_tree_node_struct *after = m;
    for (fe_tree_node_struct **half : halves) {
      fe_tree_node_struct *div = fe_tree_node_new(tree, kind, m);
      div->u.div.first = div->u.div.second = *half;
      (*half)->use_count++;
      *half = div;
      div->next = after->next;
      after->next = div;
      after = div;
    }
    return true;
  }
  // The node turns into the division in place, so its consumers' pointers stay valid. Both copies
  // must be taken before its kind and inputs are overwritten below.
  fe_tree_node_struct *first = fe_tree_node_new(tree, m->kind, nullptr);
  fe_tree_node_set(first, m);
  first->use_count = 1;
  first->visit_mark = 0;
  fe_tree_node_struct *second = fe_tree_node_shallow_copy(tree, m);
  second->visit_mark = 0;
  m->kind = kind;
  m->ctm = nullptr;
  m->u = {};
  m->u.div.first = first;
  m->u.div.second = second;
  // The list becomes node, first, second, then the rest. Consumers still precede inputs, so the
  // next sweep can do without a new sort.
  second->next = m->next;
  first->next = second;
  m->next = first;
  return true;
}

// The region the node asks of its inputs, mapped back through its current
// transformation when it has one.
DXRect to_destination(const fe_tree_node_struct *node, const DXRect &r) {
  // Undoes the inverse that request_inputs applied to the region, so that requests are stored in
  // destination space.
  return node->ctm != nullptr ? DXRectApplyAffineTransform(r, *node->ctm) : r;
}

// The part of the edge rectangle e needed to fill the region l. Mode 1 needs the overlap, and mode
// 3 the whole rectangle, as a repeated copy can show all of it. For other modes than 1, 2 and 3
// any becomes false and nothing is requested.
DXRect edge_request(uint32_t mode, const DXRect &l, const DXRect &e, bool *any) {
  *any = true;
  switch (mode) {
    case 1:
      return DXRectIntersection(l, e);
    case 3:
      return e;
    case 2: {
      DXRect inside = DXRectIntersection(l, e);
      // With no overlap, clamping still needs the nearest strip of e, one pixel thick. For e from
      // 0 to 10 both ways and l from 20 to 30 across and 2 to 5 up, the request is x 9 to 10, y 2
      // to 5, which holds the line at 9.5 that edge_clamp samples.
      if (area(inside) > 0) return inside;
      double x, w, y, h;
      if (l.origin.x >= e.origin.x + e.size.width) {
        x = e.origin.x + e.size.width - 1;
        w = 1;
      } else if (l.origin.x + l.size.width <= e.origin.x) {
        x = e.origin.x;
        w = 1;
      } else {
        x = std::max(l.origin.x, e.origin.x);
        w = std::min(l.origin.x + l.size.width, e.origin.x + e.size.width) - x;
      }
      if (l.origin.y >= e.origin.y + e.size.height) {
        y = e.origin.y + e.size.height - 1;
        h = 1;
      } else if (l.origin.y + l.size.height <= e.origin.y) {
        y = e.origin.y;
        h = 1;
      } else {
        y = std::max(l.origin.y, e.origin.y);
        h = std::min(l.origin.y + l.size.height, e.origin.y + e.size.height) - y;
      }
      return DXRectMake(x, y, w, h);
    }
    default:
      *any = false;
      return DXRectNull;
  }
}

// Asks for a region per sampler parameter of the kernel. Arguments are looked up by parameter
// position i, but children by sampler index s; the two differ as soon as a kernel has other
// parameters between its samplers.
void request_apply(roi_state &state, fe_tree_node_struct *node, const DXRect &l) {
  const fe_kernel_struct *kernel = node->u.apply.kernel;
  if (kernel == nullptr) return;
  const sl_kernel_struct *record = kernel->program;
  uint32_t tables = record != nullptr ? record->table_texunits : 0;
  uint32_t direct = record != nullptr ? record->direct_texunits : 0;
  for (int32_t i = 0; i < kernel->n_params; i++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[i];
    if (desc.kind != FE_PARAM_SAMPLER) continue;
    uint32_t s = desc.index;
    if (static_cast<int32_t>(s) >= node->u.apply.count) continue;
    // The masks have 32 bits, so a higher index is not shifted and counts as neither table nor
    // direct.
    bool table = s < 32 && (tables & (1u << s));
    // A table input gets the node's region as it stands in destination space, which is why the
    // mapping by to_destination is left out for it further down.
    DXRect rect = table ? node->roi : l;
    auto *sampler = static_cast<const fe_tree_sampler_struct *>(node->u.apply.arguments[i]);
    if (sampler != nullptr && sampler->roi_fn != nullptr && !(s < 32 && (direct & (1u << s)))) {
      DXRect out = rect;
      sampler->roi_fn(&out, sampler->delegate, sampler->roi_selector, sampler->index, sampler->roi_data, &rect);
      // Unless the filter is nearest, one pixel is added on each side, because a filtered sample
      // also reads the texels next to it.
      rect = sampler->filter_mode != kFilterNearest ? DXRectInset(out, -1, -1) : out;
    }
    if (!table) rect = to_destination(node, rect);
    add_ROI(state, node->u.apply.children[s], rect, node, s);
  }
}

// The requests of one node to its inputs; true when a deferred node was
// realised (the graph changed shape).
bool request_inputs(roi_state &state, fe_tree_node_struct *node) {
  DXRect l = node->roi;
  // Work is done in the node's own space when it carries a transformation; kinds that pass pixels
  // straight through use node->roi instead.
  if (node->ctm != nullptr && !DXRectIsNull(l))
    l = DXRectApplyAffineTransform(l, DXAffineTransformInvert(*node->ctm));
  switch (node->kind) {
    case FE_TREE_PROMISE: {
      fe_tree_context_struct *tree = state.tree;
      // The deferred node is called with the region now known. What it returns is refactored if
      // the context wants that, expanded, and put in the place of the deferred node at its
      // consumers, before that node is turned black.
      fe_tree_node_struct *made =
          node->u.promise.function != nullptr ? node->u.promise.function(tree, &node->roi, node->u.promise.argument)
                                              : nullptr;
      if (made != nullptr) {
        if (tree->context == nullptr || (tree->context->flags & FE_CONTEXT_REORDER_AFFINE_MATRICES))
          fe_tree_refactor_transforms(tree, made);
        fe_tree_expand(tree, made);
        rewrite_references(requests_of(state, node), node, made);
      }
      fe_tree_node_set_black(node);
      // The new nodes are not in the list yet, so the caller has to sort the graph again.
      return true;
    }
    case FE_TREE_AFFINE: {
      // Goes from output to input, hence the inverse. Under a scale by 2, a region from 0 to 10
      // needs 0 to 5 of the input, and the margin for filtering makes it -1 to 6.
      DXRect r = DXRectApplyAffineTransform(l, DXAffineTransformInvert(node->u.affine.transform));
      add_ROI(state, node->u.affine.input, to_destination(node, DXRectInset(r, -1, -1)), node, 0);
      return false;
    }
    case FE_TREE_EDGE: {
      bool any;
      DXRect r = edge_request(node->u.edge.wrap_mode, l, node->u.edge.rect, &any);
      if (any) add_ROI(state, node->u.edge.input, to_destination(node, r), node, 0);
      return false;
    }
    case FE_TREE_COLOR:
    case FE_TREE_MATRIX:
    case FE_TREE_CROP:
      add_ROI(state, *fe_tree_node_input(node, 0), node->roi, node, 0);
      return false;
    case FE_TREE_DIVX:
    case FE_TREE_DIVY: {
      DXRect first, second;
      fe_tree_div_rects(node->kind, &node->roi, true, &first, &second);
      add_ROI(state, node->u.div.first, first, node, 0);
      add_ROI(state, node->u.div.second, second, node, 1);
      return false;
    }
    case FE_TREE_APPLY:
      request_apply(state, node, l);
      return false;
    case FE_TREE_OVER:
      for (int32_t i = 0; i < node->u.over.count; i++)
        add_ROI(state, node->u.over.children[i], node->roi, node, static_cast<uint32_t>(i));
      return false;
    default:
      return false;
  }
}

// How a sweep ended: done when the whole list was passed, again after a split that kept the list
// in order, reorder when a deferred node was realised, and fail when a node cannot be cut.
enum class sweep_result { done, again, reorder, fail };

// Makes one pass over the list from the root. As consumers come before their inputs, a node's
// requests are complete when it is reached. The inner loop repeats for the same node after a
// partition, since the node then has fewer requests and a smaller region may result.
sweep_result sweep(roi_state &state, const DXRect &root_rect) {
  fe_tree_node_struct *root = state.root;
  state.mark = fe_tree_context_new_mark(state.tree);
  root->visit_mark = state.mark;
  root->requests = nullptr;
  root->roi = root_rect;
  for (fe_tree_node_struct *node = root; node != nullptr; node = node->next) {
    for (;;) {
      roi_request *requests = requests_of(state, node);
      if (node != root) {
        // Such a node takes its full domain, whatever its consumers ask for.
        if (node->flags & FE_TREE_INFINITE_ROI) {
          node->roi = node->dod;
        } else {
          DXRect u = union_source_rects(requests, node->dod);
          if (area(u) > 0) {
            node->roi = whole_pixels(u);
          } else {
            node->roi = DXRectNull;
            state.empty = true;
          }
        }
      }
      int n = count_requests(requests);
      // Divisions are exempt from the size test; their inputs are nodes of their own and are
      // tested in turn.
      if (node->kind != FE_TREE_DIVX && node->kind != FE_TREE_DIVY && too_large(state, node)) {
        if (DXRectIsInfinite(node->roi)) {
          not_tilable(state, node);
          return sweep_result::fail;
        }
        // Several consumers: separating their requests is tried before cutting, and the threshold
        // of 0 means it is not refused.
        if (n >= 2) {
          if (!partition(state, node, 0)) return sweep_result::fail;
          continue;
        }
        bool along_x = node->roi.size.width >= node->roi.size.height;
        // With one consumer it is the consumer that is cut, so that each half asks less of this
        // node. If a reduction to a tenth draws 2000 pixels from 20000, halving the 2000 leaves
        // about 10000 to each half.
        fe_tree_node_struct *at = n == 1 && requests->consumer != nullptr ? requests->consumer : node;
        return split(state, at, along_x) ? sweep_result::again : sweep_result::fail;
      }
      // Also done for nodes that fit, when it saves pixels. Two requests of 100 by 100 at the ends
      // of a strip of 1000 by 100 cover 20000 of 100000 pixels and are parted; two equal requests
      // add up to twice the region and stay together.
      if (n >= 2 && node->kind != FE_TREE_OVER && partition(state, node, 1.3 * area(node->roi))) continue;
      break;
    }
    if (request_inputs(state, node)) return sweep_result::reorder;
  }
  return sweep_result::done;
}

// During the sort sequence holds the number of input slots that still wait to be passed, not an
// execution number.
void *zero_degree(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  node->sequence = 0;
  return value;
}

// Counts slots, not consumers: a node used twice by one consumer counts 2, and fe_tree_topo_order
// takes off one per slot to match.
void *count_degree(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++)
    if (fe_tree_node_struct *input = *fe_tree_node_input(node, i)) input->sequence++;
  return value;
}

}  // namespace

// Links the graph through next so that consumers stand before their inputs, and returns the root
// as head. A node is released when its last slot has been passed: if the root uses A and B, and
// both use C, the list is root, B, A, C. Old links are overwritten.
fe_tree_node_struct *fe_tree_topo_order(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  fe_tree_node_walk(tree, root, nullptr, zero_degree, nullptr);
  fe_tree_node_walk(tree, root, nullptr, count_degree, nullptr);
  std::vector<fe_tree_node_struct *> work{root};
  fe_tree_node_struct *tail = nullptr;
  while (!work.empty()) {
    fe_tree_node_struct *node = work.back();
    work.pop_back();
    node->next = nullptr;
    if (tail != nullptr) tail->next = node;
    tail = node;
    int32_t n = fe_tree_node_input_count(node);
    for (int32_t i = 0; i < n; i++) {
      fe_tree_node_struct *input = *fe_tree_node_input(node, i);
      if (input != nullptr && --input->sequence == 0) work.push_back(input);
    }
  }
  return root;
}

bool fe_tree_node_set_ROI(fe_tree_context_struct *tree, fe_tree_node_struct *root, const DXRect *rect) {
  // Every pixel the root's domain touches is asked for, also one it covers
  // only in part (an image moved by a fraction of a pixel): a domain with
  // fractional edges would leave out the pixels whose centres lie beyond
  // them, as the nodes below ask for whole pixels too.
  DXRect r = root->domain_region != nullptr ? clip_to_domain(root, DXRectStandardize(*rect))
                                            : DXRectIntersection(DXRectStandardize(*rect), whole_pixels(root->dod));
  // An empty request becomes the null rectangle, the one form of emptiness tested for below.
  if (!DXRectIsNull(r) && !DXRectIsInfinite(r)) r = area(r) > 0 ? r : DXRectNull;
  // A request beyond pixel coordinates cannot be cut into textures.
  for (double v : {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height})
    if (!DXRectIsNull(r) && (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)) r = DXRectInfinite;
  roi_state state{tree, root, x_heap_new(4096), 0, false};
  if (state.heap == nullptr) return false;
  bool ok = false, failed = false;
  bool reorder = true;
  // Each sweep starts again from the root, because a split or a realised node changes what the
  // nodes below are asked for. Running out of sweeps counts as failure.
  for (int sweeps = 0; sweeps < kMaxSweeps && !failed; sweeps++) {
    if (reorder) fe_tree_topo_order(tree, root);
    // Set anew for each sweep, so that a node found empty before the graph changed does not count
    // in the final answer.
    state.empty = DXRectIsNull(r);
    sweep_result result = sweep(state, r);
    if (result == sweep_result::fail) {
      failed = true;
      break;
    }
    if (result == sweep_result::done) {
      ok = true;
      break;
    }
    reorder = result == sweep_result::reorder;
    // The scratch requests of the sweep are no longer needed.
    x_heap_free(state.heap);
    // Nodes may still hold pointers into the heap just freed; the new mark of the next sweep keeps
    // requests_of from following them.
    state.heap = x_heap_new(4096);
    if (state.heap == nullptr) return false;
  }
  if (!ok) {
    // A failed sweep has already logged the node it stopped at, so the root is reported just when
    // the sweeps ran out.
    if (!failed) not_tilable(state, root);
    x_heap_free(state.heap);
    return false;
  }
  // The extra walk is made after a successful last sweep, when the regions are final, and is
  // skipped if no node came out empty.
  if (state.empty) fe_tree_node_walk(tree, root, nullptr, nullptr, simplify_black);
  x_heap_free(state.heap);
  return true;
}
