// Attribute tables of the animation classes.

#include "layer/animation/animation_attributes.h"

#include <initializer_list>
#include <utility>

#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace lv_attributes {

// These helpers return the general object type, so that strings, numbers, arrays and dictionaries
// can be mixed as the values of one description. The new Ref holds its own reference, since the
// temporary it is made from is gone when the statement ends.
Ref<MRObject> str(const char* text) { return Ref<MRObject>(MRSTR(text).get()); }
Ref<MRObject> num(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v).get()); }
Ref<MRObject> yes() { return Ref<MRObject>(MRNumber::trueValue()); }
Ref<MRObject> names(std::initializer_list<const char*> list) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (const char* n : list) a->addObject(MRSTR(n).get());
  return Ref<MRObject>(a.get());
}

// Entries are stored in list order, so a key given twice keeps its last value.
Ref<MRObject> info(std::initializer_list<Entry> entries) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  for (const Entry& e : entries) d->setObject(e.second.get(), MRSTR(e.first).get());
  return Ref<MRObject>(d.get());
}

}  // namespace lv_attributes

namespace {

using namespace lv_attributes;

// A table of key -> description over the base table.
MRDictionary* make_table(const MRDictionary* base, std::initializer_list<std::pair<const char*, Ref<MRObject>>> keys) {
  // The base is copied, not extended, so the superclass's table stays as it was while the new keys
  // are added to the copy. A key that is in both takes the new description.
  Ref<MRMutableDictionary> d = base ? MRMutableDictionary::dictionaryWithDictionary(base) : MRMutableDictionary::dictionary();
  for (const auto& k : keys) d->setObject(k.second.get(), MRSTR(k.first).get());
  // The reference is given up on purpose: the tables stay in function statics for the life of the
  // process and are never released.
  return d.leak();
}

// number("time"), for instance, gives type MRNumber with subtype time. Descriptions that need a
// range or a slider are written out with info instead.
Ref<MRObject> number(const char* subtype) { return info({{"type", str("MRNumber")}, {"subtype", str(subtype)}}); }

}  // namespace

MRDictionary* LVMediaTimingAttributes() {
  // The initialiser of a function static runs once, even when several threads make the first call
  // together; later calls return the same dictionary. The other table functions below are built
  // the same way.
  static MRDictionary* const table = [] {
    // Temporary objects made while building are let go when the lambda returns. The table outlasts
    // the pool because make_table leaked its own reference.
    MRAutoreleasePool pool;
    return make_table(
        nullptr,
        {{"beginTime", number("time")},
         {"timeOffset", number("time")},
         {"duration", number("timeInterval")},
         {"repeatDuration", number("timeInterval")},
         {"speed", info({{"type", str("MRNumber")}, {"subtype", str("float")}, {"sliderMin", num(-2)}, {"sliderMax", num(2)}})},
         {"repeatCount", info({{"type", str("MRNumber")}, {"subtype", str("float")}, {"min", num(0)}})},
         {"fillMode", info({{"type", str("MRString")},
                            {"subtype", str("enum")},
                            {"enumNames", names({"removed", "backwards", "forwards", "both"})}})}});
  }();
  return table;
}

MRDictionary* LVAnimationAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // Asking for the base table here builds it first if needed, so the tables may be requested in
    // any order. The result has the media-timing keys plus these three.
    return make_table(LVMediaTimingAttributes(),
                      {{"removedOnCompletion", number("bool")},
                       {"timingFunction", info({{"type", str("LVMediaTimingFunction")}, {"optional", yes()}})},
                       {"frameInterval", number("timeInterval")}});
  }();
  return table;
}

MRDictionary* LVBasicAnimationAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // A lambda, so that each of the three keys gets a dictionary of its own. The type is the
    // marker <keyPath> in place of a class name.
    auto value = [] { return info({{"type", str("<keyPath>")}, {"optional", yes()}}); };
    return make_table(LVAnimationAttributes(), {{"fromValue", value()},
                                                {"toValue", value()},
                                                {"byValue", value()},
                                                {"startAngle", number("angle")},
                                                {"endAngle", number("angle")}});
  }();
  return table;
}

MRDictionary* LVKeyframeAnimationAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // For keys of type MRArray the subtype describes the elements: keyTimes is an array of
    // numbers, each from 0 to 1, and timingFunctions an array of timing function objects. Keys
    // marked optional may be left unset.
    return make_table(
        LVAnimationAttributes(),
        {{"calculationMode",
          info({{"type", str("MRString")}, {"subtype", str("enum")}, {"enumNames", names({"linear", "discrete", "paced"})}})},
         {"keyTimes", info({{"type", str("MRArray")},
                            {"subtype", str("MRNumber")},
                            {"min", num(0)},
                            {"max", num(1)},
                            {"optional", yes()}})},
         {"timingFunctions",
          info({{"type", str("MRArray")}, {"subtype", str("LVMediaTimingFunction")}, {"optional", yes()}})},
         {"values", info({{"type", str("MRArray")}, {"subtype", str("<keyPath>")}})},
         {"path", info({{"type", str("DXPath")}, {"optional", yes()}})},
         {"rotationMode", info({{"type", str("MRString")},
                                {"subtype", str("enum")},
                                {"enumNames", names({"auto", "autoReverse"})},
                                {"optional", yes()}})}});
  }();
  return table;
}

MRDictionary* LVAnimationGroupAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // Built over the general animation table, so a group has no fromValue, toValue or values
    // entries.
    return make_table(LVAnimationAttributes(),
                      {{"animations", info({{"type", str("MRArray")}, {"subtype", str("LVAttributeAnimation")}})}});
  }();
  return table;
}

MRDictionary* LVTransitionAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // Both ends of the transition share this range of 0 to 1.
    auto progress = [] {
      return info({{"type", str("MRNumber")}, {"subtype", str("float")}, {"min", num(0)}, {"max", num(1)}});
    };
    return make_table(LVAnimationAttributes(), {{"startProgress", progress()},
                                                {"endProgress", progress()},
                                                {"filter", info({{"type", str("JXFilter")}, {"optional", yes()}})}});
  }();
  return table;
}

MRDictionary* LVMatchMoveAnimationAttributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    // keyPath and additive are listed here because the base table used is the general one, which
    // has neither.
    return make_table(LVAnimationAttributes(),
                      {{"sourceLayer", info({{"type", str("LVLayer")}})},
                       {"sourcePoints", info({{"type", str("MRArray")}, {"subtype", str("point")}})},
                       {"keyPath", info({{"type", str("MRString")}})},
                       {"additive", number("bool")},
                       {"appliesX", number("bool")},
                       {"appliesY", number("bool")},
                       {"appliesScale", number("bool")},
                       {"appliesRotation", number("bool")}});
  }();
  return table;
}

namespace {
// A method implementation is a plain function pointer and cannot carry a table with it, so the
// table function is a template argument and each table gets an instantiation of its own.
template <MRDictionary* (*Table)()>
MRObject* attributes_method(MRObject*, MRSelector) {
  return Table();
}
}  // namespace

// The run-time pointer has to be matched to a compile-time instantiation, hence the comparison
// with each known table. A function not listed here installs nothing and the class keeps the
// method it inherits, so a new table needs a line of its own.
void LVAnimationAddAttributesMethod(MRClass* cls, MRDictionary* (*table)()) {
  static const MRSelector sel = MRSelectorRegisterName("LV_attributes");
  if (table == &LVAnimationAttributes) cls->addClassMethod(sel, &attributes_method<&LVAnimationAttributes>);
  if (table == &LVBasicAnimationAttributes) cls->addClassMethod(sel, &attributes_method<&LVBasicAnimationAttributes>);
  if (table == &LVKeyframeAnimationAttributes)
    cls->addClassMethod(sel, &attributes_method<&LVKeyframeAnimationAttributes>);
  if (table == &LVAnimationGroupAttributes) cls->addClassMethod(sel, &attributes_method<&LVAnimationGroupAttributes>);
  if (table == &LVTransitionAttributes) cls->addClassMethod(sel, &attributes_method<&LVTransitionAttributes>);
  if (table == &LVMatchMoveAnimationAttributes)
    cls->addClassMethod(sel, &attributes_method<&LVMatchMoveAnimationAttributes>);
}
