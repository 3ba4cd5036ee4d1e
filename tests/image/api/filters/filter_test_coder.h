// A keyed coder for the filter tests that archives objects in memory: strings
// and numbers as they are, arrays element by element, everything else by
// class name and the keys its encodeWithCoder: writes. Decoding makes only
// the classes the caller's allow-list names and records every class it
// refused.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class TestObjectCoder : public MRObject {
  MR_DECLARE_CLASS(TestObjectCoder, MRObject)

 public:
  struct Item {
    std::string className;
    Ref<MRObject> plain;                     // strings and numbers
    Ref<TestObjectCoder> archive;            // objects that archive themselves
    std::vector<std::shared_ptr<Item>> elements;  // arrays
    bool isArray = false;
  };
  std::map<std::string, std::shared_ptr<Item>> objects;
  std::map<std::string, bool> bools;
  std::vector<std::string> refused;
  std::vector<Ref<MRObject>> made;  // keeps decoded objects alive
  bool keyed = true;

  // Replaces an archived object's class name (as a forged archive would).
  void renameClass(const std::string& key, const std::string& className) { objects[key]->className = className; }
};
