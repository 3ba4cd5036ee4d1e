// A minimal model class family for the tests, standing in for the layer
// classes: its generic typed accessors keep values in an attribute list by
// atom, its class hooks answer the description builder, and it answers
// key-value access through the shared functions.
#pragma once

#include "layer/model/attr_list.h"
#include "layer/model/class_description.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class TestModel : public MRObject {
  MR_DECLARE_CLASS(TestModel, MRObject)

 public:
  TestModel() = default;
  ~TestModel() override;

  // The generic accessors of the family.
  struct Family {
    template <int Code>
    static void set(MRObject* self, LVAtom atom, LVValueCType<Code> value);
    template <int Code>
    static LVValueCType<Code> get(MRObject* self, LVAtom atom);
  };

  const _LVAttrList* attributes() const { return attrs_; }
  // Number of generic sets, to tell bound accessors at work.
  int setCount() const { return setCount_; }

  // A copy of the same class sharing the attribute list (copy on write).
  Ref<MRObject> mutableCopy() const override;

  Ref<MRObject> valueForKey(const MRString* key) override;
  void setValue_forKey(MRObject* value, const MRString* key) override;
  Ref<MRObject> valueForKeyPath(const MRString* keyPath) override;
  void setValue_forKeyPath(MRObject* value, const MRString* keyPath) override;

 private:
  _LVAttrList* attrs_ = nullptr;
  int setCount_ = 0;
};

// An observer that counts the notifications it receives.
class CountingObserver : public MRObject {
  MR_DECLARE_CLASS(CountingObserver, MRObject)
 public:
  void observeValueForKeyPath(const MRString*, MRObject*, const MRDictionary*, void*) override { ++count; }
  int count = 0;
};

// Shared helpers of the tests.
Ref<MRString> S(const char* text);
