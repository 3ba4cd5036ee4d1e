// LVEmitterCell: one kind of particle of an emitter layer. A plain model
// object (not a layer) whose 42 properties live as typed values in an
// attribute list, with class defaults and a style dictionary chain behind
// them. Its render value (an LV::Render::EmitterCell) is built on first
// use and kept until one of its properties changes.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "helvin/LVAtom.h"
#include "layer/model/attr_list.h"
#include "layer/model/value_type.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/layers/emitter_cell.h"

class MRArray;

// shouldArchiveValueForKey: and the markup reader's hooks of the cell
// class (emitter_cell_coding.cpp); called by its class builder.
void LVEmitterCellAddCodingMethods(MRClass* cls);

class HELVIN_EXPORT LVEmitterCell : public MRObject {
  MR_DECLARE_CLASS(LVEmitterCell, MRObject)

 public:
  LVEmitterCell() = default;
  ~LVEmitterCell() override;

  static Ref<LVEmitterCell> emitterCell();

  // The typed accessors of the class. A getter reads the attribute list
  // under the transaction lock, then the style chain, then the class
  // default; a setter stores with change notifications and drops the
  // cached render value.
  struct Family {
    template <int Code>
    static void set(MRObject* self, LVAtom atom, LVValueCType<Code> value);
    template <int Code>
    static LVValueCType<Code> get(MRObject* self, LVAtom atom);
  };
  template <int Code>
  LVValueCType<Code> get(const char* key) const {
    return Family::get<Code>(const_cast<LVEmitterCell*>(this), LVInternAtomWithCString(key, true));
  }
  template <int Code>
  void set(const char* key, LVValueCType<Code> value) {
    Family::set<Code>(this, LVInternAtomWithCString(key, true), value);
  }

  float birthRate() const { return get<kLVValueFloat>("birthRate"); }
  void setBirthRate(float v) { set<kLVValueFloat>("birthRate", v); }
  float lifetime() const { return get<kLVValueFloat>("lifetime"); }
  void setLifetime(float v) { set<kLVValueFloat>("lifetime", v); }
  double velocity() const { return get<kLVValueDouble>("velocity"); }
  void setVelocity(double v) { set<kLVValueDouble>("velocity", v); }
  // Null also when what is stored is no string (values set by key may be of
  // any class).
  MRString* name() const;
  void setName(const char* name);
  bool isEnabled() const { return get<kLVValueBool>("enabled"); }
  void setEnabled(bool v) { set<kLVValueBool>("enabled", v); }
  // A DXColor.
  MRObject* color() const { return get<kLVValueRetainedPointer>("color"); }
  void setColor(MRObject* color) { set<kLVValueRetainedPointer>("color", color); }
  MRObject* contents() const { return get<kLVValueRetainedPointer>("contents"); }
  void setContents(MRObject* contents) { set<kLVValueRetainedPointer>("contents", contents); }
  DXRect contentsRect() const { return get<kLVValueRect>("contentsRect"); }
  void setContentsRect(DXRect r) { set<kLVValueRect>("contentsRect", r); }
  MRArray* emitterCells() const;
  void setEmitterCells(MRArray* cells);
  MRObject* style() const { return get<kLVValueCopiedPointer>("style"); }
  void setStyle(MRObject* style) { set<kLVValueCopiedPointer>("style", style); }

  // Keys that are not properties are kept in the attribute list as
  // retained objects, with change notifications around the store.
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override;
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override;
  // "<Class:0x...; attributes>".
  Ref<MRString> debugDescription() const;

  // Drops the cached render value when the path begins with emitterCells.
  void setValue_forKeyPath(MRObject* value, const MRString* keyPath) override;

  // The render value with one more reference, built and cached first when
  // there is none. A cell met again inside its own tree, and cells deeper
  // than the render side takes, are left out of the tree.
  Ref<LV::Render::EmitterCell> copyRenderValue();
  bool hasCachedRenderValue() const;

  // Whether the key has a value of the cell's own (shouldArchiveValueForKey:
  // answers this).
  bool hasValueForKey(const MRString* key) const;
  bool hasValueForAtom(LVAtom atom) const;

 private:
  void dropRenderValue();
  Ref<LV::Render::EmitterCell> buildRenderValue();

  _LVAttrList* attr_ = nullptr;
  _LVAttrList* attr2_ = nullptr;
  LV::Render::EmitterCell* cached_ = nullptr;
  uint32_t flags_ = 0;
};
