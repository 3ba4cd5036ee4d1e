// The index summary of an OpenCL kernel: how many texture coordinates,
// locals and registers its programs name, which texture units it reads with
// which dimension, and the (attribute, unit) pairs read by work-group.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

constexpr int SL_CL_MAX_GROUP_READS = 16;
constexpr int SL_CL_MAX_TEXTURE_UNITS = 16;

struct sl_cl_index_summary {
  int32_t texcoord_count;     // maxima while sl_max_program_indices collects
  int32_t local_count;
  int32_t vertex_reg_count;
  int32_t reg_count;
  int32_t texture_unit_count;
  int32_t group_read_count;
  // Attribute index in the high 16 bits, texture unit in the low 16.
  uint32_t group_reads[SL_CL_MAX_GROUP_READS];
  uint8_t texture_dimension[SL_CL_MAX_TEXTURE_UNITS];  // 2 or 3
};

inline uint32_t sl_cl_group_read_attribute(uint32_t key) { return key >> 16; }
inline uint32_t sl_cl_group_read_unit(uint32_t key) { return key & 0xFFFF; }

// Raises the summary's register, texture-coordinate and local maxima with
// the values that the program's destinations and operands name.
void sl_max_program_indices(const sl_program_struct *program, sl_cl_index_summary *summary);

// Fills the texture units with their dimensions and the group-read keys of
// the program (zeroed first). False when the program reads a texture unit
// from 16 on or more than 16 distinct pairs by work-group: the summary has
// no room for them.
bool sl_cl_collect_textures(const sl_program_struct *program, sl_cl_index_summary *summary);
