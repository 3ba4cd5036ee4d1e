// Merging a child kernel into one sampler of its parent: parameters, locals,
// registers and texture units of both are renumbered into one space, and
// every read of the merged sampler becomes a copy of the child's program.
#include "image/compiler/merge/kernel_inline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/compiler/kernel_param.h"
#include "image/compiler/merge/value_map.h"
#include "image/compiler/passes/reg_unalloc.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/register_tables.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

namespace {

constexpr uint32_t both_attributes = SL_KERNEL_LINEAR | SL_KERNEL_CANONICAL | SL_KERNEL_POSITION_INVARIANT |
                                     SL_KERNEL_PRESERVES_OPACITY | SL_KERNEL_ALWAYS_HOIST;
constexpr uint32_t either_attributes = SL_KERNEL_IDENTITY_CTM | SL_KERNEL_NO_MERGE_SAMPLE | SL_KERNEL_NO_MERGE_RESULT;
constexpr uint32_t version_mask = 0xF0000;
constexpr uint32_t subversion_mask = 0xF000;
// The largest number a parameter descriptor can carry.
constexpr int max_descriptor_index = 255;

bool has_insns(const sl_kernel_struct *k) { return k && k->program && k->program->insns; }

// A texture read whose texture operand is a texture value of the unit.
bool reads_unit(const sl_insn_struct *i, int unit) {
  if (!sl_opcode_tex_p(i->opcode) || !i->src[1]) return false;
  const sl_value_struct *t = i->src[1];
  return sl_value_kind_of(t) == SL_VALUE_TEXTURE && t->tex.unit == static_cast<uint32_t>(unit);
}

bool families_merge(uint32_t a, uint32_t b) {
  a &= SL_FAMILY_MASK;
  b &= SL_FAMILY_MASK;
  if (a == b) return true;
  return (a | b) == (SL_FAMILY_ARB | SL_FAMILY_ENGINE) && a != b;
}

// The pair passes the tests made before anything is built.
bool mergeable(const sl_kernel_struct *parent, int s, const sl_kernel_struct *child) {
  if (!has_insns(parent) || !has_insns(child)) return false;
  const sl_program_struct *p = parent->program, *c = child->program;
  if ((p->target & SL_STAGE_MASK) != (c->target & SL_STAGE_MASK)) return false;
  if (!families_merge(p->target, c->target)) return false;
  if (p->version != c->version) return false;
  int reads = 0;
  for (x_list_struct *l = p->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if ((i->opcode == SL_OP_TEX || i->opcode == SL_OP_TEX_SAT) && reads_unit(i, s)) reads++;
  }
  if (reads == 0) return false;
  return reads == 1 || x_list_length(c->insns) <= 5;
}

// The descriptor text with the number after its "#" replaced.
char *renumbered_descriptor(const char *text, int index) {
  const char *hash = strchr(text, '#');
  if (!hash) return nullptr;
  const char *rest = hash + 1;
  while (*rest >= '0' && *rest <= '9') rest++;
  char *out = nullptr;
  if (asprintf(&out, "%.*s%d%s", static_cast<int>(hash + 1 - text), text, index, rest) < 0) return nullptr;
  return out;
}

// Drops bit s of a unit set and moves the higher bits down by one.
uint32_t drop_unit(uint32_t units, int s) {
  uint32_t low = units & ((1u << s) - 1u);
  uint32_t high = s >= 31 ? 0 : (units >> (s + 1)) << s;
  return low | high;
}

uint32_t shift_units(uint32_t units, int k) { return k >= 32 ? 0 : units << k; }

class merger {
 public:
  merger(const sl_kernel_struct *parent, int s, bool saturate, const sl_kernel_struct *child, x_heap_struct *heap)
      : parent_(parent), child_(child), s_(s), saturate_(saturate), parent_map_(heap), child_map_(heap) {}
  ~merger() {
    sl_kernel_free(merged_);
    sl_insn_list_free(insns_);
  }

  // The merged kernel, or none.
  sl_kernel_struct *run(const int32_t *limits) {
    if (!parent_map_.ok() || !child_map_.ok()) return nullptr;
    merged_ = sl_kernel_new();
    if (!merged_) return nullptr;
    merged_->name = sl_kernel_inline_name(parent_->name, s_, child_->name);
    merged_->notice = sl_kernel_inline_notice(parent_->notice, child_->notice);
    if (!parent_parameters() || !child_parameters()) return nullptr;
    merged_->attributes = (parent_->attributes & child_->attributes & both_attributes) |
                          ((parent_->attributes | child_->attributes) & either_attributes);
    if (limits && (parent_locals_ + child_locals_ > limits[SL_LIMIT_LOCALS] ||
                   samplers_ > limits[SL_LIMIT_TEXUNITS]))
      return nullptr;
    if (!instructions()) return nullptr;
    // Renumbered locals and units must still index inside their tables.
    if (!sl_program_check_indices(merged_->program, nullptr)) return nullptr;
    sl_kernel_struct *done = merged_;
    merged_ = nullptr;
    return done;
  }

 private:
  int renumbered(int j) const { return j < s_ ? j : j - 1; }

  void add_param(char *text) {
    if (text) merged_->params = x_list_append_(merged_->params, text, nullptr);
  }

  void learn_texture(sl_value_map &map, int from, int to) {
    map.learn_adopt(sl_value_new_texture(static_cast<uint32_t>(from), 0),
                    sl_value_new_texture(static_cast<uint32_t>(to), 0));
  }

  void learn_local(sl_value_map &map, int from, int to) {
    map.learn_adopt(sl_value_new_local(from), sl_value_new_local(to));
  }

  bool parent_parameters() {
    for (x_list_struct *l = parent_->params; l; l = l->next) {
      auto *text = static_cast<const char *>(l->data);
      sl_kernel_param_struct d;
      sl_kernel_param_parse(text, &d);
      if (d.kind == SL_PARAM_SAMPLER) {
        if (d.index == s_) continue;
        kept_samplers_++;
        if (d.index < s_) {
          add_param(strdup(text));
        } else {
          add_param(renumbered_descriptor(text, d.index - 1));
          learn_texture(parent_map_, d.index, d.index - 1);
        }
      } else if (d.kind == SL_PARAM_LOCAL) {
        add_param(strdup(text));
        parent_locals_ = std::max(parent_locals_, d.index / 4 + 1);
      }
    }
    samplers_ = kept_samplers_;
    for (int j = 0; j < SL_KERNEL_MAX_SAMPLERS; j++) {
      uint16_t l = parent_->sampler_matrix[j];
      if (l == SL_KERNEL_NO_LOCAL) continue;
      if (j == s_) {
        // The merged sampler reads the child's result where it is: its
        // coordinate transform becomes the identity.
        parent_map_.learn_adopt(sl_value_new_local(l), sl_value_new_float4(1, 0, 0, 0));
        parent_map_.learn_adopt(sl_value_new_local(l + 1), sl_value_new_float4(0, 1, 0, 0));
      } else {
        merged_->sampler_matrix[renumbered(j)] = l;
        parent_locals_ = std::max(parent_locals_, l + 2);
      }
    }
    for (int j = 0; j < SL_KERNEL_MAX_SAMPLERS; j++) {
      uint16_t l = parent_->sampler_extent[j];
      if (l == SL_KERNEL_NO_LOCAL) continue;
      // The extent of the merged sampler has no meaning once the child's
      // result is computed in place.
      if (j == s_) return false;
      merged_->sampler_extent[renumbered(j)] = l;
      parent_locals_ = std::max(parent_locals_, l + 1);
    }
    merged_->direct_texunits = drop_unit(parent_->direct_texunits, s_);
    merged_->table_texunits = drop_unit(parent_->table_texunits, s_);
    return true;
  }

  bool child_parameters() {
    const int k = kept_samplers_, P = parent_locals_;
    for (x_list_struct *l = child_->params; l; l = l->next) {
      auto *text = static_cast<const char *>(l->data);
      sl_kernel_param_struct d;
      sl_kernel_param_parse(text, &d);
      if (d.kind == SL_PARAM_SAMPLER) {
        if (d.index + k >= SL_KERNEL_MAX_SAMPLERS) return false;
        add_param(k ? renumbered_descriptor(text, d.index + k) : strdup(text));
        if (k) learn_texture(child_map_, d.index, d.index + k);
        samplers_++;
      } else if (d.kind == SL_PARAM_LOCAL) {
        if (d.index + 4 * P > max_descriptor_index) return false;
        add_param(P ? renumbered_descriptor(text, d.index + 4 * P) : strdup(text));
        learn_local(child_map_, d.index / 4, d.index / 4 + P);
        child_locals_ = std::max(child_locals_, d.index / 4 + 1);
      }
    }
    for (int j = 0; j < SL_KERNEL_MAX_SAMPLERS; j++) {
      uint16_t l = child_->sampler_matrix[j];
      if (l == SL_KERNEL_NO_LOCAL) continue;
      if (j + k >= SL_KERNEL_MAX_SAMPLERS || l + P + 1 >= SL_KERNEL_NO_LOCAL) return false;
      merged_->sampler_matrix[j + k] = static_cast<uint16_t>(l + P);
      learn_local(child_map_, l, l + P);
      learn_local(child_map_, l + 1, l + 1 + P);
    }
    for (int j = 0; j < SL_KERNEL_MAX_SAMPLERS; j++) {
      uint16_t l = child_->sampler_extent[j];
      if (l == SL_KERNEL_NO_LOCAL) continue;
      if (j + k >= SL_KERNEL_MAX_SAMPLERS || l + P >= SL_KERNEL_NO_LOCAL) return false;
      merged_->sampler_extent[j + k] = static_cast<uint16_t>(l + P);
      learn_local(child_map_, l, l + P);
    }
    if (parent_->direct_texunits & (1u << s_)) {
      merged_->direct_texunits |= shift_units(child_->direct_texunits, k);
    } else {
      // A direct unit of the child reads its texture at the output
      // position, which the renderer maps into that texture's layout (a
      // flipped image, a tile away from the origin). Where the parent reads
      // the child's result elsewhere, the merged unit reads at the parent's
      // coordinate instead, so it takes a transform pair of its own, which
      // the renderer fills with that layout.
      const uint32_t direct = child_->direct_texunits & ~child_->table_texunits;
      for (int j = 0; j < SL_KERNEL_MAX_SAMPLERS; j++) {
        if (!((direct >> j) & 1) || child_->sampler_matrix[j] != SL_KERNEL_NO_LOCAL) continue;
        const int l = P + child_locals_;
        if (j + k >= SL_KERNEL_MAX_SAMPLERS || l + 1 >= SL_KERNEL_NO_LOCAL) return false;
        merged_->sampler_matrix[j + k] = static_cast<uint16_t>(l);
        placed_units_[placed_count_++] = {j + k, l};
        child_locals_ += 2;
      }
    }
    merged_->table_texunits |= shift_units(child_->table_texunits, k);
    return true;
  }

  // Emits the placed units' coordinates, the read coordinate through each
  // unit's transform pair: (x, y, 0, 0) dotted with the pair (a, c, 0, tx)
  // and (b, d, 0, ty), as samplerTransform computes it. Fills placed with
  // the register holding each; false when an instruction cannot be made.
  bool place_coordinates(sl_value_struct *coordinate, sl_value_struct **placed) {
    for (int u = 0; u < placed_count_; u++) {
      sl_value_struct *t = sl_value_new_reg(next_reg_++), *out = sl_value_new_reg(next_reg_++);
      sl_insn_struct *swz = sl_insn_new(SL_OP_SWZ), *mov = sl_insn_new(SL_OP_MOV);
      sl_insn_struct *dx = sl_insn_new(SL_OP_DPH), *dy = sl_insn_new(SL_OP_DPH);
      placed[u] = out;
      if (!t || !out || !swz || !mov || !dx || !dy) {
        sl_value_unref(t);
        for (sl_insn_struct *i : {swz, mov, dx, dy}) sl_insn_free(i);
        return false;
      }
      const uint8_t sel[4] = {0, 1, SL_SWZ_ZERO, SL_SWZ_ZERO};
      swz->dest = sl_value_ref(t);
      swz->src[0] = sl_value_ref(coordinate);
      std::memcpy(swz->imm, sel, sizeof sel);
      mov->dest = sl_value_ref(out);
      mov->src[0] = sl_value_ref(t);
      dx->dest = sl_value_new_mask(out, 1);
      dx->src[0] = sl_value_ref(t);
      dx->src[1] = sl_value_new_local(placed_units_[u].local);
      dy->dest = sl_value_new_mask(out, 2);
      dy->src[0] = t;
      dy->src[1] = sl_value_new_local(placed_units_[u].local + 1);
      for (sl_insn_struct *i : {swz, mov, dx, dy}) append(i);
    }
    return true;
  }

  void append(sl_insn_struct *insn) { insns_ = x_list_prepend_(insns_, insn, nullptr); }

  // A copy of the instruction with every operand mapped; none on failure.
  static sl_insn_struct *mapped_copy(const sl_insn_struct *i, const sl_value_map &map) {
    sl_insn_struct *c = sl_insn_copy(i);
    if (!c) return nullptr;
    bool ok = !c->dest || map.map(&c->dest);
    for (int k = 0; ok && k < 3 && c->src[k]; k++) ok = map.map(&c->src[k]);
    if (!ok) {
      sl_insn_free(c);
      return nullptr;
    }
    return c;
  }

  // Puts the child's program in place of one read of the merged sampler
  // (read is the parent's mapped copy; it becomes the move of the result).
  bool replace_read(sl_insn_struct *read) {
    sl_value_struct *coordinate = read->src[0];
    sl_value_struct *r = nullptr;
    // The child writes its result into the read's destination register
    // unless its coordinate lives there: the child may still read the
    // coordinate after it has written part of its result.
    if (read->dest && sl_value_kind_of(read->dest) == SL_VALUE_REG &&
        sl_value_reg_index(coordinate) != read->dest->num)
      r = sl_value_ref(read->dest);
    else
      r = sl_value_new_reg(next_reg_++);
    if (!r || !coordinate) {
      sl_value_unref(r);
      return false;
    }
    child_map_.learn_adopt(sl_value_new_attrib(SL_ATTRIB_FRAGMENT_TEXCOORD0), sl_value_ref(coordinate));
    child_map_.learn(sl_value_new_output(SL_OUTPUT_COLOR), r);
    sl_value_struct *placed[SL_KERNEL_MAX_SAMPLERS] = {};
    const auto release_placed = [&] {
      for (int u = 0; u < placed_count_; u++) sl_value_unref(placed[u]);
    };
    if (!place_coordinates(coordinate, placed)) {
      release_placed();
      sl_value_unref(r);
      return false;
    }
    for (x_list_struct *l = child_->program->insns; l; l = l->next) {
      auto *i = static_cast<const sl_insn_struct *>(l->data);
      if (i->opcode == SL_OP_KIL) {
        release_placed();
        sl_value_unref(r);
        return false;
      }
      sl_insn_struct *c = mapped_copy(i, child_map_);
      // Only the colour result can be taken over; any other output left in
      // the copy would be written by the merged program.
      if (!c || (c->dest && sl_value_is_a(c->dest, SL_VALUE_OUTPUT))) {
        sl_insn_free(c);
        release_placed();
        sl_value_unref(r);
        return false;
      }
      for (int u = 0; u < placed_count_; u++)
        if (reads_unit(c, placed_units_[u].unit)) {
          sl_value_unref(c->src[0]);
          c->src[0] = sl_value_ref(placed[u]);
        }
      append(c);
    }
    release_placed();
    bool clamp = saturate_ || sl_opcode_saturated_p(read->opcode);
    read->opcode = clamp ? SL_OP_MOV_SAT : SL_OP_MOV;
    for (sl_value_struct *&src : read->src) {
      sl_value_unref(src);
      src = nullptr;
    }
    read->src[0] = r;
    memset(read->imm, 0, sizeof read->imm);
    return true;
  }

  bool instructions() {
    const sl_program_struct *p = parent_->program, *c = child_->program;
    for (int32_t j = 0; j < c->reg_count; j++)
      child_map_.learn_adopt(sl_value_new_reg(j), sl_value_new_reg(j + p->reg_count));
    next_reg_ = p->reg_count + c->reg_count;
    for (x_list_struct *l = p->insns; l; l = l->next) {
      auto *i = static_cast<const sl_insn_struct *>(l->data);
      sl_insn_struct *copy = mapped_copy(i, parent_map_);
      if (!copy) return false;
      // The read is tested on the original: the map renumbers the higher
      // samplers onto s.
      if (reads_unit(i, s_) && !replace_read(copy)) {
        sl_insn_free(copy);
        return false;
      }
      append(copy);
    }
    sl_program_struct *merged = sl_program_new();
    if (!merged) return false;
    merged->target = std::max(p->target & SL_FAMILY_MASK, c->target & SL_FAMILY_MASK) |
                     std::max(p->target & version_mask, c->target & version_mask) | (p->target & SL_STAGE_MASK);
    uint32_t pv = p->target & version_mask, cv = c->target & version_mask;
    if (pv == cv)
      merged->target |= std::max(p->target & subversion_mask, c->target & subversion_mask);
    else
      merged->target |= (pv > cv ? p->target : c->target) & subversion_mask;
    merged->version = p->version;
    merged->reg_count = next_reg_;
    merged->insns = x_list_reverse(insns_);
    insns_ = nullptr;
    sl_program_reg_unalloc(merged);
    merged_->program = merged;
    return true;
  }

  const sl_kernel_struct *parent_, *child_;
  int s_;
  bool saturate_;
  sl_value_map parent_map_, child_map_;
  sl_kernel_struct *merged_ = nullptr;
  x_list_struct *insns_ = nullptr;  // newest first
  int kept_samplers_ = 0, samplers_ = 0;
  int parent_locals_ = 0, child_locals_ = 0;
  int32_t next_reg_ = 0;
  // The child's direct units that read at the parent's coordinate: the
  // merged unit and the first local of its transform pair.
  struct placed_unit {
    int unit, local;
  };
  placed_unit placed_units_[SL_KERNEL_MAX_SAMPLERS] = {};
  int placed_count_ = 0;
};

}  // namespace

sl_kernel_struct *sl_kernel_inline(const sl_kernel_struct *parent, int sampler, bool saturate,
                                   const sl_kernel_struct *child, const int32_t *limits, uint32_t /*target*/) {
  if (sampler < 0 || sampler >= SL_KERNEL_MAX_SAMPLERS) return nullptr;
  if (!mergeable(parent, sampler, child)) return nullptr;
  alignas(16) char arena[4096];
  x_heap_struct *heap = x_heap_new_with_ptr(0, arena, sizeof arena);
  if (!heap) return nullptr;
  sl_kernel_struct *merged = nullptr;
  {
    merger m(parent, sampler, saturate, child, heap);
    merged = m.run(limits);
  }
  x_heap_free(heap);
  return merged;
}
