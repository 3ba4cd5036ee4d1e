// The attribute table of the layer's keys, as editors and the markup read
// it: each key's type, subtype, range and choices, over the media-timing
// table.
#include <initializer_list>
#include <utility>

#include "layer/animation/animation_attributes.h"
#include "layer/model/type_info.h"
#include "layer/tree/layer_coding.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

using namespace lv_attributes;

// Fetches a ready-made description by name, so that keys of the same kind, such as contentsRect
// and contentsCenter, share one definition.
Ref<MRObject> canned(const char* name) { return Ref<MRObject>(LVTypeInfoDictionary(name).get()); }
// Marks a key whose value may be absent. Without a subtype the "subtype" entry is left out
// altogether, so a reader of the table must expect it to be missing.
Ref<MRObject> optional(const char* type, const char* subtype = nullptr) {
  if (subtype) return info({{"type", str(type)}, {"subtype", str(subtype)}, {"optional", yes()}});
  return info({{"type", str(type)}, {"optional", yes()}});
}
// The value is a string and the choices are listed under "enumNames" in the order given.
Ref<MRObject> enumeration(std::initializer_list<const char*> list) {
  return info({{"type", str("MRString")}, {"subtype", str("enum")}, {"enumNames", names(list)}});
}
// The lower limit is 0, while the upper figure is only a "sliderMax" and not a "max": 100 for
// borderWidth, 20 for shadowRadius.
Ref<MRObject> distance(double sliderMax) {
  return info({{"type", str("MRNumber")}, {"subtype", str("distance")}, {"min", num(0)}, {"sliderMax", num(sliderMax)}});
}

}  // namespace

// Built on the first call and shared by later ones; the language makes the initialisation of the
// static run once even with several threads. The caller gets a borrowed pointer to a table that is
// never released.
MRDictionary* LVLayerAttributes() {
  static MRDictionary* const table = [] {
    // Declared first so that it is destroyed last, after the references held by d and entries;
    // objects autoreleased while building do not pile up in the caller's pool.
    MRAutoreleasePool pool;
    // Works on a mutable dictionary filled from the media-timing table, so the additions below do
    // not go into that table itself.
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionaryWithDictionary(LVMediaTimingAttributes());
    const Entry entries[] = {
        {"autoresizingMask", info({{"type", str("MRNumber")}, {"subtype", str("int")}, {"min", num(0)}, {"max", num(63)}})},
        {"backgroundColor", optional("DXColor")},
        {"backgroundFilters", optional("MRArray", "JXFilter")},
        {"compositingFilter", optional("JXFilter", "JXCategoryCompositeOperation")},
        {"contents", optional("DXImage")},
        {"contentsGravity", enumeration({"center", "top", "bottom", "left", "right", "topLeft", "topRight",
                                         "bottomLeft", "bottomRight", "resize", "resizeAspect", "resizeAspectFill"})},
        {"borderWidth", distance(100)},
        {"cornerRadius", distance(100)},
        {"filters", optional("MRArray", "JXFilter")},
        {"magnificationFilter", enumeration({"nearest", "linear"})},
        {"minificationFilter", enumeration({"nearest", "linear", "trilinear", "lanczos"})},
        {"minificationFilterBias", canned("percentageDelta")},
        {"contentsRect", canned("unitRect")},
        {"contentsCenter", canned("unitRect")},
        {"mask", optional("LVLayer")},
        {"opacity", canned("percentage")},
        {"shadowOpacity", canned("percentage")},
        {"anchorPoint", canned("unitPoint")},
        {"anchorPointZ", canned("distance")},
        {"zPosition", canned("distance")},
        {"shadowRadius", distance(20)},
        {"sublayers", info({{"type", str("MRArray")}, {"subtype", str("LVLayer")}})},
        {"constraints", info({{"type", str("MRArray")}, {"subtype", str("LVConstraint")}})},
        {"wrappedOrigin", enumeration({"topLeft", "topRight", "bottomLeft", "bottomRight"})},
        {"wrappedDirection", enumeration({"horizontal", "vertical"})},
    };
    // A layer entry replaces a timing entry with the same key.
    for (const Entry& e : entries) d->setObject(e.second.get(), MRSTR(e.first).get());
    return static_cast<MRDictionary*>(d.leak());
  }();
  return table;
}
