/*
 * Implements a filter value whose inputs live in an attribute list keyed by atoms, together with
 * the runtime methods that forward to it. The setters change the name, the flag or the list and
 * drop the cached render filter through takeCache; copyRenderValue builds it again on the next
 * request. Archiving and markup walk the same list with small collector callbacks, gathering under
 * the layer lock and writing once it is released. A table of built-in types supplies the type
 * names and input keys, but does not limit which keys can be stored.
 */
#include "layer/filters/lv_filter.h"

#include <cstring>
#include <memory>
#include <vector>

#include "compositor/filters/render_filter_hooks.h"
#include "helvin/LVValueType.h"
#include "layer/model/coding_hooks.h"
#include "layer/model/key_path_attributes.h"
#include "layer/model/render_value.h"
#include "layer/model/type_info.h"
#include "layer/transaction/transaction.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"

namespace {

// The built-in types and their input keys, in table order.
struct FilterInputs {
  const char* type;
  // A type with fewer than four inputs leaves the remaining slots null, and inputKeys skips those.
  // A type with five inputs needs a larger array here first.
  const char* inputs[4];
};
// The order of the rows is visible to callers, because filterTypes returns the names in exactly
// this sequence.
constexpr FilterInputs kFilterInputs[] = {
    {"multiplyColor", {"inputColor"}},
    {"multiplyGradient", {"inputColor0", "inputColor1", "inputPoint0", "inputPoint1"}},
    {"gaussianBlur", {"inputRadius"}},
    {"fog", {"inputDensity"}},
    {"lighting", {"inputScale", "inputBias"}},
    {"reflection", {"inputPosition", "inputColor", "inputClip"}},
    {"clear", {}},
    {"copy", {}},
    {"sourceOver", {}},
    {"sourceIn", {}},
    {"sourceOut", {}},
    {"sourceAtop", {}},
    {"destOver", {}},
    {"destIn", {}},
    {"destOut", {}},
    {"destAtop", {}},
    {"xor", {}},
    {"plusL", {}},
    {"multiply", {}},
};

// Compares text, not atoms, in a linear search. A type outside the table gives null, which
// inputKeys turns into an empty array; the filter itself may still carry such a type.
const FilterInputs* inputsOf(LVAtom type) {
  const char* text = type ? LVAtomGetCString(type) : nullptr;
  if (!text) return nullptr;
  for (const FilterInputs& f : kFilterInputs)
    if (std::strcmp(f.type, text) == 0) return &f;
  return nullptr;
}

bool is(const MRString* key, const char* text) { return key && std::strcmp(key->UTF8String(), text) == 0; }


LV::Transaction* layerLock() { return LV::Transaction::ensure_exists(); }

// The list hands its callbacks the address of a stored value, so a pointer value has to be read
// through once. The range test relies on the pointer kinds lying next to each other in the enum;
// any other kind gives null. The result carries no reference of its own.
MRObject* pointerValue(const void* value, _LVValueType type) {
  if (type < kLVValueAssignedPointer || type > kLVValueCopiedPointer) return nullptr;
  return *static_cast<MRObject* const*>(value);
}

// Table methods.
MRObject* typeImp(MRObject* self, MRSelector) { return static_cast<LVFilter*>(self)->type().leak()->autorelease(); }
MRObject* nameImp(MRObject* self, MRSelector) { return static_cast<LVFilter*>(self)->name(); }
void setNameImp(MRObject* self, MRSelector, MRObject* name) {
  static_cast<LVFilter*>(self)->setName(dynamic_cast<MRString*>(name));
}
bool enabledImp(MRObject* self, MRSelector) { return static_cast<LVFilter*>(self)->isEnabled(); }
void setEnabledImp(MRObject* self, MRSelector, bool on) { static_cast<LVFilter*>(self)->setEnabled(on); }
MRObject* inputKeysImp(MRObject* self, MRSelector) {
  return static_cast<LVFilter*>(self)->inputKeys().leak()->autorelease();
}
MRObject* outputKeysImp(MRObject* self, MRSelector) {
  return static_cast<LVFilter*>(self)->outputKeys().leak()->autorelease();
}
void setDefaultsImp(MRObject* self, MRSelector) { static_cast<LVFilter*>(self)->setDefaults(); }
// Unlike the object-returning methods around it, this one does not autorelease: the caller owns
// the reference it gets.
void* renderValueImp(MRObject* self, MRSelector) {
  return static_cast<LVFilter*>(self)->copyRenderValue().leak();
}
MRObject* attributesForKeyPathImp(MRObject* self, MRSelector, MRObject* keyPath) {
  // The description can be null, so the reference is passed to the autorelease pool only when
  // there is one.
  Ref<MRDictionary> d = static_cast<LVFilter*>(self)->attributesForKeyPath(dynamic_cast<MRString*>(keyPath));
  return d ? d.leak()->autorelease() : nullptr;
}
void encodeImp(MRObject* self, MRSelector, MRObject* coder) { static_cast<LVFilter*>(self)->encodeWithCoder(coder); }
MRObject* initCoderImp(MRObject* self, MRSelector, MRObject* coder) {
  static_cast<LVFilter*>(self)->initWithCoder(coder);
  return self;
}
void encodeMarkupImp(MRObject* self, MRSelector, MRObject* writer) {
  static_cast<LVFilter*>(self)->encodeWithLVMLWriter(writer);
}
MRObject* markupTypeImp(MRObject* self, MRSelector, MRObject* key) {
  Ref<MRString> t = static_cast<LVFilter*>(self)->LVMLTypeForKey(dynamic_cast<MRString*>(key));
  return t ? t.leak()->autorelease() : nullptr;
}
void markupSetValueImp(MRObject* self, MRSelector, MRObject*, MRObject* value, MRObject* key) {
  self->setValue_forKey(value, dynamic_cast<MRString*>(key));
}
MRObject* filterWithTypeImp(MRObject*, MRSelector, MRObject* type) {
  return LVFilter::filterWithType(dynamic_cast<MRString*>(type)).leak()->autorelease();
}
MRObject* filterTypesImp(MRObject*, MRSelector) { return LVFilter::filterTypes(); }
MRObject* attributesForKeyImp(MRObject*, MRSelector, MRObject* key) {
  Ref<MRDictionary> d = LVFilter::attributesForKey(dynamic_cast<MRString*>(key));
  return d ? d.leak()->autorelease() : nullptr;
}
// The answer is false for every key because setName, setEnabled and setValue_forKey send the will
// and did messages themselves. With automatic notification as well, observers could hear of one
// change twice.
bool noAutomaticNotificationsImp(MRObject*, MRSelector, MRObject*) { return false; }
void startElementImp(MRObject*, MRSelector, MRObject* parser) { LVFilter::LVMLParserStartElement(parser); }

}  // namespace

MR_DEFINE_CLASS(LVFilter, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("type"), &typeImp);
  cls->addMethod(MR_SELECTOR("name"), &nameImp);
  cls->addMethod(MR_SELECTOR("setName:"), &setNameImp);
  cls->addMethod(MR_SELECTOR("isEnabled"), &enabledImp);
  cls->addMethod(MR_SELECTOR("setEnabled:"), &setEnabledImp);
  cls->addMethod(MR_SELECTOR("inputKeys"), &inputKeysImp);
  cls->addMethod(MR_SELECTOR("outputKeys"), &outputKeysImp);
  cls->addMethod(MR_SELECTOR("setDefaults"), &setDefaultsImp);
  cls->addMethod(LV::copyRenderValueSelector(), &renderValueImp);
  cls->addMethod(MR_SELECTOR("attributesForKeyPath:"), &attributesForKeyPathImp);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeImp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initCoderImp);
  cls->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &encodeMarkupImp);
  cls->addMethod(MR_SELECTOR("LVMLTypeForKey:"), &markupTypeImp);
  cls->addMethod(MR_SELECTOR("LVMLParser:setValue:forKey:"), &markupSetValueImp);
  cls->addClassMethod(MR_SELECTOR("filterWithType:"), &filterWithTypeImp);
  // Both selectors share one function, since the name given here is the type.
  cls->addClassMethod(MR_SELECTOR("filterWithName:"), &filterWithTypeImp);
  cls->addClassMethod(MR_SELECTOR("filterTypes"), &filterTypesImp);
  cls->addClassMethod(MR_SELECTOR("attributesForKey:"), &attributesForKeyImp);
  cls->addClassMethod(MR_SELECTOR("automaticallyNotifiesObserversForKey:"), &noAutomaticNotificationsImp);
  cls->addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), &startElementImp);
  // In these strings R marks the type as read-only, C marks the name as copied, and G names
  // isEnabled as the getter of "enabled". They should stay in step with the selectors added above.
  cls->addProperty("type", "T@\"MRString\",R");
  cls->addProperty("name", "T@\"MRString\",C");
  cls->addProperty("enabled", "TB,GisEnabled");
})

LVFilter::~LVFilter() {
  // The list is a plain pointer that this object owns, so it must be freed by hand. A filter
  // without inputs skips the lock.
  if (attr_) {
    LV::TransactionLock lock(layerLock());
    LVAttrListFree(attr_);
    attr_ = nullptr;
  }
}

Ref<LVFilter> LVFilter::filterWithType(const MRString* type) {
  Ref<LVFilter> f = MRMake<LVFilter>();
  f->initWithType(type);
  return f;
}

void LVFilter::initWithType(const MRString* type) {
  flags_ = kEnabled;
  if (type) {
    // The name is taken from the atom's string, so a new "gaussianBlur" filter is also named
    // "gaussianBlur". With a null type both stay unset, and copyRenderValue then returns null.
    type_ = LVInternAtomWithCString(type->UTF8String(), true);
    if (BQStringRef s = type_ ? LVAtomGetString(type_) : nullptr)
      name_ = MRString::stringWithString(static_cast<const MRString*>(s));
  }
}

MRArray* LVFilter::filterTypes() {
  // Built on the first call and leaked, so the shared array can be returned as a bare pointer
  // without an owner.
  static MRArray* const types = [] {
    Ref<MRMutableArray> a = MRMutableArray::array();
    for (const FilterInputs& f : kFilterInputs) a->addObject(MRSTR(f.type).get());
    return Ref<MRArray>(a.get()).leak();
  }();
  return types;
}

// Describes a key without regard to a filter's type, which is why it can be static. It knows
// inputAngle, inputSize and inputTime although no row of the table lists them. A key without an
// atom, or one not matched below, gives null.
Ref<MRDictionary> LVFilter::attributesForKey(const MRString* key) {
  const LVAtom atom = key ? LVInternAtomWithCString(key->UTF8String(), false) : 0;
  const char* k = atom ? LVAtomGetCString(atom) : nullptr;
  if (!k) return nullptr;
  auto eq = [k](const char* t) { return std::strcmp(k, t) == 0; };
  if (eq("enabled") || eq("inputClip")) return LVTypeInfoDictionary("bool");
  if (eq("inputAngle")) return LVTypeInfoDictionary("angle");
  if (eq("inputBias") || eq("inputDensity")) return LVTypeInfoDictionary("float");
  if (eq("inputColor") || eq("inputColor0") || eq("inputColor1")) return LVTypeInfoDictionary("DXColor");
  if (eq("inputPoint0") || eq("inputPoint1")) return LVTypeInfoDictionary("point");
  if (eq("inputPosition")) return LVTypeInfoDictionary("distance");
  if (eq("inputScale")) return LVTypeInfoDictionary("percentage");
  if (eq("inputSize")) return LVTypeInfoDictionary("size");
  if (eq("name")) return LVTypeInfoDictionary("MRString");
  // Zero is a lower bound, while 50 is just where a slider ends: there is no "max" entry, so the
  // description does not rule out a radius of 80.
  if (eq("inputRadius"))
    return MRDictionary::dictionaryWithPairs({{MRSTR("type").get(), MRSTR("MRNumber").get()},
                                              {MRSTR("subtype").get(), MRSTR("distance").get()},
                                              {MRSTR("min").get(), MRNumber::numberWithInt(0).get()},
                                              {MRSTR("sliderMax").get(), MRNumber::numberWithInt(50).get()}});
  // Both numbers describe the slider; no "min" or "max" is given for the value itself.
  if (eq("inputTime"))
    return MRDictionary::dictionaryWithPairs({{MRSTR("type").get(), MRSTR("MRNumber").get()},
                                              {MRSTR("subtype").get(), MRSTR("float").get()},
                                              {MRSTR("sliderMin").get(), MRNumber::numberWithInt(0).get()},
                                              {MRSTR("sliderMax").get(), MRNumber::numberWithInt(1).get()}});
  return nullptr;
}

// Lists what the type declares, not what has been stored. For "reflection" that is three keys,
// with the null fourth slot skipped; for "clear" all four slots are null and the array is empty.
Ref<MRArray> LVFilter::inputKeys() const {
  Ref<MRMutableArray> keys = MRMutableArray::array();
  if (const FilterInputs* f = inputsOf(type_))
    for (const char* k : f->inputs)
      if (k) keys->addObject(MRSTR(k).get());
  return Ref<MRArray>(keys.get());
}

Ref<MRArray> LVFilter::outputKeys() const { return MRArray::array(); }

Ref<MRString> LVFilter::type() const {
  BQStringRef s = type_ ? LVAtomGetString(type_) : nullptr;
  return Ref<MRString>(const_cast<MRString*>(static_cast<const MRString*>(s)));
}

// The swap leaves cache_ empty, which is the sign for copyRenderValue to build a new render
// filter. The old one comes back as a reference instead of being released here, under the lock.
Ref<LV::Render::Filter> LVFilter::takeCache() {
  Ref<LV::Render::Filter> old;
  std::swap(old, cache_);
  return old;
}

void LVFilter::setName(const MRString* name) {
  // This tests for the same object, not for equal text: an equal string in another object still
  // notifies and drops the cache. A null name clears the current one.
  if (name == name_.get()) return;
  static const Ref<MRString> key = MRSTR("name");
  willChangeValueForKey(key.get());
  // The copy is made before the lock is taken, and it keeps the filter's name apart from later
  // changes to a mutable string the caller may hold.
  Ref<MRString> copied = name ? Ref<MRString>(dynamic_cast<MRString*>(name->copy().get())) : nullptr;
  Ref<LV::Render::Filter> old;
  Ref<MRString> oldName;
  {
    // A commit on another thread reads the name and the cache under the
    // layer lock; both are exchanged under it and released after.
    LV::TransactionLock lock(layerLock());
    oldName = std::move(name_);
    name_ = std::move(copied);
    old = takeCache();
  }
  // Sent after the block has given the lock back, so observers already see the new name.
  didChangeValueForKey(key.get());
}

void LVFilter::setEnabled(bool enabled) {
  // Setting the current value again sends nothing and keeps the cached render filter.
  if (enabled == isEnabled()) return;
  static const Ref<MRString> key = MRSTR("enabled");
  willChangeValueForKey(key.get());
  // Declared outside the block so that the last reference to the old render filter can go away
  // only after the lock is released.
  Ref<LV::Render::Filter> old;
  {
    LV::TransactionLock lock(layerLock());
    // Changes the one bit and leaves the others alone: flags of 1 become 1 & ~1 = 0 when disabled,
    // and 0 | 1 = 1 when enabled again.
    flags_ = enabled ? (flags_ | kEnabled) : (flags_ & ~uint32_t(kEnabled));
    old = takeCache();
  }
  didChangeValueForKey(key.get());
}

Ref<MRObject> LVFilter::valueForKey(const MRString* key) {
  if (!key) return nullptr;
  if (is(key, "name")) return Ref<MRObject>(name_.get());
  if (is(key, "enabled")) return Ref<MRObject>(MRNumber::numberWithBool(isEnabled()).get());
  const LVAtom atom = LVInternAtomWithCString(key->UTF8String(), false);
  // Inputs are stored under atoms, so a key that has none cannot have a value.
  if (!atom) return nullptr;
  LV::TransactionLock lock(layerLock());
  MRObject* value = nullptr;
  if (!LVAttrListGet(attr_, atom, kLVValueRetainedPointer, &value)) return nullptr;
  // The Ref is built before the lock's destructor runs, so another thread cannot replace and
  // release the stored value before this reference to it exists.
  return Ref<MRObject>(value);
}

void LVFilter::setValue_forKey(MRObject* value, const MRString* key) {
  if (!key) return;
  if (is(key, "name")) {
    // A value that is not a string turns into null in the cast and so clears the name.
    setName(dynamic_cast<MRString*>(value));
    return;
  }
  if (is(key, "enabled")) {
    // The comparison is with the one false object, by identity, so a null value enables the
    // filter.
    setEnabled(value != MRNumber::falseValue());
    return;
  }
  const LVAtom atom = LVInternAtomWithCString(key->UTF8String(), true);
  if (!atom) return;
  Ref<LV::Render::Filter> old;
  {
    LV::TransactionLock lock(layerLock());
    MRObject* stored = nullptr;
    if (LVAttrListGet(attr_, atom, kLVValueRetainedPointer, &stored)) {
      // Leaves before willChangeValueForKey is sent, so the two messages stay paired, and the
      // cached render filter remains in use. The check applies only to a key already in the list.
      if (stored == value || (stored && value && stored->isEqual(value))) return;
    }
    willChangeValueForKey(key);
    // The result has to be stored back: attr_ is null until the first input is set, and this call
    // is what supplies the list.
    attr_ = LVAttrListSet(attr_, atom, kLVValueRetainedPointer, &value);
    old = takeCache();
    didChangeValueForKey(key);
  }
}

void LVFilter::setDefaults() {
  // Declared before the lock on purpose of order: locals are destroyed in reverse, so the lock is
  // released first and the old render filter after it. Swapping the two lines would release the
  // filter under the lock.
  Ref<LV::Render::Filter> old;
  LV::TransactionLock lock(layerLock());
  // Without inputs there is nothing to reset, and the cached render filter still matches. The name
  // and the enabled flag are not touched in either case.
  if (!attr_) return;
  LVAttrListFree(attr_);
  attr_ = nullptr;
  old = takeCache();
}

Ref<MRObject> LVFilter::copy() const {
  // The instance comes from the object's own class, so copying a subclass gives that subclass. The
  // cast guards the member access below and gives null if it fails.
  Ref<MRObject> made = isa()->createInstance();
  auto* f = dynamic_cast<LVFilter*>(made.get());
  if (!f) return nullptr;
  f->type_ = type_;
  f->name_ = name_ ? Ref<MRString>(dynamic_cast<MRString*>(name_->copy().get())) : nullptr;
  f->flags_ = flags_;
  LV::TransactionLock lock(layerLock());
  // Each filter frees its own list in the destructor, so the copy needs a list of its own; sharing
  // the pointer would free it twice.
  f->attr_ = attr_ ? LVAttrListCopy(attr_) : nullptr;
  return made;
}

Ref<MRDictionary> LVFilter::attributesForKeyPath(const MRString* keyPath) {
  return LVObject_attributesForKeyPath(this, keyPath);
}

namespace {

// Two parallel arrays in which keys[i] names values[i]. They must keep the same length, because
// new_filter gets one count for both. The values are bare pointers that each carry a reference,
// and this struct does not release them.
struct RenderInputs {
  std::vector<LVAtom> keys;
  std::vector<LV::Render::Object*> values;
};

void collectInput(LVAtom atom, const void* value, _LVValueType type, void* info) {
  MRObject* object = pointerValue(value, type);
  if (!object) return;
  Ref<LV::Render::Object> render = LV_copyRenderValue(object);
  // An input without a render form is left out of both arrays. With two stored inputs, one of them
  // without such a form, the render filter is made with a count of 1.
  if (!render) return;
  auto* inputs = static_cast<RenderInputs*>(info);
  inputs->keys.push_back(atom);
  inputs->values.push_back(render.leak());
}

}  // namespace

Ref<LV::Render::Object> LVFilter::copyRenderValue() {
  if (!type_) return nullptr;
  // The type's compositor callbacks are found when the render filter is
  // made.
  LV::OGL::install_render_filter_hooks();
  LV::TransactionLock lock(layerLock());
  // The lock is held from this test to the end, so two threads cannot both build a filter, and no
  // setter can change the list while it is walked.
  if (!cache_) {
    RenderInputs inputs;
    LVAttrListForeach(attr_, &collectInput, &inputs);
    // The references of the values pass to the filter.
    Ref<LV::Render::Filter> made =
        LV::Render::Filter::new_filter(type_, static_cast<BQStringRef>(name_.get()), uint32_t(inputs.keys.size()),
                                       inputs.keys.data(), inputs.values.data(), false);
    // A failure is not remembered: cache_ stays empty and the next call tries again.
    if (!made) return nullptr;
    // The enabled state becomes part of the render filter here, which is why setEnabled has to
    // drop the cache.
    if (flags_ & kEnabled) made->change_flags(LV::Render::Filter::kFlagEnabled, 0);
    cache_ = made;
  }
  // The cache keeps its reference and the caller gets another, so dropping the cache later does
  // not take the filter away from a caller still using it.
  return Ref<LV::Render::Object>(cache_.get());
}

namespace {

struct CodedInputs {
  Ref<MRMutableDictionary> dictionary = MRMutableDictionary::dictionary();
};

// Turns the atom back into its string, because atoms are numbers handed out by interning, while an
// archive needs the text of the key.
void codeInput(LVAtom atom, const void* value, _LVValueType type, void* info) {
  MRObject* object = pointerValue(value, type);
  BQStringRef key = LVAtomGetString(atom);
  if (!object || !key) return;
  static_cast<CodedInputs*>(info)->dictionary->setObject(object, static_cast<const MRString*>(key));
}

}  // namespace

void LVFilter::encodeWithCoder(MRObject* coder) const {
  LVCoderEncodeObject(coder, type().get(), MRSTR("LVFilterType").get());
  if (name_) LVCoderEncodeObject(coder, name_.get(), MRSTR("LVFilterName").get());
  // Written only when false; initWithCoder starts from enabled and clears the flag only when the
  // key is present and false.
  if (!isEnabled()) LVCoderEncodeBool(coder, false, MRSTR("LVFilterEnabled").get());
  CodedInputs inputs;
  {
    LV::TransactionLock lock(layerLock());
    // Without a list the "LVFilterInputs" key is left out of the archive, and the decoder then
    // stops before it touches attr_.
    if (!attr_) return;
    LVAttrListForeach(attr_, &codeInput, &inputs);
  }
  // Encoding runs after the lock is released; the dictionary built above is all it needs from the
  // list.
  LVCoderEncodeModelObject(coder, inputs.dictionary.get(), MRSTR("LVFilterInputs").get(), false);
}

void LVFilter::initWithCoder(MRObject* coder) {
  flags_ = kEnabled;
  Ref<MRObject> type = LVCoderDecodeObject(coder, MRSTR("LVFilterType").get());
  // If the archive holds no string for the type, the type stays 0, and the filter has neither
  // input keys nor a render value.
  if (auto* t = dynamic_cast<MRString*>(type.get())) type_ = LVInternAtomWithCString(t->UTF8String(), true);
  Ref<MRObject> name = LVCoderDecodeObject(coder, MRSTR("LVFilterName").get());
  if (auto* n = dynamic_cast<MRString*>(name.get())) name_ = Ref<MRString>(dynamic_cast<MRString*>(n->copy().get()));
  const Ref<MRString> enabledKey = MRSTR("LVFilterEnabled");
  if (LVCoderContainsValue(coder, enabledKey.get()) && !LVCoderDecodeBool(coder, enabledKey.get())) flags_ = 0;
  Ref<MRObject> inputs = LVCoderDecodeModelObject(coder, MRSTR("LVFilterInputs").get());
  auto* d = dynamic_cast<MRDictionary*>(inputs.get());
  if (!d) return;
  LV::TransactionLock lock(layerLock());
  // Writes straight into the list instead of going through setValue_forKey, so decoding sends no
  // change messages. An archived pair of "inputRadius" and 5 ends up as the value 5 under the atom
  // of "inputRadius". Keys that are not strings are skipped.
  d->forEach([this](const void* key, MRObject* value) {
    auto* k = dynamic_cast<const MRString*>(static_cast<const MRObject*>(key));
    const LVAtom atom = k ? LVInternAtomWithCString(k->UTF8String(), true) : 0;
    if (atom) attr_ = LVAttrListSet(attr_, atom, kLVValueRetainedPointer, &value);
  });
}

namespace {

// Holds counted references to keys and values, since both are used after the lock is gone and
// another thread may have replaced an input by then.
struct MarkupInputs {
  std::vector<std::pair<Ref<MRString>, Ref<MRObject>>> entries;
};

void markupInput(LVAtom atom, const void* value, _LVValueType type, void* info) {
  // Narrower than the range pointerValue allows. The inputs pass, because setValue_forKey and
  // initWithCoder both store them as this kind.
  if (type != kLVValueRetainedPointer) return;
  MRObject* object = pointerValue(value, type);
  BQStringRef key = LVAtomGetString(atom);
  if (!object || !key) return;
  static_cast<MarkupInputs*>(info)->entries.emplace_back(
      Ref<MRString>(const_cast<MRString*>(static_cast<const MRString*>(key))), Ref<MRObject>(object));
}

}  // namespace

void LVFilter::encodeWithLVMLWriter(MRObject* writer) const {
  LVMLWriterSetElementAttribute(writer, type().get(), MRSTR("filter").get());
  if (name_) LVMLWriterSetElementAttribute(writer, name_.get(), MRSTR("name").get());
  if (!isEnabled()) LVMLWriterSetElementAttribute(writer, MRSTR("0").get(), MRSTR("enabled").get());
  // The inputs are gathered under the layer lock and written after it.
  MarkupInputs inputs;
  {
    LV::TransactionLock lock(layerLock());
    LVAttrListForeach(attr_, &markupInput, &inputs);
  }
  for (auto& [key, value] : inputs.entries) {
    LVMLWriterBeginPropertyElement(writer, key.get());
    LVMLWriterEncodeObject(writer, value.get());
    LVMLWriterEndElement(writer);
  }
}

// Reduces a description to the name markup uses for it. For "inputRadius" the type is MRNumber and
// the subtype "distance", which is neither a boolean nor an integer kind, so the answer is "real".
Ref<MRString> LVFilter::LVMLTypeForKey(const MRString* key) const {
  Ref<MRDictionary> d = attributesForKey(key);
  if (!d) return nullptr;
  auto* type = dynamic_cast<MRString*>(d->objectForKey(MRSTR("type").get()));
  if (!type) return nullptr;
  auto* subtype = dynamic_cast<MRString*>(d->objectForKey(MRSTR("subtype").get()));
  auto sub = [subtype](const char* t) { return subtype && std::strcmp(subtype->UTF8String(), t) == 0; };
  if (is(type, "MRNumber")) {
    if (sub("bool")) return MRSTR("bool");
    if (sub("int") || sub("enum")) return MRSTR("integer");
    // The fallback for numbers, which also covers a description that has no subtype.
    return MRSTR("real");
  }
  if (is(type, "MRValue")) {
    if (sub("point")) return MRSTR("DXPoint");
    if (sub("size")) return MRSTR("DXSize");
    if (sub("rect")) return MRSTR("DXRect");
    if (sub("transform")) return MRSTR("LVTransform3D");
    // A wrapped value with any other subtype has no markup name, so the key counts as untyped.
    return nullptr;
  }
  // For the remaining types the type's own name serves as the markup name.
  return Ref<MRString>(type);
}

void LVFilter::LVMLParserStartElement(MRObject* parser) {
  Ref<MRString> type = LVMLParserAttribute(parser, MRSTR("filter").get(), true);
  if (!type) {
    LVMLParserError(parser, MRSTR("LVFilter requires `filter' attribute").get());
    return;
  }
  // The text is not compared with the built-in table. A type the table lacks still makes a filter,
  // one whose inputKeys is empty.
  LVMLParserSetElementValue(parser, filterWithType(type.get()).get());
}

Ref<MRString> LVFilter::description() const {
  const char* t = type_ ? LVAtomGetCString(type_) : nullptr;
  return MRString::stringWithFormat("<LVFilter %p: %s>", static_cast<const void*>(this), t ? t : "(none)");
}
