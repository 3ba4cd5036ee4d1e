/*
 * Gives layers typed accessors for the properties that layout managers read. Each getter and
 * setter pairs an attribute atom with a value type code and goes through two small templates to
 * LVLayerFamily, so no value is held here. Getters of objects also check the class of what is
 * stored. Adding a constraint, from C++ or by message, builds a new array and stores it through
 * the ordinary setter.
 */
#include "layer/layout/packed_layout.h"

#include <string>

#include "helvin/LVAtom.h"
#include "layer/layout/constraint.h"
#include "layer/tree/layer.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "platform/runtime/type_encoding.h"
#include "toolkit/layer_atoms.h"

namespace {

// Code fixes both the C++ type and the way the attribute is read, so the getter and setter of one
// atom must use the same Code.
template <int Code>
LVValueCType<Code> get(LVLayer* layer, LVAtom atom) {
  return LVLayerFamily::get<Code>(layer, atom);
}
template <int Code>
void set(LVLayer* layer, LVAtom atom, LVValueCType<Code> value) {
  LVLayerFamily::set<Code>(layer, atom, value);
}

// The stored object when it is of the kind the property holds: values set
// by key (from archives, say) may be objects of any class.
template <class T>
T* objectOfKind(MRObject* object) {
  // A null object gives null as well, so callers need no check for an unset property.
  return dynamic_cast<T*>(object);
}

void addConstraintImp(MRObject* self, MRSelector, MRObject* constraint) {
  // An argument that is not a constraint becomes null here, which LVLayerAddConstraint ignores.
  LVLayerAddConstraint(static_cast<LVLayer*>(self), dynamic_cast<LVConstraint*>(constraint));
}

}  // namespace

void LVLayerAddLayoutProperties(MRClass* cls) {
  const std::string size = "T" + MRTypeEncodingString<DXSize>() + ",D";
  cls->addProperty("margin", size.c_str());
  cls->addProperty("spacing", size.c_str());
  for (const char* name : {"layoutFlags", "tableRows", "tableColumns", "tableRow", "tableColumn"})
    cls->addProperty(name, "TI,D");
  // C marks a copied property, matching the kLVValueCopiedPointer that the accessors use.
  cls->addProperty("wrappedDirection", "T@\"MRString\",C,D");
  cls->addProperty("wrappedOrigin", "T@\"MRString\",C,D");
  cls->addProperty("constraints", "T@\"MRArray\",C,D");
  cls->addMethod(MR_SELECTOR("addConstraint:"), &addConstraintImp);
}

// The margin applies on both sides of an axis, so the table's preferred size counts it twice.
DXSize LVLayerGetMargin(LVLayer* layer) { return get<kLVValueSize>(layer, lv_atom::margin); }
void LVLayerSetMargin(LVLayer* layer, DXSize margin) { set<kLVValueSize>(layer, lv_atom::margin, margin); }
DXSize LVLayerGetSpacing(LVLayer* layer) { return get<kLVValueSize>(layer, lv_atom::spacing); }
void LVLayerSetSpacing(LVLayer* layer, DXSize spacing) { set<kLVValueSize>(layer, lv_atom::spacing, spacing); }
// The bits depend on the manager: 1 is kLVBoxHorizontal for a box but kLVTableStretchColumns for a
// table, so flags do not carry over when a layer changes manager.
uint32_t LVLayerGetLayoutFlags(LVLayer* layer) { return get<kLVValueUnsignedInt>(layer, lv_atom::layoutFlags); }
void LVLayerSetLayoutFlags(LVLayer* layer, uint32_t flags) { set<kLVValueUnsignedInt>(layer, lv_atom::layoutFlags, flags); }

// A minimum, not a limit: with tableRows 2 and an item in row 4, the table measures 5 rows.
uint32_t LVLayerGetTableRows(LVLayer* layer) { return get<kLVValueUnsignedInt>(layer, lv_atom::tableRows); }
void LVLayerSetTableRows(LVLayer* layer, uint32_t rows) { set<kLVValueUnsignedInt>(layer, lv_atom::tableRows, rows); }
uint32_t LVLayerGetTableColumns(LVLayer* layer) { return get<kLVValueUnsignedInt>(layer, lv_atom::tableColumns); }
void LVLayerSetTableColumns(LVLayer* layer, uint32_t columns) {
  set<kLVValueUnsignedInt>(layer, lv_atom::tableColumns, columns);
}
// Counted from zero. In a table of 4 columns, row 1 and column 2 select cell 1 * 4 + 2 = 6.
uint32_t LVLayerGetTableRow(LVLayer* layer) { return get<kLVValueUnsignedInt>(layer, lv_atom::tableRow); }
void LVLayerSetTableRow(LVLayer* layer, uint32_t row) { set<kLVValueUnsignedInt>(layer, lv_atom::tableRow, row); }
uint32_t LVLayerGetTableColumn(LVLayer* layer) { return get<kLVValueUnsignedInt>(layer, lv_atom::tableColumn); }
void LVLayerSetTableColumn(LVLayer* layer, uint32_t column) {
  set<kLVValueUnsignedInt>(layer, lv_atom::tableColumn, column);
}

MRString* LVLayerGetWrappedDirection(LVLayer* layer) {
  return objectOfKind<MRString>(get<kLVValueCopiedPointer>(layer, lv_atom::wrappedDirection));
}
void LVLayerSetWrappedDirection(LVLayer* layer, MRString* direction) {
  set<kLVValueCopiedPointer>(layer, lv_atom::wrappedDirection, direction);
}
MRString* LVLayerGetWrappedOrigin(LVLayer* layer) {
  return objectOfKind<MRString>(get<kLVValueCopiedPointer>(layer, lv_atom::wrappedOrigin));
}
void LVLayerSetWrappedOrigin(LVLayer* layer, MRString* origin) {
  set<kLVValueCopiedPointer>(layer, lv_atom::wrappedOrigin, origin);
}
MRString* LVLayerGetScrollMode(LVLayer* layer) {
  // Interned once, on the first call; later calls reuse the atom.
  static const LVAtom atom = LVInternAtomWithCString("scrollMode", true);
  return objectOfKind<MRString>(get<kLVValueCopiedPointer>(layer, atom));
}

MRArray* LVLayerGetConstraints(LVLayer* layer) {
  return objectOfKind<MRArray>(get<kLVValueCopiedPointer>(layer, lv_atom::constraints));
}
void LVLayerSetConstraints(LVLayer* layer, MRArray* constraints) {
  set<kLVValueCopiedPointer>(layer, lv_atom::constraints, constraints);
}

// Each call copies the whole array, so for many constraints it is cheaper to build one array and
// set it once.
void LVLayerAddConstraint(LVLayer* layer, LVConstraint* constraint) {
  if (!constraint) return;
  Ref<MRArray> current(LVLayerGetConstraints(layer));
  Ref<MRMutableArray> all = current ? MRMutableArray::arrayWithArray(current.get()) : MRMutableArray::array();
  all->addObject(constraint);
  // The layer gets a fixed array, so that later additions have to pass through the setter.
  Ref<MRArray> fixed = MRArray::arrayWithArray(all.get());
  LVLayerSetConstraints(layer, fixed.get());
}
