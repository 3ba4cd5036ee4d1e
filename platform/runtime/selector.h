#ifndef HELVIN_PLATFORM_RUNTIME_SELECTOR_H
#define HELVIN_PLATFORM_RUNTIME_SELECTOR_H

#include "helvin/HelvinExport.h"

// Selectors are interned method names: registering the same name twice gives
// the same selector, so selectors compare and hash by address. The registry
// is also the process-wide interning table for other names (type names):
// MRSelectorGetName returns the unique C string of a name, valid for the
// life of the process.

#include <cstddef>
#include <functional>

class HELVIN_EXPORT MRSelector {
 public:
  constexpr MRSelector() noexcept = default;

  // The interned name, or null for the null selector.
  constexpr const char* name() const noexcept { return name_; }
  constexpr explicit operator bool() const noexcept { return name_ != nullptr; }

  friend constexpr bool operator==(MRSelector a, MRSelector b) noexcept { return a.name_ == b.name_; }

 private:
  friend MRSelector MRSelectorRegisterName(const char* name);
  friend MRSelector MRSelectorLookupName(const char* name);
  constexpr explicit MRSelector(const char* interned) noexcept : name_(interned) {}
  const char* name_ = nullptr;
};

// The selector of a name; a null name gives the null selector. Thread-safe.
HELVIN_EXPORT MRSelector MRSelectorRegisterName(const char* name);

// The selector of a name only if the name is registered already, else the
// null selector (the table does not grow).
MRSelector MRSelectorLookupName(const char* name);

// The interned name of a selector (null for the null selector).
const char* MRSelectorGetName(MRSelector sel);

// The selector of a literal name, interned once per use site.
#define MR_SELECTOR(literal)                                              \
  ([]() -> MRSelector {                                                   \
    static const MRSelector mr_selector_ = MRSelectorRegisterName(literal); \
    return mr_selector_;                                                  \
  }())

template <>
struct std::hash<MRSelector> {
  size_t operator()(MRSelector s) const noexcept { return std::hash<const void*>()(s.name()); }
};

#endif
