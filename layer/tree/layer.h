// LVLayer: the object class that applications build trees of.
//
// A layer keeps almost nothing in its instance block: its tree links, a
// flags word, three per-transaction flag words, and its state record
// (layer_state.h), which holds the stored property values and is copied on
// write at most once per transaction. Every property change goes through
// one path (layer_change.h): ensure the thread's transaction, take the
// global layer lock, compare, look up the action, store, tell observers,
// propagate, run the action.
#pragma once

#include <atomic>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3D.h"
#include "layer/tree/layer_state.h"
#include "layer/model/value_type.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class DXContext;
class LVAnimation;
class LVLayerArray;
class LVSublayerEnumerator;
namespace LV {
struct Transaction;
}

// The flags word.
enum : uint32_t {
  kLVLayerFlagPrepare = 0x2,
  kLVLayerFlagCommit = 0x4,
  kLVLayerFlagLayout = 0x8,
  kLVLayerFlagLayoutBelow = 0x10,
  kLVLayerFlagDisplay = 0x40,
  kLVLayerFlagDisplayBelow = 0x80,
  kLVLayerFlagTiming = 0x100,
  kLVLayerFlagAnimationTimer = 0x200,
  kLVLayerFlagCommitted = 0x400,
  kLVLayerFlagRoot = 0x800,
  kLVLayerFlagReadOnly = 0x1000,
  kLVLayerFlagTransformOnly = 0x2000,
  kLVLayerFlagPresentation = 0x4000,
  kLVLayerFlagDrawingCopy = 0x8000,
  kLVLayerFlagCopyMask = 0xC000,
  kLVLayerFlagFinalizing = 0x10000,
  kLVLayerFlagContextChanged = 0x80000,
  kLVLayerFlagFlipped = 0x100000,
  kLVLayerFlagNeedsDisplayKeys = 0x200000,
  kLVLayerFlagAnimatedDrawing = 0x400000,
};

// The superlayer's address is stored XOR this value.
inline constexpr uint64_t kLVLayerParentXor = 0x80000000;

struct _LVLayerIvars {
  std::atomic<uint32_t> flags{0};
  std::atomic<uint64_t> parent{0};
  LVLayerArray* sublayers = nullptr;
  class LVLayer* mask = nullptr;  // retained
  std::atomic<_LVLayerState*> state{nullptr};
  _LVLayerState* previous_state = nullptr;
  void* animations = nullptr;
  uint64_t slots[3] = {0, 0, 0};
};

// The stored properties held in the attribute list: name, setter, C++ type
// and value type. Booleans are stored as chars.
#define LV_LAYER_ATTRIBUTE_PROPERTIES(X)                                          \
  X(anchorPoint, setAnchorPoint, DXPoint, kLVValuePoint)                          \
  X(anchorPointZ, setAnchorPointZ, double, kLVValueDouble)                        \
  X(zPosition, setZPosition, double, kLVValueDouble)                              \
  X(beginTime, setBeginTime, double, kLVValueDouble)                              \
  X(duration, setDuration, double, kLVValueDouble)                                \
  X(timeOffset, setTimeOffset, double, kLVValueDouble)                            \
  X(repeatDuration, setRepeatDuration, double, kLVValueDouble)                    \
  X(cornerRadius, setCornerRadius, double, kLVValueDouble)                        \
  X(borderWidth, setBorderWidth, double, kLVValueDouble)                          \
  X(shadowRadius, setShadowRadius, double, kLVValueDouble)                        \
  X(opacity, setOpacity, float, kLVValueFloat)                                    \
  X(speed, setSpeed, float, kLVValueFloat)                                        \
  X(repeatCount, setRepeatCount, float, kLVValueFloat)                            \
  X(minificationFilterBias, setMinificationFilterBias, float, kLVValueFloat)      \
  X(shadowOpacity, setShadowOpacity, float, kLVValueFloat)                        \
  X(transform, setTransform, LVTransform3D, kLVValueTransform)                    \
  X(sublayerTransform, setSublayerTransform, LVTransform3D, kLVValueTransform)    \
  X(contentsTransform, setContentsTransform, DXAffineTransform, kLVValueAffineTransform) \
  X(contentsRect, setContentsRect, DXRect, kLVValueRect)                          \
  X(contentsCenter, setContentsCenter, DXRect, kLVValueRect)                      \
  X(shadowOffset, setShadowOffset, DXSize, kLVValueSize)                          \
  X(sizeRequisition, setSizeRequisition, DXSize, kLVValueSize)                    \
  X(backgroundColor, setBackgroundColor, MRObject*, kLVValueRetainedPointer)      \
  X(borderColor, setBorderColor, MRObject*, kLVValueRetainedPointer)              \
  X(shadowColor, setShadowColor, MRObject*, kLVValueRetainedPointer)              \
  X(compositingFilter, setCompositingFilter, MRObject*, kLVValueRetainedPointer)  \
  X(layoutManager, setLayoutManager, MRObject*, kLVValueRetainedPointer)          \
  X(filters, setFilters, MRObject*, kLVValueCopiedPointer)                        \
  X(backgroundFilters, setBackgroundFilters, MRObject*, kLVValueCopiedPointer)    \
  X(fillMode, setFillMode, MRObject*, kLVValueCopiedPointer)                      \
  X(magnificationFilter, setMagnificationFilter, MRObject*, kLVValueCopiedPointer) \
  X(minificationFilter, setMinificationFilter, MRObject*, kLVValueCopiedPointer)  \
  X(name, setName, MRObject*, kLVValueCopiedPointer)                              \
  X(actions, setActions, MRObject*, kLVValueCopiedPointer)                        \
  X(style, setStyle, MRObject*, kLVValueCopiedPointer)

// Boolean properties in the attribute list: name, getter, setter.
#define LV_LAYER_ATTRIBUTE_BOOLS(X)                 \
  X(autoreverses, autoreverses, setAutoreverses)    \
  X(doubleSided, isDoubleSided, setDoubleSided)     \
  X(floating, isFloating, setFloating)

// Boolean properties in the packed bits: name, getter, setter, state bit,
// caller-set bit.
#define LV_LAYER_PACKED_BOOLS(X)                                                                          \
  X(hidden, isHidden, setHidden, kHidden, kSetHidden)                                                     \
  X(opaque, isOpaque, setOpaque, kOpaque, kSetOpaque)                                                     \
  X(needsDisplayOnBoundsChange, needsDisplayOnBoundsChange, setNeedsDisplayOnBoundsChange,                \
    kNeedsDisplayOnBoundsChange, kSetNeedsDisplayOnBoundsChange)                                          \
  X(needsLayoutOnGeometryChange, needsLayoutOnGeometryChange, setNeedsLayoutOnGeometryChange,             \
    kNeedsLayoutOnGeometryChange, kSetNeedsLayoutOnGeometryChange)                                        \
  X(masksToBounds, masksToBounds, setMasksToBounds, kMasksToBounds, kSetMasksToBounds)                    \
  X(clearsContext, clearsContext, setClearsContext, kClearsContext, kSetClearsContext)                    \
  X(sortsSublayers, sortsSublayers, setSortsSublayers, kSortsSublayers, kSetSortsSublayers)               \
  X(canDrawConcurrently, canDrawConcurrently, setCanDrawConcurrently, kCanDrawConcurrently,               \
    kSetCanDrawConcurrently)

class HELVIN_EXPORT LVLayer : public MRObject {
  MR_DECLARE_CLASS(LVLayer, MRObject)

 public:
  // init
  LVLayer();
  // initWithLayer: on a model layer: a fresh layer with default values
  // (layer kinds copy their own values).
  explicit LVLayer(const LVLayer* layer);
  // initWithBounds:
  explicit LVLayer(DXRect bounds);
  // dealloc: LVLayerDestroy.
  ~LVLayer() override;

  static Ref<LVLayer> layer();

  _LVLayerIvars ivars;

  // --- Stored properties ----------------------------------------------
#define LV_DECLARE_ATTR(name, setter, T, code) \
  T name();                                    \
  void setter(T value);
  LV_LAYER_ATTRIBUTE_PROPERTIES(LV_DECLARE_ATTR)
#undef LV_DECLARE_ATTR
#define LV_DECLARE_BOOL(name, getter, setter) \
  bool getter();                              \
  void setter(bool value);
  LV_LAYER_ATTRIBUTE_BOOLS(LV_DECLARE_BOOL)
#undef LV_DECLARE_BOOL
#define LV_DECLARE_PACKED(name, getter, setter, bit, setBit) \
  bool getter() const;                                       \
  void setter(bool value);
  LV_LAYER_PACKED_BOOLS(LV_DECLARE_PACKED)
#undef LV_DECLARE_PACKED

  DXPoint position() const;
  void setPosition(DXPoint position);
  DXRect bounds() const;
  void setBounds(DXRect bounds);
  MRObject* delegate() const;
  void setDelegate(MRObject* delegate);
  MRObject* contents() const;
  void setContents(MRObject* contents);
  // The name of the gravity code ("resize" and so on).
  MRString* contentsGravity() const;
  void setContentsGravity(MRString* gravity);
  unsigned int edgeAntialiasingMask() const;
  void setEdgeAntialiasingMask(unsigned int mask);
  unsigned int autoresizingMask() const;
  void setAutoresizingMask(unsigned int mask);
  bool isGeometryFlipped() const;
  void setGeometryFlipped(bool flipped);

  // --- Tree (sublayer_tree.cpp) ---------------------------------------
  LVLayerArray* sublayers() const;
  void setSublayers(MRArray* sublayers);
  LVLayer* superlayer() const;
  LVLayer* mask() const;
  void setMask(LVLayer* mask);
  void addSublayer(LVLayer* layer);
  void insertSublayer_atIndex(LVLayer* layer, uint32_t index);
  void insertSublayer_below(LVLayer* layer, LVLayer* sibling);
  void insertSublayer_above(LVLayer* layer, LVLayer* sibling);
  void removeFromSuperlayer();
  void replaceSublayer_with(LVLayer* oldLayer, LVLayer* newLayer);
  bool isDescendantOf(const LVLayer* layer) const;
  LVLayer* ancestorSharedWithLayer(LVLayer* layer);
  bool contentsAreFlipped() const;
  // Called on each layer whose visibility changes; kinds override it.
  virtual void layerDidBecomeVisible(bool visible);
  // An enumerator of the mask (when there is one) and then the sublayers,
  // over a copy of the sublayer array.
  Ref<LVSublayerEnumerator> sublayerEnumerator();

  // --- Geometry (layer_geometry.cpp) ----------------------------------
  DXSize size() const;
  DXRect frame();
  void setFrame(DXRect frame);
  DXAffineTransform affineTransform();
  void setAffineTransform(DXAffineTransform m);
  DXPoint convertPoint_toLayer(DXPoint p, LVLayer* layer);
  DXPoint convertPoint_fromLayer(DXPoint p, LVLayer* layer);
  DXRect convertRect_toLayer(DXRect r, LVLayer* layer);
  DXRect convertRect_fromLayer(DXRect r, LVLayer* layer);
  double convertTime_toLayer(double t, LVLayer* layer);
  double convertTime_fromLayer(double t, LVLayer* layer);

  // --- Requests the propagation of a change makes ----------------------
  // Marks the layer for layout, and its ancestors as having a descendant
  // that needs it.
  void setNeedsLayout();
  // Marks the layer for display, and its ancestors as having a descendant
  // that needs it.
  void setNeedsDisplay();
  // --- Display (display/) ----------------------------------------------
  // Marks the layer for display; backing-store contents redraw the
  // rectangle (bounds coordinates) at the next display.
  void setNeedsDisplayInRect(DXRect r);
  bool needsDisplay();
  void displayIfNeeded();
  void display();
  void drawInContext(DXContext* context);
  // Draws the layer and its sublayers into the context; its graphics state
  // is the same afterwards.
  void renderInContext(DXContext* context);
  // The contents are sent again at the next commit.
  void setContentsChanged();
  void invalidateContents();
  void contentsColorSpaceDidChange();

  // Autoresizing of the sublayers after the bounds changed
  // (layout_requests.h).
  virtual void resizeSublayersWithOldSize(DXSize oldSize);
  // The action for a key (the actions code answers it; none here).
  virtual MRObject* actionForKey(const MRString* key);

  bool hasBeenCommitted() const;

  // --- Animations (layer/animation/layer_animation.h) ------------------
  void addAnimation_forKey(LVAnimation* animation, const MRString* key);
  void removeAnimationForKey(const MRString* key);
  void removeAllAnimations();
  Ref<MRArray> animationKeys();
  Ref<LVAnimation> animationForKey(const MRString* key);

  // --- Copies (presentation_layer.h) ------------------------------------
  LVLayer* presentationLayer();
  LVLayer* modelLayer();
  LVLayer* layerAtTime(double time);

  // --- Hit testing (hit_test.cpp) ---------------------------------------
  // The front-most layer of the subtree under p (superlayer coordinates),
  // or null.
  LVLayer* hitTest(DXPoint p);
  bool containsPoint(DXPoint p);
  bool ignoresHitTesting();

  // --- Key-value access -------------------------------------------------
  Ref<MRObject> valueForKey(const MRString* key) override;
  void setValue_forKey(MRObject* value, const MRString* key) override;
  Ref<MRObject> valueForKeyPath(const MRString* keyPath) override;
  void setValue_forKeyPath(MRObject* value, const MRString* keyPath) override;
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override;
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override;
  // Sends the change of the key path's first component again at the next
  // commit without changing anything.
  void reloadValueForKeyPath(const MRString* keyPath);
  // Whether the render copy carries the key's property; kinds with render
  // properties of their own add theirs.
  virtual bool renderLayerDefinesProperty(LVAtom atom) const;

 protected:
  // Subclasses pass their own class record, so that init reads their
  // defaults and needs-display keys (a base constructor cannot see the
  // class of the object being made).
  explicit LVLayer(const MRClass* cls);

 private:
  void initialize(const MRClass* cls);
};

// The implicit animation of a layer kind's own key: for a committed model
// layer, when the key is one of `keys`, or a key path whose first component
// is one of `roots`; kept alive for the caller as built-in actions are.
// Null otherwise. Kinds ask it after LVLayer::actionForKey found nothing.
MRObject* LVLayerImplicitActionForKind(LVLayer* layer, const MRString* key, const char* const* keys, size_t key_count,
                                       const char* const* roots, size_t root_count);

// The generic typed accessors of the layer family: value in or out through
// a pointer to the type's C++ value.
void LVLayer_setter(LVLayer* layer, LVAtom atom, _LVValueType type, const void* value);
void LVLayer_getter(LVLayer* layer, LVAtom atom, _LVValueType type, void* out);

// The same, one member per value type, as the class-description accessors
// of dynamic properties call them.
struct LVLayerFamily {
  template <int Code>
  static void set(MRObject* object, LVAtom atom, LVValueCType<Code> value) {
    LVLayer_setter(static_cast<LVLayer*>(object), atom, static_cast<_LVValueType>(Code), &value);
  }
  template <int Code>
  static LVValueCType<Code> get(MRObject* object, LVAtom atom) {
    LVValueCType<Code> value{};
    LVLayer_getter(static_cast<LVLayer*>(object), atom, static_cast<_LVValueType>(Code), &value);
    return value;
  }
};

// --- Storage and reference counting ---------------------------------------

// The layer, with one more reference; null for a layer whose count already
// reached 0 (it is being destroyed).
LVLayer* LVLayerRetain(LVLayer* layer);
void LVLayerRelease(LVLayer* layer);
uint32_t LVLayerGetFlags(const LVLayer* layer);
void LVLayerSetFlags(LVLayer* layer, uint32_t bits);
void LVLayerClearFlags(LVLayer* layer, uint32_t bits);
inline bool LVLayerIsModel(const LVLayer* layer) { return (LVLayerGetFlags(layer) & kLVLayerFlagCopyMask) == 0; }
// The current state record (lock-free read).
inline _LVLayerState* LVLayerGetState(const LVLayer* layer) {
  return layer->ivars.state.load(std::memory_order_acquire);
}
// The state record, private to the layer for the rest of the transaction.
_LVLayerState* LVLayerGetWritableState(LVLayer* layer, LV::Transaction* t);
// The state record to store a plain value into (a number, a geometry
// field, a bit, the change mask, an assigned pointer; nothing retained,
// whose old value the record from before the transaction would keep):
// the current record itself while nothing can read the record from before
// the transaction's first change, that is while no copy of the layer
// shares it and the layer was never committed (so it has no presentation
// copy); else the writable state. Moving many layers that were never
// shown costs no copy of each record.
_LVLayerState* LVLayerGetStateForPlainStore(LVLayer* layer, LV::Transaction* t);
// Raises "LVLayerInvalid" for a copy.
void LVLayerEnsureModelLayer(const LVLayer* layer);
// The destruction of dealloc: detaches the tree, queues the deletion of
// the render copy, drops the state.
void LVLayerDestroy(LVLayer* layer);
// The delegate, or null for a null layer.
MRObject* LVLayerGetDelegate(const LVLayer* layer);
// Refreshes the cached values whose caller-set bit is clear from the
// defaults (class, style).
void LVLayerUpdateCachedProperties(LVLayer* layer, const MRClass* cls, LV::Transaction* t);
// The layer's default for the atom (style chain, then class default).
bool LVLayerDefaultValueForAtom(const LVLayer* layer, LVAtom atom, _LVValueType type, void* out);

// Names of the exceptions of the layer side.
extern const char* const kLVLayerReadOnlyException;  // "LVLayerReadOnly"
extern const char* const kLVLayerInvalidException;   // "LVLayerInvalid"
extern const char* const kLVLayerFinalizedException;  // "LVLayerFinalized"
