// The built-in filters are made by name in these tests; referring to their
// definition links it into the program, as the library does when loaded.
#include "filters/builtin_filters.h"

namespace {
[[maybe_unused]] const int g_defined = JXBuiltinFiltersDefine();
}  // namespace
