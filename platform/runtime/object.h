#ifndef HELVIN_PLATFORM_RUNTIME_OBJECT_H
#define HELVIN_PLATFORM_RUNTIME_OBJECT_H

// MRObject is the root of every runtime object class.
//
// Objects are reference counted with an atomic intrusive count that starts
// at 1 when the object is made; release() at zero deletes the object through
// its virtual destructor (the object's dealloc). Objects are not copyable
// as C++ values: copy() and mutableCopy() make new objects where a class
// supports it.

#include <atomic>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class MRClass;
class MRDictionary;
class MRString;

class HELVIN_EXPORT MRObject {
 public:
  MRObject() noexcept = default;
  MRObject(const MRObject&) = delete;
  MRObject& operator=(const MRObject&) = delete;

  // The class record of MRObject itself, and of the object's class.
  static MRClass* classRecord();
  virtual MRClass* isa() const;

  MRObject* retain() noexcept;
  void release() noexcept;
  // Takes a reference only while the object is alive (its count above 0):
  // for links that the object clears in its destructor, read under the
  // lock that destructor takes. False when the object is already dying.
  bool tryRetain() noexcept;
  // Hands one reference to the innermost autorelease pool of this thread.
  MRObject* autorelease() noexcept;
  uintptr_t retainCount() const noexcept;

  // "<ClassName: 0x...>" unless a class says more.
  virtual Ref<MRString> description() const;
  // Identity and address unless a class compares contents.
  virtual bool isEqual(const MRObject* other) const;
  virtual uintptr_t hash() const;
  // Classes that can copy themselves override these; the root raises an
  // "MRInvalidArgumentException".
  virtual Ref<MRObject> copy() const;
  virtual Ref<MRObject> mutableCopy() const;

  bool isKindOfClass(const MRClass* cls) const;
  bool isMemberOfClass(const MRClass* cls) const;
  // Whether a call by selector finds a method (after method resolution).
  bool respondsToSelector(MRSelector sel) const;

  // --- Key-value coding (key_value_coding.cpp) ------------------------
  // Reads the key through the first accessor method found by selector
  // (getKey, key, isKey, _key), else, when the class's
  // accessInstanceVariablesDirectly class method says so (the default), the
  // first declared field (_key, _isKey, key, isKey); scalars and structs
  // are boxed in MRNumber and MRValue by the accessor's type encoding.
  // Without either: valueForUndefinedKey.
  virtual Ref<MRObject> valueForKey(const MRString* key);
  // Writes through setKey: or _setKey:, else the fields as above, unboxing
  // by the type encoding; a null value for a scalar goes to
  // setNilValueForKey. Observers of the key are notified when the class
  // notifies automatically for it. Without an accessor or field:
  // setValue_forUndefinedKey.
  virtual void setValue_forKey(MRObject* value, const MRString* key);
  // "a.b.c": valueForKey a, then the rest on its value (null stops).
  virtual Ref<MRObject> valueForKeyPath(const MRString* keyPath);
  virtual void setValue_forKeyPath(MRObject* value, const MRString* keyPath);
  // Raise "MRUndefinedKeyException"; classes override them to take keys
  // of their own.
  virtual Ref<MRObject> valueForUndefinedKey(const MRString* key);
  virtual void setValue_forUndefinedKey(MRObject* value, const MRString* key);
  // Raises "MRInvalidArgumentException".
  virtual void setNilValueForKey(const MRString* key);

  // --- Key-value observing (key_value_observing.cpp) ------------------
  // Observers are not retained; remove them before they go away. Options
  // are MRKeyValueObservingOptions bits.
  void addObserver(MRObject* observer, const MRString* forKeyPath, unsigned options, void* context);
  void removeObserver(MRObject* observer, const MRString* forKeyPath);
  void removeObserver(MRObject* observer, const MRString* forKeyPath, void* context);
  // Bracket a change of the key: observers of the key, and of key paths
  // through it, are told after didChangeValueForKey. Pairs nest.
  virtual void willChangeValueForKey(const MRString* key);
  virtual void didChangeValueForKey(const MRString* key);
  // Receives the notifications of what this object observes; the root
  // raises "MRInternalInconsistencyException" (an observer must handle
  // what it registered for).
  virtual void observeValueForKeyPath(const MRString* keyPath, MRObject* ofObject, const MRDictionary* change,
                                      void* context);
  // Sends the automaticallyNotifiesObserversForKey: class method to the
  // class (the root answers true; classes override it in their metaclass).
  static bool automaticallyNotifiesObserversForKey(const MRClass* cls, const MRString* key);

 protected:
  virtual ~MRObject();

 private:
  friend class MRObjectSideTable;
  std::atomic<uintptr_t> retainCount_{1};
  // Bits telling dealloc which side tables hold entries for this object.
  std::atomic<uint32_t> sideTableBits_{0};
};

#endif
