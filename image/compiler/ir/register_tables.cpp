/*
 * Maps register names to numbers and back through three constant tables. Looking up a name scans
 * its table from the front and returns the number stored in the first match, while naming a number
 * uses it directly as an array position and ignores the stored number. The two directions agree
 * because entry n holds number n, with aliases placed after those entries.
 */
#include "image/compiler/ir/register_tables.h"

#include <strings.h>

namespace {

// Storing the number, rather than deriving it from the position, lets an alias repeat the number
// of an earlier entry.
struct register_entry {
  const char *name;
  int32_t number;
};

// Positions 0 to 38 hold their own number and the last two entries are aliases: "vertex.color"
// gives 17, which reads back as "vertex.color.primary". An entry added before the aliases must
// keep position and number equal.
const register_entry attrib_table[SL_ATTRIB_TABLE_SIZE] = {
    {"vertex.position", 0},
    {"vertex.texcoord[0]", 1},
    {"vertex.texcoord[1]", 2},
    {"vertex.texcoord[2]", 3},
    {"vertex.texcoord[3]", 4},
    {"vertex.texcoord[4]", 5},
    {"vertex.texcoord[5]", 6},
    {"vertex.texcoord[6]", 7},
    {"vertex.texcoord[7]", 8},
    {"vertex.texcoord[8]", 9},
    {"vertex.texcoord[9]", 10},
    {"vertex.texcoord[10]", 11},
    {"vertex.texcoord[11]", 12},
    {"vertex.texcoord[12]", 13},
    {"vertex.texcoord[13]", 14},
    {"vertex.texcoord[14]", 15},
    {"vertex.texcoord[15]", 16},
    {"vertex.color.primary", 17},
    {"vertex.color.secondary", 18},
    {"vertex.fogcoord", 19},
    {"fragment.position", 20},
    {"fragment.texcoord[0]", 21},
    {"fragment.texcoord[1]", 22},
    {"fragment.texcoord[2]", 23},
    {"fragment.texcoord[3]", 24},
    {"fragment.texcoord[4]", 25},
    {"fragment.texcoord[5]", 26},
    {"fragment.texcoord[6]", 27},
    {"fragment.texcoord[7]", 28},
    {"fragment.texcoord[8]", 29},
    {"fragment.texcoord[9]", 30},
    {"fragment.texcoord[10]", 31},
    {"fragment.texcoord[11]", 32},
    {"fragment.texcoord[12]", 33},
    {"fragment.texcoord[13]", 34},
    {"fragment.texcoord[14]", 35},
    {"fragment.texcoord[15]", 36},
    {"fragment.color.primary", 37},
    {"fragment.color.secondary", 38},
    {"vertex.color", 17},
    {"fragment.color", 37},
};

// Here result.color and result.color.primary are separate outputs, 1 and 2, unlike the attribute
// colors. The one alias is the last entry, which gives 6 as result.texcoord[0] does.
const register_entry output_table[SL_OUTPUT_TABLE_SIZE] = {
    {"result.position", 0},
    {"result.color", 1},
    {"result.color.primary", 2},
    {"result.color.secondary", 3},
    {"result.fogcoord", 4},
    {"result.depth", 5},
    {"result.texcoord[0]", 6},
    {"result.texcoord[1]", 7},
    {"result.texcoord[2]", 8},
    {"result.texcoord[3]", 9},
    {"result.texcoord[4]", 10},
    {"result.texcoord[5]", 11},
    {"result.texcoord[6]", 12},
    {"result.texcoord[7]", 13},
    {"result.texcoord[8]", 14},
    {"result.texcoord[9]", 15},
    {"result.texcoord[10]", 16},
    {"result.texcoord[11]", 17},
    {"result.texcoord[12]", 18},
    {"result.texcoord[13]", 19},
    {"result.texcoord[14]", 20},
    {"result.texcoord[15]", 21},
    {"result.texcoord", 6},
};

const register_entry param_table[SL_PARAM_TABLE_SIZE] = {
    {"state.matrix.mvp.row[0]", 0},
    {"state.matrix.mvp.row[1]", 1},
    {"state.matrix.mvp.row[2]", 2},
    {"state.matrix.mvp.row[3]", 3},
    {"state.matrix.texture[0].row[0]", 4},
    {"state.matrix.texture[0].row[1]", 5},
    {"state.matrix.texture[0].row[2]", 6},
    {"state.matrix.texture[0].row[3]", 7},
};

template <int N>
int32_t lookup(const register_entry (&table)[N], const char *name) {
  if (!name) return -1;
  for (const register_entry &e : table)
    if (strcasecmp(e.name, name) == 0) return e.number;
  return -1;
}

// N is deduced from the table, so each is checked against its own length. An alias position is
// still in range: 39 in the attribute table gives "vertex.color", though no lookup returns 39.
template <int N>
const char *name_at(const register_entry (&table)[N], int32_t n, const char *unknown) {
  if (n < 0 || n >= N) return unknown;
  return table[n].name;
}

}  // namespace

int32_t sl_attrib_lookup(const char *name) { return lookup(attrib_table, name); }
int32_t sl_output_lookup(const char *name) { return lookup(output_table, name); }
int32_t sl_param_lookup(const char *name) { return lookup(param_table, name); }

const char *sl_value_attrib_name(int32_t n) { return name_at(attrib_table, n, "attrib.unknown"); }
const char *sl_value_output_name(int32_t n) { return name_at(output_table, n, "result.unknown"); }
const char *sl_value_param_name(int32_t n) { return name_at(param_table, n, "param.unknown"); }
