/*
 * Keeps a graph of objects as a list of connections and a list of exports, and turns it into a
 * property list, a copy or a filter. Archiving and copying both start by numbering the distinct
 * objects with listed_objects, then express connections and exports through those numbers, so
 * equal objects count as one in both. Reading runs the other way:
 * _initializeWithContentsOfDictionary makes the objects first, then passes them to connectObject
 * and exportKey, the same calls a client uses. A copy is finished by sortConnections, which prunes
 * and orders the connections of the copy and leaves the original's order alone. Malformed archives
 * and cycles raise an exception rather than return an error.
 */
#include "image/api/filters/jx_filter_generator.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/filter_coding.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_filter_generator_filter.h"
#include "image/api/jx_coder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/property_list.h"
#include "platform/razador/url.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

JXFilterGenerator* self_of(MRObject* self) { return static_cast<JXFilterGenerator*>(self); }

// The _imp functions adapt runtime messages to the C++ methods. self_of casts without a check, so
// they may be installed only on this class or its subclasses.
void encode_imp(MRObject* self, MRSelector, MRObject* coder) { self_of(self)->encodeWithCoder(coder); }
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  // A false result becomes a null object, the way an initializer reports failure to its sender.
  return self_of(self)->initWithCoder(coder) ? self : nullptr;
}
// The name argument is ignored: a generator registered as constructor makes the one filter it
// describes, whatever name it was registered under.
MRObject* filter_with_name_imp(MRObject* self, MRSelector, MRObject*) {
  Ref<JXFilter> made = self_of(self)->filter();
  // leak() gives up the Ref's ownership and autorelease() hands it to the pool, so the sender
  // receives an object it does not own.
  return made ? made.leak()->autorelease() : nullptr;
}

// Two absent keys match each other, but an absent key does not match a present one, so
// disconnectObject can find connections made without a key.
bool same_key(const MRString* a, const MRString* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->isEqualToString(b);
}

// Objects listed once by equality, found by hash.
class ObjectList {
 public:
  // The object's position, adding it when no equal object is listed.
  size_t add(MRObject* object) {
    // The object must not be null: find reports null as unlisted, and hash() would then be called
    // on it. listed_objects tests the connection ends before adding them, and exportKey refuses
    // null objects.
    const size_t at = find(object);
    if (at != objects_.size()) return at;
    by_hash_.emplace(object->hash(), objects_.size());
    objects_.push_back(object);
    return objects_.size() - 1;
  }
  // The position of an equal object; size() when there is none.
  size_t find(const MRObject* object) const {
    // Null has no position, which lets callers look up the open end of a connection without a test
    // of their own.
    if (object == nullptr) return objects_.size();
    // The hash only narrows the search; unequal objects may share one, hence the multimap and the
    // isEqual test below.
    auto range = by_hash_.equal_range(object->hash());
    for (auto it = range.first; it != range.second; ++it) {
      MRObject* listed = objects_[it->second];
      if (listed == object || listed->isEqual(object)) return it->second;
    }
    return objects_.size();
  }
  const std::vector<MRObject*>& objects() const { return objects_; }

 private:
  // Borrowed pointers: the list must not outlive the connections and exports it was built from.
  // Positions follow the order of first adding and serve as object indexes in the archive.
  std::vector<MRObject*> objects_;
  std::unordered_multimap<uintptr_t, size_t> by_hash_;
};

[[noreturn]] void fail(const char* reason) { MRException::raise("JXFilterGenerator", "%s", reason); }

// Entries of a file: the expected kind, or a failure of the reading.
template <class T>
T* entry(const MRDictionary* from, const char* key, bool required) {
  // A missing entry is tolerated unless required, but a present entry of the wrong kind raises
  // even when it is optional.
  MRObject* value = from->objectForKey(S(key).get());
  if (value == nullptr) {
    if (required) MRException::raise("JXFilterGenerator", "Missing %s in filter generator archive", key);
    return nullptr;
  }
  auto* typed = dynamic_cast<T*>(value);
  if (typed == nullptr) MRException::raise("JXFilterGenerator", "Wrong kind of %s in filter generator archive", key);
  return typed;
}

// Turns an index stored in the archive back into an object. An absent index gives null, which is
// how the open end of a connection is stored.
MRObject* object_at(const std::vector<Ref<MRObject>>& objects, const MRDictionary* from, const char* key) {
  auto* index = entry<MRNumber>(from, key, false);
  if (index == nullptr) return nullptr;
  const double i = index->doubleValue();
  // The order of the tests matters. The first is written as a negation so that NaN fails too, and
  // the range is checked before the cast, since converting an out-of-range double to an integer is
  // undefined. With three objects, 2 passes, while 3, -1 and 1.5 raise; 1.5 is caught because it
  // truncates to 1.
  if (!(i >= 0) || i >= static_cast<double>(objects.size()) || i != static_cast<double>(static_cast<size_t>(i)))
    fail("Object index outside the filter generator archive");
  return objects[static_cast<size_t>(i)].get();
}

// Copies each value through its own copy(), so nested contents are duplicated only as far as that
// goes. Null attributes give an empty dictionary, and the result is really a mutable dictionary,
// which copyCustomAttributes relies on for its cast.
Ref<MRObject> deep_copy(const MRDictionary* attributes) {
  Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionary();
  if (attributes != nullptr)
    attributes->forEach([&](const void* key, MRObject* value) {
      copy->setValue(value ? value->copy().get() : nullptr, key);
    });
  return Ref<MRObject>(copy.get());
}

// Sources and targets of the connections in order, then the exported
// targets, each listed once (by equality).
ObjectList listed_objects(const JXFilterGenerator& g) {
  // For connections A to B and B to C with C exported, the positions are A 0, B 1, C 2. An object
  // that is exported without being connected is listed after these. Two equal constants, such as
  // two numbers of value 5, share one position.
  ObjectList list;
  for (const auto& c : g.connectionList()) {
    if (c->sourceObject()) list.add(c->sourceObject());
    if (c->targetObject()) list.add(c->targetObject());
  }
  for (const auto& e : g.exports())
    for (const auto& t : e.targets) list.add(t.object.get());
  return list;
}

// The order must match the parts arrays in the encoder and the decoder. The suffixes are part of
// the file's keys, so changing one makes existing transforms unreadable.
const char* const kTransformSuffixes[6] = {"_m11", "_m12", "_m21", "_m22", "_tX", "_tY"};

}  // namespace

// Makes the methods reachable by selector; the filter registry uses filterWithName: to ask a
// registered generator for its filter.
MR_DEFINE_CLASS(JXFilterGenerator, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp);
  cls->addMethod(MR_SELECTOR("filterWithName:"), &filter_with_name_imp);
})

JXFilterGenerator::JXFilterGenerator() : customAttributes_(MRMutableDictionary::dictionary()) {}
JXFilterGenerator::~JXFilterGenerator() = default;

Ref<JXFilterGenerator> JXFilterGenerator::filterGenerator() { return MRMake<JXFilterGenerator>(); }

Ref<JXFilterGenerator> JXFilterGenerator::filterGeneratorWithContentsOfURL(const MRURL* url) {
  Ref<JXFilterGenerator> g = MRMake<JXFilterGenerator>();
  Ref<MRData> data = url ? MRData::dataWithContentsOfURL(url) : Ref<MRData>();
  // No error is requested, so unreadable data, like a null URL or a root that is not a dictionary,
  // simply leaves the generator empty. Only a dictionary with bad contents raises.
  Ref<MRObject> plist =
      data ? MRPropertyListSerialization::propertyListWithData(data.get(), MRPropertyListImmutable, nullptr, nullptr)
           : Ref<MRObject>();
  if (auto* root = dynamic_cast<MRDictionary*>(plist.get())) g->_initializeWithContentsOfDictionary(root);
  return g;
}

bool JXFilterGenerator::writeToURL(const MRURL* url, bool atomically) {
  Ref<MRDictionary> root = _dictionaryForArchiving();
  Ref<BQError> error;
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(root.get(), MRPropertyListXMLFormat, &error);
  // Constant objects enter the dictionary as they stand, so one that a property list cannot hold
  // makes the serialisation fail here.
  if (!data) {
    MRLog("failed to write dictionary: \n%@", root.get());
    MRLog("%@", error.get());
    return false;
  }
  // With a null URL nothing is written and the result is still true, which then says only that the
  // generator can be serialised.
  if (url != nullptr) data->writeToFile(url->fileSystemPath().c_str(), atomically);
  return true;
}

JXFilterGeneratorConnection* JXFilterGenerator::connectObject(MRObject* source, const MRString* sourceKey,
                                                              MRObject* target, const MRString* targetKey,
                                                              const MRDictionary* userInfo) {
  // One open end is allowed, two are not. Nothing checks for an equal connection, so connecting
  // twice lists two.
  if (source == nullptr && target == nullptr) return nullptr;
  connections_.push_back(
      JXFilterGeneratorConnection::connectionWithSourceObject(source, sourceKey, target, targetKey, userInfo));
  // The pointer is borrowed from connections_; a caller that needs it after the connection is
  // removed must keep its own Ref.
  return connections_.back().get();
}

void JXFilterGenerator::disconnectObject(MRObject* source, const MRString* sourceKey, MRObject* target,
                                         const MRString* targetKey) {
  // The matches are collected first because removeConnection erases from connections_, which would
  // invalidate a loop running over it. Objects are compared by identity here, keys by content.
  std::vector<Ref<JXFilterGeneratorConnection>> matching;
  for (const auto& c : connections_)
    if (c->sourceObject() == source && c->targetObject() == target && same_key(c->sourceKey(), sourceKey) &&
        same_key(c->targetKey(), targetKey))
      matching.push_back(c);
  for (const auto& c : matching) removeConnection(c.get());
}

void JXFilterGenerator::removeConnection(JXFilterGeneratorConnection* connection) {
  if (connection == nullptr) return;
  // The list may hold the last reference, and the connection is still asked for its ends after the
  // erase.
  Ref<JXFilterGeneratorConnection> held(connection);
  auto at = std::find_if(connections_.begin(), connections_.end(),
                         [&](const Ref<JXFilterGeneratorConnection>& c) { return c.get() == connection; });
  if (at == connections_.end()) return;
  connections_.erase(at);
  // Must run after the erase, or the removed connection itself would count as a remaining use of
  // the object. The exports lose the object's targets but keep their names, even with no target
  // left.
  auto unexport_if_alone = [&](MRObject* object) {
    if (object == nullptr) return;
    for (const auto& c : connections_)
      if (c->sourceObject() == object || c->targetObject() == object) return;
    for (Export& e : exports_)
      e.targets.erase(std::remove_if(e.targets.begin(), e.targets.end(),
                                     [&](const Target& t) { return t.object.get() == object; }),
                      e.targets.end());
  };
  unexport_if_alone(connection->sourceObject());
  unexport_if_alone(connection->targetObject());
}

Ref<MRArray> JXFilterGenerator::connectionsForObject(const MRObject* object) const {
  Ref<MRMutableArray> found = MRMutableArray::array();
  // Without the null test, a null object would match each connection that has an open end.
  for (const auto& c : connections_)
    if (object != nullptr && (c->sourceObject() == object || c->targetObject() == object)) found->addObject(c.get());
  return found->count() ? Ref<MRArray>(found.get()) : Ref<MRArray>();
}

// The result points into exports_, so it is valid only until an export is added or removed.
JXFilterGenerator::Export* JXFilterGenerator::exportNamed(const MRString* name) {
  for (Export& e : exports_)
    if (e.name->isEqualToString(name)) return &e;
  return nullptr;
}

void JXFilterGenerator::exportKey(const MRString* key, MRObject* object, const MRString* name) {
  if (key == nullptr || object == nullptr) return;
  // Without a name the key is exported under itself: exporting "inputRadius" with a null name
  // creates the export "inputRadius". Using the same name again adds a target to that export, so
  // one outer input can drive several objects.
  const MRString* exported = name ? name : key;
  Export* e = exportNamed(exported);
  if (e == nullptr) {
    // Name and key are copied so that the export does not follow later changes to a mutable string
    // of the caller.
    exports_.push_back(Export{Ref<MRString>(static_cast<MRString*>(exported->copy().get())), {}});
    e = &exports_.back();
  }
  e->targets.push_back(Target{Ref<MRObject>(object), Ref<MRString>(static_cast<MRString*>(key->copy().get()))});
}

void JXFilterGenerator::removeExportedKey(const MRString* name) {
  if (name == nullptr) return;
  // Only the export goes; the connections and any custom attributes set under the name stay.
  exports_.erase(std::remove_if(exports_.begin(), exports_.end(),
                                [&](const Export& e) { return e.name->isEqualToString(name); }),
                 exports_.end());
}

void JXFilterGenerator::setAttributes_forExportedKey(const MRDictionary* attributes, const MRString* name) {
  // Null attributes are ignored, so they do not clear what was set before. The name does not have
  // to be exported yet.
  if (attributes == nullptr || name == nullptr) return;
  customAttributes_->setObject(const_cast<MRDictionary*>(attributes), name);
}

void JXFilterGenerator::copyCustomAttributes(const MRDictionary* attributes) {
  // Replaces the whole set rather than merging into it. The result is not null even for null
  // attributes, which setAttributes_forExportedKey and the archiving depend on.
  Ref<MRObject> copy = deep_copy(attributes);
  customAttributes_ = Ref<MRMutableDictionary>(static_cast<MRMutableDictionary*>(copy.get()));
}

Ref<MRArray> JXFilterGenerator::connections() const {
  Ref<MRMutableArray> all = MRMutableArray::array();
  for (const auto& c : connections_) all->addObject(c.get());
  return Ref<MRArray>(all.get());
}

// Built afresh on each call, so changing the result does not change the generator. An export whose
// targets were all removed appears with an empty array.
Ref<MRDictionary> JXFilterGenerator::exportedKeys() const {
  Ref<MRMutableDictionary> table = MRMutableDictionary::dictionary();
  for (const Export& e : exports_) {
    Ref<MRMutableArray> list = MRMutableArray::array();
    for (const Target& t : e.targets)
      list->addObject(MRDictionary::dictionaryWithPairs({{S(kJXFilterGeneratorExportedKeyTargetObject).get(), t.object.get()},
                                                         {S(kJXFilterGeneratorExportedKey).get(), t.key.get()}})
                          .get());
    table->setObject(list.get(), e.name.get());
  }
  return Ref<MRDictionary>(table.get());
}

Ref<MRArray> JXFilterGenerator::exportedKeyNames() const {
  Ref<MRMutableArray> names = MRMutableArray::array();
  for (const Export& e : exports_) names->addObject(e.name.get());
  return Ref<MRArray>(names.get());
}

void JXFilterGenerator::setClassAttributes(const MRDictionary* attributes) {
  // Shared, not copied: the generator and its copies refer to the same dictionary. Code that needs
  // to alter it must work on its own copy, as registerFilterName does.
  classAttributes_ = Ref<MRDictionary>(const_cast<MRDictionary*>(attributes));
}

void JXFilterGenerator::registerFilterName(const MRString* name) {
  if (name == nullptr) return;
  Ref<MRMutableDictionary> a;
  // The display name falls back to the registered name, set in a copy so that the stored class
  // attributes stay as they were. Without class attributes, null is passed on and no display name
  // is filled in.
  if (classAttributes_) {
    a = MRMutableDictionary::dictionaryWithDictionary(classAttributes_.get());
    if (a->objectForKey(S(kJXAttributeFilterDisplayName).get()) == nullptr)
      a->setObject(const_cast<MRString*>(name), S(kJXAttributeFilterDisplayName).get());
  }
  JXFilter::registerFilterName_constructor_classAttributes(name, this, a.get());
}

Ref<JXFilter> JXFilterGenerator::filter() {
  Ref<JXFilterGeneratorJXFilter> f = JXFilterGeneratorJXFilter::filterWithGenerator(this);
  return Ref<JXFilter>(f.get());
}

Ref<MRObject> JXFilterGenerator::copy() const {
  // Recursive, so the same thread may enter copy() again while it is already copying. A direct
  // call of immutableCopy does not take the lock.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return Ref<MRObject>(immutableCopy().get());
}

Ref<JXFilterGenerator> JXFilterGenerator::immutableCopy() const {
  const ObjectList originals = listed_objects(*this);
  std::vector<Ref<MRObject>> copies;
  copies.reserve(originals.objects().size());
  // copies runs parallel to the positions in originals; copy_of depends on the two having the same
  // order and length.
  for (MRObject* o : originals.objects()) copies.push_back(o->copy());
  // Maps an original object to its copy by position, so an object used in several connections and
  // exports is again a single object in the copy. Null maps to null and keeps open ends open.
  auto copy_of = [&](MRObject* o) -> MRObject* {
    const size_t i = originals.find(o);
    return i < copies.size() ? copies[i].get() : nullptr;
  };
  Ref<JXFilterGenerator> g = MRMake<JXFilterGenerator>();
  for (const auto& c : connections_) {
    JXFilterGeneratorConnection* made =
        g->connectObject(copy_of(c->sourceObject()), c->sourceKey(), copy_of(c->targetObject()), c->targetKey());
    if (made != nullptr) made->setType(c->type());
  }
  // exportKey creates the export along with its first target, so an export with no targets left
  // does not reach the copy.
  for (const Export& e : exports_)
    for (const Target& t : e.targets) g->exportKey(t.key.get(), copy_of(t.object.get()), e.name.get());
  g->copyCustomAttributes(customAttributes_.get());
  g->classAttributes_ = classAttributes_;
  // Has to come last: it looks for the output among the exports and replaces the list of
  // connections. It raises for a cycle, in which case no copy is returned.
  g->sortConnections();
  return g;
}

// Depth first from the filter of the exported output: the connections into
// an object come after everything that feeds their sources. Each
// connection is listed once (a connection reached along two paths carries
// the same value both times), and an object met again on the current path
// is a cycle, which raises instead of recursing for ever.
void JXFilterGenerator::sortConnections() {
  // The output is recognised by the key of the target, not by the exported name: a filter's
  // "outputImage" exported as "result" qualifies. Only the first target of each export is looked
  // at, and the first export that qualifies wins.
  MRObject* output = nullptr;
  for (const Export& e : exports_) {
    if (e.targets.empty()) continue;
    const Target& first = e.targets.front();
    if (dynamic_cast<JXFilter*>(first.object.get()) != nullptr && std::strcmp(first.key->UTF8String(), "outputImage") == 0) {
      output = first.object.get();
      break;
    }
  }
  // With no such output the connections stay as they are, unsorted, and cycles are not looked for.
  if (output == nullptr) return;
  // The connections into each object, in connection order.
  std::unordered_map<const MRObject*, std::vector<const Ref<JXFilterGeneratorConnection>*>> incoming;
  for (const auto& c : connections_)
    if (c->targetObject() != nullptr) incoming[c->targetObject()].push_back(&c);
  static const std::vector<const Ref<JXFilterGeneratorConnection>*> kNone;
  auto into = [&](const MRObject* o) -> const std::vector<const Ref<JXFilterGeneratorConnection>*>& {
    auto found = incoming.find(o);
    return found == incoming.end() ? kNone : found->second;
  };
  std::vector<Ref<JXFilterGeneratorConnection>> sorted;
  std::set<const JXFilterGeneratorConnection*> listed;
  // onPath holds the objects that are started but not finished, done the finished ones. Meeting a
  // source in onPath means a cycle; meeting it in done is just a second path to the same object
  // and is skipped.
  std::set<const MRObject*> onPath, done;
  // An explicit stack: a long chain of objects must not exhaust the
  // thread's stack either.
  struct Frame {
    MRObject* object;
    size_t next;  // the next incoming connection to look at
  };
  std::vector<Frame> stack{{output, 0}};
  onPath.insert(output);
  while (!stack.empty()) {
    // push_back below may move the frames and leave this reference dangling, so the inner loop
    // breaks right after pushing and the frame is fetched again on the next round.
    Frame& top = stack.back();
    const auto& in = into(top.object);
    bool descended = false;
    while (top.next < in.size()) {
      MRObject* source = (*in[top.next++])->sourceObject();
      // A connection without a source has nothing upstream to visit, but it is still listed when
      // its target is finished.
      if (source == nullptr || done.count(source)) continue;
      if (onPath.count(source)) fail("The connections of the filter generator form a cycle");
      onPath.insert(source);
      stack.push_back(Frame{source, 0});
      descended = true;
      break;
    }
    if (descended) continue;
    // Everything upstream of the object is listed by now. With connections B to C and A to B, and
    // C as output, the walk goes down C, B, A. A finishes with nothing to list, B lists A to B,
    // then C lists B to C, so the order becomes A to B, B to C.
    MRObject* finished = stack.back().object;
    for (const auto* c : into(finished))
      if (listed.insert(c->get()).second) sorted.push_back(*c);
    onPath.erase(finished);
    done.insert(finished);
    stack.pop_back();
  }
  // Connections that do not lead to the output are dropped here. Because the list is replaced only
  // at the end, a cycle raises with the old list intact.
  connections_ = std::move(sorted);
}

void JXFilterGenerator::encodeValue_forKey_intoDictionary(MRObject* value, const MRString* key,
                                                          MRMutableDictionary* into) {
  // Values of a kind not handled below, such as images or strings, are left out without notice, so
  // they are absent from the archive.
  if (value == nullptr || key == nullptr || into == nullptr) return;
  if (dynamic_cast<MRNumber*>(value) != nullptr) {
    into->setObject(value, key);
  } else if (auto* v = dynamic_cast<JXVector*>(value)) {
    into->setObject(v->stringRepresentation().get(), key);
  } else if (auto* c = dynamic_cast<JXColor*>(value)) {
    into->setObject(c->stringRepresentation().get(), key);
  } else if (auto* t = dynamic_cast<MRAffineTransform*>(value)) {
    const MRAffineTransformStruct m = t->transformStruct();
    // Same order as kTransformSuffixes. For the key "inputTransform" the value is a nested
    // dictionary with "inputTransform_m11" to "inputTransform_tY". The numbers are narrowed to
    // float, so 0.1 reads back as about 0.1000000015.
    const double parts[6] = {m.m11, m.m12, m.m21, m.m22, m.tX, m.tY};
    Ref<MRMutableDictionary> six = MRMutableDictionary::dictionary();
    for (int i = 0; i < 6; ++i)
      six->setObject(MRNumber::numberWithFloat(static_cast<float>(parts[i])).get(),
                     MRString::stringWithFormat("%s%s", key->UTF8String(), kTransformSuffixes[i]).get());
    into->setObject(six.get(), key);
  }
}

Ref<MRObject> JXFilterGenerator::decodedValueForKey_ofClass_fromDictionary(const MRString* key,
                                                                          const MRString* className,
                                                                          const MRDictionary* from) {
  // The class name comes from the filter's attributes and may be missing. It is needed because
  // vectors and colours are both stored as text and cannot be told apart by the value.
  if (key == nullptr || className == nullptr || from == nullptr) return Ref<MRObject>();
  MRObject* value = from->objectForKey(key);
  const char* cls = className->UTF8String();
  if (std::strcmp(cls, "MRNumber") == 0) return Ref<MRObject>(dynamic_cast<MRNumber*>(value));
  auto* text = dynamic_cast<MRString*>(value);
  if (std::strcmp(cls, "JXVector") == 0) return text ? Ref<MRObject>(JXVector::vectorWithString(text).get()) : Ref<MRObject>();
  if (std::strcmp(cls, "JXColor") == 0) return text ? Ref<MRObject>(JXColor::colorWithString(text).get()) : Ref<MRObject>();
  if (std::strcmp(cls, "MRAffineTransform") == 0) {
    auto* six = dynamic_cast<MRDictionary*>(value);
    if (six == nullptr) return Ref<MRObject>();
    double parts[6];
    for (int i = 0; i < 6; ++i) {
      auto* n = dynamic_cast<MRNumber*>(
          six->objectForKey(MRString::stringWithFormat("%s%s", key->UTF8String(), kTransformSuffixes[i]).get()));
      // One missing or wrong part discards the whole transform rather than filling in a default.
      if (n == nullptr) return Ref<MRObject>();
      parts[i] = static_cast<double>(n->floatValue());
    }
    return Ref<MRObject>(
        MRAffineTransform::transformWithStruct({parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]}).get());
  }
  return Ref<MRObject>();
}

Ref<MRDictionary> JXFilterGenerator::_dictionaryForArchiving() const {
  // One list serves the whole archive: the "objects" keys and the indexes in connections and
  // exports are positions in it. The generator must not change while the dictionary is being
  // built.
  const ObjectList listed = listed_objects(*this);
  const std::vector<MRObject*>& objects = listed.objects();
  Ref<MRMutableDictionary> root = MRMutableDictionary::dictionary();
  root->setObject(MRNumber::numberWithInt(1).get(), S("archive_version").get());
  Ref<MRMutableDictionary> entries = MRMutableDictionary::dictionary();
  for (size_t i = 0; i < objects.size(); ++i) {
    Ref<MRMutableDictionary> e = MRMutableDictionary::dictionary();
    // A filter is stored as its name and input values, to be made anew on reading; any other
    // object is stored directly under "objectValue".
    if (auto* f = dynamic_cast<JXFilter*>(objects[i])) {
      e->setObject(S("JXFilter").get(), S("objectClass").get());
      auto* name = dynamic_cast<MRString*>(f->attributes()->objectForKey(S(kJXAttributeFilterName).get()));
      if (name != nullptr) e->setObject(name, S("filterName").get());
      Ref<MRMutableDictionary> values = MRMutableDictionary::dictionary();
      if (MRArray* keys = f->inputKeys())
        for (MRObject* k : *keys) {
          auto* key = static_cast<MRString*>(k);
          Ref<MRObject> value = f->valueForKey(key);
          encodeValue_forKey_intoDictionary(value.get(), key, values.get());
        }
      e->setObject(values.get(), S("filterKeyDefinitions").get());
    } else {
      e->setObject(S(objects[i]->isa()->name()).get(), S("objectClass").get());
      e->setObject(objects[i], S("objectValue").get());
    }
    entries->setObject(e.get(), MRString::stringWithFormat("%zu", i).get());
  }
  root->setObject(entries.get(), S("objects").get());
  Ref<MRMutableArray> connections = MRMutableArray::array();
  for (const auto& c : connections_) {
    Ref<MRMutableDictionary> e = MRMutableDictionary::dictionary();
    // An open end is stored by leaving its index out, which object_at reads back as null.
    if (c->sourceObject())
      e->setObject(MRNumber::numberWithLongLong(static_cast<long long>(listed.find(c->sourceObject()))).get(),
                   S("sourceObject").get());
    if (c->sourceKey()) e->setObject(c->sourceKey(), S("sourceKey").get());
    if (c->targetObject())
      e->setObject(MRNumber::numberWithLongLong(static_cast<long long>(listed.find(c->targetObject()))).get(),
                   S("targetObject").get());
    if (c->targetKey()) e->setObject(c->targetKey(), S("targetKey").get());
    e->setObject(MRNumber::numberWithInt(c->type()).get(), S("connectionType").get());
    if (c->userInfo()) e->setObject(c->userInfo(), S("userInfo").get());
    connections->addObject(e.get());
  }
  root->setObject(connections.get(), S("connections").get());
  Ref<MRMutableDictionary> exported = MRMutableDictionary::dictionary();
  for (const Export& e : exports_) {
    Ref<MRMutableArray> list = MRMutableArray::array();
    for (const Target& t : e.targets)
      list->addObject(
          MRDictionary::dictionaryWithPairs(
              {{S(kJXFilterGeneratorExportedKeyTargetObject).get(),
                MRNumber::numberWithLongLong(static_cast<long long>(listed.find(t.object.get()))).get()},
               {S(kJXFilterGeneratorExportedKey).get(), t.key.get()}})
              .get());
    exported->setObject(list.get(), e.name.get());
  }
  root->setObject(exported.get(), S("exportedKeys").get());
  root->setObject(customAttributes_.get(), S("customAttributes").get());
  if (classAttributes_) root->setObject(classAttributes_.get(), S("classAttributes").get());
  if (userInfo_) root->setObject(userInfo_.get(), S("userInfo").get());
  return Ref<MRDictionary>(root.get());
}

// Expects an empty generator, since connections and exports are appended to what is there. A raise
// partway leaves those read so far in place.
void JXFilterGenerator::_initializeWithContentsOfDictionary(const MRDictionary* root) {
  if (root == nullptr) return;
  auto* version = dynamic_cast<MRNumber*>(root->objectForKey(S("archive_version").get()));
  // Checked before anything is read, so another version raises with the generator untouched.
  if (version == nullptr || version->doubleValue() != 1) fail("Invalid version of the filter generator archive");
  // Filled first and in index order, because connections and exports refer to objects by position.
  std::vector<Ref<MRObject>> objects;
  if (auto* entries = entry<MRDictionary>(root, "objects", false)) {
    // The keys must run without gaps from "0" to count minus one: with three entries, "0", "1" and
    // "3" raise when "2" is looked up.
    for (size_t i = 0; i < entries->count(); ++i) {
      auto* e = dynamic_cast<MRDictionary*>(entries->objectForKey(MRString::stringWithFormat("%zu", i).get()));
      if (e == nullptr) fail("Missing object in filter generator archive");
      auto* cls = entry<MRString>(e, "objectClass", false);
      // An entry with no class at all is treated as a plain value, not as a filter.
      if (cls != nullptr && std::strcmp(cls->UTF8String(), "JXFilter") == 0) {
        auto* name = entry<MRString>(e, "filterName", false);
        Ref<JXFilter> f = name ? JXFilter::filterWithName(name) : Ref<JXFilter>();
        if (!f) fail("Unknown filer in filter generator archive");
        if (auto* values = entry<MRDictionary>(e, "filterKeyDefinitions", false)) {
          Ref<MRArray> keys = values->allKeys();
          for (MRObject* k : *keys) {
            auto* key = dynamic_cast<MRString*>(k);
            if (key == nullptr) fail("Wrong kind of filter key in filter generator archive");
            // The input's class is taken from the newly made filter, not from the file, so it
            // decides how the stored value is read.
            auto* attributes = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(key));
            auto* className =
                attributes ? dynamic_cast<MRString*>(attributes->objectForKey(S(kJXAttributeClass).get())) : nullptr;
            // If the class is unknown or the value does not fit it, decoded is null, and that null
            // is what the input is set to.
            Ref<MRObject> decoded = decodedValueForKey_ofClass_fromDictionary(key, className, values);
            f->setValue_forKey(decoded.get(), key);
          }
        }
        objects.push_back(Ref<MRObject>(f.get()));
      } else {
        MRObject* value = e->objectForKey(S("objectValue").get());
        if (value == nullptr) fail("Missing object value in filter generator archive");
        objects.push_back(Ref<MRObject>(value));
      }
    }
  }
  if (auto* connections = entry<MRArray>(root, "connections", false)) {
    for (MRObject* item : *connections) {
      auto* c = dynamic_cast<MRDictionary*>(item);
      if (c == nullptr) fail("Wrong kind of connection in filter generator archive");
      MRObject* source = object_at(objects, c, "sourceObject");
      MRObject* target = object_at(objects, c, "targetObject");
      // Null when both indexes are absent: such an entry is skipped, and its type with it.
      auto* made = connectObject(source, entry<MRString>(c, "sourceKey", false), target,
                                 entry<MRString>(c, "targetKey", false), entry<MRDictionary>(c, "userInfo", false));
      auto* type = entry<MRNumber>(c, "connectionType", false);
      if (made != nullptr && type != nullptr) made->setType(type->intValue());
    }
  }
  if (auto* exported = entry<MRDictionary>(root, "exportedKeys", false)) {
    Ref<MRArray> names = exported->allKeys();
    // The exports' order is not stored in a dictionary, so the names are sorted to give a
    // repeatable one. It matters to sortConnections, which takes the first export that qualifies.
    Ref<MRArray> sorted = names->sortedArrayUsingCompare();
    for (MRObject* n : *sorted) {
      auto* name = dynamic_cast<MRString*>(n);
      auto* list = dynamic_cast<MRArray*>(exported->objectForKey(n));
      if (name == nullptr || list == nullptr) fail("Wrong kind of exported key in filter generator archive");
      for (MRObject* item : *list) {
        auto* t = dynamic_cast<MRDictionary*>(item);
        if (t == nullptr) fail("Wrong kind of exported key in filter generator archive");
        // The key is required, but the object index may be absent; exportKey then ignores the null
        // object. An export whose list yields no target is therefore not created.
        exportKey(entry<MRString>(t, kJXFilterGeneratorExportedKey, true), object_at(objects, t, kJXFilterGeneratorExportedKeyTargetObject),
                  name);
      }
    }
  }
  // The custom attributes are copied because setAttributes_forExportedKey changes them in place,
  // and what was read may be immutable. The class attributes are only replaced as a whole, so
  // sharing them is enough.
  copyCustomAttributes(entry<MRDictionary>(root, "customAttributes", false));
  setClassAttributes(entry<MRDictionary>(root, "classAttributes", false));
  // User info may be of any kind, so it is not checked; when absent it becomes null.
  userInfo_ = Ref<MRObject>(root->objectForKey(S("userInfo").get()));
}

void JXFilterGenerator::encodeWithCoder(MRObject* coder) const {
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  JXCoderEncodeObject(coder, _dictionaryForArchiving().get(), "JXFilterGeneratorArchive");
}

bool JXFilterGenerator::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  // root keeps the decoded dictionary alive while it is read; the generator holds its own
  // references to what it keeps from it.
  Ref<MRObject> root = JXCoderDecodeAllowedObject(coder, "JXFilterGeneratorArchive");
  auto* dictionary = dynamic_cast<MRDictionary*>(root.get());
  // Nothing has been changed up to here, so a false result leaves the generator as it was. Bad
  // contents in the dictionary raise instead of giving false.
  if (dictionary == nullptr) return false;
  _initializeWithContentsOfDictionary(dictionary);
  return true;
}

Ref<MRString> JXFilterGenerator::description() const {
  return MRString::stringWithFormat("{JXFilterGenerator %@}", connections().get());
}
