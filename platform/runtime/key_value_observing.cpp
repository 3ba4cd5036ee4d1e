// Key-value observing of MRObject: observers by key path in a side table,
// changes bracketed by will/did, notifications with change dictionaries.

#include "platform/runtime/key_value_observing.h"

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object_side_table.h"

const char* const MRKeyValueChangeKindKey = "kind";
const char* const MRKeyValueChangeNewKey = "new";
const char* const MRKeyValueChangeOldKey = "old";
const char* const MRKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";

namespace {

struct Observation {
  uint64_t id;
  MRObject* observer;  // not retained
  std::string keyPath;
  Ref<MRString> keyPathString;
  unsigned options;
  void* context;
};

struct PendingEntry {
  Observation observation;
  Ref<MRObject> oldValue;
};

// One will without its did yet, on one thread.
struct PendingChange {
  std::thread::id thread;
  std::string key;
  std::vector<PendingEntry> entries;
};

struct ObservationInfo {
  std::vector<Observation> observations;
  std::vector<PendingChange> pending;
};

struct ObservationTable {
  std::mutex lock;
  std::unordered_map<const MRObject*, ObservationInfo> objects;
  uint64_t nextId = 1;
};

ObservationTable& table() {
  static ObservationTable* const t = new ObservationTable;
  return *t;
}

bool isObserved(const MRObject* object) { return MRObjectSideTable::bits(object) & MRObjectSideTable::kObserved; }

// A change of `key` changes the value at `path` when the path is the key or
// runs through it.
bool affects(const std::string& key, const std::string& path) {
  if (path.size() < key.size() || path.compare(0, key.size(), key) != 0) return false;
  return path.size() == key.size() || path[key.size()] == '.';
}

std::vector<Observation> observationsAffectedBy(const MRObject* object, const std::string& key) {
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  std::vector<Observation> out;
  auto it = t.objects.find(object);
  if (it == t.objects.end()) return out;
  for (const Observation& o : it->second.observations) {
    if (affects(key, o.keyPath)) out.push_back(o);
  }
  return out;
}

bool stillRegistered(const MRObject* object, uint64_t id) {
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(object);
  if (it == t.objects.end()) return false;
  for (const Observation& o : it->second.observations) {
    if (o.id == id) return true;
  }
  return false;
}

MRString* keyString(const char* text) {
  // The change dictionary keys, made once.
  static MRString* const kind = MRString::stringWithUTF8String(MRKeyValueChangeKindKey).leak();
  static MRString* const newKey = MRString::stringWithUTF8String(MRKeyValueChangeNewKey).leak();
  static MRString* const oldKey = MRString::stringWithUTF8String(MRKeyValueChangeOldKey).leak();
  static MRString* const prior = MRString::stringWithUTF8String(MRKeyValueChangeNotificationIsPriorKey).leak();
  if (text == MRKeyValueChangeKindKey) return kind;
  if (text == MRKeyValueChangeNewKey) return newKey;
  if (text == MRKeyValueChangeOldKey) return oldKey;
  return prior;
}

Ref<MRObject> valueOrNull(MRObject* object, const Observation& o) {
  Ref<MRObject> v = object->valueForKeyPath(o.keyPathString.get());
  return v ? v : Ref<MRObject>(MRNull::null());
}

void notify(MRObject* object, const Observation& o, MRObject* oldValue, MRObject* newValue, bool prior) {
  Ref<MRNumber> kind = MRNumber::numberWithUnsignedLong(MRKeyValueChangeSetting);
  Ref<MRNumber> yes = prior ? MRNumber::numberWithBool(true) : nullptr;
  Ref<MRDictionary> change = MRDictionary::dictionaryWithPairs({
      {keyString(MRKeyValueChangeKindKey), kind.get()},
      {keyString(MRKeyValueChangeOldKey), oldValue},
      {keyString(MRKeyValueChangeNewKey), newValue},
      {keyString(MRKeyValueChangeNotificationIsPriorKey), yes.get()},
  });
  o.observer->observeValueForKeyPath(o.keyPathString.get(), object, change.get(), o.context);
}

// Takes the newest pending change of the key made on this thread.
bool takePending(const MRObject* object, const std::string& key, PendingChange& out) {
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(object);
  if (it == t.objects.end()) return false;
  auto& pending = it->second.pending;
  const auto self = std::this_thread::get_id();
  for (size_t i = pending.size(); i-- > 0;) {
    if (pending[i].thread == self && pending[i].key == key) {
      out = std::move(pending[i]);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

[[noreturn]] void raiseNotRegistered(const MRObject* self, const MRObject* observer, const MRString* keyPath) {
  MRException::raise(MRRangeException,
                     "Cannot remove an observer <%s %p> for the key path \"%@\" from <%s %p> because it is not "
                     "registered as an observer.",
                     observer ? observer->isa()->name() : "null", static_cast<const void*>(observer), keyPath,
                     self->isa()->name(), static_cast<const void*>(self));
}

void removeObservation(MRObject* self, MRObject* observer, const MRString* keyPath, bool matchContext, void* context) {
  if (!observer || !keyPath) raiseNotRegistered(self, observer, keyPath);
  std::string path = keyPath->utf8();
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(self);
  if (it != t.objects.end()) {
    auto& list = it->second.observations;
    // The most recent matching registration goes first.
    for (size_t i = list.size(); i-- > 0;) {
      const Observation& o = list[i];
      if (o.observer == observer && o.keyPath == path && (!matchContext || o.context == context)) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  raiseNotRegistered(self, observer, keyPath);
}

}  // namespace

void MRObservationForget(const MRObject* object) {
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  t.objects.erase(object);
}

void MRObject::addObserver(MRObject* observer, const MRString* forKeyPath, unsigned options, void* context) {
  if (!observer || !forKeyPath) {
    MRException::raise(MRInvalidArgumentException, "[<%s %p> addObserver:forKeyPath:options:context:]: %s is null",
                       isa()->name(), static_cast<const void*>(this), observer ? "the key path" : "the observer");
  }
  Observation o{0, observer, forKeyPath->utf8(), MRString::stringWithString(forKeyPath), options, context};
  {
    ObservationTable& t = table();
    std::lock_guard guard(t.lock);
    o.id = t.nextId++;
    t.objects[this].observations.push_back(o);
  }
  MRObjectSideTable::set(this, MRObjectSideTable::kObserved);
  if (options & MRKeyValueObservingOptionInitial) {
    Ref<MRObject> now = (options & MRKeyValueObservingOptionNew) ? valueOrNull(this, o) : nullptr;
    notify(this, o, nullptr, now.get(), false);
  }
}

void MRObject::removeObserver(MRObject* observer, const MRString* forKeyPath) {
  removeObservation(this, observer, forKeyPath, false, nullptr);
}

void MRObject::removeObserver(MRObject* observer, const MRString* forKeyPath, void* context) {
  removeObservation(this, observer, forKeyPath, true, context);
}

void MRObject::willChangeValueForKey(const MRString* key) {
  if (!key || !isObserved(this)) return;
  PendingChange change{std::this_thread::get_id(), key->utf8(), {}};
  for (const Observation& o : observationsAffectedBy(this, change.key)) {
    Ref<MRObject> old = (o.options & MRKeyValueObservingOptionOld) ? valueOrNull(this, o) : nullptr;
    if (o.options & MRKeyValueObservingOptionPrior) notify(this, o, old.get(), nullptr, true);
    change.entries.push_back({o, old});
  }
  ObservationTable& t = table();
  std::lock_guard guard(t.lock);
  t.objects[this].pending.push_back(std::move(change));
}

void MRObject::didChangeValueForKey(const MRString* key) {
  if (!key || !isObserved(this)) return;
  PendingChange change;
  if (!takePending(this, key->utf8(), change)) return;
  for (const PendingEntry& e : change.entries) {
    // An observer removed since the will hears nothing more.
    if (!stillRegistered(this, e.observation.id)) continue;
    Ref<MRObject> now = (e.observation.options & MRKeyValueObservingOptionNew) ? valueOrNull(this, e.observation)
                                                                                : nullptr;
    notify(this, e.observation, e.oldValue.get(), now.get(), false);
  }
}

void MRObject::observeValueForKeyPath(const MRString* keyPath, MRObject* ofObject, const MRDictionary*, void*) {
  MRException::raise(MRInternalInconsistencyException,
                     "<%s: %p>: An observeValueForKeyPath:ofObject:change:context: message was received but not "
                     "handled. Key path: %@ Observed object: <%s: %p>",
                     isa()->name(), static_cast<const void*>(this), keyPath,
                     ofObject ? ofObject->isa()->name() : "null", static_cast<const void*>(ofObject));
}

bool MRObject::automaticallyNotifiesObserversForKey(const MRClass* cls, const MRString* key) {
  static const MRSelector sel = MRSelectorRegisterName("automaticallyNotifiesObserversForKey:");
  return MRSend<bool>(cls, sel, static_cast<MRObject*>(const_cast<MRString*>(key)));
}

MRKeyValueChangeScope::MRKeyValueChangeScope(MRObject* object, const MRString* key) : object_(object), key_(key) {
  if (isObserved(object) && MRObject::automaticallyNotifiesObserversForKey(object->isa(), key)) {
    object->willChangeValueForKey(key);
    active_ = true;
  }
}

void MRKeyValueChangeScope::commit() {
  if (!active_) return;
  active_ = false;
  object_->didChangeValueForKey(key_);
}

MRKeyValueChangeScope::~MRKeyValueChangeScope() {
  if (!active_) return;
  // The change raised: forget its will without notifying.
  PendingChange dropped;
  takePending(object_, key_->utf8(), dropped);
}
