/*
 * Answers what a layer property is worth when nothing was set for it. Built-in values sit in a
 * table made on first use and looked up by key text. For a layer with a style, defaultValueForAtom
 * first walks the chain of nested style dictionaries and falls back to the class default when no
 * dictionary holds the key. What the chain yields is a boxed object, so it is unboxed to the
 * requested type on the way out.
 */
#include "layer/tree/layer_defaults.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "layer/model/class_description.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "toolkit/color.h"

namespace {

// The table is built once, under the language's guard for local statics, and is not freed, so the
// unretained pointers that LVLayerDefaultValueForKey hands out stay valid. The Refs in the map
// keep the values alive after the pool drains.
const std::unordered_map<std::string, Ref<MRObject>>& layerDefaults() {
  static const auto* const table = [] {
    MRAutoreleasePool pool;
    auto* t = new std::unordered_map<std::string, Ref<MRObject>>;
    auto& m = *t;
    const double black[4] = {0, 0, 0, 1};
    Ref<MRObject> opaqueBlack = DXColorCreate(LVGetColorSpace(kLVColorSpaceDeviceRGB), black);
    Ref<MRObject> yes = MRNumber::numberWithBool(true);
    Ref<MRObject> one = MRNumber::numberWithFloat(1);
    Ref<MRObject> unitRect = MRValue::valueWithRect(DXRect{{0, 0}, {1, 1}});
    Ref<MRObject> linear = MRString::stringWithUTF8String("linear");
    m["anchorPoint"] = MRValue::valueWithPoint(DXPoint{0.5, 0.5});
    m["borderColor"] = opaqueBlack;
    m["shadowColor"] = opaqueBlack;
    for (const char* key : {"clearsContext", "doubleSided", "needsLayoutOnGeometryChange", "sortsSublayers"})
      m[key] = yes;
    m["contentsCenter"] = unitRect;
    m["contentsRect"] = unitRect;
    m["contentsGravity"] = MRString::stringWithUTF8String("resize");
    m["duration"] = MRNumber::numberWithDouble(std::numeric_limits<double>::infinity());
    m["edgeAntialiasingMask"] = MRNumber::numberWithUnsignedInt(15);
    m["fillMode"] = MRString::stringWithUTF8String("removed");
    m["magnificationFilter"] = linear;
    m["minificationFilter"] = linear;
    m["opacity"] = one;
    m["speed"] = one;
    m["shadowOffset"] = MRValue::valueWithSize(DXSize{0, -3});
    m["shadowRadius"] = MRNumber::numberWithDouble(3);
    return t;
  }();
  return *table;
}

constexpr LVAtom kStyleAtom = 265;  // "style"

}  // namespace

MRObject* LVLayerDefaultValueForKey(const MRString* key) {
  if (!key) return nullptr;
  const auto& table = layerDefaults();
  auto it = table.find(key->UTF8String());
  return it == table.end() ? nullptr : it->second.get();
}

namespace LVObject {

bool styleValueForAtom(const MRObject* style, LVAtom atom, MRObject** out) {
  const MRString* key = LVAtomGetString(atom);
  if (!key) return false;
  const MRString* styleKey = LVAtomGetString(kStyleAtom);
  // Dictionaries already walked, compared by address: if A's style is B and B's style is A, the
  // third step meets A again and the search ends with false.
  std::vector<const MRObject*> visited;
  while (style && style->isKindOfClass(MRDictionary::classRecord())) {
    for (const MRObject* seen : visited) {
      if (seen == style) return false;
    }
    visited.push_back(style);
    auto dict = static_cast<const MRDictionary*>(style);
    if (dict->hasObjectKeys()) {
      if (MRObject* value = dict->objectForKey(key)) {
        // A stored MRNull counts as found: it gives null and true, so it hides entries deeper in
        // the chain as well as the class default.
        if (out) *out = value->isKindOfClass(MRNull::classRecord()) ? nullptr : value;
        return true;
      }
      style = dict->objectForKey(styleKey);
    } else {
      style = nullptr;
    }
  }
  return false;
}

bool defaultValueForAtom(const MRClass* cls, bool hasStyle, const MRObject* ownStyle, LVAtom atom,
                         _LVValueType type, void* out) {
  // `style` itself skips the chain, since a lookup there would answer with a nested dictionary's
  // style instead of the class default.
  if (hasStyle && atom != kStyleAtom) {
    Ref<MRObject> style(const_cast<MRObject*>(ownStyle));
    if (!style) {
      MRObject* classStyle = nullptr;
      LVObject_defaultValueForAtom(cls, kStyleAtom, kLVValueRetainedPointer, &classStyle);
      style = classStyle;
    }
    MRObject* value = nullptr;
    if (styleValueForAtom(style.get(), atom, &value)) {
      LVValueRunoUnbox(value, type, out);
      return true;
    }
  }
  return LVObject_defaultValueForAtom(cls, atom, type, out);
}

}  // namespace LVObject
