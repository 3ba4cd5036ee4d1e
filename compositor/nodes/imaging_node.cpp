// The imaging-node base: memory, the region pass, rendering, release.

#include "compositor/nodes/imaging_node.h"

#include "compositor/context/context.h"

namespace LV::OGL {

namespace {

// Works out which region each node of a graph must deliver, draws the nodes, and recycles their
// memory. set_roi walks the graph from the head, then render pulls: a node retains its inputs'
// surfaces, which renders them in turn, and applies itself to the destination. A finished node's
// storage becomes a FreeNode on the context's list, which operator new pops first.
struct FreeNode {
  FreeNode *next;
};

// The destination of a node rendered into a surface of its own.
class RenderSurface : public ImagingNode::RenderClosure {
 public:
  explicit RenderSurface(ImagingNode &node) : node_(node) {}
  ~RenderSurface() override {
    if (surface_) node_.context.pop_surface();
  }
  bool set_dest() override {
    if (surface_) return true;
    LV::Bounds const b = node_.roi_bounds();
    surface_ = node_.context.create_surface(&b);
    if (!surface_) return false;
    node_.context.push_surface(surface_, true);
    return true;
  }
  Surface *surface() const { return surface_; }

 private:
  ImagingNode &node_;
  Surface *surface_ = nullptr;
};

}  // namespace

LV::Bounds bounds_union(LV::Bounds a, LV::Bounds const &b) {
  if (!a.Union(b)) return LV::Bounds::null_;
  return a;
}

LV::Bounds bounds_intersection(LV::Bounds a, LV::Bounds const &b) {
  if (!a.intersect(b)) return LV::Bounds::null_;
  return a;
}

bool bounds_infinite(LV::Bounds const &b) { return b.width == INT32_MAX || b.height == INT32_MAX; }

// Being noexcept, a null return makes the new expression yield null without running the
// constructor.
void *ImagingNode::operator new(size_t, Context &c) noexcept {
  if (auto *f = static_cast<FreeNode *>(c.node_free_)) {
    c.node_free_ = f->next;
    return f;
  }
  return c.heap_ ? x_heap_malloc(c.heap_, kImagingNodeSize) : nullptr;
}

ImagingNode::ImagingNode(Context &c, Layer *l, ImagingNode *in0, ImagingNode *in1,
                         ImagingNode *in2)
    : context(c), layer(l), inputs{in0, in1, in2} {}

// The first region after topo_init replaces the old one, since a null gstate.clip marks roi as
// stale. Later ones widen it to a bounding box: {0,0,10,10} and {20,0,10,10} give {0,0,30,10}.
void ImagingNode::add_roi(LV::Bounds const &b) {
  if (!gstate.clip) {
    roi = b;
    gstate.clip = &roi;
    return;
  }
  roi = bounds_union(roi_bounds(), b);
}

LV::Bounds ImagingNode::roi_bounds() const {
  LV::Bounds b;
  roi.get_bounds(b);
  return b;
}

LV::Bounds const &ImagingNode::dod() {
  if (dod_.width < 0) {
    LV::Bounds d = LV::Bounds::null_;
    compute_dod(d);
    dod_ = d;
  }
  return dod_;
}

void ImagingNode::topo_init() {
  visited_ = true;
  consumers_ = 0;
  gstate.clip = nullptr;
  for (ImagingNode *in : inputs) {
    if (!in) continue;
    if (!in->visited_) in->topo_init();
    // Counts edges, not nodes, to match the one decrement per edge in set_roi.
    in->consumers_++;
  }
}

void ImagingNode::set_roi(LV::Bounds const &b) {
  topo_init();
  // Every node before its inputs: a work list (last in, first out) that
  // takes an input once all its consumers are ordered.
  ImagingNode *work = this, *first = nullptr, **tail = &first;
  this->next = nullptr;
  while (work) {
    ImagingNode *n = work;
    // The work list and the ordered list share the next field, so it must be read before it is
    // cleared.
    work = n->next;
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
    for (ImagingNode *in : n->inputs) {
      if (!in || --in->consumers_ != 0) continue;
      in->next = work;
      work = in;
    }
  }
  add_roi(b);
  for (ImagingNode *n = first; n; n = n->next) {
    LV::Bounds r = n->roi_bounds();
    if (n != this) {
      LV::Bounds d = n->dod();
      // One pixel of margin on each side: {10,10,20,20} becomes {9,9,22,22}. Infinite bounds are
      // left alone because INT32_MAX + 2 would overflow.
      if (!bounds_infinite(d)) d = LV::Bounds{d.x - 1, d.y - 1, d.width + 2, d.height + 2};
      r = bounds_intersection(r, d);
      n->roi = r;
    }
    n->propagate_roi(r);
  }
  for (ImagingNode *n = first; n; n = n->next) n->visited_ = false;
}

void ImagingNode::render(RenderClosure *closure) {
  if (roi.is_empty()) return;
  Surface *s[3] = {nullptr, nullptr, nullptr};
  // Inputs render before set_dest, because they may push and pop surfaces of their own.
  for (int i = 0; i < 3; i++)
    if (inputs[i]) s[i] = inputs[i]->retain_surface();
  if (!closure || closure->set_dest()) {
    gstate.previous = context.set_gstate(&gstate);
    apply(s);
    context.set_gstate(gstate.previous);
  }
  // Also reached when set_dest fails, so the input surfaces are given back either way.
  for (Surface *x : s)
    if (x) context.release_surface(x);
}

Surface *ImagingNode::retain_surface() {
  RenderSurface closure(*this);
  render(&closure);
  if (Surface *s = closure.surface()) return s;
  return context.retain_null_surface();
}

void ImagingNode::release(ImagingNode *n) {
  if (n && --n->refcount == 0) n->finalize(n->context);
}

void ImagingNode::finalize(Context &c) {
  // Inputs must go before the destructor runs, and the link is written after it because it
  // overwrites the node's own bytes.
  for (ImagingNode *in : inputs) release(in);
  this->~ImagingNode();
  auto *f = reinterpret_cast<FreeNode *>(this);
  f->next = static_cast<FreeNode *>(c.node_free_);
  c.node_free_ = f;
}

}  // namespace LV::OGL
