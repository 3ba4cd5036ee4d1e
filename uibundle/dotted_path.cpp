// Dotted strings: element and tree paths whose components are separated
// by ".".

#include "uibundle/bundle_base.h"
#include "uibundle/recipe_node.h"

using namespace uibundle;

// Without a dot the whole string counts as the first component, so "a.b.c" and "a" both give "a".
Ref<MRString> JXUIBundleBase::firstComponent(const MRString* text_) {
  std::string s = text(text_);
  size_t dot = s.find('.');
  return dot == std::string::npos ? string(s) : string(s.substr(0, dot));
}

// Without a dot nothing remains and the result is empty, so a caller can peel a path from the
// front until it runs out.
Ref<MRString> JXUIBundleBase::dropFirstComponent(const MRString* text_) {
  std::string s = text(text_);
  size_t dot = s.find('.');
  return dot == std::string::npos ? string(std::string()) : string(s.substr(dot + 1));
}

Ref<MRString> JXUIBundleBase::lastComponent(const MRString* text_) {
  std::string s = text(text_);
  size_t dot = s.rfind('.');
  return dot == std::string::npos ? string(s) : string(s.substr(dot + 1));
}

// Unlike dropFirstComponent, a string without a dot comes back unchanged: "a.b" shrinks to "a" and
// then stays "a".
Ref<MRString> JXUIBundleBase::dropLastComponent(const MRString* text_) {
  std::string s = text(text_);
  size_t dot = s.rfind('.');
  return dot == std::string::npos ? string(s) : string(s.substr(0, dot));
}

Ref<MRArray> JXUIBundleBase::componentsOf_separatedByString(const MRString* text_, const MRString*) {
  Ref<MRMutableArray> parts = MRMutableArray::array();
  std::string s = text(text_);
  // Empty input gives an empty array. Empty pieces inside a string are kept: "a..b" gives "a", ""
  // and "b".
  if (s.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    parts->addObject(string(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start)).get());
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}
