// The text syntax of the markup's leaf values: numbers with units and clock
// values, lengths, points, sizes, rectangles, transform lists and path
// texts. Every function takes NUL-terminated text.
#pragma once

#include <cstddef>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "platform/runtime/ref.h"

class DXPath;

namespace LVML {

class Context;

// White space as the C library classifies it.
bool is_space(char c);
const char* skip_whitespace(const char* text);
// Moves *text past leading white space and writes NULs over trailing white
// space, adjusting *length.
void trim_whitespace(char** text, size_t* length);
// Warns "Ignoring trailing characters: %s" when anything but white space
// is left.
void check_trailer(Context* context, const char* text);

// A number; with skip set, *end is moved past the white space after it.
double parse_float(const char* text, const char** end, bool skip);
// A number with a unit (lengths, angles, times, percent) or a clock value,
// in base units; *end is moved past the white space after it.
double parse_real(const char* text, const char** end);
// A number with a length unit, in points; *end as parse_real.
double parse_length(const char* text, const char** end);

// Two or four lengths separated by white space; each returns the end.
const char* parse_point(DXPoint* out, const char* text);
const char* parse_size(DXSize* out, const char* text);
const char* parse_rect(DXRect* out, const char* text);

// A transform list; the matrix keeps what was built before an error.
void parse_transform(Context* context, const char* text, LVTransform3D* out);

// A new mutable path; after an error, the path built so far.
Ref<DXPath> parse_path(Context* context, const char* text);

}  // namespace LVML
