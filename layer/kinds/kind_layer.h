// The shared base of the layer kinds whose properties the render side
// draws (replicator, gradient, shape, and later emitter layers).
//
// A kind's properties are ordinary typed attributes of the layer, stored
// under the atoms of their names and declared as dynamic properties. A
// change of one of them marks the layer for commit with the kind-change
// bit; at commit the render copy gets a freshly built record of the kind
// (LV::Render::Layer::set_subclass). Without that bit the render side keeps
// the record it has. The kind's keys name which of its properties animate
// implicitly and which the render record carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "helvin/HelvinExport.h"
#include "layer/tree/layer.h"
#include "render/layers/layer_subclass.h"

class DXColorSpace;

class HELVIN_EXPORT LVKindLayer : public LVLayer {
  MR_DECLARE_CLASS(LVKindLayer, LVLayer)

 public:
  // A kind's keys, as arrays of names.
  struct Keys {
    const char* const* own;  // every property of the kind
    size_t own_count;
    const char* const* implicit;  // plain keys animated implicitly
    size_t implicit_count;
    const char* const* roots;  // first components of key paths that animate
    size_t root_count;
    const char* const* render;  // carried by the render record
    size_t render_count;
  };

  // Marks the layer with the kind-change bit for the kind's own keys, then
  // the superclass.
  void didChangeValueForKey(const MRString* key) override;
  // The superclass's action when it has one, else the kind's implicit
  // animation of the key.
  MRObject* actionForKey(const MRString* key) override;
  bool renderLayerDefinesProperty(LVAtom atom) const override;

  // Registers the kind's _copyRenderLayer:flags:, which attaches the
  // record that makeRenderRecord builds; called by each kind's builder.
  static void addKindMethods(MRClass* cls);

 protected:
  explicit LVKindLayer(const MRClass* cls) : LVLayer(cls) {}

  virtual const Keys& kindKeys() const;
  // The kind's render record for a commit, colours in the space; null for
  // none (the render copy then draws as a plain layer).
  virtual Ref<LV::Render::LayerSubclass> makeRenderRecord(DXColorSpace* space);
  // Told of a change of one of the kind's own keys before marking.
  virtual void kindValueChanged(const char* key);

 private:
  bool ownsKey(const char* key) const;
};

// A kind's typed property read and write by key name (the layer's typed
// attribute accessors).
template <class T, _LVValueType Code>
T LVKindGet(LVLayer* layer, const char* name) {
  T v{};
  LVLayer_getter(layer, LVInternAtomWithCString(name, true), Code, &v);
  return v;
}
template <class T, _LVValueType Code>
void LVKindSet(LVLayer* layer, const char* name, T v) {
  LVLayer_setter(layer, LVInternAtomWithCString(name, true), Code, &v);
}

// Opaque white in the device RGB space, made once (not retained): the
// default of the kinds' colour properties.
MRObject* LVKindOpaqueWhite();

// The attribute table of a kind: the superclass's entries (when it has a
// table), then the kind's. Entries are (key, description) pairs.
struct LVKindAttribute {
  const char* key;
  Ref<MRDictionary> description;
};
MRDictionary* LVKindAttributeTable(const MRClass* superclass, std::initializer_list<LVKindAttribute> entries);
// Descriptions: canned ones by name, and ones made of type, subtype and
// the optional extras.
Ref<MRDictionary> LVKindCannedAttribute(const char* name);
Ref<MRDictionary> LVKindAttribute_(const char* type, const char* subtype,
                                   std::initializer_list<std::pair<const char*, Ref<MRObject>>> extras = {});
Ref<MRObject> LVKindNames(std::initializer_list<const char*> names);
// Registers the class method "LV_attributes" answering the table.
template <MRDictionary* (*Table)()>
void LVKindAddAttributesMethod(MRClass* cls) {
  struct Thunk {
    static MRObject* call(MRObject*, MRSelector) { return Table(); }
  };
  cls->addClassMethod(MRSelectorRegisterName("LV_attributes"), &Thunk::call);
}
