// Child lists kept between frame updates: over a table of frames (children
// animating, removed, added, moved between groups and into a descendant,
// masks, a layer shown twice, handles dropping their nodes, the display
// changing) two identical trees are updated side by side, one keeping its
// lists, the other made to rebuild every list each frame, and every node,
// handle and dirty area must come out the same.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/animation/basic_animation.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

// Builds a fade from the given opacity to 1 that lasts 100. The table's 55 frames advance the time
// by 0.25 each and end below 14, so a fade started in any step cannot run out by itself. An
// animation ends only where a step stops it.
Ref<Object> opacity_animation(double from) {
  Ref<BasicAnimation> a = Ref<BasicAnimation>::adopt(new BasicAnimation);
  a->change_flags(Animation::kFlagEnabled, 0);
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_duration(100);
  a->set_timing(timing.get());
  KeyPath key = 0;
  key_path_set_cstring(&key, "opacity");
  const double v1 = 1;
  a->set_from(Vector::new_vector(1, &from).get());
  a->set_to(Vector::new_vector(1, &v1).get());
  a->set_property(key);
  return a;
}

// Layer ids: 1 the root; 10 and 20 groups of leaves 11–19 and 21–29; 30
// a group inside 10 (leaves 31, 32); 40 a mask layer; 50 a spare leaf.
// The leaves of 20 are translucent, so that its opaque area stays empty.
struct Scene {
  Tree tree;
  std::vector<uint64_t> group10 = {11, 12, 13, 14, 15, 16, 30, 17, 18, 19};
  std::vector<uint64_t> group20 = {21, 22, 23, 24, 25, 26, 27, 28, 29};
  std::vector<uint64_t> group30 = {31, 32};

  void leaf(uint64_t id, double x, std::function<void(Layer *)> setup = nullptr) {
    // The colour goes by id, not by the group that lists the leaf: 21 to 29 get alpha 0x80 and the
    // others 0xFF. Leaves 50 and 11 therefore stay opaque when steps put them into group 20, and
    // 25 stays translucent in group 10.
    const uint32_t color = id > 20 && id < 30 ? 0xFF000080 : 0xFF0000FF;
    // The last digit of the id sets the row: leaf 14 sits at y = 36. With x on the same 9-unit
    // pitch, the 6-unit squares of one group run down a diagonal without touching.
    tree.commit(id, {DXRectMake(x, double(id % 10) * 9, 6, 6), color, {}, setup});
  }
  // Commits the three groups and the root again from the current id lists; a step that edits a
  // list must call this for the tree to see it. It passes no mask for 20, and no step after the
  // one that sets the mask calls it.
  void commit_groups() {
    tree.commit(30, {DXRectMake(0, 100, 40, 40), 0, group30, nullptr});
    tree.commit(10, {DXRectMake(0, 0, 90, 150), 0, group10, nullptr});
    tree.commit(20, {DXRectMake(100, 0, 90, 150), 0, group20, nullptr});
    tree.commit(1, {DXRectMake(0, 0, 200, 200), 0xFFFFFFFF, {10, 20}, nullptr});
  }
  Scene() {
    for (uint64_t id = 11; id <= 19; ++id) leaf(id, double(id % 10) * 9);
    for (uint64_t id = 21; id <= 29; ++id) leaf(id, double(id % 10) * 9);
    leaf(31, 2);
    leaf(32, 12);
    leaf(40, 0);
    leaf(50, 30);
    commit_groups();
    tree.set_root(1);
  }
  // Adds the animation through the context, inside a commit of its own, without committing the
  // layer again. That differs from leaf(), which commits the layer itself.
  void animate(uint64_t id, double from) {
    tree.context->will_commit();
    tree.context->add_animation(id, opacity_animation(from));
    tree.context->did_commit(true);
  }
  void stop(uint64_t id) {
    tree.context->will_commit();
    tree.context->remove_all_animations(id);
    tree.context->did_commit(true);
  }
};

// What a frame leaves behind, written out: every node with its layer's id,
// what the passes stored in it and in the handle, then the dirty area.
struct Dump {
  // Handles have different addresses in the two scenes, so the dump names them by layer id. A node
  // whose handle is not listed here prints id 0.
  std::map<const Handle *, uint64_t> ids;
  std::string text;
  explicit Dump(Scene &s) {
    for (uint64_t id : {1, 10, 20, 30, 40, 50})
      if (Handle *h = s.tree.handle(id)) ids[h] = id;
    for (uint64_t id = 11; id <= 32; ++id)
      if (Handle *h = s.tree.handle(id)) ids[h] = id;
  }
  // A null shape prints "none", which keeps it distinct from an empty shape. The size is printed
  // next to the bounds so that two regions with equal bounds can still differ.
  void shape(const char *name, const LV::Shape *shape) {
    if (!shape) {
      add("%s none", name);
      return;
    }
    LV::Bounds b;
    shape->get_bounds(b);
    add("%s %d,%d %dx%d (%d)", name, b.x, b.y, b.width, b.height, shape->size());
  }
  template <class... A>
  void add(const char *format, A... args) {
    // Text past 255 characters would be cut, so each call prints a few values. %g keeps six
    // significant digits, and smaller differences do not show.
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    text += line;
    text += ' ';
  }
  // Walks the tree depth first, the node before its mask and the mask before the children, so the
  // order of the sublayers is compared too. The reference count is printed to reveal a node that
  // keeping a list holds once too often or too rarely.
  void node(const LayerNode *n, int depth) {
    const Handle *h = n->layer ? n->layer->handle() : nullptr;
    add("\n%d id %llu ref %d flags %x opacity %g color %x z %g %g", depth,
        (unsigned long long)(h && ids.count(h) ? ids[h] : 0), n->refcount(),
        n->flags & ~uint32_t(LayerNode::kListIntact), double(n->opacity), n->color, double(n->min_z),
        double(n->max_z));
    // A layer shown twice has two nodes but one handle, and the handle can point to only one of
    // them. "cached" records which. A node without a layer prints opacity -1.
    add("layer opacity %g cached %d", n->layer ? double(n->layer->opacity()) : -1.0, h && h->node() == n);
    shape("opaque", n->opaque_shape);
    shape("sublayers opaque", n->sublayers_opaque);
    if (h) {
      const LV::Bounds &b = h->bounds();
      add("handle %d,%d %dx%d flags %x previous %x", b.x, b.y, b.width, b.height, h->handle_flags(),
          h->previous_flags());
    }
    // The mask is printed at the same depth as the children, so the word "mask" is what tells them
    // apart.
    if (n->mask) {
      add("mask");
      node(n->mask, depth + 1);
    }
    for (const LayerNode *c : children(const_cast<LayerNode *>(n))) node(c, depth + 1);
  }
  void frame(Frame &f) {
    if (LayerNode *root = f.root()) node(root, 0);
    const LV::Bounds d = f.dirty();
    add("\ndirty %d,%d %dx%d next %g", d.x, d.y, d.width, d.height, f->next_time);
    shape("dirty shape", f->shape);
  }
};

// Nodes of the tree whose first pass kept their child list in the update.
int kept_lists(const LayerNode *n, uint32_t seed) {
  // Compares the node's stamp with the seed of the update just run, so a list kept in an earlier
  // frame does not count. Masks are not visited.
  int count = n->kept_seed == seed;
  for (const LayerNode *c : children(const_cast<LayerNode *>(n))) count += kept_lists(c, seed);
  return count;
}

struct Step {
  // Steps build on each other: each starts from the lists and animations the earlier ones left.
  // The change gets the scene as an argument because it runs once on each of the two trees.
  const char *what;
  std::function<void(Scene &)> change;
  bool keeps;  // the incremental tree keeps some list in this frame
  DXRect display = DXRectMake(0, 0, 200, 200);
};

TEST(KeptChildren, KeptListsGiveWhatRebuildingEveryListGives) {
  auto nothing = [](Scene &) {};
  const std::vector<Step> steps = {
      {"first frame", nothing, false},
      {"children start animating",
       [](Scene &s) {
         s.animate(12, 0.2);
         s.animate(23, 0.4);
         s.animate(31, 0.5);
       },
       false},
      {"lists summed up", nothing, false},
      {"animating children alone", nothing, true},
      {"again", nothing, true},
      {"a child removed",
       [](Scene &s) {
         // Index 3 of the original list is leaf 14.
         s.group10.erase(s.group10.begin() + 3);
         s.commit_groups();
       },
       false},
      {"after the removal", nothing, false},
      {"kept again", nothing, true},
      {"a child added", [](Scene &s) {
         s.group20.push_back(50);
         s.commit_groups();
       },
       false},
      {"after the addition", nothing, false},
      {"kept with the new child", nothing, true},
      {"a child moved to the other group",
       [](Scene &s) {
         s.group10.erase(s.group10.begin());
         // Leaf 11 lands between 22 and 23, so the siblings after it shift as well.
         s.group20.insert(s.group20.begin() + 2, 11);
         s.commit_groups();
       },
       false},
      {"after the move", nothing, false},
      {"kept after the move", nothing, true},
      {"a child moved into a descendant",
       [](Scene &s) {
         s.group10.erase(s.group10.begin() + 1);  // 13
         s.group30.push_back(13);
         s.commit_groups();
       },
       false},
      {"after moving down", nothing, false},
      {"kept after moving down", nothing, true},
      {"a child of a kept group listed again later in the walk",
       [](Scene &s) {
         // Leaf 32 stays in group 30 and is now also in 20. The root lists 10, which contains 30,
         // before 20, so the walk meets the new place second.
         s.group20.push_back(32);
         s.commit_groups();
       },
       false},
      {"shown twice", nothing, true},
      {"shown twice again", nothing, true},
      {"shown once again",
       [](Scene &s) {
         s.group20.pop_back();
         s.commit_groups();
       },
       false},
      {"after showing once", nothing, false},
      {"kept once more", nothing, true},
      {"a child of a later group listed earlier in the walk",
       [](Scene &s) {
         // The reverse case: 25 is already in group 20, and its second place in group 10 comes
         // first in the walk.
         s.group10.push_back(25);
         s.commit_groups();
       },
       false},
      {"listed earlier", nothing, false},
      {"listed earlier again", nothing, false},
      {"listed once",
       [](Scene &s) {
         s.group10.pop_back();
         s.commit_groups();
       },
       false},
      {"after listing once", nothing, false},
      {"kept after listing once", nothing, true},
      {"a group gets a mask",
       [](Scene &s) {
         // Commits only group 20, with its current list, so that the mask is the one thing that
         // changes.
         s.tree.commit(20, {DXRectMake(100, 0, 90, 150), 0, s.group20, [](Layer *l) { l->set_mask_id(40); }});
       },
       false},
      {"masked", nothing, false},
      {"masked and kept", nothing, true},
      {"the mask animates", [](Scene &s) { s.animate(40, 0.3); }, false},
      {"mask animating", nothing, false},
      {"mask animating and kept", nothing, true},
      {"a clean child committed (its node dropped)", [](Scene &s) { s.leaf(17, 63); }, false},
      {"after the commit", nothing, false},
      {"kept after the commit", nothing, true},
      {"a clean child starts animating", [](Scene &s) { s.animate(18, 0.1); }, false},
      {"four animating", nothing, false},
      {"four animating, kept", nothing, true},
      {"an animating child stops", [](Scene &s) { s.stop(12); }, false},
      {"after stopping", nothing, false},
      {"kept after stopping", nothing, true},
      {"a child moves off the display", [](Scene &s) { s.leaf(24, 5000); }, false},
      {"culled", nothing, false},
      {"culled again", nothing, false},
      {"the child comes back", [](Scene &s) { s.leaf(24, 36); }, false},
      {"back", nothing, false},
      {"kept when back", nothing, true},
      {"a child deleted",
       [](Scene &s) {
         // Group 20 is not committed again and still lists 26, so the update has to cope with an
         // id whose object was deleted.
         s.tree.context->will_commit();
         s.tree.context->delete_object(26);
         s.tree.context->did_commit(true);
       },
       false},
      {"after the deletion", nothing, false},
      {"after the deletion again", nothing, false},
      {"the display grows", nothing, false, DXRectMake(0, 0, 220, 210)},
      {"on the larger display", nothing, false, DXRectMake(0, 0, 220, 210)},
  };

  Scene incremental, reference;
  double time = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.change(incremental);
    step.change(reference);
    // Both trees are updated at the same time value, otherwise their animated opacities would
    // differ.
    time += 0.25;
    std::string got, want;
    int kept = 0;
    {
      Frame frame(incremental.tree.context.get(), time, step.display);
      Dump dump(incremental);
      dump.frame(frame);
      got = dump.text;
      // Must be read while the frame is in scope, since the seed comes from it.
      if (LayerNode *root = frame.root()) kept = kept_lists(root, frame->seed);
    }
    {
      // Nothing kept from the last update: the reference tree rebuilds
      // every list.
      if (LayerNode *root = reference.tree.context->root_node()) root->drop_kept();
      // The root alone is not enough: every layer node reachable through a handle forgets its list
      // too. This has to happen before the Frame below is built, as that runs the update. Ids
      // without a handle or node are skipped.
      for (uint64_t id = 1; id <= 50; ++id)
        if (Handle *h = reference.tree.handle(id); h && h->node()) h->node()->drop_kept();
      Frame frame(reference.tree.context.get(), time, step.display);
      Dump dump(reference);
      dump.frame(frame);
      want = dump.text;
    }
    EXPECT_EQ(got, want);
    // Guards against a comparison that passes only because nothing was ever kept. The check is
    // one-sided: where keeps is false, the count is not tested.
    if (step.keeps) {
      EXPECT_GT(kept, 0);
    }
  }
}

}  // namespace
