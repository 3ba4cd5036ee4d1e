/*
 * Implements the base class of filters, whose inputs are reached by key and listed by a
 * description of the class. Defaults, copying, archiving and printing all loop over those input
 * keys, so a subclass gets them from its declared inputs. Assigning an input converts text where a
 * vector or colour is expected and tells observers that the output changes. Attributes are merged
 * from the class description, the subclass and the registry, then cached in the instance. Applying
 * a kernel first reports the call to the current recorder, if there is one, and then runs the
 * kernel with the filter's options.
 */
#include "image/api/filters/jx_filter.h"

#include <cstring>
#include <string>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/filter_coding.h"
#include "image/api/filters/filter_registry.h"
#include "image/api/filters/filter_strings.h"
#include "image/api/filters/jx_filter_class_description.h"
#include "image/api/jx_coder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "image/engine/nodes/kernel_object.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The cast is unchecked; it holds because these functions are installed as methods of JXFilter, so
// the receiver is one.
JXFilter* self_of(MRObject* self) { return static_cast<JXFilter*>(self); }

void encode_imp(MRObject* self, MRSelector, MRObject* coder) { self_of(self)->encodeWithCoder(coder); }
// Turns the C++ success flag into the object-or-null answer that senders of an init message
// expect.
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  return self_of(self)->initWithCoder(coder) ? self : nullptr;
}
void set_defaults_imp(MRObject* self, MRSelector) { self_of(self)->setDefaults(); }
MRObject* attributes_imp(MRObject* self, MRSelector) { return self_of(self)->attributes(); }
MRObject* input_keys_imp(MRObject* self, MRSelector) { return self_of(self)->inputKeys(); }
MRObject* output_keys_imp(MRObject* self, MRSelector) { return self_of(self)->outputKeys(); }
MRObject* name_imp(MRObject* self, MRSelector) { return self_of(self)->name(); }
void set_name_imp(MRObject* self, MRSelector, MRObject* name) {
  self_of(self)->setName(dynamic_cast<MRString*>(name));
}
bool enabled_imp(MRObject* self, MRSelector) { return self_of(self)->isEnabled(); }
void set_enabled_imp(MRObject* self, MRSelector, bool on) { self_of(self)->setEnabled(on); }
// Message senders get a plain pointer, so the reference is given up to the autorelease pool
// instead of being released on return, which could destroy the new filter.
MRObject* filter_with_name_imp(MRObject*, MRSelector, MRObject* name) {
  Ref<JXFilter> made = JXFilter::filterWithName(dynamic_cast<MRString*>(name));
  return made ? made.leak()->autorelease() : nullptr;
}

// The value of a key in a dictionary of attribute dictionaries.
MRObject* entry_of(const MRDictionary* attributes, const MRString* key, const char* entry) {
  // Null comes back alike for a missing key, a value that is not a dictionary and a missing inner
  // entry. The result is borrowed from the dictionary, not retained.
  auto* d = attributes ? dynamic_cast<MRDictionary*>(attributes->objectForKey(key)) : nullptr;
  return d ? d->objectForKey(S(entry).get()) : nullptr;
}

// A null key or a class without input keys counts as no input.
bool is_input_key(const JXFilter* filter, const MRString* key) {
  MRArray* inputs = filter->inputKeys();
  return inputs != nullptr && key != nullptr && inputs->containsObject(key);
}

// Merges the entries of `from` into `into`: an entry that is a dictionary on
// both sides gets the new entries added over it; any other value replaces.
void merge_attributes(MRMutableDictionary* into, const MRDictionary* from, const char* skip) {
  if (from == nullptr) return;
  Ref<MRArray> keys = from->allKeys();
  for (MRObject* key : *keys) {
    auto* k = dynamic_cast<MRString*>(key);
    if (k == nullptr || (skip != nullptr && std::strcmp(k->UTF8String(), skip) == 0)) continue;
    MRObject* value = from->objectForKey(k);
    if (value == nullptr) continue;
    auto* current = dynamic_cast<MRDictionary*>(into->objectForKey(k));
    auto* added = dynamic_cast<MRDictionary*>(value);
    if (current != nullptr && added != nullptr) {
      // Works on a copy, because the inner dictionary may belong to the class description or the
      // registry and be shared with other filters.
      Ref<MRMutableDictionary> merged = MRMutableDictionary::dictionaryWithDictionary(current);
      merged->addEntriesFromDictionary(added);
      into->setObject(merged->copy().get(), k);
    } else {
      into->setObject(value, k);
    }
  }
}

void record_application(const JXFilter* filter, JXKernel* kernel, std::vector<Ref<MRObject>> arguments,
                        Ref<MRDictionary> options, MRSelector regionSelector) {
  // Without a current recorder the call leaves no trace. A null kernel is still recorded, with its
  // name left unset.
  JXFilterApplyRecorder* recorder = JXFilterApplyRecorder::current();
  if (recorder == nullptr) return;
  JXFilterApplication a;
  a.filter = filter;
  if (kernel != nullptr) {
    Ref<MRString> name = kernel->name();
    if (name) a.kernelName = name->UTF8String();
  }
  a.arguments = std::move(arguments);
  a.options = std::move(options);
  a.regionSelector = regionSelector;
  recorder->record(std::move(a));
}

}  // namespace

// Makes the C++ methods reachable by selector. Code that sends messages, as an archiver does with
// encodeWithCoder:, depends on these exact selector strings and on matching argument types.
MR_DEFINE_CLASS(JXFilter, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp);
  cls->addMethod(MR_SELECTOR("setDefaults"), &set_defaults_imp);
  cls->addMethod(MR_SELECTOR("attributes"), &attributes_imp);
  cls->addMethod(MR_SELECTOR("inputKeys"), &input_keys_imp);
  cls->addMethod(MR_SELECTOR("outputKeys"), &output_keys_imp);
  cls->addMethod(MR_SELECTOR("name"), &name_imp);
  cls->addMethod(MR_SELECTOR("setName:"), &set_name_imp);
  cls->addMethod(MR_SELECTOR("isEnabled"), &enabled_imp);
  cls->addMethod(MR_SELECTOR("setEnabled:"), &set_enabled_imp);
  cls->addClassMethod(MR_SELECTOR("filterWithName:"), &filter_with_name_imp);
})

// The subclass's input fields are Ref or plain pointer members: C++ releases
// them before this runs, so nothing is left to set to nil here.
JXFilter::~JXFilter() = default;

// Makes a filter straight from its class, without the registry. A null class, one outside
// JXFilter, one that cannot create instances or a refused initialisation gives null.
Ref<JXFilter> JXFilter::filter(const MRClass* cls) {
  if (cls == nullptr || !cls->isSubclassOfClass(classRecord()) || !cls->canCreateInstances()) return Ref<JXFilter>();
  Ref<MRObject> made = cls->createInstance();
  Ref<JXFilter> f(dynamic_cast<JXFilter*>(made.get()));
  if (!f || !f->initWithCompatibilityVersion(JXFilterDefaultCompatibilityVersion())) return Ref<JXFilter>();
  return f;
}

// The base accepts any version. Returning false from here makes filter() give null and
// filterWithName() turn to a registered constructor.
bool JXFilter::initWithCompatibilityVersion(int32_t) { return true; }

// Looked up by the object's actual class, so code in this base class sees the inputs of the
// subclass.
JXFilterClassDescription* JXFilter::filterClassDescription() const {
  return JXFilterClassDescription::classDescriptionForClass(isa());
}

MRArray* JXFilter::inputKeys() const {
  JXFilterClassDescription* d = filterClassDescription();
  return d ? d->inputKeys() : nullptr;
}

MRArray* JXFilter::outputKeys() const {
  JXFilterClassDescription* d = filterClassDescription();
  return d ? d->outputKeys() : nullptr;
}

// The null means nothing to add; merge_attributes accepts it.
Ref<MRDictionary> JXFilter::customAttributes() const { return Ref<MRDictionary>(); }

// Later sources win: class description, then custom attributes, then the registry entry. The
// result is built once per instance, so a registration made afterwards does not show in a filter
// that has already been asked.
MRDictionary* JXFilter::attributes() {
  if (attributes_) return attributes_.get();
  // Must come before the registry entry is read below, or the merged result would lack the
  // localised name and description, and the cache would keep it that way.
  JXFilterLocalizeInternalFilterList();
  Ref<MRMutableDictionary> a = MRMutableDictionary::dictionaryWithDictionary(filterClassDescription()->attributes());
  merge_attributes(a.get(), customAttributes().get(), nullptr);
  auto* filterName = dynamic_cast<MRString*>(a->objectForKey(S(kJXAttributeFilterName).get()));
  // The registry is searched by the name in the attributes, and by the class name when they hold
  // none.
  Ref<MRDictionary> entry = JXFilterRegistryEntry(filterName ? filterName : S(isa()->name()).get());
  merge_attributes(a.get(), entry.get(), kJXFilterConstructorKey);
  const size_t prefix = std::strlen("input");
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    auto* d = dynamic_cast<MRDictionary*>(a->objectForKey(k));
    if (d == nullptr) continue;
    Ref<MRMutableDictionary> m = MRMutableDictionary::dictionaryWithDictionary(d);
    // A display name already supplied by the class or by custom attributes is kept; the table is
    // asked only to fill a gap.
    if (m->objectForKey(S(kJXAttributeDisplayName).get()) == nullptr) {
      Ref<MRString> shown = JXFilterLocalizedString("Keys", k);
      if (!shown) {
        const char* text = k->UTF8String();
        // Without a table entry the key loses its "input" prefix: inputRadius is shown as
        // "Radius". A key that starts otherwise is shown whole.
        shown = std::strncmp(text, "input", prefix) == 0 ? S(text + prefix) : Ref<MRString>(k);
      }
      m->setObject(shown.get(), S(kJXAttributeDisplayName).get());
    }
    if (m->objectForKey(S(kJXAttributeDescription).get()) == nullptr) {
      Ref<MRString> general = JXFilterLocalizedString("Descriptions", k);
      // A text for this filter's input, keyed "class.key", is preferred to the general text for
      // the key. With neither, the description is left out.
      Ref<MRString> joined = MRString::stringWithFormat("%s.%s", isa()->name(), k->UTF8String());
      Ref<MRString> own = JXFilterLocalizedString("Descriptions", joined.get());
      Ref<MRString> text = own ? own : general;
      if (text) m->setObject(text.get(), S(kJXAttributeDescription).get());
    }
    a->setObject(m->copy().get(), k);
  }
  attributes_ = Ref<MRDictionary>(static_cast<MRDictionary*>(a->copy().get()));
  return attributes_.get();
}

// Input keys come first, then output keys, in a new array the caller may keep.
Ref<MRArray> JXFilter::exposedBindings() const {
  Ref<MRMutableArray> all = MRMutableArray::arrayWithArray(inputKeys());
  all->addObjectsFromArray(outputKeys());
  return Ref<MRArray>(all.get());
}

MRObject* JXFilter::localizedNameForKey(const MRString* key) {
  return entry_of(attributes(), key, kJXAttributeDisplayName);
}

// Text given for an input declared as JXVector or JXColor is parsed first, so a string can stand
// for such a value. The class is read from the description or custom attributes directly, which
// avoids building the merged attributes on every assignment.
void JXFilter::setValue_forKey(MRObject* value, const MRString* key) {
  if (auto* text = dynamic_cast<MRString*>(value); text != nullptr && key != nullptr) {
    MRObject* cls = entry_of(filterClassDescription()->attributes(), key, kJXAttributeClass);
    if (cls == nullptr) cls = entry_of(customAttributes().get(), key, kJXAttributeClass);
    Ref<MRObject> converted;
    if (auto* name = dynamic_cast<MRString*>(cls)) {
      if (std::strcmp(name->UTF8String(), "JXVector") == 0)
        converted = Ref<MRObject>(JXVector::vectorWithString(text).get());
      else if (std::strcmp(name->UTF8String(), "JXColor") == 0)
        converted = Ref<MRObject>(JXColor::colorWithString(text).get());
    }
    if (converted) {
      // The second pass carries an object that is not a string, so it skips the conversion and the
      // recursion ends there. When parsing gives nothing, the original text goes on to the plain
      // setter.
      setValue_forKey(converted.get(), key);
      return;
    }
  }
  // Other keys, such as "name" or "enabled", do not affect the output image, so its observers are
  // not told.
  if (!is_input_key(this, key)) {
    MRObject::setValue_forKey(value, key);
    return;
  }
  // The output depends on every input: its observers hear of each change.
  Ref<MRString> output = S(kJXOutputImageKey);
  // The two notifications must stay paired. If the setter throws, the catch closes the change
  // before passing the exception on; otherwise observers would be left with a change that never
  // ends.
  willChangeValueForKey(output.get());
  try {
    MRObject::setValue_forKey(value, key);
  } catch (...) {
    didChangeValueForKey(output.get());
    throw;
  }
  didChangeValueForKey(output.get());
}

Ref<MRObject> JXFilter::valueForUndefinedKey(const MRString* key) {
  // The name and enabled state are served here, as the fallback for keys that ordinary key-value
  // look-up does not find.
  if (key != nullptr && std::strcmp(key->UTF8String(), "name") == 0) return Ref<MRObject>(name_.get());
  if (key != nullptr && std::strcmp(key->UTF8String(), "enabled") == 0)
    return Ref<MRObject>(MRNumber::numberWithBool(isEnabled()).get());
  return MRObject::valueForUndefinedKey(key);
}

void JXFilter::setValue_forUndefinedKey(MRObject* value, const MRString* key) {
  if (key != nullptr && std::strcmp(key->UTF8String(), "name") == 0) {
    setName(dynamic_cast<MRString*>(value));
    return;
  }
  if (key != nullptr && std::strcmp(key->UTF8String(), "enabled") == 0) {
    auto* number = dynamic_cast<MRNumber*>(value);
    // Null or an object that is not a number switches the filter off, unlike a filter whose state
    // was never set, which counts as on.
    setEnabled(number != nullptr && number->boolValue());
    return;
  }
  MRObject::setValue_forUndefinedKey(value, key);
}

// The flag picks which attribute is tried first, and the other is the fallback: for setIdentity,
// an input with a default of 10 and no identity value gets 10. An input with neither keeps its
// present value.
void JXFilter::setDefaultsFrom(const MRDictionary* attributes, bool identityFirst) {
  const char* first = identityFirst ? kJXAttributeIdentity : kJXAttributeDefault;
  const char* second = identityFirst ? kJXAttributeDefault : kJXAttributeIdentity;
  // Keeps the dictionary, and the values borrowed from it, alive while the setters run.
  Ref<MRDictionary> held(const_cast<MRDictionary*>(attributes));
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    MRObject* value = entry_of(attributes, k, first);
    if (value == nullptr) value = entry_of(attributes, k, second);
    // Going through the setter means text defaults are converted and observers of the output are
    // told, as for any other assignment.
    if (value != nullptr) setValue_forKey(value, k);
  }
}

void JXFilter::setDefaults() { setDefaultsFrom(attributes(), false); }
// The temporary dictionary lives until the end of the full expression, so it outlasts the call.
void JXFilter::setOnlyCustomAttributesDefaults() { setDefaultsFrom(customAttributes().get(), false); }
void JXFilter::setIdentity() { setDefaultsFrom(attributes(), true); }

void JXFilter::setName(const MRString* name) {
  if (name == name_.get()) return;
  // Stores a copy, so a mutable string changed later by the caller does not rename the filter.
  name_ = name ? Ref<MRString>(static_cast<MRString*>(name->copy().get())) : Ref<MRString>();
}

// A state that was never set reads as enabled.
bool JXFilter::isEnabled() const {
  auto* n = dynamic_cast<MRNumber*>(enabled_.get());
  return n == nullptr || n->boolValue();
}

void JXFilter::setEnabled(bool enabled) { enabled_ = Ref<MRObject>(MRNumber::numberWithBool(enabled).get()); }

// A null value removes the option. The dictionary is made on first use, so options() gives null
// until then.
void JXFilter::setOption_forKey(MRObject* value, const MRString* key) {
  if (key == nullptr) return;
  if (!options_) options_ = MRMutableDictionary::dictionary();
  if (value == nullptr)
    options_->removeObjectForKey(key);
  else
    options_->setObject(value, key);
}

const MRDictionary* JXFilter::options() const { return options_.get(); }

Ref<JXImage> JXFilter::apply(JXKernel* kernel, std::initializer_list<MRObject*> list, MRSelector regionSelector) {
  // Checked before recording: a null kernel is logged here but does not reach the recorder.
  if (kernel == nullptr) {
    MRLog("%s: applying nil kernel", isa()->name());
    return Ref<JXImage>();
  }
  if (JXFilterApplyRecorder::current() != nullptr) {
    // The kernel's parameter count tells where arguments end and option pairs begin. With two
    // parameters, {a, b, key, value} is recorded as arguments a and b and one option. A shorter
    // list just records fewer arguments.
    const size_t n = static_cast<size_t>(fe_kernel_get_n_params(kernel->_feKernel()));
    std::vector<Ref<MRObject>> arguments;
    auto it = list.begin();
    for (size_t i = 0; i < n && it != list.end(); ++i, ++it) arguments.emplace_back(*it);
    Ref<MRMutableDictionary> merged = MRMutableDictionary::dictionary();
    for (; it != list.end() && *it != nullptr && it + 1 != list.end(); it += 2) {
      if (auto* k = dynamic_cast<MRString*>(it[0]); k != nullptr && it[1] != nullptr) merged->setObject(it[1], k);
    }
    // Added last, so in the record the filter's own options win over a pair of the same key in the
    // list.
    if (options_) merged->addEntriesFromDictionary(options_.get());
    record_application(this, kernel, std::move(arguments), Ref<MRDictionary>(merged.get()), regionSelector);
  }
  // Declared before the kernel runs and destroyed only after the return value is made, so it
  // covers the whole kernel call.
  JXFilterApplyRecorder::FilterRoad recorded;
  return kernel->apply_to_options(this, list, options_.get(), regionSelector);
}

Ref<JXImage> JXFilter::apply_arguments_options(JXKernel* kernel, const MRArray* arguments,
                                               const MRDictionary* options, MRSelector regionSelector) {
  if (JXFilterApplyRecorder::current() != nullptr) {
    std::vector<Ref<MRObject>> args;
    if (arguments != nullptr)
      for (MRObject* a : *arguments) args.emplace_back(a);
    Ref<MRMutableDictionary> merged = MRMutableDictionary::dictionary();
    if (options_) merged->addEntriesFromDictionary(options_.get());
    // Added after the filter's own options, so in the record those of this call win for the same
    // key.
    if (options != nullptr) merged->addEntriesFromDictionary(options);
    record_application(this, kernel, std::move(args), Ref<MRDictionary>(merged.get()), regionSelector);
  }
  // Unlike the list form, this one records the application before it gives up on a null kernel.
  if (kernel == nullptr) return Ref<JXImage>();
  JXFilterApplyRecorder::FilterRoad recorded;
  return kernel->apply_to_options1_options2(this, arguments, options_.get(), options, regionSelector);
}

// Gives a bare instance of the same class; neither the version initialiser nor setDefaults runs,
// since copy() fills in the inputs next.
Ref<JXFilter> JXFilter::_provideFilterCopyWithZone() const {
  Ref<MRObject> made = isa()->createInstance();
  return Ref<JXFilter>(dynamic_cast<JXFilter*>(made.get()));
}

void JXFilter::_copyAttributesTo(JXFilter* other) const {
  if (other == nullptr) return;
  // Sharing the cached attributes spares the copy from merging them again. The enabled state is
  // taken as stored, so one never set stays unset.
  other->attributes_ = attributes_;
  other->name_ = name_;
  other->enabled_ = enabled_;
}

Ref<MRObject> JXFilter::copy() const {
  Ref<JXFilter> made = _provideFilterCopyWithZone();
  if (!made) return Ref<MRObject>();
  auto* self = const_cast<JXFilter*>(this);
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    Ref<MRObject> value = self->valueForKey(k);
    // The copy receives the same value objects through its own setter; the values are not
    // duplicated here. Inputs without a value are skipped.
    if (value) made->setValue_forKey(value.get(), k);
  }
  _copyAttributesTo(made.get());
  return Ref<MRObject>(made.get());
}

void JXFilter::encodeWithCoder(MRObject* coder) const {
  // A coder without keys cannot hold the named values written below, so this raises before
  // anything is encoded.
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  auto* self = const_cast<JXFilter*>(this);
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    Ref<MRObject> value = self->valueForKey(k);
    if (!value) continue;
    // The prefix keeps inputs apart from the filter's own entries: inputImage is stored as
    // "JX_inputImage", beside "JXName" and "JXEnabled". initWithCoder builds the same keys, so
    // both must change together.
    std::string archived = std::string("JX_") + k->UTF8String();
    JXCoderEncodeObject(coder, value.get(), archived.c_str());
  }
  if (userInfo_) JXCoderEncodeObject(coder, userInfo_.get(), "JXUserInfo");
  if (name_) JXCoderEncodeObject(coder, name_.get(), "JXName");
  // Written in every archive, with a state that was never set stored as true.
  JXCoderEncodeBool(coder, isEnabled(), "JXEnabled");
}

bool JXFilter::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  // Archives name the filter by class: only the registry's names are made.
  if (!JXArchiveClassIsAllowed(isa()->name())) return false;
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    std::string archived = std::string("JX_") + k->UTF8String();
    // An input missing from the archive keeps its present value, as does one whose stored object
    // is not allowed and decodes to null.
    if (!JXCoderContainsValue(coder, archived.c_str())) continue;
    Ref<MRObject> value = JXCoderDecodeAllowedObject(coder, archived.c_str());
    if (value) setValue_forKey(value.get(), k);
  }
  if (JXCoderContainsValue(coder, "JXUserInfo")) userInfo_ = JXCoderDecodeAllowedObject(coder, "JXUserInfo");
  if (JXCoderContainsValue(coder, "JXName"))
    setName(dynamic_cast<MRString*>(JXCoderDecodeAllowedObject(coder, "JXName").get()));
  // Without this test, an archive that lacks the key would have its state taken from the decoder
  // instead of staying at the enabled default.
  if (JXCoderContainsValue(coder, "JXEnabled")) setEnabled(JXCoderDecodeBool(coder, "JXEnabled"));
  return true;
}

// Lists the inputs that have a value, after the class name; empty ones are left out because a
// dictionary cannot hold null.
Ref<MRString> JXFilter::description() const {
  Ref<MRMutableDictionary> values = MRMutableDictionary::dictionary();
  auto* self = const_cast<JXFilter*>(this);
  for (MRObject* key : *inputKeys()) {
    auto* k = static_cast<MRString*>(key);
    Ref<MRObject> value = self->valueForKey(k);
    if (value) values->setObject(value.get(), k);
  }
  return MRString::stringWithFormat("{%s %@}", isa()->name(), values.get());
}
