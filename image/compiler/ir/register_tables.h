// The fixed register tables of the intermediate code: attributes, outputs and
// state parameters, each a list of names with their numbers. Look-up by name
// is case-insensitive.
#pragma once

#include <cstdint>

constexpr int SL_ATTRIB_TABLE_SIZE = 41;
constexpr int SL_OUTPUT_TABLE_SIZE = 23;
constexpr int SL_PARAM_TABLE_SIZE = 8;

// Numbers of the well-known entries.
constexpr int32_t SL_ATTRIB_VERTEX_TEXCOORD0 = 1;
constexpr int32_t SL_ATTRIB_FRAGMENT_POSITION = 20;
constexpr int32_t SL_ATTRIB_FRAGMENT_TEXCOORD0 = 21;
constexpr int32_t SL_ATTRIB_FRAGMENT_COLOR = 37;
constexpr int32_t SL_OUTPUT_COLOR = 1;
constexpr int32_t SL_OUTPUT_TEXCOORD0 = 6;
constexpr int SL_TEXCOORD_SETS = 16;

// The number of a name, or -1 when the table has no such name.
int32_t sl_attrib_lookup(const char *name);
int32_t sl_output_lookup(const char *name);
int32_t sl_param_lookup(const char *name);

// The name at position n of each table, or "attrib.unknown",
// "result.unknown", "param.unknown" past the last position.
const char *sl_value_attrib_name(int32_t n);
const char *sl_value_output_name(int32_t n);
const char *sl_value_param_name(int32_t n);
