#ifndef HELVIN_FILTERS_BUILTIN_FILTERS_H
#define HELVIN_FILTERS_BUILTIN_FILTERS_H

// The built-in filter classes are defined with the runtime when the library
// is loaded, so that the registry finds them by name from the start.
// Defining them again is harmless; the count is how many there are.
int JXBuiltinFiltersDefine();

#endif
