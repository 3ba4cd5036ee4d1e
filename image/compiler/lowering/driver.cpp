// The compilation driver.
#include "image/compiler/lowering/driver.h"

#include <cstdlib>
#include <cstring>

#include "image/compiler/kernel_attributes.h"
#include "image/compiler/language/types.h"
#include "image/compiler/lowering/emit.h"
#include "image/compiler/lowering/expressions.h"
#include "image/compiler/lowering/statements.h"
#include "image/compiler/ir/program_limits.h"
#include "toolkit/bit_vector.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"

// Testing the flag before counting keeps the error to a single report. Step 2097152 still passes
// and the next one fails.
bool gsl_bc_step(gsl_bc_struct *bc, const void *node) {
  if (bc->over_budget) return false;
  if (++bc->steps > GSL_BC_MAX_STEPS) {
    gsl_error(bc->parser, node, "kernel takes more than %u steps to compile", GSL_BC_MAX_STEPS);
    bc->over_budget = true;
    return false;
  }
  return true;
}

sl_value_struct *gsl_bc_new_reg(gsl_bc_struct *bc) { return sl_value_new_reg(bc->next_reg++); }

// The first request on a target with no bit under the mask commits it, so the order of requests
// matters: a later request for another family gets false.
bool gsl_bc_require_target(gsl_bc_struct *bc, uint32_t mask, uint32_t family) {
  uint32_t c = bc->target & mask;
  if (c == family) return true;
  // A software target also accepts engine instructions and stays software; the reverse does not
  // hold.
  if (family == SL_FAMILY_ENGINE && c == SL_FAMILY_SOFTWARE) return true;
  if (c != 0) return false;
  bc->target |= family;
  return true;
}

// Counts in components, not in whole locals: local n covers components 4n to 4n + 3.
void gsl_bc_mark_local(gsl_bc_struct *bc, uint32_t first, uint32_t count) {
  if (!bc->locals_used) bc->locals_used = x_bit_vector_new_(nullptr);
  for (uint32_t i = 0; i < count; i++) x_bit_vector_set(bc->locals_used, first + i, true);
}

// Returns the index of a local, not of a component. With next_local at 3 and a count of 2 it marks
// components 12 to 19, returns 3 and leaves next_local at 5.
uint32_t gsl_bc_take_locals(gsl_bc_struct *bc, uint32_t count) {
  uint32_t local = bc->next_local;
  gsl_bc_mark_local(bc, 4 * local, 4 * count);
  bc->next_local += count;
  return local;
}

// Packs parameters first-fit into locals of four components. A float, vec2, vec3 and float in that
// order start at components 0, 1, 4 and 3: the vec3 finds no room in local 0, and the last float
// fills the gap left there.
sl_value_struct *gsl_bc_allocate_local(gsl_bc_struct *bc, uint8_t type, sl_kernel_param_struct *record) {
  uint32_t n = type == 4 ? 4 : type + 1u;
  uint64_t covered = bc->locals_used ? x_bit_vector_size(bc->locals_used) : 0;
  // Rounded up to a whole local so that the unused tail of the last one is searched too: 1 covered
  // component gives a limit of 4.
  uint64_t limit = (covered + 3) / 4 * 4;
  bool taken = false;
  uint32_t start = 0;
  for (uint64_t s = 0; s < limit && !taken; s++) {
    // A run must stay in one local because the result is a swizzle of a single local. Two
    // components from 3 would need locals 0 and 1.
    if (s / 4 != (s + n - 1) / 4) continue;
    bool free_run = true;
    for (uint32_t i = 0; i < n; i++)
      if (x_bit_vector_ref(bc->locals_used, s + i)) free_run = false;
    if (free_run) {
      start = static_cast<uint32_t>(s);
      taken = true;
    }
  }
  if (!taken) start = 4 * bc->next_local++;
  gsl_bc_mark_local(bc, start, n);
  record->kind = SL_PARAM_LOCAL;
  record->index = static_cast<uint8_t>(start);
  record->type = type;
  // For start 6 this is local 1 with selectors 2, 3, 0, 1. The selectors wrap, so those past the
  // parameter's width name components that may belong to other parameters.
  uint32_t c = start % 4;
  sl_value_struct *local = sl_value_new_local(static_cast<int32_t>(start / 4));
  sl_value_struct *v = sl_value_new_swizzle(local, c, (c + 1) % 4, (c + 2) % 4, (c + 3) % 4);
  sl_value_unref(local);
  return v;
}

namespace {

// Type codes of local parameters by simplified type index; -1 for none.
int local_type_code(uint32_t index) {
  // These codes are the type argument of gsl_bc_allocate_local, which reserves code + 1
  // components, except that code 4 takes four. A new code here needs its width there.
  switch (index) {
    case GSL_TYPE_FLOAT: return 0;
    case GSL_TYPE_VEC2: return 1;
    case GSL_TYPE_VEC3: return 2;
    case GSL_TYPE_VEC4: return 3;
    case GSL_TYPE_COLOR: return 4;
    default: return -1;
  }
}

const char sampler_letters[] = "R1?2R??3?C";

void free_records(x_list_struct *list) {
  for (x_list_struct *l = list; l; l = l->next) free(l->data);
  x_list_free_(list, nullptr);
}

gsl_decl_struct *definition_of(gsl_decl_struct *decl) {
  // The links form a chain to the declaration holding the body; the bound
  // keeps a malformed chain from looping.
  for (int i = 0; decl && decl->definition && decl->definition != decl && i < 1024; i++) decl = decl->definition;
  return decl;
}

// Frees only the recycled bindings, not those still in scope, so gsl_bc_unbind has to run first.
// An instruction list handed to a program must have been cleared from the context, or it would be
// freed here as well.
void release_context(gsl_bc_struct *bc) {
  while (bc->free_bindings) {
    gsl_bc_binding_struct *b = bc->free_bindings;
    bc->free_bindings = b->next;
    free(b);
  }
  if (bc->binding_index) x_hash_table_free(bc->binding_index);
  free_records(bc->sampler_transforms);
  free_records(bc->sampler_extents);
  free(bc->facts);
  sl_insn_list_free(bc->insns);
  if (bc->locals_used) x_bit_vector_free(bc->locals_used);
  sl_value_unref(bc->return_value);
  memset(bc, 0, sizeof *bc);
}

}  // namespace

gsl_decl_struct *gsl_bc_definition(gsl_decl_struct *decl) { return definition_of(decl); }

// Gives each parameter a local or a texture unit, binds these values to the definition's
// parameters and lowers the body into bc->insns. The kernel record is assembled only after that,
// since the family, the units read and the register count are known only then.
sl_kernel_struct *gsl_basic_compile_kernel(gsl_parser_struct *parser, gsl_decl_struct *decl, uint32_t target,
                                           uint32_t version) {
  if (!decl || !decl->name || decl->kind != GSL_DECL_FUNCTION || !(decl->type & GSL_QUAL_KERNEL)) return nullptr;
  gsl_bc_struct context;
  gsl_bc_struct *bc = &context;
  memset(bc, 0, sizeof *bc);
  bc->parser = parser;
  bc->target = target;

  uint32_t attributes = 0;
  for (x_list_struct *l = decl->attrs; l; l = l->next) {
    const char *name = static_cast<const char *>(l->data);
    uint32_t bit = sl_kernel_attr_parse(name);
    if (!bit) {
      gsl_error(parser, decl, "unknown kernel attribute: %s", name);
      // Returning directly leaks nothing, as the context owns no memory yet. Later exits have to
      // go through release_context.
      return nullptr;
    }
    attributes |= bit;
  }

  x_list_struct *values = nullptr, *descriptors = nullptr;
  uint32_t table_units = 0, next_unit = 0;
  for (x_list_struct *l = decl->params; l; l = l->next) {
    auto *param = static_cast<gsl_decl_struct *>(l->data);
    uint32_t type = gsl_type_simplify_until(parser, param->type, GSL_TYPE_COLOR);
    uint32_t index = gsl_type_index(type);
    sl_kernel_param_struct record{};
    record.name = param->name;
    sl_value_struct *value = nullptr;
    int code = local_type_code(index);
    if (code >= 0) {
      value = gsl_bc_allocate_local(bc, static_cast<uint8_t>(code), &record);
    } else if (index >= GSL_TYPE_SAMPLER && index <= GSL_TYPE_SAMPLERCUBE) {
      uint32_t position = index - GSL_TYPE_SAMPLER;
      // Units number the samplers alone: in a list of float, sampler, vec2, sampler the samplers
      // get units 0 and 1.
      uint32_t unit = next_unit++;
      record.kind = SL_PARAM_SAMPLER;
      record.index = static_cast<uint8_t>(unit);
      record.type = static_cast<uint8_t>(sampler_letters[position]);
      value = sl_value_new_texture(unit, position);
      // The unit test also keeps the shift defined, since shifting a 32-bit value by 32 or more is
      // not.
      if ((type & GSL_QUAL_TABLE) && unit < 32) table_units |= 1u << unit;
    } else {
      gsl_error(parser, param, "invalid type for kernel parameter: %s", param->name ? param->name : "");
      // Going on lets further bad parameters be reported in the same run; the error already rules
      // out a kernel.
      continue;
    }
    values = x_list_append_(values, value, nullptr);
    descriptors = x_list_append_(descriptors, sl_kernel_param_strdup(&record), nullptr);
  }

  // The body refers to the parameters of its own declaration, so binding uses def's list, matched
  // by position with the values made from decl's.
  gsl_decl_struct *def = definition_of(decl);
  if (!def->body) {
    // A prototype that was never given a body has nothing to lower.
    gsl_error(parser, decl, "kernel function `%s' is declared but never defined", decl->name);
  } else {
    gsl_bc_report_undefined_calls(bc, def);
    x_list_struct *v = values;
    for (x_list_struct *p = def->params; p && v; p = p->next, v = v->next) {
      auto *param = static_cast<gsl_decl_struct *>(p->data);
      if (param->type & GSL_QUAL_OUT) gsl_error(parser, def, "`out' parameter in kernel function");
      gsl_bc_bind(bc, param, static_cast<sl_value_struct *>(v->data));
    }
    gsl_parser_push_function(parser, def);
    gsl_bc_stmt(bc, def->body);
    if (!bc->return_value && def->type != GSL_TYPE_VOID)
      gsl_warning(parser, def, "control reaches end of non-void function");
    gsl_bc_unbind(bc, nullptr);
    gsl_parser_pop_function(parser);
  }
  if (bc->next_local > SL_KERNEL_MAX_LOCALS) {
    // Parameters past the table would be read from the wrong place or as
    // zero by the back ends, or refused only when the kernel is drawn.
    gsl_error(parser, decl, "kernel `%s' needs %u vectors of parameters, more than the %u a kernel has", decl->name,
              bc->next_local, SL_KERNEL_MAX_LOCALS);
  }
  // Drops the references held by the list, which are separate from those of the bindings.
  for (x_list_struct *l = values; l; l = l->next) sl_value_unref(static_cast<sl_value_struct *>(l->data));
  x_list_free_(values, nullptr);

  if (bc->return_value) {
    // Only a fragment program gets a move of the result to an output. It must be emitted before
    // the list is reversed below, so that it comes last in the program.
    if (bc->target & SL_STAGE_FRAGMENT) {
      sl_value_struct *out = sl_value_new_output(1);
      gsl_bc_emit1(bc, SL_OP_MOV, out, bc->return_value);
      sl_value_unref(out);
    }
    sl_value_unref(bc->return_value);
    bc->return_value = nullptr;
  }
  // Defaults wait until the body is lowered: an ARB family set earlier would make
  // gsl_bc_require_target refuse a body that needs another one.
  if (!(bc->target & SL_FAMILY_MASK)) bc->target |= SL_FAMILY_ARB;
  if (!(bc->target & 0xF0000)) bc->target |= SL_TARGET_VERSION_1_0;

  sl_kernel_struct *kernel = nullptr;
  if (gsl_parser_errors(parser, false) == 0) {
    kernel = sl_kernel_new();
    kernel->name = strdup(decl->name);
    if (parser->notice) kernel->notice = strdup(parser->notice);
    kernel->attributes = attributes;
    if (!bc->units_read) kernel->attributes |= SL_KERNEL_LINEAR;
    if (!bc->dest_coord_read) kernel->attributes |= SL_KERNEL_POSITION_INVARIANT;
    // The kernel takes over the records; clearing the pointer keeps the cleanup at the end from
    // freeing them.
    kernel->params = descriptors;
    descriptors = nullptr;
    // Keeps the units with no read recorded in units_read_elsewhere: read units 0 and 1, with 1
    // also read elsewhere, leave the mask 1.
    kernel->direct_texunits = bc->units_read & ~bc->units_read_elsewhere;
    kernel->table_texunits = table_units;
    for (x_list_struct *l = bc->sampler_transforms; l; l = l->next) {
      auto *r = static_cast<gsl_bc_unit_local *>(l->data);
      if (r->unit < SL_KERNEL_MAX_SAMPLERS) kernel->sampler_matrix[r->unit] = static_cast<uint16_t>(r->local);
    }
    for (x_list_struct *l = bc->sampler_extents; l; l = l->next) {
      auto *r = static_cast<gsl_bc_unit_local *>(l->data);
      if (r->unit < SL_KERNEL_MAX_SAMPLERS) kernel->sampler_extent[r->unit] = static_cast<uint16_t>(r->local);
    }
    sl_program_struct *program = sl_program_new();
    program->target = bc->target;
    program->version = version;
    // Instructions were collected newest first, so the program needs them reversed.
    program->insns = x_list_reverse(bc->insns);
    bc->insns = nullptr;
    // Registers are numbered from 0 without gaps, so the next number is also the count.
    program->reg_count = bc->next_reg;
    kernel->program = program;
    const char *what = nullptr;
    if (!sl_program_check_indices(program, &what)) {
      // More parameters than the tables of locals or texture units hold.
      gsl_error(parser, decl, "kernel `%s' needs a %s beyond the largest table", decl->name, what);
      sl_kernel_free(kernel);
      kernel = nullptr;
    }
  }
  // Has work only when no kernel took the records, that is, after an error.
  for (x_list_struct *l = descriptors; l; l = l->next) free(l->data);
  x_list_free_(descriptors, nullptr);
  release_context(bc);
  return kernel;
}
