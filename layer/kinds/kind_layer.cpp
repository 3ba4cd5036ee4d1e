/*
 * Shared machinery for layer kinds that carry a render record of their own. A subclass supplies
 * its key lists and makeRenderRecord; this code compares changed keys with the lists and marks a
 * model layer for commit under the kind group. The render copy method later sees that group, asks
 * the subclass for a fresh record and attaches it to the base layer's copy. The second half builds
 * the attribute dictionaries that the kinds return from their class methods, starting from the
 * superclass's table.
 */
#include "layer/kinds/kind_layer.h"

#include <cstring>

#include "layer/commit/layer_render_copy.h"
#include "layer/model/render_value.h"
#include "layer/model/type_info.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/color.h"
#include "toolkit/color.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/layers/layer.h"

namespace {

// A count of 0 returns false without touching the array, which lets the base class use null lists.
// The key itself must not be null.
bool listed(const char* const* names, size_t count, const char* key) {
  for (size_t i = 0; i < count; ++i)
    if (!std::strcmp(names[i], key)) return true;
  return false;
}

// The base layer's copy, plus a new kind record whenever the kind's
// properties changed.
LV::Render::Layer* copyRenderLayerImp(MRObject* self, MRSelector, LV::Transaction* t, uint32_t* flags) {
  auto* layer = static_cast<LVKindLayer*>(self);
  // The groups are collected in a local because they are needed below even when the caller passes
  // no flags pointer.
  uint32_t groups = 0;
  Ref<LV::Render::Layer> copy = LVLayerCopyRenderLayer(layer, t, &groups);
  if (flags) *flags = groups;
  if (copy && (groups & kLVChangeKind)) {
    // makeRenderRecord is protected. Naming it through a derived struct grants access, and the
    // resulting member pointer still belongs to LVKindLayer, so it can be called on any kind layer
    // and dispatches to the subclass's override.
    struct Access : LVKindLayer {
      static Ref<LV::Render::LayerSubclass> make(LVKindLayer* l, DXColorSpace* space) {
        return (l->*(&Access::makeRenderRecord))(space);
      }
    };
    Ref<LV::Render::LayerSubclass> record = Access::make(layer, LV::render_value_colorspace());
    // Without a record the render side drops the one it had.
    copy->set_subclass(record.get());
  }
  // Hands the reference to the caller, who must release it; a failed base copy comes out as null.
  return copy.leak();
}

}  // namespace

MR_DEFINE_CLASS(LVKindLayer, LVLayer)

const LVKindLayer::Keys& LVKindLayer::kindKeys() const {
  // Empty lists mean the base class owns no key, so it marks nothing and adds no implicit actions
  // of its own.
  static const Keys none{nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
  return none;
}

Ref<LV::Render::LayerSubclass> LVKindLayer::makeRenderRecord(DXColorSpace*) { return nullptr; }

void LVKindLayer::kindValueChanged(const char*) {}

bool LVKindLayer::ownsKey(const char* key) const {
  const Keys& k = kindKeys();
  return key && listed(k.own, k.own_count, key);
}

void LVKindLayer::didChangeValueForKey(const MRString* key) {
  const char* k = key ? key->UTF8String() : nullptr;
  if (ownsKey(k)) {
    // The subclass hook runs before the layer is marked, and it also runs for layers that are not
    // model layers.
    kindValueChanged(k);
    if (LVLayerIsModel(this)) {
      if (LV::Transaction* t = LV::Transaction::ensure()) {
        // The lock is held while the layer is marked and released before the superclass is
        // notified.
        LV::TransactionLock lock(t);
        LVLayerSetCommitNeeded(this, t, kLVChangeKind);
      }
    }
  }
  // Called for every key, owned or not, so the base layer's handling still takes place.
  LVLayer::didChangeValueForKey(key);
}

MRObject* LVKindLayer::actionForKey(const MRString* key) {
  // The base layer's answer wins; the kind's implicit lists are consulted only when it returns
  // null.
  if (MRObject* action = LVLayer::actionForKey(key)) return action;
  const Keys& k = kindKeys();
  return LVLayerImplicitActionForKind(this, key, k.implicit, k.implicit_count, k.roots, k.root_count);
}

bool LVKindLayer::renderLayerDefinesProperty(LVAtom atom) const {
  const Keys& k = kindKeys();
  // An atom without a name, or one not in the render list, is left to the base layer to answer.
  if (const char* name = LVAtomGetCString(atom))
    if (listed(k.render, k.render_count, name)) return true;
  return LVLayer::renderLayerDefinesProperty(atom);
}

void LVKindLayer::addKindMethods(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("_copyRenderLayer:flags:"), &copyRenderLayerImp);
}

// --- Attribute tables ---------------------------------------------------------

MRDictionary* LVKindAttributeTable(const MRClass* superclass, std::initializer_list<LVKindAttribute> entries) {
  MRAutoreleasePool pool;
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  static const MRSelector sel = MRSelectorRegisterName("LV_attributes");
  // The attributes method is a class method, so the test is made on the metaclass.
  if (superclass && superclass->metaclass()->instancesRespondToSelector(sel)) {
    MRObject* base = MRSend<MRObject*>(superclass, sel);
    // The superclass's table is copied before entries are added, since it may be a shared static
    // one that must stay unchanged.
    if (base && base->isKindOfClass(MRDictionary::classRecord()))
      d = MRMutableDictionary::dictionaryWithDictionary(static_cast<MRDictionary*>(base));
  }
  // An entry without a description is skipped, which leaves an inherited one in place; otherwise
  // the new entry replaces the inherited one under the same key.
  for (const LVKindAttribute& e : entries)
    if (e.description) d->setObject(e.description.get(), MRSTR(e.key).get());
  // The reference passes to the caller. The kinds keep the result in a static, so it is built once
  // per class.
  return d.leak();
}

Ref<MRDictionary> LVKindCannedAttribute(const char* name) { return LVTypeInfoDictionary(name); }

Ref<MRDictionary> LVKindAttribute_(const char* type, const char* subtype,
                                   std::initializer_list<std::pair<const char*, Ref<MRObject>>> extras) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(MRSTR(type).get(), MRSTR("type").get());
  if (subtype) d->setObject(MRSTR(subtype).get(), MRSTR("subtype").get());
  // Extras go in last and so would replace type or subtype if they used those keys. For example,
  // "MRString", "enum" and enumNames give three entries.
  for (const auto& e : extras) d->setObject(e.second.get(), MRSTR(e.first).get());
  return Ref<MRDictionary>(d.get());
}

Ref<MRObject> LVKindNames(std::initializer_list<const char*> names) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (const char* n : names) a->addObject(MRSTR(n).get());
  return Ref<MRObject>(a.get());
}


MRObject* LVKindOpaqueWhite() {
  // Created once and leaked, so the pointer is borrowed and callers must not release it. The
  // fourth component is the alpha, 1 for opaque.
  static MRObject* const white = [] {
    const double c[4] = {1, 1, 1, 1};
    return DXColorCreate(LVGetColorSpace(kLVColorSpaceDeviceRGB), c).leak();
  }();
  return white;
}
