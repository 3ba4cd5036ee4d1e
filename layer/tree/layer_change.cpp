/*
 * Takes a property change of a layer from the comparison with the old value to its consequences.
 * LVLayer_setter looks up the action and announces the change, stores the value, then lets
 * LVLayerEndChange notify, propagate and run the action; this order matters, because action and
 * observers need the old value still in place. Propagation follows a table per atom and leads to
 * commit marks, layout requests and redisplay. State bits and packed bytes cache values that come
 * from the class and style defaults, and are refreshed when the style changes. The work is done
 * under the transaction's lock.
 */
#include "layer/tree/layer_change.h"

#include <unordered_map>

#include "helvin/LVTransform3DFunctions.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/commit/layer_render_copy.h"
#include "layer/model/class_description.h"
#include "layer/model/media_timing.h"
#include "server/backing_store/backing_store.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_defaults.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/presentation_layer.h"
#include "layer/tree/layout_requests.h"
#include "platform/dizuzi/geometry.h"
#include "render/layers/contents_gravity.h"
#include "toolkit/layer_atoms.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/log.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

// One row of the propagation table.
struct Propagation {
  // Marks the layer for commit in the transaction.
  bool commit = false;
  // Asks for layout of the layer's own sublayers.
  bool ownLayout = false;
  // Asks the superlayer for layout, since the layer's place in it may have changed.
  bool superLayout = false;
  bool warn = false;  // has no effect on a transform-only layer
  // Bits added to the state's change_mask; 0 for atoms that affect layout alone.
  uint32_t change = 0;
};

// An atom without a case yields an empty row: no commit, no layout and no change bits. A new
// property that must reach a commit therefore needs a case here.
Propagation propagationFor(LVAtom atom) {
  using namespace lv_atom;
  Propagation p;
  switch (atom) {
    case anchorPoint:
    case anchorPointZ:
    case geometryFlipped:
      p.commit = p.superLayout = true;
      p.change = kLVChangeBounds;
      break;
    case autoreverses: case beginTime: case duration: case fillMode:
    case repeatCount: case repeatDuration: case speed: case timeOffset:
      p.commit = true;
      p.change = kLVChangeTiming;
      break;
    case backgroundColor: case borderColor: case borderWidth: case contentsGravity:
    case cornerRadius: case doubleSided: case edgeAntialiasingMask: case magnificationFilter:
    case minificationFilterBias: case opaque: case minificationFilter:
      p.commit = p.warn = true;
      p.change = kLVChangeAppearance;
      break;
    case backgroundFilters:
      p.commit = p.warn = true;
      p.change = kLVChangeBackgroundFilters;
      break;
    // The one atom that asks for both layouts: the sublayers have a new space to fill, and the
    // superlayer has a child of another size.
    case bounds:
      p.commit = p.ownLayout = p.superLayout = true;
      p.change = kLVChangeBounds;
      break;
    case compositingFilter:
      p.commit = p.warn = true;
      p.change = kLVChangeCompositingFilter;
      break;
    // These steer how the superlayer arranges the layer, so they cause no commit by themselves;
    // the layout they ask for may change geometry, which then does.
    case constraints: case floating: case tableColumn: case tableRow:
      p.superLayout = true;
      break;
    case contents:
      p.commit = p.warn = true;
      p.change = kLVChangeContents;
      break;
    case contentsCenter:
      p.commit = p.warn = true;
      p.change = kLVChangeContentsCenter;
      break;
    case contentsRect:
      p.commit = p.warn = true;
      p.change = kLVChangeContentsRect;
      break;
    case contentsTransform:
      p.commit = p.warn = true;
      p.change = kLVChangeContentsTransform;
      break;
    case filters:
      p.commit = p.warn = true;
      p.change = kLVChangeFilters;
      break;
    // Position asks for no layout, unlike bounds and transform, so a layout that merely moves
    // sublayers does not call for another one.
    case hidden: case position: case opacity: case zPosition:
      p.commit = true;
      p.change = kLVChangePosition;
      break;
    case layoutFlags: case layoutManager: case margin: case spacing:
    case tableColumns: case tableRows: case wrappedDirection: case wrappedOrigin:
      p.ownLayout = true;
      break;
    case mask:
      p.commit = p.warn = true;
      p.change = kLVChangeMask;
      break;
    case masksToBounds: case sortsSublayers:
      p.commit = p.warn = true;
      p.change = kLVChangeBounds;
      break;
    case shadowColor: case shadowOffset: case shadowOpacity: case shadowRadius:
      p.commit = p.warn = true;
      p.change = kLVChangeShadow;
      break;
    // A style can supply the value of other properties, so no narrower set of change bits would
    // cover it.
    case style:
      p.commit = true;
      p.change = kLVChangeAll;
      break;
    case sublayerTransform:
      p.commit = true;
      p.change = kLVChangeSublayerTransform;
      break;
    case sublayers:
      p.commit = p.ownLayout = true;
      p.change = kLVChangeSublayers;
      break;
    case transform:
      p.commit = p.superLayout = true;
      p.change = kLVChangeTransform;
      break;
    default:
      break;
  }
  return p;
}

// The state bits a change of the atom sets, and the extra work it does.
void setStateBits(LVLayer* layer, LV::Transaction* t, _LVLayerState* s, LVAtom atom) {
  using namespace lv_atom;
  // These bits are set and not cleared, so they mean "may differ": opacity set to 0.5 and then
  // back to 1 keeps kNotDefaultOpacity on.
  switch (atom) {
    case anchorPoint: lv_state::set(s, lv_state::kNotDefaultAnchorPoint, true); break;
    case anchorPointZ: lv_state::set(s, lv_state::kNotDefaultAnchorPointZ, true); break;
    case contentsCenter: lv_state::set(s, lv_state::kNotDefaultContentsCenter, true); break;
    case contentsRect: lv_state::set(s, lv_state::kNotDefaultContentsRect, true); break;
    case contentsTransform: lv_state::set(s, lv_state::kNotDefaultContentsTransform, true); break;
    case opacity: lv_state::set(s, lv_state::kNotDefaultOpacity, true); break;
    case zPosition: lv_state::set(s, lv_state::kNotDefaultZPosition, true); break;
    case sublayerTransform: lv_state::set(s, lv_state::kNotDefaultSublayerTransform, true); break;
    case transform: lv_state::set(s, lv_state::kNotDefaultTransform, true); break;
    case autoreverses: case beginTime: case duration: case fillMode:
    case repeatCount: case repeatDuration: case speed: case timeOffset:
      lv_state::set(s, lv_state::kTimingMayDiffer, true);
      LVMediaTimingInvalidate(layer);
      break;
    // The bit must be on before the refresh, because the default look-up reads the layer's style
    // only when kHasStyle is set.
    case style:
      lv_state::set(s, lv_state::kHasStyle, true);
      LVLayerUpdateCachedProperties(layer, layer->isa(), t);
      break;
    case minificationFilter: {
      // A filter that needs mipmaps redoes contents drawn without them.
      MRObject* filter = nullptr;
      LVAttrListGet(s->attributes, minificationFilter, kLVValueRetainedPointer, &filter);
      bool needsMipmaps = LVLayerMinificationFilterNeedsMipmaps(filter);
      if (needsMipmaps && !lv_state::get(s, lv_state::kMipmapped)) {
        // Contents in a backing store are drawn again, whereas an image is only reported as
        // changed, which re-enters LVLayerPropertyDidChange with the contents atom. Other kinds of
        // contents are left as they are.
        if (LVBackingStoreIsBackingStore(s->contents)) {
          layer->setNeedsDisplay();
        } else if (LVLayerContentsIsImage(s->contents)) {
          LVLayerSetContentsChanged(layer, t);
        }
      }
      break;
    }
    default:
      break;
  }
}

// The layer may be null, as for the superlayer of a root. Changes made while the layer's layout is
// active do not request a further one, which would otherwise keep layout going.
void askLayout(LVLayer* layer, LV::Transaction* t) {
  if (layer && !LVLayerLayoutIsActive(layer, t, false) && layer->needsLayoutOnGeometryChange()) layer->setNeedsLayout();
}

}  // namespace

// Null contents give false, since the cast of a null pointer is null.
bool LVLayerContentsIsImage(const MRObject* contents) { return dynamic_cast<const DXImage*>(contents) != nullptr; }

// Propagates a contents change for a layer whose contents object is still the same: nothing is
// stored, no observer is told and no action is run.
void LVLayerSetContentsChanged(LVLayer* layer, LV::Transaction* t) {
  LV::TransactionLock lock(t);
  LVLayerPropertyDidChange(layer, t, lv_atom::contents);
}

// --- The two halves ---------------------------------------------------------

void LVLayerBeginChange(LVLayer* layer, LV::Transaction* t, LVAtom atom, Ref<MRObject>* action) {
  *action = nullptr;
  uint32_t flags = LVLayerGetFlags(layer);
  // Raised before the action look-up and the notification, so a refused change leaves no
  // willChange without its didChange.
  if (flags & kLVLayerFlagReadOnly)
    MRException::raise(kLVLayerReadOnlyException, "attempting to modify read-only layer %@", layer);
  // Copies leave with a null action and no notification; LVLayerEndChange skips its half through
  // the model test.
  if (flags & kLVLayerFlagCopyMask) return;
  const MRString* key = LVAtomGetString(atom);
  *action = LVLayerActionForKey(layer, t, key);
  // Comes after the action look-up and before the store, so observers can still read the old value
  // here.
  layer->willChangeValueForKey(key);
}

// Must follow a LVLayerBeginChange for the same atom, with the new value already stored. The
// action runs last, when the change is marked and observers have been told; a null action means
// the change has no animation.
void LVLayerEndChange(LVLayer* layer, LV::Transaction* t, LVAtom atom, MRObject* action) {
  const MRString* key = LVAtomGetString(atom);
  if (LVLayerIsModel(layer)) layer->didChangeValueForKey(key);
  LVLayerPropertyDidChange(layer, t, atom);
  if (action) LVLayerRunAction(action, key, layer);
}

void LVLayerPropertyDidChange(LVLayer* layer, LV::Transaction* t, LVAtom atom) {
  LV::TransactionLock lock(t);
  // Bits and the change mask only.
  _LVLayerState* s = LVLayerGetStateForPlainStore(layer, t);
  // Done before the model test, so copies get their state bits too; marks, layout and display
  // requests are for models.
  setStateBits(layer, t, s, atom);
  if (!LVLayerIsModel(layer)) return;
  Propagation p = propagationFor(atom);
  // Fetched again because setStateBits can ask for a writable state, as a style change does, and
  // the earlier pointer may no longer be the current one.
  s = LVLayerGetState(layer);
  // Bits are added, so several changes to one layer gather in the mask.
  s->change_mask |= p.change;
  if (p.commit) LVLayerMark(layer, t, kLVWordCommit, kLVWordCommit);
  // The sublayers cached in this layer's presentation copy are stale now.
  if (p.change & kLVChangeSublayers) LVLayerDropPresentationSublayers(layer, t);
  if (p.superLayout) askLayout(LVLayerGetSuperlayer(layer), t);
  if (p.ownLayout) askLayout(layer, t);
  // The layer flag is a cheap first test that spares the look-up of the property's flags. The else
  // branch keeps a bounds change from asking for display twice.
  uint32_t flags = LVLayerGetFlags(layer);
  if ((flags & kLVLayerFlagNeedsDisplayKeys) &&
      (LVObject_propertyFlagsForAtom(layer->isa(), atom) & kLVPropertyNeedsDisplay)) {
    layer->setNeedsDisplay();
  } else if (atom == lv_atom::bounds && layer->needsDisplayOnBoundsChange()) {
    layer->setNeedsDisplay();
  }
  // Only a log line: the value is stored and marked as for any other layer.
  if (p.warn && (flags & kLVLayerFlagTransformOnly))
    MRLog("%@ - changing property %@ in transform-only layer, will have no effect", layer, LVAtomGetString(atom));
}

// Records that a property was set explicitly. With a bit such as kSetHidden on,
// LVLayerUpdateCachedProperties keeps the stored value and does not replace it with a default.
void LVLayerMarkCallerSet(LVLayer* layer, LV::Transaction* t, LVStateBit bit) {
  if (LVLayerGetFlags(layer) & (kLVLayerFlagReadOnly | kLVLayerFlagCopyMask)) return;
  // A bit that is already on needs no state for writing.
  if (lv_state::get(LVLayerGetState(layer), bit)) return;
  lv_state::set(LVLayerGetStateForPlainStore(layer, t), bit, true);
}

// --- The generic accessors ----------------------------------------------------

namespace {

const _LVAttrList* attributesOf(const LVLayer* layer) { return LVLayerGetState(layer)->attributes; }

}  // namespace

// Takes the class and state separately so that cached values can be computed for a given class.
// The own style can be null although kHasStyle is on, since a style that comes from a default sets
// that bit too.
bool LVLayerDefaultValueForState(const MRClass* cls, const _LVLayerState* state, LVAtom atom, _LVValueType type,
                                 void* out) {
  MRObject* ownStyle = nullptr;
  const bool hasStyle = lv_state::get(state, lv_state::kHasStyle);
  if (hasStyle) LVAttrListGet(state->attributes, lv_atom::style, kLVValueRetainedPointer, &ownStyle);
  return LVObject::defaultValueForAtom(cls, hasStyle, ownStyle, atom, type, out);
}

bool LVLayerDefaultValueForAtom(const LVLayer* layer, LVAtom atom, _LVValueType type, void* out) {
  return LVLayerDefaultValueForState(layer->isa(), LVLayerGetState(layer), atom, type, out);
}

void LVLayer_setter(LVLayer* layer, LVAtom atom, _LVValueType type, const void* value) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  LVValueStorage current;
  // Compares with the value in effect, stored or default. Setting opacity to 1 on a layer that has
  // none stored and a default of 1 stops at the next test: nothing is stored, announced or
  // animated.
  if (!LVAttrListGet(attributesOf(layer), atom, type, &current)) LVLayerDefaultValueForAtom(layer, atom, type, &current);
  if (LVValueEqual(type, value, &current)) return;
  Ref<MRObject> action;
  LVLayerBeginChange(layer, t, atom, &action);
  // Fetched after LVLayerBeginChange, which runs delegate and observer code that may change the
  // layer; a state pointer taken earlier could be out of date.
  _LVLayerState* s = LVLayerGetWritableState(layer, t);
  // The setter returns the list to use from now on, so the result has to be stored back.
  s->attributes = LVAttrListSet(s->attributes, atom, type, value);
  LVLayerEndChange(layer, t, atom, action.get());
}

void LVLayer_getter(LVLayer* layer, LVAtom atom, _LVValueType type, void* out) {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  // A stored value wins; the class and style defaults fill the output otherwise.
  if (!LVAttrListGet(attributesOf(layer), atom, type, out)) LVLayerDefaultValueForAtom(layer, atom, type, out);
}

// --- Cached values ------------------------------------------------------------

void LVLayerUpdateCachedProperties(LVLayer* layer, const MRClass* cls, LV::Transaction* t) {
  using namespace lv_atom;
  LV::TransactionLock lock(t);
  _LVLayerState* s = LVLayerGetWritableState(layer, t);
  auto def = [&](LVAtom atom, _LVValueType type, void* out) { LVLayerDefaultValueForState(cls, s, atom, type, out); };

  // Must come first: the look-ups below read kHasStyle from this state, and would miss a style
  // supplied by a default if the bit were set later.
  MRObject* styleDefault = nullptr;
  def(style, kLVValueRetainedPointer, &styleDefault);
  if (styleDefault) lv_state::set(s, lv_state::kHasStyle, true);

  // Starts at the usual value, so a look-up that writes nothing leaves the bit alone. Here and
  // below, a usual default does not clear a bit, because a stored value may have set it.
  float opacityDefault = 1;
  def(opacity, kLVValueFloat, &opacityDefault);
  if (opacityDefault != 1) lv_state::set(s, lv_state::kNotDefaultOpacity, true);
  LVTransform3D m;
  def(transform, kLVValueTransform, &m);
  if (!LVValueEqual(kLVValueTransform, &m, &LVTransform3DIdentity)) lv_state::set(s, lv_state::kNotDefaultTransform, true);
  def(sublayerTransform, kLVValueTransform, &m);
  if (!LVValueEqual(kLVValueTransform, &m, &LVTransform3DIdentity))
    lv_state::set(s, lv_state::kNotDefaultSublayerTransform, true);
  DXAffineTransform a;
  const DXAffineTransform affineIdentity{1, 0, 0, 1, 0, 0};
  def(contentsTransform, kLVValueAffineTransform, &a);
  if (!LVValueEqual(kLVValueAffineTransform, &a, &affineIdentity))
    lv_state::set(s, lv_state::kNotDefaultContentsTransform, true);
  const DXRect unit{{0, 0}, {1, 1}};
  DXRect r;
  def(contentsRect, kLVValueRect, &r);
  if (!LVValueEqual(kLVValueRect, &r, &unit)) lv_state::set(s, lv_state::kNotDefaultContentsRect, true);
  def(contentsCenter, kLVValueRect, &r);
  if (!LVValueEqual(kLVValueRect, &r, &unit)) lv_state::set(s, lv_state::kNotDefaultContentsCenter, true);
  DXPoint p;
  const DXPoint center{0.5, 0.5};
  def(anchorPoint, kLVValuePoint, &p);
  if (!LVValueEqual(kLVValuePoint, &p, &center)) lv_state::set(s, lv_state::kNotDefaultAnchorPoint, true);
  double d = 0;
  def(anchorPointZ, kLVValueDouble, &d);
  if (d != 0) lv_state::set(s, lv_state::kNotDefaultAnchorPointZ, true);
  // Reset so that the anchorPointZ result cannot pass for a zPosition default.
  d = 0;
  def(zPosition, kLVValueDouble, &d);
  if (d != 0) lv_state::set(s, lv_state::kNotDefaultZPosition, true);

  // A delegate set by the caller is kept. The default one is stored without a retain, and its
  // method bits are refreshed at once because they must match the delegate.
  if (!lv_state::get(s, lv_state::kSetDelegate)) {
    void* delegateDefault = nullptr;
    def(delegate, kLVValueAssignedPointer, &delegateDefault);
    s->delegate = static_cast<MRObject*>(delegateDefault);
    LVLayerUpdateDelegate(layer, t);
  }
  if (!lv_state::get(s, lv_state::kSetContents)) {
    MRObject* contentsDefault = nullptr;
    def(contents, kLVValueRetainedPointer, &contentsDefault);
    // The new object is retained before the old one is given up, and the old one goes to the
    // transaction instead of being released directly. An unchanged pointer needs neither.
    if (contentsDefault != s->contents) {
      MRObject* old = s->contents;
      s->contents = contentsDefault ? contentsDefault->retain() : nullptr;
      t->release_object(old);
    }
  }
  if (!lv_state::get(s, lv_state::kSetContentsGravity)) {
    MRObject* gravity = nullptr;
    def(contentsGravity, kLVValueRetainedPointer, &gravity);
    // Gravity takes the low four bits of byte 0; a code above 15 would spill into the edge mask
    // stored above it.
    s->bytes[0] = static_cast<uint8_t>((s->bytes[0] & 0xF0) | LVGravityFromString(static_cast<MRString*>(gravity)));
  }
  if (!lv_state::get(s, lv_state::kSetEdgeAntialiasingMask)) {
    unsigned int mask = 0;
    def(edgeAntialiasingMask, kLVValueUnsignedInt, &mask);
    // The edge mask takes the high four bits of the same byte: mask 5 beside gravity code 2 gives
    // 0x52.
    s->bytes[0] = static_cast<uint8_t>((s->bytes[0] & 0x0F) | ((mask & 0x0F) << 4));
  }
  if (!lv_state::get(s, lv_state::kSetAutoresizingMask)) {
    unsigned int mask = 0;
    def(autoresizingMask, kLVValueUnsignedInt, &mask);
    // Six bits, matching the range 0 to 63 in the attribute table; the top two bits of the byte
    // are kept.
    s->bytes[1] = static_cast<uint8_t>((s->bytes[1] & 0xC0) | (mask & 0x3F));
  }
  // Pairs a boolean property with the bit that caches its value and the bit that says the caller
  // set it.
  struct CachedBool {
    LVAtom atom;
    LVStateBit bit;
    LVStateBit setBit;
  };
  static const CachedBool kBools[] = {
      {hidden, lv_state::kHidden, lv_state::kSetHidden},
      {opaque, lv_state::kOpaque, lv_state::kSetOpaque},
      {needsDisplayOnBoundsChange, lv_state::kNeedsDisplayOnBoundsChange, lv_state::kSetNeedsDisplayOnBoundsChange},
      {needsLayoutOnGeometryChange, lv_state::kNeedsLayoutOnGeometryChange,
       lv_state::kSetNeedsLayoutOnGeometryChange},
      {masksToBounds, lv_state::kMasksToBounds, lv_state::kSetMasksToBounds},
      {clearsContext, lv_state::kClearsContext, lv_state::kSetClearsContext},
      {sortsSublayers, lv_state::kSortsSublayers, lv_state::kSetSortsSublayers},
      {geometryFlipped, lv_state::kGeometryFlipped, lv_state::kSetGeometryFlipped},
      {canDrawConcurrently, lv_state::kCanDrawConcurrently, lv_state::kSetCanDrawConcurrently},
  };
  // Unlike the not-default bits, these are cleared as well as set: without a default the value
  // stays 0 and the cached bit goes off.
  for (const CachedBool& b : kBools) {
    if (lv_state::get(s, b.setBit)) continue;
    signed char value = 0;
    def(b.atom, kLVValueChar, &value);
    lv_state::set(s, b.bit, value != 0);
  }
}

// --- Delegates ------------------------------------------------------------------

uint32_t LVLayerLookupDelegateMethods(LV::Transaction*, MRObject* delegate) {
  // Answers are kept per class and not per delegate, so a method added to a class after its first
  // look-up is not noticed.
  if (!delegate) return 0;
  // Read and filled under the global layer lock.
  static auto* const cache = new std::unordered_map<const MRClass*, uint32_t>;
  // The order is fixed: selector i owns bit i of the mask, and LVLayerUpdateDelegate relies on the
  // first five being the ones a layer stores.
  static const MRSelector kSelectors[] = {
      MRSelectorRegisterName("actionForLayer:forKey:"), MRSelectorRegisterName("displayLayer:"),
      MRSelectorRegisterName("drawLayer:inContext:"),   MRSelectorRegisterName("layoutSublayersOfLayer:"),
      MRSelectorRegisterName("_layoutSublayersOfLayer:"), MRSelectorRegisterName("animationDidStart:"),
      MRSelectorRegisterName("animationDidStop:finished:"),
  };
  const MRClass* cls = delegate->isa();
  const uint32_t isClass = cls->isMetaclass() ? uint32_t(kLVDelegateIsClass) : 0u;
  auto it = cache->find(cls);
  // An entry counts only if its class-object bit agrees with this delegate; otherwise the mask is
  // worked out again and replaces it.
  if (it != cache->end() && (it->second & kLVDelegateIsClass) == isClass) return it->second;
  uint32_t mask = isClass;
  // The limit must equal the number of selectors above. A class that implements just
  // "displayLayer:" gets 1 << 1 = 2.
  for (uint32_t i = 0; i < 7; ++i) {
    if (cls->lookupMethod(kSelectors[i])) mask |= 1u << i;
  }
  (*cache)[cls] = mask;
  return mask;
}

void LVLayerUpdateDelegate(LVLayer* layer, LV::Transaction* t) {
  _LVLayerState* s = LVLayerGetWritableState(layer, t);
  // Keeps bits 0 to 4; the two animation callbacks at bits 5 and 6 are not cached in the layer.
  // The five bits share byte 4 with three others, which the mask 0x07 preserves.
  uint32_t methods = LVLayerLookupDelegateMethods(t, s->delegate) & 0x1F;
  s->bytes[4] = static_cast<uint8_t>((s->bytes[4] & 0x07) | (methods << lv_state::kDelegateMethodsShift));
}

// --- Requests ---------------------------------------------------------------------

void LVLayer::setNeedsLayout() {
  if (!LVLayerIsModel(this)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  uint64_t* word = LVLayerTransactionFlagsLocation(this, t);
  // An earlier request in this transaction has already invalidated the layer and marked its
  // ancestors, so repeated calls cost little.
  if (*word & kLVWordLayout) return;
  *word |= kLVWordLayout;
  // A layout manager that implements the message is told. Otherwise a stored size requisition is
  // reset to zero; the null output pointer makes that look-up a mere test for presence.
  auto invalidate = [t](LVLayer* l) {
    MRObject* manager = nullptr;
    LVAttrListGet(LVLayerGetState(l)->attributes, lv_atom::layoutManager, kLVValueRetainedPointer, &manager);
    MRSelector sel = MR_SELECTOR("invalidateLayoutOfLayer:");
    if (manager && manager->respondsToSelector(sel)) {
      MRSend<void>(manager, sel, static_cast<MRObject*>(l));
    } else if (LVAttrListGet(LVLayerGetState(l)->attributes, lv_atom::sizeRequisition, kLVValueSize, nullptr)) {
      l->setSizeRequisition(DXSize{0, 0});
    }
    (void)t;
  };
  invalidate(this);
  // Marks the ancestors so that layout can find its way down to this layer.
  for (LVLayer* p = LVLayerGetSuperlayer(this); p; p = LVLayerGetSuperlayer(p)) {
    uint64_t* pw = LVLayerTransactionFlagsLocation(p, t);
    // An ancestor with the bit on was reached by an earlier walk, which went on upwards from
    // there. If C under B under A has asked, a request from C's sibling stops at B.
    if (*pw & kLVWordLayoutBelow) break;
    *pw |= kLVWordLayoutBelow;
    invalidate(p);
  }
}

// The infinite rectangle stands for the whole layer, whatever its bounds are.
void LVLayer::setNeedsDisplay() { setNeedsDisplayInRect(DXRectInfinite); }

void LVLayer::resizeSublayersWithOldSize(DXSize oldSize) { LVLayerResizeSublayers(this, oldSize); }

