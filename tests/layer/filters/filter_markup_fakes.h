// Stand-ins for the layer-tree markup writer and parser and for the keyed
// archiving support, as the filters' hooks call them by selector.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// Records its calls as text: attributes as name=value, property elements
// as <key>value</>.
class FilterMarkupWriter : public MRObject {
  MR_DECLARE_CLASS(FilterMarkupWriter, MRObject)
 public:
  FilterMarkupWriter() = default;
  std::map<std::string, std::string> attributes;
  std::string elements;
  // URLs the delegate gives: for the given resource (by pointer) and for
  // a request without resource.
  MRObject* resource = nullptr;
  std::string resourceURL;
  std::string noResourceURL;
  std::vector<bool> requests;  // true: with a resource
};

// One element's attributes; records the value and errors it is given.
class FilterMarkupParser : public MRObject {
  MR_DECLARE_CLASS(FilterMarkupParser, MRObject)
 public:
  FilterMarkupParser() = default;
  std::map<std::string, std::string> attributes;
  Ref<MRObject> value;
  std::vector<std::string> errors;
};

// Adds the archiving support's coder methods to the keyed archiver and
// unarchiver (plain object coding, no proxies).
void InstallModelCodingOnKeyedArchivers();
