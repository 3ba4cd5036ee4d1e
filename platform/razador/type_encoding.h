#pragma once
// Sizes and layouts of values described by the object runtime's type
// encodings ("d", "{DXRect={DXPoint=dd}{DXSize=dd}}", "[4f]", "^v"), as the
// value objects box them. 'l' and 'L' are C's long, 'q' and 'Q' 64-bit.

#include <cstddef>
#include <string>

namespace mr {

// The size and alignment of the value of one complete type encoding;
// false for an encoding that is malformed, has trailing text, or holds a
// type of no fixed size (bit fields, void).
bool typeEncodingSize(const char* type, size_t* size, size_t* alignment);

// The primitive types of an encoding in memory order, without structure
// names or nesting: "{DXRect={DXPoint=dd}{DXSize=dd}}" gives "dddd".
// Empty for a malformed encoding.
std::string flattenTypeEncoding(const char* type);

}  // namespace mr
