/*
 * Makes a filter generator usable as a single filter. Initialisation copies the generator and
 * sorts its exported names into input and output keys. Setting an input forwards the value to the
 * exported targets, and reading a key first pushes values along the connections and then asks the
 * first target of that name. The values live in the generator's own objects, not in this filter.
 */
#include "image/api/filters/jx_filter_generator_filter.h"

#include "image/api/filters/jx_filter_generator.h"
#include "image/api/filters/local_image_file.h"
#include "image/api/jx_image.h"
#include "platform/razador/log.h"
#include "platform/razador/url.h"
#include "platform/runtime/exception.h"

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The result points into the generator's export list, so it is good only while that list stays
// unchanged.
const JXFilterGenerator::Export* export_named(const JXFilterGenerator* g, const MRString* name) {
  if (g == nullptr || name == nullptr) return nullptr;
  for (const auto& e : g->exports())
    if (e.name->isEqualToString(name)) return &e;
  return nullptr;
}

// A missing key list counts as one that holds nothing.
bool lists_key(MRArray* keys, const MRString* key) { return keys != nullptr && keys->containsObject(key); }

}  // namespace

MR_DEFINE_CLASS(JXFilterGeneratorJXFilter, JXFilter)

JXFilterGeneratorJXFilter::~JXFilterGeneratorJXFilter() = default;

Ref<JXFilterGeneratorJXFilter> JXFilterGeneratorJXFilter::filterWithGenerator(JXFilterGenerator* generator) {
  Ref<JXFilterGeneratorJXFilter> f = MRMake<JXFilterGeneratorJXFilter>();
  f->initWithGenerator(generator);
  return f;
}

void JXFilterGeneratorJXFilter::initWithGenerator(JXFilterGenerator* generator) {
  // A null generator is replaced by an empty one, so the code below and the other methods can use
  // generator_ without a test.
  generator_ = generator ? generator->immutableCopy() : JXFilterGenerator::filterGenerator();
  // Cleared first so that a second initialisation does not add to the old names.
  inputKeys_->removeAllObjects();
  outputKeys_->removeAllObjects();
  for (const auto& e : generator_->exports()) {
    if (e.targets.empty()) continue;
    // Only the first target decides the kind of a name. If "image" is exported to key "inputImage"
    // of a filter that lists it as an input, "image" becomes an input key here. A name whose first
    // target is not a filter enters neither list, yet valueForKey still reads it.
    auto* target = dynamic_cast<JXFilter*>(e.targets.front().object.get());
    if (target == nullptr) continue;
    if (lists_key(target->inputKeys(), e.targets.front().key.get())) inputKeys_->addObject(e.name.get());
    if (lists_key(target->outputKeys(), e.targets.front().key.get())) outputKeys_->addObject(e.name.get());
  }
  dirty_ = true;
}

MRArray* JXFilterGeneratorJXFilter::inputKeys() const { return inputKeys_.get(); }
MRArray* JXFilterGeneratorJXFilter::outputKeys() const { return outputKeys_.get(); }

Ref<MRDictionary> JXFilterGeneratorJXFilter::customAttributes() const {
  if (customAttributes_) return Ref<MRDictionary>(customAttributes_.get());
  Ref<MRMutableDictionary> a = MRMutableDictionary::dictionaryWithDictionary(generator_->customAttributes());
  // Class attributes are added second and so replace custom attributes of the same key. The loop
  // below only fills names that have no entry yet, taking the entry from the first target.
  if (generator_->classAttributes()) a->addEntriesFromDictionary(generator_->classAttributes());
  for (const auto& e : generator_->exports()) {
    if (a->objectForKey(e.name.get()) != nullptr || e.targets.empty()) continue;
    auto* target = dynamic_cast<JXFilter*>(e.targets.front().object.get());
    if (target == nullptr) continue;
    if (MRObject* entry = target->attributes()->objectForKey(e.targets.front().key.get()))
      a->setObject(entry, e.name.get());
  }
  customAttributes_ = a;
  return Ref<MRDictionary>(a.get());
}

void JXFilterGeneratorJXFilter::setValue_forKey(MRObject* value, const MRString* key) {
  if (!lists_key(inputKeys_.get(), key)) {
    setValue_forUndefinedKey(value, key);
    return;
  }
  // No null test is needed on the result: input keys are taken from the exports of this same
  // generator.
  const JXFilterGenerator::Export* e = export_named(generator_.get(), key);
  Ref<MRString> output = S("outputImage");
  // The change is announced for "outputImage" whichever input is set. The catch below closes the
  // announcement before passing the exception on, as each willChange call needs its didChange.
  // Targets set before the failing one keep the new value.
  willChangeValueForKey(output.get());
  try {
    // The targets are typed inputs: nil is set as nil.
    for (const auto& t : e->targets) t.object->setValue_forKey(value, t.key.get());
  } catch (...) {
    didChangeValueForKey(output.get());
    throw;
  }
  didChangeValueForKey(output.get());
  dirty_ = true;
}

Ref<MRObject> JXFilterGeneratorJXFilter::valueForKey(const MRString* key) {
  if (dirty_) propagateConnections();
  const JXFilterGenerator::Export* e = export_named(generator_.get(), key);
  if (e == nullptr || e->targets.empty()) return Ref<MRObject>();
  return e->targets.front().object->valueForKey(e->targets.front().key.get());
}

void JXFilterGeneratorJXFilter::propagateConnections() {
  try {
    // The loop does not sort. A source is read when its connection's turn comes, so it sees only
    // what earlier connections have already set.
    for (const auto& c : generator_->connectionList()) {
      MRObject* target = c->targetObject();
      if (target == nullptr || c->sourceObject() == nullptr) continue;
      Ref<MRObject> value = c->sourceKey() ? c->sourceObject()->valueForKey(c->sourceKey())
                                           : Ref<MRObject>(c->sourceObject());
      // A connection without a value is skipped, and its target keeps what it had.
      if (!value) continue;
      // Only local files are read: a path, or a URL of the file scheme.
      if (dynamic_cast<MRString*>(value.get()) != nullptr || dynamic_cast<MRURL*>(value.get()) != nullptr) {
        // When no image comes back, the string or URL itself goes to the target, so plain text
        // inputs still work.
        if (Ref<JXImage> image = JXImageFromLocalFile(value.get())) value = Ref<MRObject>(image.get());
      }
      target->setValue_forKey(value.get(), c->targetKey());
    }
  } catch (const MRException& e) {
    MRLog("The filter graph is not conclusive. Most likely an input image has not been set. %s: %s", e.name(),
          e.reason());
  }
}

Ref<JXFilter> JXFilterGeneratorJXFilter::_provideFilterCopyWithZone() const {
  Ref<JXFilterGeneratorJXFilter> f = MRMake<JXFilterGeneratorJXFilter>();
  // The copy gets its own copy of the generator through the same initialisation, which also
  // rebuilds the key lists.
  f->initWithGenerator(generator_.get());
  return Ref<JXFilter>(f.get());
}
