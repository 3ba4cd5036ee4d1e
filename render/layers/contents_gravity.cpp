/*
 * Translates between gravity names and codes through one table of atoms whose index is the code,
 * so reordering the table would change what codes already stored mean.
 */
#include "render/layers/contents_gravity.h"

#include "toolkit/layer_atoms.h"
#include "platform/razador/string.h"

namespace {

constexpr LVAtom kGravityAtoms[kLVGravityCodeCount] = {
    lv_atom::center,     lv_atom::top,      lv_atom::bottom,     lv_atom::left,
    lv_atom::right,      lv_atom::topLeft,  lv_atom::topRight,   lv_atom::bottomLeft,
    lv_atom::bottomRight, lv_atom::resize,  lv_atom::resizeAspect, lv_atom::resizeAspectFill,
};

}  // namespace

uint32_t LVGravityFromString(const MRString* name) {
  // Set by key, the value can be any object.
  if (!name || !static_cast<const MRObject*>(name)->isKindOfClass(MRString::classRecord())) return 0;
  // The name becomes an atom first, so the search compares atoms and not text.
  LVAtom atom = LVInternAtom(name, false);
  for (uint32_t code = 0; code < kLVGravityCodeCount; ++code) {
    if (kGravityAtoms[code] == atom) return code;
  }
  return 0;
}

const MRString* LVStringFromGravity(uint32_t code) {
  return LVAtomGetString(kGravityAtoms[code < kLVGravityCodeCount ? code : 0]);
}
