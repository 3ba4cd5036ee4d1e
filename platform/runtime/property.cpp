#include "platform/runtime/property.h"

#include <cctype>
#include <cstring>

std::optional<std::string> MRPropertyAttributeValue(const char* attributes, char item) {
  if (!attributes) return std::nullopt;
  const char* p = attributes;
  while (*p) {
    const char* end = p;
    // Items end at a comma outside quotes (a type item quotes class names).
    bool quoted = false;
    while (*end && (quoted || *end != ',')) {
      if (*end == '"') quoted = !quoted;
      ++end;
    }
    if (end > p && *p == item) return std::string(p + 1, end);
    p = *end ? end + 1 : end;
  }
  return std::nullopt;
}

MRSelector MRPropertyGetter(const MRPropertyDescription& property) {
  if (auto g = MRPropertyAttributeValue(property.attributes, 'G'); g && !g->empty()) {
    return MRSelectorRegisterName(g->c_str());
  }
  return MRSelectorRegisterName(property.name);
}

MRSelector MRPropertySetter(const MRPropertyDescription& property) {
  if (auto s = MRPropertyAttributeValue(property.attributes, 'S'); s && !s->empty()) {
    return MRSelectorRegisterName(s->c_str());
  }
  if (MRPropertyAttributeValue(property.attributes, 'R') || !property.name || !*property.name) return MRSelector();
  std::string name = "set";
  name += property.name;
  name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
  name += ':';
  return MRSelectorRegisterName(name.c_str());
}
