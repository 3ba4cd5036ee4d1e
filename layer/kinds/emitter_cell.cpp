// LVEmitterCell: typed storage with style and class defaults, and the
// cached render value.

#include "layer/kinds/emitter_cell.h"

#include <cmath>
#include <cstring>
#include <string>

#include "layer/animation/animation_attributes.h"
#include "layer/kinds/kind_layer.h"
#include "layer/model/class_description.h"
#include "layer/model/media_timing.h"
#include "layer/model/object_methods.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer_defaults.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "render/images/image_from_dximage.h"
#include "render/layers/layer.h"
#include "render/objects/vector.h"
#include "toolkit/color.h"

namespace {

LVAtom atom_of(const char* name) { return LVInternAtomWithCString(name, true); }

// One row per declared property. The encoding is passed as it stands to addProperty, in the style
// of Objective-C property attributes: Tf is a float, Td a double, T@ an object, C copied, &
// retained and D dynamic.
struct PropertySpec {
  const char* name;
  const char* encoding;  // empty: a rectangle
};

// The 42 properties.
constexpr PropertySpec kProperties[] = {
    {"name", "T@\"MRString\",C,D"},      {"enabled", "Tc,D"},
    {"birthRate", "Tf,D"},               {"lifetime", "Tf,D"},
    {"lifetimeRange", "Tf,D"},           {"emissionLatitude", "Td,D"},
    {"emissionLongitude", "Td,D"},       {"emissionRange", "Td,D"},
    {"velocity", "Td,D"},                {"velocityRange", "Td,D"},
    {"xAcceleration", "Td,D"},           {"yAcceleration", "Td,D"},
    {"zAcceleration", "Td,D"},           {"scale", "Td,D"},
    {"scaleRange", "Td,D"},              {"scaleSpeed", "Td,D"},
    {"spin", "Td,D"},                    {"spinRange", "Td,D"},
    {"color", "T@\"DXColor\",&,D"},      {"redRange", "Tf,D"},
    {"greenRange", "Tf,D"},              {"blueRange", "Tf,D"},
    {"alphaRange", "Tf,D"},              {"redSpeed", "Tf,D"},
    {"greenSpeed", "Tf,D"},              {"blueSpeed", "Tf,D"},
    {"alphaSpeed", "Tf,D"},              {"contents", "T@,&,D"},
    {"contentsRect", ""},                {"minificationFilter", "T@\"MRString\",C,D"},
    {"magnificationFilter", "T@\"MRString\",C,D"}, {"minificationFilterBias", "Tf,D"},
    {"emitterCells", "T@\"MRArray\",C,D"}, {"style", "T@\"MRDictionary\",C,D"},
    {"beginTime", "Td,D"},               {"timeOffset", "Td,D"},
    {"repeatDuration", "Td,D"},          {"duration", "Td,D"},
    {"speed", "Tf,D"},                   {"repeatCount", "Tf,D"},
    {"autoreverses", "Tc,D"},            {"fillMode", "T@\"MRString\",C,D"},
};
// Adding or removing a row stops the build until the count here is changed as well.
static_assert(sizeof kProperties / sizeof kProperties[0] == 42);

// Tells Family::set which keys also feed the cached media timing. "style" is among them because a
// timing value that isn't set on the cell can come from its style. The key must not be null.
bool is_timing_key(const char* k) {
  static const char* const keys[] = {"autoreverses", "beginTime", "duration",       "fillMode", "repeatCount",
                                     "repeatDuration", "speed",   "style",          "timeOffset"};
  for (const char* t : keys)
    if (!std::strcmp(k, t)) return true;
  return false;
}

// The class-level defaults. The objects are made once and leaked on purpose, so the plain pointers
// returned stay valid and callers own nothing. A null key is treated as an empty one and, like
// every key not listed, gives null.
MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  static MRObject* const yes = MRNumber::trueValue();
  static MRObject* const one = MRNumber::numberWithDouble(1).leak();
  static MRObject* const forever = MRNumber::numberWithDouble(INFINITY).leak();
  static MRObject* const trilinear = MRString::stringWithUTF8String("trilinear").leak();
  static MRObject* const linear = MRString::stringWithUTF8String("linear").leak();
  static MRObject* const removed = MRString::stringWithUTF8String("removed").leak();
  // The same unit rectangle that buildRenderValue tests for, so a cell with the default
  // contentsRect sends no rectangle to the render side.
  static MRObject* const unit = MRValue::valueWithRect({{0, 0}, {1, 1}}).leak();
  const char* k = key ? static_cast<MRString*>(key)->UTF8String() : "";
  if (!std::strcmp(k, "enabled")) return yes;
  if (!std::strcmp(k, "scale") || !std::strcmp(k, "speed")) return one;
  if (!std::strcmp(k, "duration")) return forever;
  if (!std::strcmp(k, "color")) return LVKindOpaqueWhite();
  if (!std::strcmp(k, "minificationFilter")) return trilinear;
  if (!std::strcmp(k, "magnificationFilter")) return linear;
  if (!std::strcmp(k, "fillMode")) return removed;
  if (!std::strcmp(k, "contentsRect")) return unit;
  return nullptr;
}

// The media-timing keys' descriptions, then the cell's own.
MRDictionary* attributes() {
  // Built once, on first use. The local pool takes the temporaries made on the way, while the
  // dictionary itself is leaked so that it outlives the pool and the returned pointer stays good.
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionaryWithDictionary(LVMediaTimingAttributes());
    auto enumNames = [](std::initializer_list<const char*> n) {
      return LVKindAttribute_("MRString", "enum", {{"enumNames", LVKindNames(n)}});
    };
    const std::initializer_list<LVKindAttribute> own = {
        {"emissionLatitude", LVKindCannedAttribute("angle")},
        {"emissionLongitude", LVKindCannedAttribute("angle")},
        {"emissionRange", LVKindCannedAttribute("angle")},
        {"velocity", LVKindCannedAttribute("distance")},
        {"xAcceleration", LVKindCannedAttribute("distance")},
        {"yAcceleration", LVKindCannedAttribute("distance")},
        {"zAcceleration", LVKindCannedAttribute("distance")},
        {"velocityRange", LVKindCannedAttribute("distanceRange")},
        {"scale", LVKindCannedAttribute("scale")},
        {"scaleRange", LVKindCannedAttribute("scale")},
        {"scaleSpeed", LVKindCannedAttribute("scale")},
        {"spin", LVKindCannedAttribute("positiveAngle")},
        {"spinRange", LVKindCannedAttribute("positiveAngle")},
        {"redRange", LVKindCannedAttribute("percentageDelta")},
        {"greenRange", LVKindCannedAttribute("percentageDelta")},
        {"blueRange", LVKindCannedAttribute("percentageDelta")},
        {"alphaRange", LVKindCannedAttribute("percentageDelta")},
        {"redSpeed", LVKindCannedAttribute("percentageDelta")},
        {"greenSpeed", LVKindCannedAttribute("percentageDelta")},
        {"blueSpeed", LVKindCannedAttribute("percentageDelta")},
        {"alphaSpeed", LVKindCannedAttribute("percentageDelta")},
        {"contents", LVKindAttribute_("DXImage", nullptr, {{"optional", Ref<MRObject>(MRNumber::trueValue())}})},
        {"contentsRect", LVKindCannedAttribute("unitRect")},
        {"magnificationFilter", enumNames({"nearest", "linear"})},
        {"minificationFilter", enumNames({"nearest", "linear", "trilinear"})},
        {"minificationFilterBias", LVKindAttribute_("MRNumber", "percentage",
                                                    {{"min", MRNumber::numberWithDouble(-1)},
                                                     {"max", MRNumber::numberWithDouble(1)}})},
        {"emitterCells", LVKindAttribute_("MRArray", "LVEmitterCell")},
    };
    // A row whose description came back null is left out, and a key that is already in the
    // media-timing table would be replaced by the row here.
    for (const LVKindAttribute& e : own)
      if (e.description) d->setObject(e.description.get(), MRSTR(e.key).get());
    return d.leak();
  }();
  return table;
}

// The untyped entry point for the selector. The leak passes one reference to the caller, who must
// drop it. The cast to Object comes before the conversion to void*, so the caller can read the
// pointer back as an Object whatever the class layout. Null means nothing was built.
void* renderValueMethod(MRObject* self, MRSelector) {
  return static_cast<LV::Render::Object*>(static_cast<LVEmitterCell*>(self)->copyRenderValue().leak());
}

// Cells being built on this thread: a cell met again inside its own tree,
// or a tree deeper than the render side takes, builds nothing.
thread_local int building_depth = 0;
// Set when a build on this thread left a cell out for that reason: such a
// value and those above it are not cached.
thread_local bool building_cut = false;
// Kept in the flags of the cell itself, and set and cleared under the transaction lock, whereas
// the depth and the cut mark belong to the thread.
constexpr uint32_t kFlagBuilding = 1;

}  // namespace

MR_DEFINE_CLASS(LVEmitterCell, MRObject, [](MRClass* cls) {
  for (const PropertySpec& p : kProperties) {
    if (*p.encoding) {
      cls->addProperty(p.name, p.encoding);
    } else {
      // The encoding of a rectangle is derived from the DXRect type itself, so the table needs
      // only an empty string.
      cls->addProperty(p.name, ("T" + MRTypeEncodingString<DXRect>() + ",D").c_str());
    }
  }
  cls->addMethod(LV::copyRenderValueSelector(), &renderValueMethod);
  // The hooks are instantiated on Family, whose set and get templates do the actual storage for
  // the dynamic properties.
  cls->addClassMethod(MR_SELECTOR("LV_setterForType:"), &LVSetterForTypeHook<LVEmitterCell::Family>);
  cls->addClassMethod(MR_SELECTOR("LV_getterForType:"), &LVGetterForTypeHook<LVEmitterCell::Family>);
  // Answers false because Family::set already sends the change notices itself.
  cls->addClassMethod(MR_SELECTOR("LV_automaticallyNotifiesObservers:"),
                      +[](MRObject*, MRSelector, const MRClass*) { return false; });
  LVObjectAddFamilyMethods(cls);
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  LVEmitterCellAddCodingMethods(cls);
})

Ref<LVEmitterCell> LVEmitterCell::emitterCell() { return MRMake<LVEmitterCell>(); }

// Stores one typed value. Code selects both the C type and the tag kept in the list. The notices
// are sent outside the lock, and the caches are dropped before didChangeValueForKey, so an
// observer that asks for the render value at that point gets one built from the new value.
template <int Code>
void LVEmitterCell::Family::set(MRObject* self, LVAtom atom, LVValueCType<Code> value) {
  auto* cell = static_cast<LVEmitterCell*>(self);
  LV::Transaction* t = LV::Transaction::ensure();
  const MRString* key = LVAtomGetString(atom);
  cell->willChangeValueForKey(key);
  {
    LV::TransactionLock lock(t);
    // The call returns the list to use from now on, so its result has to be stored back.
    cell->attr_ = LVAttrListSet(cell->attr_, atom, static_cast<_LVValueType>(Code), &value);
  }
  cell->dropRenderValue();
  if (key && is_timing_key(key->UTF8String())) LVMediaTimingInvalidate(self);
  cell->didChangeValueForKey(key);
}

// Looks in the cell's own list first, then asks the defaults, handing over the cell's own style.
// The value starts zeroed, so the result is defined even if no lookup writes to it.
template <int Code>
LVValueCType<Code> LVEmitterCell::Family::get(MRObject* self, LVAtom atom) {
  auto* cell = static_cast<LVEmitterCell*>(self);
  LVValueCType<Code> value{};
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  if (LVAttrListGet(cell->attr_, atom, static_cast<_LVValueType>(Code), &value)) return value;
  static const LVAtom style = atom_of("style");
  MRObject* own = nullptr;
  LVAttrListGet(cell->attr_, style, kLVValueRetainedPointer, &own);
  // The second argument is false only when the key asked for is "style" itself.
  LVObject::defaultValueForAtom(self->isa(), atom != style, own, atom, static_cast<_LVValueType>(Code), &value);
  return value;
}

// The timing cache is told first, while the object is still whole. The lists are freed under the
// transaction lock, which is taken only if there is a list to free.
LVEmitterCell::~LVEmitterCell() {
  LVMediaTimingInvalidate(this);
  if (attr_ || attr2_) {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    LVAttrListFree(attr_);
    LVAttrListFree(attr2_);
    attr_ = attr2_ = nullptr;
  }
  // Drops the reference that copyRenderValue took when it filled the cache.
  if (cached_) cached_->unref();
}

void LVEmitterCell::setName(const char* name) {
  Ref<MRString> s = name ? MRString::stringWithUTF8String(name) : nullptr;
  set<kLVValueCopiedPointer>("name", s.get());
}

MRString* LVEmitterCell::name() const {
  MRObject* n = get<kLVValueCopiedPointer>("name");
  // The class is checked on reading, so an object of another class stored under this key counts as
  // no name.
  return n && n->isKindOfClass(MRString::classRecord()) ? static_cast<MRString*>(n) : nullptr;
}

MRArray* LVEmitterCell::emitterCells() const {
  MRObject* cells = get<kLVValueCopiedPointer>("emitterCells");
  return cells && cells->isKindOfClass(MRArray::classRecord()) ? static_cast<MRArray*>(cells) : nullptr;
}

void LVEmitterCell::setEmitterCells(MRArray* cells) { set<kLVValueCopiedPointer>("emitterCells", cells); }

Ref<MRObject> LVEmitterCell::valueForUndefinedKey(const MRString* key) {
  if (!key) return nullptr;
  MRObject* value = nullptr;
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  // Reads only the cell's own list: a key that was never set gives null, with no style or class
  // default tried.
  LVAttrListGet(attr_, atom_of(key->UTF8String()), kLVValueRetainedPointer, &value);
  return Ref<MRObject>(value);
}

// Stores any object under an undeclared key. The caches are left alone, since buildRenderValue
// reads declared properties only. A null key is ignored, with no notices sent.
void LVEmitterCell::setValue_forUndefinedKey(MRObject* value, const MRString* key) {
  if (!key) return;
  const LVAtom atom = atom_of(key->UTF8String());
  LV::Transaction* t = LV::Transaction::ensure();
  willChangeValueForKey(key);
  {
    LV::TransactionLock lock(t);
    attr_ = LVAttrListSet(attr_, atom, kLVValueRetainedPointer, &value);
  }
  didChangeValueForKey(key);
}

Ref<MRString> LVEmitterCell::debugDescription() const {
  Ref<MRMutableString> s = MRMutableString::string();
  s->appendString(MRString::stringWithFormat("<%s:%p; ", isa()->name(), static_cast<const void*>(this)).get());
  {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    LVAttrListAppendDescription(attr_, s.get());
  }
  s->appendString(MRString::stringWithUTF8String(">").get());
  return Ref<MRString>(s.get());
}

void LVEmitterCell::setValue_forKeyPath(MRObject* value, const MRString* keyPath) {
  MRObject::setValue_forKeyPath(value, keyPath);
  const char* path = keyPath ? keyPath->UTF8String() : "";
  // 13 is the length of "emitterCells." with its dot. A path such as
  // "emitterCells.spark.birthRate" changes a sub-cell, and this cell's cached value contains the
  // sub-cells' values, so it has to go as well. The bare key "emitterCells" doesn't match, but its
  // setter drops the cache anyway.
  if (!std::strncmp(path, "emitterCells.", 13)) dropRenderValue();
}

// The cache is taken out under the transaction lock, which every reader
// holds while it takes its reference, and released after.
void LVEmitterCell::dropRenderValue() {
  LV::Render::EmitterCell* old;
  {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    old = cached_;
    cached_ = nullptr;
  }
  if (old) old->unref();
}

bool LVEmitterCell::hasCachedRenderValue() const {
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  return cached_ != nullptr;
}

// Returns the cached value or builds one, in three steps: check and mark under the lock, build
// without it, then publish under it again. The build runs unlocked because the getters it calls
// take the transaction lock themselves.
Ref<LV::Render::EmitterCell> LVEmitterCell::copyRenderValue() {
  {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    if (cached_) return Ref<LV::Render::EmitterCell>(cached_);
    // If A holds B and B holds A, building A marks it, B is built next, and B's request for A ends
    // here with null. B then comes out without A, and neither B nor A is cached.
    if ((flags_ & kFlagBuilding) || building_depth >= LV::Render::kMaxEmitterCellDepth) {
      building_cut = true;
      return nullptr;
    }
    flags_ |= kFlagBuilding;
  }
  // Sets the mark aside so that this cell learns only about cuts in its own subtree. A mark left
  // over from an earlier build on this thread therefore doesn't keep this value out of the cache.
  const bool outer_cut = building_cut;
  building_cut = false;
  ++building_depth;
  Ref<LV::Render::EmitterCell> built = buildRenderValue();
  --building_depth;
  const bool cut = building_cut;
  // Joins both results for the parent. If sub-cell X was cut and the next one, Y, is whole, Y is
  // cached but the mark stays set, so the parent is not.
  building_cut = outer_cut || cut;
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  // Cleared before the early returns, so a failed or cut build doesn't block the next attempt.
  flags_ &= ~kFlagBuilding;
  if (!built) return nullptr;
  // A cut value depends on where in the tree the build began, so it serves this caller only.
  if (cut) return built;
  // The cache holds a reference of its own; a value that is already there is kept and returned in
  // place of the new one.
  if (!cached_) cached_ = static_cast<LV::Render::EmitterCell*>(built->ref());
  return Ref<LV::Render::EmitterCell>(cached_);
}

// Copies the properties into a new render cell through the getters, so style and class defaults
// are included. Gives null if the cell can't be made or refuses its sub-cells.
Ref<LV::Render::EmitterCell> LVEmitterCell::buildRenderValue() {
  using LV::Render::EmitterCell;
  Ref<EmitterCell> r = EmitterCell::new_cell();
  if (!r) return nullptr;
  DXColorSpace* space = LV::render_value_colorspace();
  if (MRString* n = name()) r->set_name(atom_of(n->UTF8String()));
  {
    // The cache lock covers only the fetch; after that the Ref keeps the timing alive while it is
    // handed to the cell.
    LVMediaTimingLockCache();
    Ref<LV::Render::Timing> timing = LVMediaTimingGetRenderTiming(this);
    LVMediaTimingUnlockCache();
    r->set_timing(timing.get());
  }
  float* p = r->parameters();
  // The order must follow the parameter slots from kEmissionLatitude on, since only the index
  // links a name to its slot: "velocity", at index 3, goes to kEmissionLatitude + 3.
  static const char* const kDoubles[] = {"emissionLatitude", "emissionLongitude", "emissionRange", "velocity",
                                         "velocityRange",    "xAcceleration",     "yAcceleration", "zAcceleration",
                                         "scale",            "scaleRange",        "scaleSpeed",    "spin",
                                         "spinRange"};
  p[EmitterCell::kBirthRate] = birthRate();
  p[EmitterCell::kLifetime] = lifetime();
  p[EmitterCell::kLifetimeRange] = get<kLVValueFloat>("lifetimeRange");
  // The 13 must equal the number of names above. The doubles are narrowed to float here.
  for (int i = 0; i < 13; ++i) p[EmitterCell::kEmissionLatitude + i] = float(get<kLVValueDouble>(kDoubles[i]));
  // Writes the components from kRed on, converted to the render colour space. If the colour is
  // null or not a DXColor, those slots keep what new_cell put there.
  if (auto* c = dynamic_cast<DXColor*>(color())) LV_DXColorGetRGBFloatComponents(c, space, p + EmitterCell::kRed);
  static const char* const kFloats[] = {"redRange", "greenRange", "blueRange", "alphaRange",           "redSpeed",
                                        "greenSpeed", "blueSpeed", "alphaSpeed", "minificationFilterBias"};
  // Slots again go by position: the ranges, the speeds and then the filter bias, which lands at
  // kRedRange + 8.
  for (int i = 0; i < 9; ++i) p[EmitterCell::kRedRange + i] = get<kLVValueFloat>(kFloats[i]);
  MRObject* image = contents();
  // Contents of any other class are ignored, and the cell is still built without an image.
  if (image && image->isKindOfClass(DXImage::classRecord()))
    r->set_contents(LV::Render::copy_image(static_cast<DXImage*>(image), space, true).get());
  const DXRect rect = contentsRect();
  // A rectangle is sent only when it differs from the unit default.
  if (!(rect.origin.x == 0 && rect.origin.y == 0 && rect.size.width == 1 && rect.size.height == 1))
    r->set_contents_rect(LV::Render::Vector::new_rect(rect).get());
  // Anything that isn't a string is looked up as null. The mask keeps the result to two bits, so
  // it can't spill into the neighbouring field of the flags.
  auto filter = [](MRObject* f) {
    const bool is_string = f && f->isKindOfClass(MRString::classRecord());
    return uint16_t(LV::Render::Layer::image_filter_from_string(is_string ? static_cast<BQStringRef>(f) : nullptr) & 3);
  };
  // The minification filter takes bits 1 and 2, the magnification filter bits 3 and 4. Filter
  // codes 2 and 1 give 4 + 8 = 12, to which the enabled flag is added.
  const uint16_t flags = uint16_t((isEnabled() ? EmitterCell::kFlagEnabled : 0) |
                                  (filter(get<kLVValueCopiedPointer>("minificationFilter")) << 1) |
                                  (filter(get<kLVValueCopiedPointer>("magnificationFilter")) << 3));
  r->set_flags(flags);
  Ref<LV::Render::Array> subs = LVCopyRenderArray(emitterCells(), LV::Render::kTypeEmitterCell);
  // An empty list is not set at all, but a list the cell refuses fails the whole build, so no
  // value lacking its sub-cells is returned as if complete.
  if (subs && subs->count() > 0 && !r->set_sub_cells(subs.get())) return nullptr;
  return r;
}
