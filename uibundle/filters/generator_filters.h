// The UI-element generator filters: filters the bundles make by class name
// that the filter registry does not list. A class is known by name only once
// its class record has been used, so the bundles and the tests call
// defineGeneratorFilters() before they make one; the filters themselves
// reach the built-in filters they chain through outputOfFilter().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "helvin/HelvinExport.h"
#include "image/api/jx_image.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXFilter;
class MRClass;

namespace generator_filters {

// Uses the class record of every generator filter and of every built-in
// filter, once per process (later calls, from any thread, return at once),
// so that each is found by its class name from then on. Exported for the
// example program, which makes the generator filters by name.
HELVIN_EXPORT void defineGeneratorFilters();

// The class records defineGeneratorFilters() uses, in the order of its
// table: what the tests walk to reach every generator filter.
const std::vector<MRClass* (*)()>& generatorFilterClasses();

// The output image of the filter made by name (defineGeneratorFilters() has
// run first) with the given inputs set by key, in order. Null when no
// filter has the name, when the filter refuses a value or raises while it
// makes its output (the exception is logged with the filter's name), and
// when the output is not an image: failures come back as null, never as an
// exception.
Ref<JXImage> outputOfFilter(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs);

// The same with the filter's "format" option set to a kJXFormat code before
// its output is read, so that its result is computed in that format.
Ref<JXImage> outputOfFilterInFormat(const char* name, int32_t format,
                                    std::initializer_list<std::pair<const char*, MRObject*>> inputs);

// The output image of a filter whose inputs the caller has set, as above:
// null for a null filter, a raise (logged) or an output that is not an image.
Ref<JXImage> outputOf(JXFilter* filter);

}  // namespace generator_filters
