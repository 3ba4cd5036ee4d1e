// The tree of C-API layers: adoption and release of sublayers and masks,
// the needs-commit, needs-display and needs-layout marks, display through
// backing stores, layout through callbacks, animations kept until a layer
// is attached, the commit walk and the render copy of a layer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "layer/c_api/bq_layer_internal.h"
#include "layer/c_api/bq_records.h"
#include "layer/c_api/bq_values.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "render/animation/timing.h"
#include "render/images/image_from_dximage.h"
#include "render/layers/layer.h"
#include "render/objects/color_pack.h"
#include "server/backing_store/backing_store.h"
#include "platform/libsystem/log.h"

namespace {

LVBQLayerRecord* rec(LVBQLayerRef layer) { return LVBQLayerGetRecord(layer); }

// A layer without sublayers keeps a null list, so null has to count as empty.
BQIndex count_of(BQArrayRef array) { return array ? BQArrayGetCount(array) : 0; }

LVBQLayerRef sublayer_at(BQArrayRef array, BQIndex i) {
  return static_cast<LVBQLayerRef>(const_cast<void*>(BQArrayGetValueAtIndex(array, i)));
}

// Climbs from a layer whose child has changed. Both flags are needed: LVBQLayerCommit returns at
// once on a layer without needs_commit, and it only looks at children when descendant_needs_commit
// is set.
void set_needs_commit_below(LVBQLayerRef layer) {
  for (LVBQLayerRecord* r = rec(layer); r; r = rec(r->superlayer)) {
    // An ancestor that already carries the flag was marked by an earlier climb that went on to the
    // root, so the rest of the way is already done.
    if (r->descendant_needs_commit) break;
    r->needs_commit = true;
    r->descendant_needs_commit = true;
  }
}

// Marks only the path to the layer that must be drawn. Unlike the commit climb, it does not ask
// the ancestors themselves to redraw.
void set_needs_display_below(LVBQLayerRef layer) {
  for (LVBQLayerRecord* r = rec(layer); r; r = rec(r->superlayer)) {
    if (r->descendant_needs_display) break;
    r->descendant_needs_display = true;
  }
}

// Works like the display climb: ancestors learn that something below needs layout, but their own
// callbacks are not requested.
void set_needs_layout_below(LVBQLayerRef layer) {
  for (LVBQLayerRecord* r = rec(layer); r; r = rec(r->superlayer)) {
    if (r->descendant_needs_layout) break;
    r->descendant_needs_layout = true;
  }
}

// Ties a child to its superlayer for sublayers and masks alike, and leaves the list or mask field
// to the caller. The tree owns one reference per child, taken here and given back by
// remove_sublayer or LVBQLayerFinalizeTree.
void add_sublayer(LVBQLayerRef layer, LVBQLayerRef sublayer) {
  LVBQLayerRecord* s = rec(sublayer);
  LVBQLayerRecord* r = rec(layer);
  if (!s || !r || s->superlayer) return;
  BQRetain(sublayer);
  s->superlayer = layer;
  // Must come before the marks below: joining a context sets needs_commit on the child, and the
  // next line has to see it to tell the ancestors.
  LVBQLayerSetContext(sublayer, r->context);
  if (s->needs_commit) set_needs_commit_below(layer);
  if (s->needs_display || s->descendant_needs_display) set_needs_display_below(layer);
  if (s->needs_layout || s->descendant_needs_layout) set_needs_layout_below(layer);
}

// Does nothing unless the child really belongs to this layer. The release comes last because it
// may destroy the child, so callers must not touch it afterwards unless they hold a reference of
// their own.
void remove_sublayer(LVBQLayerRef layer, LVBQLayerRef sublayer) {
  LVBQLayerRecord* s = rec(sublayer);
  if (!s || s->superlayer != layer) return;
  LVBQLayerSetContext(sublayer, nullptr);
  s->superlayer = nullptr;
  BQRelease(sublayer);
}

// Whether the layer is this layer or one of its ancestors: adopting it
// would make a cycle.
bool is_self_or_ancestor(LVBQLayerRef layer, LVBQLayerRef candidate) {
  for (LVBQLayerRef l = layer; l; l = rec(l)->superlayer)
    if (l == candidate) return true;
  return false;
}

}  // namespace

// Takes the record, since the layer is already being finalized. Children that someone else still
// holds live on as detached roots.
void LVBQLayerFinalizeTree(LVBQLayerRecord* r) {
  if (r->sublayers) {
    const BQIndex n = count_of(r->sublayers);
    for (BQIndex i = 0; i < n; ++i) {
      LVBQLayerRef s = sublayer_at(r->sublayers, i);
      LVBQLayerRecord* sr = rec(s);
      // The context is told while the child is still alive, and the back pointer is cleared before
      // the release, so a surviving child does not point at a dead superlayer.
      LVBQLayerSetContext(s, nullptr);
      sr->superlayer = nullptr;
      BQRelease(s);
    }
    BQRelease(r->sublayers);
    r->sublayers = nullptr;
  }
  // The mask is not in the sublayer list but is held by the same kind of reference, so it is let
  // go by the same steps.
  if (LVBQLayerRef mask = r->mask) {
    LVBQLayerSetContext(mask, nullptr);
    rec(mask)->superlayer = nullptr;
    r->mask = nullptr;
    BQRelease(mask);
  }
}

// ---- Tree ----------------------------------------------------------------------

LVBQLayerRef LVBQLayerGetSuperlayer(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->superlayer : nullptr;
}

BQArrayRef LVBQLayerGetSublayers(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->sublayers : nullptr;
}

LVBQLayerRef LVBQLayerGetMask(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->mask : nullptr;
}

void LVBQLayerInsertSublayer(LVBQLayerRef layer, LVBQLayerRef sublayer, BQIndex index) {
  LVBQLayerRecord* r = rec(layer);
  LVBQLayerRecord* s = rec(sublayer);
  // A sublayer that already has a superlayer is refused rather than moved; the caller takes it out
  // with LVBQLayerRemoveFromSuperlayer first.
  if (!r || !s || s->superlayer || is_self_or_ancestor(layer, sublayer)) return;
  const BQIndex n = count_of(r->sublayers);
  // Out-of-range positions are accepted: in a list of three, 10 becomes 3 and appends, and -1
  // becomes 0.
  index = std::clamp<BQIndex>(index, 0, n);
  // The list is made before the child is adopted, so a failed allocation leaves the child detached
  // and unretained.
  if (!r->sublayers) r->sublayers = BQArrayCreateMutable(0, nullptr);
  if (!r->sublayers) return;
  add_sublayer(layer, sublayer);
  BQArrayInsertValueAtIndex(r->sublayers, index, sublayer);
  LVBQLayerSetNeedsCommit(layer, kLVBQChangeSublayers);
}

void LVBQLayerSetSublayers(LVBQLayerRef layer, BQArrayRef array) {
  LVBQLayerRecord* r = rec(layer);
  if (!r || (array && !LV::BQ::is_array(array))) return;
  // An equal list in the same order is not a change. This also ends the call when a caller passes
  // back the array it got from LVBQLayerGetSublayers.
  if (array == static_cast<BQArrayRef>(r->sublayers) || (array && r->sublayers && BQEqual(array, r->sublayers))) return;
  std::vector<LVBQLayerRef> old_list, new_list;
  for (BQIndex i = 0, n = count_of(r->sublayers); i < n; ++i) old_list.push_back(sublayer_at(r->sublayers, i));
  const BQIndex n = array ? BQArrayGetCount(array) : 0;
  // The whole list is checked before anything is changed, so a refusal leaves the tree as it was.
  // The layer's own mask and a layer listed twice are refused too, since a child has one
  // superlayer link and one tree reference.
  for (BQIndex i = 0; i < n; ++i) {
    auto* s = static_cast<LVBQLayerRef>(const_cast<void*>(BQArrayGetValueAtIndex(array, i)));
    LVBQLayerRecord* sr = rec(s);
    // Every new sublayer must be a layer that is detached or already here:
    // a layer shown elsewhere (or this layer or an ancestor, which would
    // make a cycle) is refused, and so is the whole call.
    if (!sr || (sr->superlayer && sr->superlayer != layer) || (!sr->superlayer && is_self_or_ancestor(layer, s)) ||
        (sr->superlayer == layer && r->mask == s) ||
        std::find(new_list.begin(), new_list.end(), s) != new_list.end()) {
      x_log("LVBQLayerSetSublayers: %p cannot become a sublayer of %p\n", static_cast<const void*>(s),
            static_cast<const void*>(layer));
      return;
    }
    new_list.push_back(s);
  }
  if (old_list.empty() && new_list.empty()) return;
  LVBQLayerSetNeedsCommit(layer, kLVBQChangeSublayers);
  if (new_list.empty()) {
    // The loop runs over the copy taken above, and the list is then dropped altogether to keep the
    // rule that no sublayers means a null list.
    for (LVBQLayerRef s : old_list) remove_sublayer(layer, s);
    BQRelease(r->sublayers);
    r->sublayers = nullptr;
    return;
  }
  if (!r->sublayers) r->sublayers = BQArrayCreateMutable(0, nullptr);
  if (!r->sublayers) return;
  // The new order is written before any child is released, so the list does not hold a pointer to
  // a layer that the steps below may destroy.
  BQArrayRemoveAllValues(r->sublayers);
  for (LVBQLayerRef s : new_list) BQArrayAppendValue(r->sublayers, s);
  // Compares old and new as sorted addresses in one pass. With old A, B and new B, C in address
  // order, A is removed, B is left alone and C is added. Children in both lists keep their
  // context; taking them out and adding them again would delete their objects there and force a
  // full commit.
  std::vector<LVBQLayerRef> a = old_list, b = new_list;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      remove_sublayer(layer, a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      add_sublayer(layer, b[j++]);
    } else {
      ++i;
      ++j;
    }
  }
}

void LVBQLayerSetMask(LVBQLayerRef layer, LVBQLayerRef mask) {
  LVBQLayerRecord* r = rec(layer);
  // Setting the current mask again, null included, ends here without a mark.
  if (!r || (mask && !LVBQIsLayer(mask)) || r->mask == mask) return;
  if (mask && (rec(mask)->superlayer || is_self_or_ancestor(layer, mask))) {
    // A mask must be detached: one shown elsewhere would be held by two
    // trees without a reference of this one.
    x_log("LVBQLayerSetMask: %p cannot become the mask of %p\n", static_cast<const void*>(mask),
          static_cast<const void*>(layer));
    return;
  }
  if (LVBQLayerRef old = r->mask) {
    // The field is cleared first because remove_sublayer may destroy the old mask.
    r->mask = nullptr;
    remove_sublayer(layer, old);
  }
  if (mask) {
    // A mask gets the same superlayer link, reference and context as a sublayer, so the marks made
    // on it climb the tree in the same way.
    add_sublayer(layer, mask);
    r->mask = mask;
  }
  LVBQLayerSetNeedsCommit(layer, kLVBQChangeMask);
}

void LVBQLayerRemoveFromSuperlayer(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r || !r->superlayer) return;
  // Kept in a local because remove_sublayer clears the link, and the superlayer still has to be
  // marked at the end.
  LVBQLayerRef super = r->superlayer;
  LVBQLayerRecord* sr = rec(super);
  // Masks are not in the sublayer list, so they leave through LVBQLayerSetMask, which also marks
  // the mask group.
  if (sr->mask == layer) {
    LVBQLayerSetMask(super, nullptr);
    return;
  }
  const BQIndex at = BQArrayGetFirstIndexOfValue(sr->sublayers, BQRange{0, count_of(sr->sublayers)}, layer);
  if (at == kBQNotFound) return;
  // Removing the last child drops the list itself instead of leaving an empty one, as
  // LVBQLayerSetSublayers does.
  if (count_of(sr->sublayers) == 1) {
    BQRelease(sr->sublayers);
    sr->sublayers = nullptr;
  } else {
    BQArrayRemoveValueAtIndex(sr->sublayers, at);
  }
  // Comes after the list entry is gone, since the release inside may destroy the layer. Only the
  // superlayer is used from here on.
  remove_sublayer(super, layer);
  LVBQLayerSetNeedsCommit(super, kLVBQChangeSublayers);
}

// ---- Marks ---------------------------------------------------------------------

void LVBQLayerSetNeedsCommit(LVBQLayerRef layer, uint32_t changes) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // The groups are added even when the layer is already marked. Setting bounds and then position
  // leaves both bits in the mask, while the ancestors are climbed only the first time.
  r->change_mask |= changes;
  if (r->needs_commit) return;
  r->needs_commit = true;
  if (r->superlayer) set_needs_commit_below(r->superlayer);
}

void LVBQLayerSetNeedsDisplay(LVBQLayerRef layer, const DXRect* rect) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // Only a backing store can take a partial redraw. With other contents the rectangle is ignored
  // and the flag alone asks for a display, which puts a new store in their place.
  if (LVBackingStoreIsBackingStore(r->contents.get())) {
    auto* store = static_cast<LVBackingStore*>(r->contents.get());
    if (!rect || DXRectIsInfinite(*rect)) {
      LVBackingStoreInvalidate(store, nullptr);
    } else {
      // The store counts from its own corner, the rectangle from the layer's bounds. With a bounds
      // origin of (100, 0), a rectangle at (110, 20) is moved to (10, 20).
      const DXRect moved = DXRectOffset(*rect, -r->bounds.origin.x, -r->bounds.origin.y);
      LVBackingStoreInvalidate(store, &moved);
    }
  }
  r->needs_display = true;
  if (r->superlayer) set_needs_display_below(r->superlayer);
}

void LVBQLayerSetNeedsLayout(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  r->needs_layout = true;
  if (r->superlayer) set_needs_layout_below(r->superlayer);
}

void LVBQLayerLayoutSublayers(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  // Calls back at once and leaves the layout flags alone; LVBQLayerLayoutIfNeeded does the
  // bookkeeping around this call.
  if (r && r->layout) r->layout(layer);
}

// ---- Passes --------------------------------------------------------------------

namespace {

// The info pointer is the layer that LVBQLayerDisplay passed to the store update. Without a
// display callback nothing is drawn.
void backing_callback(DXContextRef context, void* info) {
  auto layer = static_cast<LVBQLayerRef>(info);
  LVBQLayerRecord* r = rec(layer);
  if (r && r->display) r->display(layer, context);
}

template <class Visit>
void each_child(LVBQLayerRecord* r, Visit visit) {
  // The list may change under a callback: visit a snapshot, each child
  // kept alive for its visit.
  std::vector<LVBQLayerRef> children;
  for (BQIndex i = 0, n = count_of(r->sublayers); i < n; ++i) children.push_back(sublayer_at(r->sublayers, i));
  // The mask is visited like a child, after all the sublayers, so every pass built on this covers
  // it too.
  if (r->mask) children.push_back(r->mask);
  for (LVBQLayerRef c : children) {
    BQRetain(c);
    visit(c);
    BQRelease(c);
  }
}

}  // namespace

void LVBQLayerDisplay(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // Fractions are cut off: bounds 100.9 wide give a store 100 wide, and 0.9 becomes 0 and is
  // treated as empty.
  const double w = std::trunc(r->bounds.size.width), h = std::trunc(r->bounds.size.height);
  // The tests are written as negations so that a NaN size also lands here. Empty and oversized
  // layers lose their contents, which clears needs_display as well.
  if (!(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) {
    LVBQLayerSetContents(layer, nullptr);
    return;
  }
  Ref<LVBackingStore> store;
  const bool reuse = LVBackingStoreIsBackingStore(r->contents.get());
  // An existing store is kept along with the invalid areas that LVBQLayerSetNeedsDisplay recorded
  // in it. A new one has none, so it is invalidated as a whole to get its first full drawing.
  if (reuse) {
    store = Ref<LVBackingStore>(static_cast<LVBackingStore*>(r->contents.get()));
  } else {
    store = LVBackingStoreCreate();
    if (store) {
      if (r->context) LVBackingStoreSetColorSpace(store.get(), LVBQContextColorSpace(r->context));
      LVBackingStoreInvalidate(store.get(), nullptr);
    }
  }
  if (!store) {
    LVBQLayerSetContents(layer, nullptr);
    return;
  }
  // Opaque wins over clearing: an opaque layer is not asked to be cleared even when clears_context
  // is set. With neither, no drawing flag is passed.
  uint32_t flags = r->opaque ? uint32_t(kLVBackingStoreOpaque) : r->clears_context ? uint32_t(kLVBackingStoreClear) : 0u;
  if (LVBQLayerMinificationFilterNeedsMipmaps(layer)) flags |= kLVBackingStoreMipmap;
  LVBackingStoreUpdate(store.get(), size_t(w), size_t(h), flags, &backing_callback, layer);
  if (reuse) {
    // Needed because the store is the same object as before: LVBQLayerSetContents would see an
    // equal pointer and return without marking the change.
    LVBQLayerSetNeedsCommit(layer, kLVBQChangeContents);
    r->needs_display = false;
  } else {
    // Installs the new store, marks the contents group and clears needs_display in one call.
    LVBQLayerSetContents(layer, store.get());
  }
}

void LVBQLayerDisplayIfNeeded(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // Repeats because drawing callbacks can mark layers again. A mark set below this layer during
  // the pass leads to another round before the call returns.
  while (r->needs_display || r->descendant_needs_display) {
    if (r->needs_display) {
      LVBQLayerDisplay(layer);
      // A display that could not clear the flag must not loop.
      r->needs_display = false;
    }
    if (r->descendant_needs_display) {
      // Cleared before the children are visited, so that a mark set during the visit is kept and
      // not wiped out afterwards.
      r->descendant_needs_display = false;
      each_child(r, [](LVBQLayerRef c) { LVBQLayerDisplayIfNeeded(c); });
    }
  }
}

void LVBQLayerLayoutIfNeeded(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // A callback that keeps asking for layout of itself is given a bounded
  // number of turns.
  for (int turns = 0; (r->needs_layout || r->descendant_needs_layout) && turns < 64; ++turns) {
    if (r->needs_layout) {
      // Cleared before the callback, so a request the callback makes for its own layer is seen by
      // the loop.
      r->needs_layout = false;
      LVBQLayerLayoutSublayers(layer);
      // Goes back to the loop test before visiting children. If the callback asked for another
      // layout of this layer, that runs first, and the children are laid out against the settled
      // result. Each return costs one of the 64 turns.
      if (r->descendant_needs_layout) continue;
    }
    if (r->descendant_needs_layout) {
      r->descendant_needs_layout = false;
      each_child(r, [](LVBQLayerRef c) { LVBQLayerLayoutIfNeeded(c); });
    }
  }
}

// Visits changed layers only, children before their superlayer, so the function hears of a
// sublayer before the layer that lists it. A null function is allowed and simply clears the marks.
void LVBQLayerCommit(LVBQLayerRef layer, LVBQLayerCommitFunction function, void* info) {
  LVBQLayerRecord* r = rec(layer);
  if (!r || !r->needs_commit) return;
  if (r->descendant_needs_commit) each_child(r, [&](LVBQLayerRef c) { LVBQLayerCommit(c, function, info); });
  // Tells the function that the layer belongs to a context, in addition to the groups collected
  // from the setters.
  if (r->context) r->change_mask |= kLVBQChangeAttached;
  if (function) function(info, layer, r->change_mask);
  // The marks are cleared only after the function has run, because LVBQLayerCopyRenderValue reads
  // change_mask from the record to decide what to copy.
  r->needs_commit = false;
  r->descendant_needs_commit = false;
  r->change_mask = 0;
  r->committed = true;
}

void LVBQLayerColorSpaceChanged(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  MRObject* contents = r->contents.get();
  // A backing store has its pixels drawn for one colour space, so it gets the new one and is drawn
  // again in full. A plain image only has to be converted again, so marking its contents is
  // enough.
  if (LVBackingStoreIsBackingStore(contents)) {
    LVBackingStoreSetColorSpace(static_cast<LVBackingStore*>(contents), LVBQContextColorSpace(r->context));
    LVBQLayerSetNeedsDisplay(layer, nullptr);
  } else if (contents && contents->isKindOfClass(DXImage::classRecord())) {
    LVBQLayerSetNeedsCommit(layer, kLVBQChangeContents);
  }
  for (BQIndex i = 0, n = count_of(r->sublayers); i < n; ++i) LVBQLayerColorSpaceChanged(sublayer_at(r->sublayers, i));
}

void LVBQLayerSetContext(LVBQLayerRef layer, LVBQContextRef context) {
  LVBQLayerRecord* r = rec(layer);
  // A layer does not move straight from one context to another: it must be set to null first. Any
  // other call is ignored, and the children are not visited either.
  if (!r || r->context == context || (context && r->context)) return;
  if (context) {
    // Pairs with LVBQContextDeleteObject below, so a layer that comes back to a context is not
    // left deleted there.
    LVBQContextResurrectObject(context, layer);
    r->needs_commit = true;
    // All groups are marked because a newly joined context has to receive the whole layer, not
    // only what changed since an earlier commit.
    r->change_mask = ~0u;
    r->committed = false;
  } else {
    // Uses the old context, so it must run before the field is overwritten.
    LVBQContextDeleteObject(r->context, layer);
  }
  r->context = context;
  for (BQIndex i = 0, n = count_of(r->sublayers); i < n; ++i) LVBQLayerSetContext(sublayer_at(r->sublayers, i), context);
  if (r->mask) LVBQLayerSetContext(r->mask, context);
  // The children were marked directly by the recursion, without a climb, so the flag is set here
  // for the commit walk to go down to them.
  if (count_of(r->sublayers) || r->mask) r->descendant_needs_commit = true;
  if (context && r->pending) {
    BQMutableDictionaryRef pending = r->pending;
    // The field is emptied before the animations are handed over, so the layer no longer counts
    // them as waiting while the context is being called.
    r->pending = nullptr;
    const BQIndex n = BQDictionaryGetCount(pending);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    // Keys and values are borrowed from the dictionary, which is why it is released only after the
    // loop.
    BQDictionaryGetKeysAndValues(pending, keys.data(), values.data());
    for (BQIndex i = 0; i < n; ++i)
      LVBQContextAddAnimation(context, layer, static_cast<BQStringRef>(keys[size_t(i)]),
                              static_cast<LVBQAnimationRef>(const_cast<void*>(values[size_t(i)])));
    BQRelease(pending);
  }
}

// ---- Animations ----------------------------------------------------------------

void LVBQLayerAddAnimation(LVBQLayerRef layer, BQStringRef key, LVBQAnimationRef animation) {
  LVBQLayerRecord* r = rec(layer);
  if (!r || !LVBQAnimationGetRecord(animation) || (key && !LV::BQ::is_string(key))) return;
  // An attached layer passes the animation on at once, with a null key if that is what came in.
  // The key is worked out here only for layers that have to store it.
  if (r->context) {
    LVBQContextAddAnimation(r->context, layer, key, animation);
    return;
  }
  // The waiting animations are kept by key, so a missing key is replaced by the animation's key
  // path. If that is missing too, the animation is dropped.
  if (!key) key = LVBQAnimationGetKeyPath(animation);
  if (!key) return;
  if (!r->pending) r->pending = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
  // Adding under a key that is already waiting replaces the earlier animation, so only the last
  // one reaches the context.
  if (r->pending) BQDictionarySetValue(r->pending, key, animation);
}

void LVBQLayerRemoveAnimation(LVBQLayerRef layer, BQStringRef key) {
  LVBQLayerRecord* r = rec(layer);
  if (!r || !LV::BQ::is_string(key)) return;
  if (r->context) {
    LVBQContextRemoveAnimation(r->context, layer, key);
    return;
  }
  // On a detached layer only a waiting animation can be removed. The message below is logged when
  // there is none under this key.
  if (r->pending && BQDictionaryContainsKey(r->pending, key)) {
    BQDictionaryRemoveValue(r->pending, key);
    return;
  }
  x_log("LVBQLayerRemoveAnimation: layer is not visible.\n");
}

void LVBQLayerRemoveAllAnimations(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  if (r->context) {
    LVBQContextRemoveAllAnimations(r->context, layer);
    return;
  }
  // Drops whatever was waiting for a context. The message follows in either case, because the
  // layer is detached.
  if (r->pending) BQRelease(r->pending);
  r->pending = nullptr;
  x_log("LVBQLayerRemoveAllAnimations: layer is not visible.\n");
}

// ---- Render copy -----------------------------------------------------------------

namespace {

using LV::Render::Layer;
using LV::Render::Vector;

// Reads the matrix as 16 doubles in memory order, so LVTransform3D has to keep exactly that
// layout. If the vector cannot be made, the setter is not called and the copy keeps its default.
void copy_transform(const LVTransform3D& m, void (Layer::*setter)(Vector*), Layer* copy) {
  double values[16];
  std::memcpy(values, &m, sizeof values);
  if (Ref<Vector> v = Vector::new_vector(16, values)) (copy->*setter)(v.get());
}

void copy_rect(DXRect rect, void (Layer::*setter)(Vector*), Layer* copy) {
  if (Ref<Vector> v = Vector::new_rect(rect)) (copy->*setter)(v.get());
}

// Gives LVBQFilterCopyRenderValue the untyped signature that the array conversion calls for each
// element.
Ref<LV::Render::Object> filter_value(BQTypeRef filter) {
  return LVBQFilterCopyRenderValue(static_cast<LVBQFilterRef>(const_cast<void*>(filter)));
}

void copy_filters(BQArrayRef filters, void (Layer::*setter)(LV::Render::Array*), Layer* copy) {
  if (!filters) return;
  if (Ref<LV::Render::Array> a = LVBQArrayCopyRenderArray(filters, LVBQFilterGetTypeID(), &filter_value))
    (copy->*setter)(a.get());
}

}  // namespace

// Copies just the groups in change_mask, so it has to run before LVBQLayerCommit clears that mask,
// for example inside the commit function. Null comes back for an object that is not a layer or
// when no render layer can be made.
Ref<Layer> LVBQLayerCopyRenderValue(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return nullptr;
  Ref<Layer> copy = Layer::new_layer();
  if (!copy) return nullptr;
  // The mask and the sublayers travel as client layer ids.
  copy->change_flags(Layer::kFlagById, 0);
  // Flag bits are gathered here and applied in one step at the end. The depth flag does not depend
  // on the change mask, so each copy of a transform layer carries it.
  uint16_t local = r->transform_layer ? Layer::kFlagPreservesDepth : 0;
  const uint32_t m = r->change_mask;
  DXColorSpace* space = LV::BQ::display_space();

  if ((m & kLVBQChangeSublayers) && count_of(r->sublayers)) {
    const BQIndex n = count_of(r->sublayers);
    std::vector<const void*> ids(static_cast<size_t>(n));
    // The pointers are stored as plain numbers and match LVBQLayerId. An empty list is not set at
    // all, which leaves the copy without sublayers.
    for (BQIndex i = 0; i < n; ++i) ids[size_t(i)] = sublayer_at(r->sublayers, i);
    Ref<LV::Render::Array> array =
        LV::Render::Array::new_array(uint32_t(n), ids.data(), false, LV::Render::Array::kFlagValues);
    if (array) copy->set_sublayers(array.get());
  }
  if ((m & kLVBQChangeMask) && r->mask) copy->set_mask_id(LVBQLayerId(r->mask));
  if ((m & kLVBQChangeContents) && r->contents) {
    Ref<LV::Render::Object> value;
    // Images are converted to the display colour space, with mipmaps if the minification filter
    // wants them. Other contents use the general conversion, and a failed conversion leaves the
    // contents unset.
    if (r->contents->isKindOfClass(DXImage::classRecord()))
      value = LV::Render::copy_image(static_cast<DXImage*>(r->contents.get()), space,
                                     LVBQLayerMinificationFilterNeedsMipmaps(layer));
    else
      value = LVBQCopyRenderValue(r->contents.get());
    if (value) copy->set_contents(value.get());
  }
  // Hidden, z position and opacity belong to this group because their setters mark the position
  // bit; moving one of them means changing both places.
  if (m & kLVBQChangePosition) {
    if (r->hidden) local |= Layer::kFlagHidden;
    copy->set_position(r->position);
    if (r->z_position != 0) copy->set_z_position(r->z_position);
    if (r->opacity != 1) copy->set_opacity(r->opacity);
  }
  if (m & kLVBQChangeBounds) {
    if (r->masks_to_bounds) local |= Layer::kFlagMasksToBounds;
    if (r->geometry_flipped) local |= Layer::kFlagGeometryFlipped;
    copy->set_bounds(r->bounds);
    // Both anchor values are sent together, since setting either one turns on the shared flag.
    if (r->has_anchor_point) {
      copy->set_anchor_point(LVBQLayerGetAnchorPoint(layer));
      copy->set_anchor_point_z(LVBQLayerGetAnchorPointZ(layer));
    }
    if (!r->sorts_sublayers) copy->set_sorts_sublayers(false);
  }
  // Defaults are not sent: a group whose value was never set keeps the
  // render layer's default.
  if ((m & kLVBQChangeTransform) && r->has_transform) copy_transform(LVBQLayerGetTransform(layer), &Layer::set_transform, copy.get());
  if ((m & kLVBQChangeSublayerTransform) && r->has_sublayer_transform)
    copy_transform(LVBQLayerGetSublayerTransform(layer), &Layer::set_sublayer_transform, copy.get());
  if ((m & kLVBQChangeContentsTransform) && r->has_contents_transform) {
    const DXAffineTransform a = LVBQLayerGetContentsTransform(layer);
    const double values[6] = {a.a, a.b, a.c, a.d, a.tx, a.ty};
    if (Ref<Vector> v = Vector::new_vector(6, values)) copy->set_contents_transform(v.get());
  }
  if ((m & kLVBQChangeContentsRect) && r->has_contents_rect) copy_rect(LVBQLayerGetContentsRect(layer), &Layer::set_contents_rect, copy.get());
  if ((m & kLVBQChangeContentsCenter) && r->has_contents_center)
    copy_rect(LVBQLayerGetContentsCenter(layer), &Layer::set_contents_center, copy.get());
  // Lends the timing cached in the record, building it first if a setter has dropped it.
  if ((m & kLVBQChangeTiming) && r->has_timing) copy->set_timing(LVBQLayerGetRenderTiming(layer));
  if (m & kLVBQChangeFilters) copy_filters(LVBQLayerGetFilters(layer), &Layer::set_filters, copy.get());
  if (m & kLVBQChangeBackgroundFilters)
    copy_filters(LVBQLayerGetBackgroundFilters(layer), &Layer::set_background_filters, copy.get());
  if (m & kLVBQChangeCompositingFilter) {
    Ref<LV::Render::Object> f = filter_value(LVBQLayerGetCompositingFilter(layer));
    // The conversion returns a general render object, so its type is checked before the cast.
    // Anything that is not a filter is left out.
    if (f && f->type() == LV::Render::kTypeFilter) copy->set_compositing_filter(static_cast<LV::Render::Filter*>(f.get()));
  }
  if (m & kLVBQChangeAppearance) {
    copy->set_contents_gravity(r->gravity);
    copy->set_magnification_filter(Layer::image_filter_from_string(LVBQLayerGetMagnificationFilter(layer)));
    copy->set_minification_filter(Layer::image_filter_from_string(LVBQLayerGetMinificationFilter(layer)));
    const float bias = LVBQLayerGetMinificationFilterBias(layer);
    if (bias != 0) copy->set_lod_bias(bias);
    BQStringRef name = LVBQLayerGetName(layer);
    if (LV::BQ::is_string(name)) copy->set_name(name);
    uint32_t packed = 0;
    Ref<LV::Render::Object> pattern;
    // A colour arrives either as a packed number or as a pattern object. The pattern is preferred,
    // and a packed value of 0, the starting value, sends no background.
    LV::Render::convert_dxcolor(r->background_color.get(), space, &packed, &pattern);
    if (pattern) copy->set_background_pattern(pattern.get());
    else if (packed) copy->set_background_color(packed);
    if (r->edges < 15) copy->set_edge_antialiasing_mask(r->edges);
    const double corner = LVBQLayerGetCornerRadius(layer);
    if (corner != 0) copy->set_corner_radius(corner);
    const double border = LVBQLayerGetBorderWidth(layer);
    if (border > 0) copy->set_border_width(border);
    // Both results are reused from the background colour and must be reset, or a background
    // pattern could be taken for the border's.
    packed = 0;
    pattern = nullptr;
    LV::Render::convert_dxcolor(LVBQLayerGetBorderColor(layer), space, &packed, &pattern);
    // Here the packed value left out is 255, the same number as the 0x000000FF in the shadow
    // group: border and shadow colour both fall back to black_color, while a background has no
    // default colour.
    if (pattern) copy->set_border_pattern(pattern.get());
    else if (packed != 255) copy->set_border_color(packed);
    if (!r->double_sided) copy->set_double_sided(false);
  }
  if (m & kLVBQChangeShadow) {
    const float opacity = LVBQLayerGetShadowOpacity(layer);
    if (opacity != 0) copy->set_shadow_opacity(opacity);
    uint32_t packed = 0;
    // Passing null for the pattern means that only the packed colour of a shadow is used.
    LV::Render::convert_dxcolor(LVBQLayerGetShadowColor(layer), space, &packed, nullptr);
    if (packed != 0x000000FF) copy->set_shadow_color(packed);
    const DXSize offset = LVBQLayerGetShadowOffset(layer);
    // These limits repeat the defaults of the shadow accessors. An offset of (0, -3) is left out
    // and (2, -3) is sent; a changed default has to be changed here too.
    if (offset.width != 0 || offset.height != -3) copy->set_shadow_offset(offset);
    const double radius = LVBQLayerGetShadowRadius(layer);
    if (radius != 3) copy->set_shadow_radius(radius);
  }
  if (local) copy->change_flags(local, 0);
  return copy;
}
