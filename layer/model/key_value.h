// Key-value access of the model classes through their class descriptions:
// a key that names a declared property goes straight to its accessor, the
// value boxed or unboxed by the property's value type; other keys go to the
// superclass's implementation. Key paths reach components of structured
// values (transform.rotation.z, bounds.size.width) and elements of arrays
// by name or index (filters.blur.inputRadius, sublayers.@index(1)).
//
// A model class overrides the runtime's key-value methods with these:
//
//   Ref<MRObject> Model::valueForKey(const MRString* key) {
//     return LVObject_valueForKey(this, [](MRObject* o, const MRString* k) {
//       return static_cast<Model*>(o)->super::valueForKey(k); }, key);
//   }
#pragma once

#include <cstddef>

#include "helvin/LVAtom.h"
#include "layer/model/value_type.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/object.h"

struct LVPropertyInfo;

// The superclass's implementations, called for keys without a property.
using LVSuperValueForKey = Ref<MRObject> (*)(MRObject* object, const MRString* key);
using LVSuperSetValueForKey = void (*)(MRObject* object, MRObject* value, const MRString* key);

// The boxed value of the key's property; without one, super's.
Ref<MRObject> LVObject_valueForKey(MRObject* object, LVSuperValueForKey super, const MRString* key);
// What LVObject_valueForKey reads for the key of the atom when it is of a
// number or geometry type (not an affine transform), unboxed: its code,
// with the value in *out; 0 for every other key, and where the getter is
// not called as that type.
int LVObject_valueForAtomUnboxed(MRObject* object, LVAtom atom, LVValueStorage* out);
// The same for the property the object's class description gives for the
// atom, already looked up.
int LVObject_valueForPropertyUnboxed(MRObject* object, const LVPropertyInfo* info, LVValueStorage* out);
// What LVObject_valueForKey reads through the key's property, already
// looked up, into *out; false where it would ask super instead.
bool LVObject_valueForProperty(MRObject* object, const LVPropertyInfo* info, Ref<MRObject>* out);
// Sets the key's property from the boxed value (nil sets a scalar's zero);
// without one, super's.
void LVObject_setValueForKey(MRObject* object, LVSuperSetValueForKey super, MRObject* value, const MRString* key);

// The boxed value of the atom's property (*found = true); nil (false) for a
// property without getter. An atom without property goes to
// valueForUndefinedKey: with the atom's string (*found = a value came back).
Ref<MRObject> LVObject_valueForAtom(MRObject* object, LVAtom atom, bool* found);
// True after setting through the property's setter; false for a property
// without setter. An atom without property goes to setValue:forUndefinedKey:
// (true).
bool LVObject_setValueForAtom(MRObject* object, MRObject* value, LVAtom atom);

// The value at the key path.
Ref<MRObject> LVObject_valueForKeyPath(MRObject* object, const MRString* keyPath);
// Sets the value at the key path. With copy set, an array element that is
// changed below its own key is copied first and a new array stored (the
// layer family copies its filter objects so); a dictionary is always
// replaced by a changed mutable copy then.
void LVObject_setValueForKeyPath(MRObject* object, MRObject* value, const MRString* keyPath, bool copy);

// The copy flag layers pass: set when the first component is `filters`,
// `backgroundFilters` or `compositingFilter`.
bool LVLayerKeyPathCopiesElements(const MRString* keyPath);

// A new array is stored inside a nested transaction with actions disabled.
// The transaction machinery installs the scope that does so; run(info)
// performs the store. Without one installed the store runs as it is (no
// transaction exists then, so no action can run either).
using LVActionsDisabledScope = void (*)(void (*run)(void* info), void* info);
void LVObjectSetActionsDisabledScope(LVActionsDisabledScope scope);
