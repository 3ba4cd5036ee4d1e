/*
 * Classifies each register by how its value varies, then distributes the instructions over three
 * programs. A forward walk finds the classes, texture coordinate slots are handed out, and a
 * backward walk emits each instruction into the programs that need its result, adding moves where
 * a value crosses from one program to another. Both walks rely on single-assignment form, where a
 * register has one writer, so the input is converted first and back afterwards. The emitted lists
 * are copies and are converted back separately.
 */
#include "image/compiler/passes/hoist.h"

#include <algorithm>
#include <bit>

#include "image/compiler/passes/from_ssa.h"
#include "image/compiler/passes/pass_support.h"
#include "image/compiler/passes/to_ssa.h"
#include "image/compiler/ir/register_tables.h"
#include "toolkit/list.h"

namespace {

// Hoisting classes and need bits.
constexpr uint8_t CONSTANT = 1, LINEAR = 2, TEXTURE = 4, PIXEL = 8;
// Which of the programs read a register. These are separate bits because one value may be needed
// in several.
constexpr uint8_t NEED_CONSTANT = 1, NEED_VERTEX = 2, NEED_FRAGMENT = 8;
constexpr int32_t vertex_twins = 20;  // fragment attribute 20 + k is vertex attribute k

bool is_move(const sl_insn_struct *insn) { return insn->opcode == SL_OP_MOV || insn->opcode == SL_OP_MOV_SAT; }

int32_t fragment_texcoord(const sl_value_struct *base) {
  if (!base || sl_value_kind_of(base) != SL_VALUE_ATTRIB) return -1;
  int32_t k = base->num - SL_ATTRIB_FRAGMENT_TEXCOORD0;
  return k >= 0 && k < SL_TEXCOORD_SETS ? k : -1;
}

// State of one split; cls, need, coord_uses and slot are indexed by register number. The order is
// classify, assign_slots, split, then passed_through, as each uses what the earlier ones left
// behind.
struct hoister {
  sl_program_struct *program = nullptr;
  sl_insn_vector insns{};
  std::vector<uint8_t> cls{}, need{};
  std::vector<int> coord_uses{}, slot{};
  uint32_t used_texcoords = 0;  // texture coordinates in use (bits)
  uint32_t read_texcoords = 0;  // those the input program reads
  int locals = 0;
  // The intersection of the classes of the output writes it records. TEXTURE & TEXTURE stays 4,
  // while TEXTURE & PIXEL is 0; with no recorded write it stays 0xFF, which equals no class.
  uint8_t output_class = 0xFF;
  int max_texcoords = 0, max_locals = 0;
  bool claim = false;

  int texcoords_in_use() const { return std::popcount(used_texcoords); }

  // Besides giving the class, it records the texture coordinates and locals the program already
  // uses, so that new ones do not collide with them.
  uint8_t source_class(const sl_value_struct *src) {
    const sl_value_struct *base = sl_value_base(src);
    if (!base) return PIXEL;
    switch (sl_value_kind_of(base)) {
      case SL_VALUE_REG:
        return static_cast<size_t>(base->num) < cls.size() ? cls[base->num] : CONSTANT;
      case SL_VALUE_ATTRIB:
      case SL_VALUE_ATTRIB_SLOT: {
        int32_t k = fragment_texcoord(base);
        if (k >= 0) used_texcoords |= 1u << k;
        return LINEAR;
      }
      case SL_VALUE_LOCAL:
        // One past the highest local read, which is where split starts numbering new ones.
        locals = std::max(locals, base->num + 1);
        return CONSTANT;
      case SL_VALUE_PARAM:
      case SL_VALUE_PARAM_SLOT:
      case SL_VALUE_FLOAT:
      case SL_VALUE_FLOAT4:
        return CONSTANT;
      default:
        return PIXEL;
    }
  }

  // The classes are ordered from least to most varying, so the maximum of the operands is the
  // class of a sum. An instruction with constant operands only is constant whatever its opcode.
  uint8_t insn_class(const sl_insn_struct *insn) {
    uint8_t c[3] = {0, 0, 0};
    bool any_pixel = false, all_constant = true;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      c[k] = source_class(insn->src[k]);
      any_pixel = any_pixel || c[k] == PIXEL;
      all_constant = all_constant && c[k] == CONSTANT;
    }
    if (any_pixel) return PIXEL;
    if (all_constant) return CONSTANT;
    // A product stays affine only if one factor is constant: LINEAR by CONSTANT gives LINEAR,
    // LINEAR by LINEAR gives PIXEL.
    auto both = [&](int a, int b) { return c[a] > CONSTANT && c[b] > CONSTANT; };
    switch (insn->opcode) {
      case SL_OP_MASK:
      case SL_OP_ADD:
      case SL_OP_SUB:
        return std::max(c[0], c[1]);
      case SL_OP_DP3:
      case SL_OP_DP4:
      case SL_OP_DPH:
      case SL_OP_MUL:
      case SL_OP_DP2:
      case SL_OP_DP2H:
        return both(0, 1) ? PIXEL : std::max(c[0], c[1]);
      case SL_OP_MAD:
        return both(0, 1) ? PIXEL : std::max({c[0], c[1], c[2]});
      case SL_OP_LRP:
      case SL_OP_AST: {
        // The first operand multiplies both others, so it is checked against each.
        uint8_t p = both(0, 1) ? PIXEL : std::max(c[0], c[1]);
        return both(0, 2) ? PIXEL : std::max({c[0], c[2], p});
      }
      case SL_OP_MOV:
      case SL_OP_SWZ:
        return c[0];
      default:
        return sl_insn_tex_insn_p(insn) && insn->opcode != SL_OP_TEX_T ? TEXTURE : PIXEL;
    }
  }

  void classify() {
    for (const sl_insn_struct *insn : insns) {
      uint8_t c = insn_class(insn);
      const sl_value_struct *d = insn->dest;
      int32_t r = sl_pass_reg(d);
      if (r >= 0)
        cls[r] = c;
      else if (d && sl_value_kind_of(d) != SL_VALUE_MASK)
        output_class &= c;
      if (sl_insn_tex_insn_p(insn)) {
        int32_t coord = sl_pass_reg(insn->src[0]);
        if (coord >= 0) coord_uses[coord]++;
      }
    }
    // Taken before any slot is handed out, so it holds only coordinates the input itself reads.
    read_texcoords = used_texcoords;
  }

  // The lowest texture coordinate below the limit that is not in use, or
  // -1; it is then in use.
  int take_slot() {
    // Coordinates in use at or above the limit count against it too. With 0 and 2 in use and a
    // limit of 3, slot 1 is still given out; after that there is none.
    if (texcoords_in_use() >= max_texcoords) return -1;
    for (int k = 0; k < max_texcoords && k < SL_TEXCOORD_SETS; k++)
      if (!(used_texcoords >> k & 1u)) {
        used_texcoords |= 1u << k;
        return k;
      }
    return -1;
  }

  // Runs before split so that values used as texture coordinates get their slots before other
  // values can claim any.
  void assign_slots() {
    for (size_t r = 0; r < cls.size(); r++)
      if (cls[r] == LINEAR && coord_uses[r] > 0) slot[r] = take_slot();
  }

  void needs(const sl_insn_struct *insn, uint8_t bits) {
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      int32_t r = sl_pass_reg(insn->src[k]);
      if (r >= 0) need[r] |= bits;
    }
  }

  x_list_struct *lists[3] = {nullptr, nullptr, nullptr};

  // Prepending to a list that is filled backward yields program order, so code that belongs
  // together is emitted last instruction first.
  void emit(int slot_index, sl_insn_struct *insn) {
    if (insn) lists[slot_index] = x_list_prepend_(lists[slot_index], insn, nullptr);
  }
  sl_insn_struct *vertex_copy(const sl_insn_struct *insn) {
    sl_insn_struct *c = sl_insn_copy(insn);
    if (c) insn_vertexify(c);
    return c;
  }

  // Walks backward; each list is built from its end.
  void split() {
    // Readers come after the writer, so need[x] is complete when the writer of x is reached. A
    // register nobody needs has no bits set, and its instruction is emitted nowhere.
    for (size_t n = insns.size(); n-- > 0;) {
      sl_insn_struct *insn = insns[n];
      if (insn->opcode == SL_OP_NOP) continue;
      int32_t x = sl_pass_reg(insn->dest);
      if (x < 0) {
        // Outputs, and KIL, which has no destination, are per-pixel work.
        emit(SL_HOIST_FRAGMENT, sl_insn_copy(insn));
        needs(insn, NEED_FRAGMENT);
        continue;
      }
      uint8_t nx = need[x];
      // The value is computed once and handed over in a local. Its operands are then needed only
      // by the constant program, so inner steps of a constant expression use up no locals of their
      // own. Moves are not worth a local and are repeated where needed, as is everything once the
      // locals run out.
      if (cls[x] == CONSTANT && (nx & (NEED_VERTEX | NEED_FRAGMENT)) && locals < max_locals && !is_move(insn)) {
        sl_value_struct *l = sl_value_new_local(locals++);
        sl_value_struct *reg = sl_value_base(insn->dest);
        // Prepended in reverse: the instruction, then the move into the local.
        emit(SL_HOIST_CONSTANT, sl_pass_insn(SL_OP_MOV, sl_value_ref(l), sl_value_ref(reg)));
        emit(SL_HOIST_CONSTANT, sl_insn_copy(insn));
        if (nx & NEED_FRAGMENT) emit(SL_HOIST_FRAGMENT, sl_pass_insn(SL_OP_MOV, sl_value_ref(reg), sl_value_ref(l)));
        if (nx & NEED_VERTEX) emit(SL_HOIST_VERTEX, sl_pass_insn(SL_OP_MOV, sl_value_ref(reg), sl_value_ref(l)));
        sl_value_unref(l);
        needs(insn, NEED_CONSTANT);
        continue;
      }
      if (cls[x] == LINEAR && (nx & NEED_FRAGMENT) && !is_move(insn)) {
        int s = slot[x];
        // Values that are not texture coordinates get a slot only here, and only with claim set.
        if (s < 0 && claim) s = slot[x] = take_slot();
        if (s >= 0) {
          sl_value_struct *reg = sl_value_base(insn->dest);
          emit(SL_HOIST_FRAGMENT,
               sl_pass_insn(SL_OP_MOV, sl_value_ref(reg), sl_value_new_attrib(SL_ATTRIB_FRAGMENT_TEXCOORD0 + s)));
          emit(SL_HOIST_VERTEX, sl_pass_insn(SL_OP_MOV, sl_value_new_output(SL_OUTPUT_TEXCOORD0 + s), sl_value_ref(reg)));
          emit(SL_HOIST_VERTEX, vertex_copy(insn));
          // The fragment program now reads the interpolated result, so the operands are needed by
          // the vertex program and no longer by this use in the fragment program.
          uint8_t gained = NEED_VERTEX;
          if (nx & NEED_CONSTANT) {
            emit(SL_HOIST_CONSTANT, sl_insn_copy(insn));
            gained |= NEED_CONSTANT;
          }
          needs(insn, gained);
          continue;
        }
      }
      // Nothing is handed over here: each program that needs the value computes it itself, so the
      // operands inherit the same needs.
      if (nx & NEED_CONSTANT) emit(SL_HOIST_CONSTANT, sl_insn_copy(insn));
      if (nx & NEED_VERTEX) emit(SL_HOIST_VERTEX, vertex_copy(insn));
      if (nx & NEED_FRAGMENT) emit(SL_HOIST_FRAGMENT, sl_insn_copy(insn));
      needs(insn, nx);
    }
  }

  // Texture coordinates that the fragment program still reads as they come
  // from the vertices: the vertex program passes them through.
  uint32_t passed_through() const {
    uint32_t read = 0;
    for (x_list_struct *l = lists[SL_HOIST_FRAGMENT]; l; l = l->next) {
      auto *insn = static_cast<const sl_insn_struct *>(l->data);
      for (int k = 0; k < 3 && insn->src[k]; k++) {
        int32_t tc = fragment_texcoord(sl_value_base(insn->src[k]));
        if (tc >= 0 && tc < max_texcoords) read |= 1u << tc;
      }
    }
    // The mask drops coordinates given out by take_slot, which the vertex program already writes
    // with computed values.
    return read & read_texcoords;
  }
};

// Takes over the list and frees it when no program can be made. Register numbers are kept from the
// input, hence the copied register count.
sl_program_struct *make_program(const sl_program_struct *input, uint32_t stage, x_list_struct *insns) {
  sl_program_struct *p = sl_program_new();
  if (!p) {
    sl_insn_list_free(insns);
    return nullptr;
  }
  p->target = (input->target & ~SL_STAGE_MASK) | stage;
  p->version = input->version;
  p->reg_count = input->reg_count;
  p->insns = insns;
  return p;
}

}  // namespace

void insn_vertexify(sl_insn_struct *insn) {
  for (int k = 0; k < 3 && insn->src[k]; k++) {
    const sl_value_struct *base = sl_value_base(insn->src[k]);
    if (!base || sl_value_kind_of(base) != SL_VALUE_ATTRIB) continue;
    int32_t twin = base->num - vertex_twins;
    // Only attributes 20 to 39 have a twin: 24 becomes vertex attribute 4, while 3 and 40 stay as
    // they are.
    if (twin < 0 || twin >= vertex_twins) continue;
    sl_value_struct *v = sl_value_new_attrib(twin);
    sl_pass_rebase(&insn->src[k], v);
    sl_value_unref(v);
  }
}

bool sl_program_hoist(sl_program_struct *program, sl_program_struct *programs[3], int max_texcoords, int max_locals,
                      int *locals_used, bool *texture_class, bool claim) {
  for (int k = 0; k < 3; k++) programs[k] = nullptr;
  sl_program_to_ssa(program);
  hoister h;
  h.program = program;
  h.insns = sl_pass_load(program);
  size_t span = static_cast<size_t>(sl_pass_reg_span(program, h.insns));
  h.cls.assign(span, CONSTANT);
  h.need.assign(span, 0);
  h.coord_uses.assign(span, 0);
  h.slot.assign(span, -1);
  h.max_texcoords = std::clamp(max_texcoords, 0, static_cast<int>(SL_TEXCOORD_SETS));
  h.max_locals = max_locals;
  h.claim = claim;
  h.classify();
  h.assign_slots();
  h.split();
  // split emitted copies, so the input can be converted back here and is usable if nothing moves.
  sl_program_from_ssa(program);
  if (h.lists[SL_HOIST_VERTEX]) {
    uint32_t through = h.passed_through();
    for (int k = 0; k < h.max_texcoords; k++)
      if (through >> k & 1u)
        h.emit(SL_HOIST_VERTEX,
               sl_pass_insn(SL_OP_MOV, sl_value_new_output(SL_OUTPUT_TEXCOORD0 + k),
                            sl_value_new_attrib(SL_ATTRIB_VERTEX_TEXCOORD0 + k)));
    program->reg_count++;
  }
  // Done per list because a merge and the instruction that computed its operand may now be in
  // different programs.
  for (x_list_struct *&list : h.lists) list = sl_ssa_to_insn_list(list);
  // Both results are delivered even when the split is then given up.
  if (locals_used) *locals_used = h.locals;
  if (texture_class) *texture_class = h.output_class == TEXTURE;
  // Everything would stay per-pixel, so the fragment copy is discarded.
  if (!h.lists[SL_HOIST_VERTEX] && !h.lists[SL_HOIST_CONSTANT]) {
    sl_insn_list_free(h.lists[SL_HOIST_FRAGMENT]);
    return false;
  }
  programs[SL_HOIST_CONSTANT] =
      h.lists[SL_HOIST_CONSTANT] ? make_program(program, SL_STAGE_CONSTANT, h.lists[SL_HOIST_CONSTANT]) : nullptr;
  programs[SL_HOIST_VERTEX] =
      h.lists[SL_HOIST_VERTEX] ? make_program(program, SL_STAGE_VERTEX, h.lists[SL_HOIST_VERTEX]) : nullptr;
  if (programs[SL_HOIST_VERTEX]) programs[SL_HOIST_VERTEX]->flags |= SL_FLAG_POSITION_INVARIANT;
  if (h.lists[SL_HOIST_FRAGMENT]) {
    programs[SL_HOIST_FRAGMENT] = make_program(program, program->target & SL_STAGE_MASK, h.lists[SL_HOIST_FRAGMENT]);
    if (programs[SL_HOIST_FRAGMENT]) {
      programs[SL_HOIST_FRAGMENT]->options = program->options;
      programs[SL_HOIST_FRAGMENT]->flags = program->flags & SL_FLAG_POSITION_INVARIANT;
    }
  }
  return true;
}
