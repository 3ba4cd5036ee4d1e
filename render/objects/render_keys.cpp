// The table from built-in atoms to render keys, built on first use from the
// names (the built-in atoms have fixed ids, so the table never changes).

#include "render/objects/render_keys.h"

#include <array>
#include <string_view>

#include "toolkit/atom_names.h"

namespace LV::Render {
namespace {

struct KeyName {
  Key key;
  std::string_view name;
};

// Rows may stand in any order, since Tables files them by key and by atom. A key without a row
// keeps atom 0 and is not returned by key_of_atom.
constexpr KeyName kKeyNames[] = {
    {Key::kAnchorPoint, "anchorPoint"},
    {Key::kAnchorPointZ, "anchorPointZ"},
    {Key::kBackgroundColor, "backgroundColor"},
    {Key::kBackgroundFilters, "backgroundFilters"},
    {Key::kBorderColor, "borderColor"},
    {Key::kBorderWidth, "borderWidth"},
    {Key::kBounds, "bounds"},
    {Key::kCompositingFilter, "compositingFilter"},
    {Key::kContents, "contents"},
    {Key::kContentsCenter, "contentsCenter"},
    {Key::kContentsGravity, "contentsGravity"},
    {Key::kContentsRect, "contentsRect"},
    {Key::kContentsTransform, "contentsTransform"},
    {Key::kCornerRadius, "cornerRadius"},
    {Key::kDoubleSided, "doubleSided"},
    {Key::kFilters, "filters"},
    {Key::kHidden, "hidden"},
    {Key::kInstanceTransform, "instanceTransform"},
    {Key::kMinificationFilterBias, "minificationFilterBias"},
    {Key::kOpacity, "opacity"},
    {Key::kPosition, "position"},
    {Key::kShadowColor, "shadowColor"},
    {Key::kShadowOffset, "shadowOffset"},
    {Key::kShadowOpacity, "shadowOpacity"},
    {Key::kShadowRadius, "shadowRadius"},
    {Key::kSublayers, "sublayers"},
    {Key::kSublayerTransform, "sublayerTransform"},
    {Key::kTransform, "transform"},
    {Key::kZPosition, "zPosition"},
    {Key::kX, "x"},
    {Key::kY, "y"},
    {Key::kZ, "z"},
    {Key::kXY, "xy"},
    {Key::kWidth, "width"},
    {Key::kHeight, "height"},
    {Key::kOrigin, "origin"},
    {Key::kSize, "size"},
    {Key::kScale, "scale"},
    {Key::kTranslation, "translation"},
    {Key::kRotation, "rotation"},
    {Key::kEnabled, "enabled"},
    {Key::kCenter, "center"},
    {Key::kTop, "top"},
    {Key::kBottom, "bottom"},
    {Key::kLeft, "left"},
    {Key::kRight, "right"},
    {Key::kTopLeft, "topLeft"},
    {Key::kTopRight, "topRight"},
    {Key::kBottomLeft, "bottomLeft"},
    {Key::kBottomRight, "bottomRight"},
    {Key::kResize, "resize"},
    {Key::kResizeAspect, "resizeAspect"},
    {Key::kResizeAspectFill, "resizeAspectFill"},
    {Key::kNearest, "nearest"},
    {Key::kLinear, "linear"},
    {Key::kTrilinear, "trilinear"},
    {Key::kLanczos, "lanczos"},
};

// kLanczos has to stay the last enumerator: it is 57, so the count is 58 with kNone. A key added
// after it would index past the end of atoms.
constexpr size_t kKeyCount = size_t(Key::kLanczos) + 1;

struct Tables {
  // Atom ids serve directly as indexes from 1 up, hence the extra element. Index 0 and atoms
  // without a row keep the zero value, which is Key::kNone.
  std::array<Key, x_atom::kBuiltinAtomCount + 1> keys{};
  std::array<LVAtom, kKeyCount> atoms{};

  Tables() {
    for (const KeyName &entry : kKeyNames) {
      const uint32_t atom = x_atom::builtin_atom(entry.name);
      // A name that is not a built-in atom is skipped, which leaves both directions at their
      // defaults instead of writing outside keys.
      if (atom == 0 || atom > x_atom::kBuiltinAtomCount) continue;
      keys[atom] = entry.key;
      atoms[size_t(entry.key)] = atom;
    }
  }
};

const Tables &tables() {
  // The language runs this initialisation once, even when several threads make the first call
  // together.
  static const Tables instance;
  return instance;
}

}  // namespace

Key key_of_atom(LVAtom atom) {
  // Index atoms and atoms made at run time can lie beyond the table, so the range is tested before
  // the lookup.
  if (atom == 0 || atom > x_atom::kBuiltinAtomCount) return Key::kNone;
  return tables().keys[atom];
}

LVAtom atom_of_key(Key key) {
  const size_t i = size_t(key);
  // Key::kNone passes the test and finds element 0, which no row writes, so it gives 0 as an
  // out-of-range value does.
  return i < kKeyCount ? tables().atoms[i] : 0;
}

}  // namespace LV::Render
