// Depth sorting of 3D sublayers: a painter's order with occlusion tests on
// the projected polygons (bounding boxes, plane sides, separating edges),
// moving a node forward when it must be drawn first and cutting nodes by
// each other's planes when no order exists.

#include "server/update/depth_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"

namespace LV::Render {
namespace {

// Turns a node's sublayers into a back-to-front drawing order and writes it back as a list with
// the front-most node first. depth_sort_sublayers gets depth ranges from update_z_range, moves the
// nodes into a vector ordered by min_z and takes the first entry as the candidate to draw next.
// The candidate is compared with later entries through an Occlusion, built on demand from
// clip_layer's polygon and held in sort_data until the node is drawn, cut or dropped. Larger z is
// nearer the viewer throughout.
constexpr double kPlaneTolerance = double(1e-4f);
// Clipping at this w rather than at 0 bounds the later division: 1 / w stays around 10000 at most.
constexpr double kWLimit = 0.0001;
// In projected units: polygons that overlap by up to half a unit across an edge still count as
// separated.
constexpr double kEdgeTolerance = 0.5;

thread_local uint32_t last_cuts = 0;

struct P4 {
  double x, y, z, w;
};

// Row vector times matrix.
P4 transform_point(const P4 &p, const LVTransform3D &m) {
  return {p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + p.w * m.m41, p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + p.w * m.m42,
          p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + p.w * m.m43, p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + p.w * m.m44};
}

// Sutherland–Hodgman against d(p) ≥ 0; false when the polygon falls
// apart (it enters the inside a second time).
template <class D>
bool clip_polygon(std::vector<P4> &poly, D d) {
  std::vector<P4> out;
  out.reserve(poly.size() + 2);
  const size_t n = poly.size();
  int entries = 0;
  P4 prev = poly[n - 1];
  double dprev = d(prev);
  for (size_t i = 0; i < n; ++i) {
    const P4 cur = poly[i];
    const double dcur = d(cur);
    if ((dprev >= 0) != (dcur >= 0)) {
      // The crossing by linear interpolation: distances 3 and -1 give t = 3 / 4, three quarters of
      // the way from prev to cur. The signs differ here, so the divisor is not 0.
      const double t = dprev / (dprev - dcur);
      out.push_back({prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y), prev.z + t * (cur.z - prev.z),
                     prev.w + t * (cur.w - prev.w)});
      if (dcur >= 0 && ++entries > 1) return false;
    }
    if (dcur >= 0) out.push_back(cur);
    prev = cur;
    dprev = dcur;
  }
  poly.swap(out);
  return true;
}

// compute_occlusion_data turns the plane so that c is not negative, and reversed records that
// turn, since the winding of the vertices then runs against the normal. With a unit normal, side
// is the signed distance of another polygon's vertex, positive towards the viewer.
struct Occlusion {
  double box[4];    // x0, y0, x1, y1
  double plane[4];  // a, b, c, d
  std::vector<double> xs, ys, zs;
  uint32_t count = 0;
  bool reversed = false;
  double side(const Occlusion &o, uint32_t i) const {
    return plane[0] * o.xs[i] + plane[1] * o.ys[i] + plane[2] * o.zs[i] + plane[3];
  }
};

// Returns an object the caller owns, or null when the polygon has fewer than three vertices or
// yields no finite plane; the sort then drops the node.
Occlusion *compute_occlusion_data(const LayerNode *node) {
  auto occ = std::make_unique<Occlusion>();
  occ->count = clip_layer(node, &occ->xs, &occ->ys, &occ->zs);
  if (occ->count < 3) return nullptr;
  const uint32_t n = occ->count;
  occ->box[0] = occ->box[2] = occ->xs[0];
  occ->box[1] = occ->box[3] = occ->ys[0];
  for (uint32_t i = 1; i < n; ++i) {
    occ->box[0] = std::min(occ->box[0], occ->xs[i]);
    occ->box[2] = std::max(occ->box[2], occ->xs[i]);
    occ->box[1] = std::min(occ->box[1], occ->ys[i]);
    occ->box[3] = std::max(occ->box[3], occ->ys[i]);
  }
  double *pl = occ->plane;
  if (!node->frame_transform) {
    pl[0] = 0, pl[1] = 0, pl[2] = 1, pl[3] = -node->frame_offset[2];
    return occ.release();
  }
  const double x0 = occ->xs[0], y0 = occ->ys[0], z0 = occ->zs[0];
  const double x1 = occ->xs[1], y1 = occ->ys[1], z1 = occ->zs[1];
  const double x2 = occ->xs[2], y2 = occ->ys[2], z2 = occ->zs[2];
  // Normal and offset from the first three vertices. For (0,0,5), (10,0,5), (10,10,5) this gives
  // (0, 0, 100, -500), which the scaling below turns into (0, 0, 1, -5), the same as for a node
  // merely offset by 5.
  pl[0] = y0 * (z1 - z2) + y1 * (z2 - z0) + y2 * (z0 - z1);
  pl[1] = z0 * (x1 - x2) + z1 * (x2 - x0) + z2 * (x0 - x1);
  pl[2] = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
  pl[3] = -(x0 * (y1 * z2 - z1 * y2) + y0 * (z1 * x2 - x1 * z2) + z0 * (x1 * y2 - y1 * x2));
  double len2 = pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2];
  if (len2 <= 0.1) {
    // Nearly edge-on: the plane comes from the inverse transform.
    LVTransform3D inv;
    // The third column of the inverse gives a projected point's z in the layer's own space, which
    // is 0 on the layer, so that column holds the plane's coefficients.
    if (!LVTransform3DInvert_(&inv, node->frame_transform) || inv.m44 == 0) return nullptr;
    pl[0] = inv.m13 / inv.m44, pl[1] = inv.m23 / inv.m44, pl[2] = inv.m33 / inv.m44, pl[3] = inv.m43 / inv.m44;
    len2 = pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2];
  }
  if (std::fabs(len2 - 1) > 0.0001 && len2 > 0) {
    const double len = std::sqrt(len2);
    for (int i = 0; i < 4; ++i) pl[i] /= len;
  }
  if (pl[2] < 0) {
    for (int i = 0; i < 4; ++i) pl[i] = -pl[i];
    occ->reversed = true;
  }
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(pl[i])) return nullptr;
  return occ.release();
}

// True when all of b lies on the outer side of a's edge from i to j, give or take the tolerance.
// For the edge (0,0) to (10,0) of a square reaching to y = 10, dist is simply b's y: 0.4 still
// passes, 0.6 does not.
bool separating_axis(const Occlusion &a, const Occlusion &b, uint32_t i, uint32_t j, double tolerance) {
  if (a.reversed) std::swap(i, j);
  const double ex = a.xs[j] - a.xs[i], ey = a.ys[j] - a.ys[i];
  const double len2 = ex * ex + ey * ey;
  if (len2 < 0.01) return false;
  const double rlen = 1 / std::sqrt(len2);
  for (uint32_t k = 0; k < b.count; ++k) {
    const double dist = ((a.xs[i] - b.xs[k]) * ey + (b.ys[k] - a.ys[i]) * ex) * rlen;
    if (dist > tolerance) return false;
  }
  return true;
}

// Callers try this with the arguments both ways round, because the dividing line between two
// convex polygons may lie along an edge of either one.
bool some_edge_separates(const Occlusion &a, const Occlusion &b) {
  for (uint32_t k = 0; k < a.count; ++k) {
    const uint32_t i = k == 0 ? a.count - 1 : k - 1;
    if (separating_axis(a, b, i, k, kEdgeTolerance)) return true;
  }
  return false;
}

bool in_both_half_spaces(const Occlusion &a, const Occlusion &b, double tolerance) {
  uint32_t below = 0, above = 0;
  for (uint32_t i = 0; i < b.count; ++i) {
    const double s = a.side(b, i);
    if (s < -tolerance) ++below;
    if (s > tolerance) ++above;
  }
  return below && above;
}

// Two coplanar polygons pass this test, so nodes at the same depth keep the order they came in.
bool all_front(const Occlusion &plane_of, const Occlusion &v, double tolerance) {
  for (uint32_t i = 0; i < v.count; ++i)
    if (!(plane_of.side(v, i) + tolerance >= 0)) return false;
  return true;
}

bool all_behind(const Occlusion &plane_of, const Occlusion &v, double tolerance) {
  const bool strict = v.count == 4;
  for (uint32_t i = 0; i < v.count; ++i) {
    const double s = plane_of.side(v, i) - tolerance;
    if (strict ? !(s < 0) : !(s <= 0)) return false;
  }
  return true;
}

Occlusion *occ_of(LayerNode *n) { return static_cast<Occlusion *>(n->sort_data); }

void free_occ(LayerNode *n) {
  delete occ_of(n);
  n->sort_data = nullptr;
}

// Inserts after every entry whose min_z is not larger; false (the node
// released) when it lies behind the viewer.
bool insert_node_by_minz(std::vector<LayerNode *> &w, LayerNode *node) {
  update_z_range(node);
  if (node->flags & LayerNode::kBehindViewer) {
    node->unref();
    return false;
  }
  auto at = std::find_if(w.begin(), w.end(), [&](LayerNode *e) { return e->min_z > node->min_z; });
  w.insert(at, node);
  return true;
}

// Maps a float's bits to integers that sort the same way: negatives are inverted, others get the
// top bit, so -2 becomes 0x3FFFFFFF, -1 becomes 0x407FFFFF and 0 becomes 0x80000000. Every bit
// pattern has its place, so the comparison stays consistent for the sort.
uint32_t order_key(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

void update_z_range_clip(LayerNode *node) {
  std::vector<double> zs;
  const uint32_t n = clip_layer(node, nullptr, nullptr, &zs);
  if (n == 0) {
    node->min_z = node->max_z = -INFINITY;
    node->flags |= LayerNode::kBehindViewer;
    return;
  }
  node->min_z = float(*std::min_element(zs.begin(), zs.begin() + n));
  node->max_z = float(*std::max_element(zs.begin(), zs.begin() + n));
}

}  // namespace

uint32_t last_depth_sort_cuts() { return last_cuts; }

uint32_t clip_layer(const LayerNode *node, std::vector<double> *xs, std::vector<double> *ys, std::vector<double> *zs) {
  const DXRect r = node->layer->bounds();
  std::vector<P4> poly = {{r.origin.x, r.origin.y, 0, 1},
                          {r.origin.x + r.size.width, r.origin.y, 0, 1},
                          {r.origin.x + r.size.width, r.origin.y + r.size.height, 0, 1},
                          {r.origin.x, r.origin.y + r.size.height, 0, 1}};
  for (P4 &p : poly) {
    if (node->frame_transform) {
      p = transform_point(p, *node->frame_transform);
    } else {
      p.x += node->frame_offset[0], p.y += node->frame_offset[1], p.z += node->frame_offset[2];
    }
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w)) return 0;
  }
  size_t behind = 0;
  for (const P4 &p : poly) behind += p.w < kWLimit;
  if (behind == poly.size()) return 0;
  if (behind && !clip_polygon(poly, [](const P4 &p) { return p.w - kWLimit; })) return 0;
  // The planes are applied before dividing by w; with w positive, the sign of the sum is the same
  // as for the divided point.
  for (const ClipPlane *c = node->clip_planes; c; c = c->next) {
    if (poly.size() < 3) return 0;
    const double *pl = c->plane;
    if (!clip_polygon(poly, [pl](const P4 &p) { return pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] * p.w; }))
      return 0;
  }
  if (poly.size() < 3) return 0;
  const size_t n = poly.size();
  if (xs) xs->resize(n);
  if (ys) ys->resize(n);
  if (zs) zs->resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double f = poly[i].w > 0 ? 1 / poly[i].w : INFINITY;
    if (xs) (*xs)[i] = poly[i].x * f;
    if (ys) (*ys)[i] = poly[i].y * f;
    if (zs) (*zs)[i] = poly[i].z * f;
  }
  return uint32_t(n);
}

void update_z_range(LayerNode *node) {
  if (!(node->flags & LayerNode::kDepthStale)) return;
  node->flags &= ~uint32_t(LayerNode::kDepthStale | LayerNode::kBehindViewer);
  const LVTransform3D *m = node->frame_transform;
  if (!m) {
    node->min_z = node->max_z = float(node->frame_offset[2]);
    return;
  }
  if (node->clip_planes) {
    update_z_range_clip(node);
    return;
  }
  const DXRect r = node->layer->bounds();
  const double cx[4] = {r.origin.x, r.origin.x + r.size.width, r.origin.x + r.size.width, r.origin.x};
  const double cy[4] = {r.origin.y, r.origin.y, r.origin.y + r.size.height, r.origin.y + r.size.height};
  int behind = 0;
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    const double w = cx[i] * m->m14 + cy[i] * m->m24 + m->m44;
    if (w <= 0) {
      ++behind;
      continue;
    }
    const double z = (cx[i] * m->m13 + cy[i] * m->m23 + m->m43) / w;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  if (behind == 4 || !std::isfinite(lo) || !std::isfinite(hi)) {
    node->min_z = node->max_z = -INFINITY;
    node->flags |= LayerNode::kBehindViewer;
  } else if (behind) {
    update_z_range_clip(node);
  } else {
    node->min_z = float(lo);
    node->max_z = float(hi);
  }
}

void depth_sort_sublayers(LayerNode *node) {
  if (!(node->flags & LayerNode::kSortSublayers)) return;
  node->flags &= ~uint32_t(LayerNode::kSortSublayers);
  if (node->layer && node->layer->ext() && !node->layer->sorts_sublayers()) return;
  last_cuts = 0;

  // Depth ranges; nodes behind the viewer leave.
  uint32_t count = 0;
  bool unsorted = false, overlapping = false;
  const LayerNode *prev = nullptr;
  node->for_each_sublayer([&](LayerNode *sub) {
    update_z_range(sub);
    if (sub->flags & LayerNode::kBehindViewer) {
      x_link_remove(&sub->link);
      sub->unref();
      node->drop_kept();
      return;
    }
    if (prev) {
      if (sub->min_z > prev->min_z) unsorted = true;
      if (sub->min_z < prev->max_z) overlapping = true;
    }
    prev = sub;
    ++count;
  });
  // With both flags clear, each node's min_z equals the min_z and max_z of the node before it, so
  // the list can stand. A node at 5 in front of one at 3 already sets overlapping (3 < 5) and goes
  // through the full sort.
  if (count < 2 || !(unsorted || overlapping)) return;
  // The list is rebuilt below, in a new order and maybe with cut pieces.
  node->drop_kept();

  // Entries, the front-most last, sorted by depth (stable).
  std::vector<LayerNode *> w;
  w.reserve(count);
  // Walked from the tail, so that the back-most node comes first and equal depths keep their
  // drawing order in the stable sort.
  for (x_link *l = node->sublayers.prev; l != &node->sublayers; l = l->prev) w.push_back(LayerNode::from_link(l));
  if (unsorted)
    std::stable_sort(w.begin(), w.end(),
                     [](LayerNode *a, LayerNode *b) { return order_key(a->min_z) < order_key(b->min_z); });
  for (LayerNode *n : w) {
    x_link_remove(&n->link);
    n->sort_data = nullptr;
    n->flags &= ~uint32_t(LayerNode::kMark);
  }

  // Pushing each drawn node to the front leaves the list front-most first, as the last one drawn
  // covers the others.
  auto draw = [&](size_t index) {
    LayerNode *p = w[index];
    free_occ(p);
    w.erase(w.begin() + long(index));
    node->push_front(p);
    p->parent = node;
    p->flags &= ~uint32_t(LayerNode::kMark);
  };
  auto drop = [&](size_t index) {
    LayerNode *p = w[index];
    free_occ(p);
    w.erase(w.begin() + long(index));
    p->unref();
  };
  auto ensure = [&](LayerNode *n) {
    if (!n->sort_data) n->sort_data = compute_occlusion_data(n);
    return occ_of(n);
  };

  // A guard on the whole loop besides the cut limit: the order found for
  // hostile geometry may take many steps, never endless ones.
  size_t steps = 0;
  // Two sublayers allow 64 * 66 * 66 + 1024 = 279808 steps; past the limit the remaining nodes are
  // drawn in the order they stand.
  const size_t max_steps = 64 * size_t(count + kMaxDepthSortCuts) * size_t(count + kMaxDepthSortCuts) + 1024;
  while (!w.empty()) {
    LayerNode *p = w[0];
    if (++steps > max_steps) {
      draw(0);
      continue;
    }
    bool restart = false, draw_now = false;
    for (size_t qi = 1; qi < w.size();) {
      LayerNode *q = w[qi];
      // p ends no nearer than q begins (3 against 4, say). As the entries ascend by min_z, the
      // ones after q are clear too, unless q is marked: it was moved out of depth order and says
      // nothing about them.
      if (p->max_z <= q->min_z) {
        if (!(q->flags & LayerNode::kMark)) {
          draw_now = true;
          break;
        }
        ++qi;
        continue;
      }
      Occlusion *po = ensure(p);
      if (!po) {
        drop(0);
        restart = true;
        break;
      }
      Occlusion *qo = ensure(q);
      if (!qo) {
        drop(qi);
        continue;
      }
      const bool disjoint = (po->box[0] < qo->box[0] && po->box[2] <= qo->box[0]) ||
                            (po->box[1] < qo->box[1] && po->box[3] <= qo->box[1]) ||
                            (qo->box[0] <= po->box[0] && qo->box[2] <= po->box[0]) ||
                            (qo->box[1] <= po->box[1] && qo->box[3] <= po->box[1]);
      // Any one of these shows that p can be drawn before q; only a pair that fails them all needs
      // reordering or a cut.
      if (disjoint || all_front(*po, *qo, kPlaneTolerance) || all_behind(*qo, *po, kPlaneTolerance) ||
          some_edge_separates(*po, *qo) || some_edge_separates(*qo, *po)) {
        ++qi;
        continue;
      }
      // A marked q has been moved forward once; moving it again could exchange the same nodes
      // forever, so it goes on to the cut below.
      if (!(q->flags & LayerNode::kMark) &&
          (all_front(*qo, *po, kPlaneTolerance) || all_behind(*po, *qo, kPlaneTolerance))) {
        // Q must be drawn before P.
        w.erase(w.begin() + long(qi));
        w.insert(w.begin(), q);
        q->flags |= LayerNode::kMark;
        restart = true;
        break;
      }
      // A cycle, or no order: cut one node by the other's plane.
      LayerNode *cut = nullptr;
      const double *plane = nullptr;
      // The tolerance grows with the square of the node's clip planes plus one: two planes give 9
      // times kPlaneTolerance, so a node already cut often needs a clearer crossing to be cut
      // again.
      const double tp = double(p->clip_plane_count() + 1) * double(p->clip_plane_count() + 1) * kPlaneTolerance;
      const double tq = double(q->clip_plane_count() + 1) * double(q->clip_plane_count() + 1) * kPlaneTolerance;
      if (last_cuts < kMaxDepthSortCuts) {
        if (in_both_half_spaces(*qo, *po, tp)) {
          cut = p, plane = qo->plane;
        } else if (in_both_half_spaces(*po, *qo, tq)) {
          cut = q, plane = po->plane;
        }
      }
      if (!cut) {
        draw_now = true;
        break;
      }
      double keep[4];
      std::memcpy(keep, plane, sizeof keep);
      const size_t index = cut == p ? 0 : qi;
      w.erase(w.begin() + long(index));
      free_occ(cut);
      // The cut node re-enters by depth and may be moved forward again; its occlusion data was
      // freed because the cut changes the polygon.
      cut->flags &= ~uint32_t(LayerNode::kMark);
      ++last_cuts;
      LayerNode *copy = cut->split_node(keep);
      if (copy) insert_node_by_minz(w, copy);
      insert_node_by_minz(w, cut);
      restart = true;
      break;
    }
    if (restart) continue;
    (void)draw_now;
    // Reached when nothing left has to come before p, or when neither a move nor a cut could
    // settle the pair.
    draw(0);
  }
}

}  // namespace LV::Render
