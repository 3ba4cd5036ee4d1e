// The built-in atoms: 315 names with the fixed ids 1 to 315.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace x_atom {

inline constexpr uint32_t kBuiltinAtomCount = 315;
inline constexpr size_t kMinBuiltinLength = 1;
inline constexpr size_t kMaxBuiltinLength = 27;

// The id of a built-in name, or 0. Lock-free: static data only.
uint32_t builtin_atom(std::string_view name);
// The zero-terminated static name of a built-in id, or null.
const char *builtin_name(uint32_t id);

}  // namespace x_atom
