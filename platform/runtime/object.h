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

#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class MRClass;
class MRString;

class MRObject {
 public:
  MRObject() noexcept = default;
  MRObject(const MRObject&) = delete;
  MRObject& operator=(const MRObject&) = delete;

  // The class record of MRObject itself, and of the object's class.
  static MRClass* classRecord();
  virtual MRClass* isa() const;

  MRObject* retain() noexcept;
  void release() noexcept;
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

 protected:
  virtual ~MRObject();

 private:
  friend class MRObjectSideTable;
  std::atomic<uintptr_t> retainCount_{1};
  // Bits telling dealloc which side tables hold entries for this object.
  std::atomic<uint32_t> sideTableBits_{0};
};

#endif
