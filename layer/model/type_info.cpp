/*
 * Looks up a kind name in a table of ready-made dictionaries, built on the first lookup and shared
 * from then on. makeInfo builds each entry, and both LVTypeInfoDictionary overloads end in the
 * same search. Names outside the table get a small dictionary made for that call.
 */
#include "layer/model/type_info.h"

#include <string>
#include <unordered_map>

#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

// One extra numeric entry of a description; the key goes into the dictionary as it stands, for
// example "min" or "sliderMax".
struct Limits {
  const char* key;
  Ref<MRNumber> value;
};

// Optional parts are left out rather than stored as empty entries: no "subtype" key for a null
// subtype, and no "unitSpace" key unless it is true.
Ref<MRDictionary> makeInfo(const char* type, const char* subtype, std::initializer_list<Limits> limits = {},
                           bool unitSpace = false) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(MRSTR(type).get(), MRSTR("type").get());
  if (subtype) d->setObject(MRSTR(subtype).get(), MRSTR("subtype").get());
  for (const Limits& l : limits) d->setObject(l.value.get(), MRSTR(l.key).get());
  if (unitSpace) d->setObject(MRNumber::trueValue(), MRSTR("unitSpace").get());
  // Table entries are handed out to every caller, so the mutable dictionary is copied into a plain
  // one first.
  return MRDictionary::dictionaryWithDictionary(d.get());
}

Ref<MRNumber> num(double v) { return MRNumber::numberWithDouble(v); }

const std::unordered_map<std::string, Ref<MRDictionary>>& cannedInfo() {
  // Initialised once, even with several threads calling, and never deleted, so lookups during
  // process exit still find it.
  static const auto* const table = [] {
    // Drains the temporary objects made while the table is built; the entries survive through the
    // Refs in the map.
    MRAutoreleasePool pool;
    auto* t = new std::unordered_map<std::string, Ref<MRDictionary>>;
    auto& m = *t;
    m["float"] = makeInfo("MRNumber", "float");
    // Gives {"type": "MRNumber", "subtype": "float", "min": 0}: a lower bound with no upper one.
    m["floatRange"] = makeInfo("MRNumber", "float", {{"min", num(0)}});
    m["int"] = makeInfo("MRNumber", "int");
    m["bool"] = makeInfo("MRNumber", "bool");
    m["distance"] = makeInfo("MRNumber", "distance");
    m["distanceRange"] = makeInfo("MRNumber", "distance", {{"min", num(0)}});
    m["time"] = makeInfo("MRNumber", "time");
    m["timeInterval"] = makeInfo("MRNumber", "timeInterval");
    m["percentage"] = makeInfo("MRNumber", "percentage", {{"sliderMin", num(0)}, {"sliderMax", num(1)}});
    m["percentageDelta"] = makeInfo("MRNumber", "percentage", {{"sliderMin", num(-1)}, {"sliderMax", num(1)}});
    m["scale"] = makeInfo("MRNumber", "percentage", {{"sliderMin", num(0.01)}, {"sliderMax", num(3)}});
    m["angle"] = makeInfo("MRNumber", "angle");
    // The upper slider limit is a full turn in radians, stored as a float, about 6.2831855.
    m["positiveAngle"] = makeInfo(
        "MRNumber", "angle",
        {{"min", num(0)}, {"sliderMax", MRNumber::numberWithFloat(static_cast<float>(2 * 3.14159265358979323846))}});
    m["point"] = makeInfo("MRValue", "point");
    m["unitPoint"] = makeInfo("MRValue", "point", {}, true);
    m["size"] = makeInfo("MRValue", "size");
    m["unitSize"] = makeInfo("MRValue", "size", {}, true);
    m["rect"] = makeInfo("MRValue", "rect");
    m["unitRect"] = makeInfo("MRValue", "rect", {}, true);
    m["transform"] = makeInfo("MRValue", "transform");
    // For these the kind name is itself the type, with no subtype.
    for (const char* name : {"LVMediaTimingFunction", "MRString", "DXImage", "DXColor", "LVValueFunction"})
      m[name] = makeInfo(name, nullptr);
    return t;
  }();
  return *table;
}

}  // namespace

Ref<MRDictionary> LVTypeInfoDictionary(const char* name) {
  if (!name) return nullptr;
  const auto& table = cannedInfo();
  auto it = table.find(name);
  if (it != table.end()) return it->second;
  // Not added to the table, so two calls with the same unknown name build two dictionaries.
  Ref<MRString> type = MRString::stringWithUTF8String(name);
  return MRDictionary::dictionaryWithPairs({{MRSTR("type").get(), type.get()}});
}

Ref<MRDictionary> LVTypeInfoDictionary(const MRString* name) {
  return name ? LVTypeInfoDictionary(name->UTF8String()) : nullptr;
}
