// The operations of the kernel code on component vectors: each becomes one
// vector-machine operation per component or a short expansion.
#include "image/compiler/sse/four_pixel_builder.h"

namespace {

// Newton steps after the estimates of RCP and RSQ: one for programs of
// version 7, two otherwise.
int newton_steps(uint32_t version) { return version == 7 ? 1 : 2; }

}  // namespace

void sse_four_pixel_builder::emit_insn4(uint32_t opcode, const sl_comp4 &r, const sl_comp4 &a, const sl_comp4 &b,
                                        const sl_comp4 &c) {
  auto each = [&](auto f) {
    for (int k = 0; k < 4; k++)
      if (r[k]) f(k);
  };
  auto dot_moves = [&](sl_value_struct *t) { each([&](int k) { emit_op(SL_OP_MOV, r[k], t); }); };
  switch (opcode) {
    case SL_OP_ABS:
      each([&](int k) { emit_op(SL_OP_AND, r[k], a[k], word4(SSE_ABS_BITS)); });
      break;
    case SL_OP_CMP: {
      // b where a is below 0, else c (also for a NaN): the mask holds the
      // lanes that are not below 0, which a NaN is not.
      sl_value_struct *zero = new_reg();
      emit_op(SL_OP_ZERO, zero);
      each([&](int k) {
        sl_value_struct *t = op(SL_OP_CMPGE, a[k], zero);
        sl_value_struct *u = op(SL_OP_AND, t, c[k]);
        t = op(SL_OP_ANDC, t, b[k]);
        emit_op(SL_OP_OR, r[k], t, u);
      });
      break;
    }
    case SL_OP_DP2:
    case SL_OP_DP3:
    case SL_OP_DP4: {
      sl_value_struct *t = op(SL_OP_MUL, a[0], b[0]);
      sl_value_struct *u = op(SL_OP_MUL, a[1], b[1]);
      t = op(SL_OP_ADD, t, u);
      for (int k = 2; k < (opcode == SL_OP_DP2 ? 2 : opcode == SL_OP_DP3 ? 3 : 4); k++) {
        u = op(SL_OP_MUL, a[k], b[k]);
        t = op(SL_OP_ADD, t, u);
      }
      dot_moves(t);
      break;
    }
    case SL_OP_DPH:
    case SL_OP_DP2H: {
      sl_value_struct *t = op(SL_OP_MUL, a[0], b[0]);
      t = op(SL_OP_ADD, t, b[3]);
      for (int k = 1; k < (opcode == SL_OP_DPH ? 3 : 2); k++) {
        sl_value_struct *u = op(SL_OP_MUL, a[k], b[k]);
        t = op(SL_OP_ADD, t, u);
      }
      dot_moves(t);
      break;
    }
    case SL_OP_DST:
      // (1, a.y * b.y, a.z, b.w), as constant folding and the interpreter
      // compute it.
      if (r[0]) emit_op(SL_OP_MOV, r[0], float_value(1.0f));
      if (r[1]) emit_op(SL_OP_MUL, r[1], a[1], b[1]);
      if (r[2]) emit_op(SL_OP_MOV, r[2], a[2]);
      if (r[3]) emit_op(SL_OP_MOV, r[3], b[3]);
      break;
    case SL_OP_XPD: {
      static const int pairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
      for (int k = 0; k < 3; k++) {
        if (!r[k]) continue;
        int i = pairs[k][0], j = pairs[k][1];
        sl_value_struct *t = op(SL_OP_MUL, a[i], b[j]);
        sl_value_struct *u = op(SL_OP_MUL, a[j], b[i]);
        emit_op(SL_OP_SUB, r[k], t, u);
      }
      break;
    }
    case SL_OP_FLR:
      each([&](int k) { emit_op(SL_OP_CTF, r[k], op(SL_OP_CTS, a[k])); });
      break;
    case SL_OP_FRC:
      each([&](int k) {
        sl_value_struct *t = op(SL_OP_CTF, op(SL_OP_CTS, a[k]));
        emit_op(SL_OP_SUB, r[k], a[k], t);
      });
      break;
    case SL_OP_LRP:
      each([&](int k) {
        sl_value_struct *t = op(SL_OP_SUB, b[k], c[k]);
        t = op(SL_OP_MUL, t, a[k]);
        emit_op(SL_OP_ADD, r[k], t, c[k]);
      });
      break;
    case SL_OP_MAD:
      each([&](int k) { emit_op(SL_OP_ADD, r[k], op(SL_OP_MUL, a[k], b[k]), c[k]); });
      break;
    case SL_OP_SGE:
      each([&](int k) { emit_op(SL_OP_AND, r[k], op(SL_OP_CMPGE, a[k], b[k]), float_value(1.0f)); });
      break;
    case SL_OP_SLT:
      each([&](int k) { emit_op(SL_OP_AND, r[k], op(SL_OP_CMPGT, b[k], a[k]), float_value(1.0f)); });
      break;
    case SL_OP_EX2:
      each([&](int k) { emit_ex2_n(&r[k], &a[k], 1); });
      break;
    case SL_OP_LG2:
      each([&](int k) { emit_lg2_n(&r[k], &a[k], 1); });
      break;
    case SL_OP_POW:
      emit_pow4(r, a, b);
      break;
    case SL_OP_COS:
    case SL_OP_SIN:
      each([&](int k) {
        sl_value_struct *t = new_reg();
        emit_range_reduce_pi_pi(t, a[k]);
        if (opcode == SL_OP_COS)
          emit_cos(r[k], t);
        else
          emit_sin(r[k], t);
      });
      break;
    case SL_OP_SCS:
      if (r[0]) emit_cos(r[0], a[0]);
      if (r[1]) emit_sin(r[1], a[0]);
      break;
    case SL_OP_RCP:
      each([&](int k) {
        sl_value_struct *y = op(SL_OP_RCP, a[k]);
        for (int step = newton_steps(version_); step > 0; step--) {
          sl_value_struct *t = op(SL_OP_MUL, y, a[k]);
          t = op(SL_OP_SUB, t, float_value(1.0f));
          t = op(SL_OP_MUL, t, y);
          if (step > 1)
            y = op(SL_OP_SUB, y, t);
          else
            emit_op(SL_OP_SUB, r[k], y, t);
        }
      });
      break;
    case SL_OP_RSQ:
      each([&](int k) {
        sl_value_struct *t = op(SL_OP_AND, a[k], word4(SSE_ABS_BITS));
        sl_value_struct *y = op(SL_OP_RSQ, t);
        for (int step = newton_steps(version_); step > 0; step--) {
          sl_value_struct *v = op(SL_OP_MUL, y, y);
          v = op(SL_OP_MUL, v, t);
          v = op(SL_OP_SUB, v, float_value(1.0f));
          v = op(SL_OP_MUL, v, y);
          v = op(SL_OP_MUL, v, float_value(0.5f));
          if (step > 1)
            y = op(SL_OP_SUB, y, v);
          else
            emit_op(SL_OP_SUB, r[k], y, v);
        }
      });
      break;
    case SL_OP_KIL: {
      // The pixels that any component of a marks as below 0 (a NaN is not),
      // as a lane mask: KIL discards the lanes whose mask is all ones. The
      // lanes that stay are those whose every component is not below 0.
      sl_value_struct *zero = new_reg();
      emit_op(SL_OP_ZERO, zero);
      sl_value_struct *kept = nullptr;
      for (int k = 0; k < 4; k++) {
        if (!a[k]) continue;
        bool repeated = false;
        for (int j = 0; j < k; j++) repeated = repeated || a[j] == a[k];
        if (repeated) continue;
        sl_value_struct *t = op(SL_OP_CMPGE, a[k], zero);
        kept = kept ? op(SL_OP_AND, kept, t) : t;
      }
      if (kept) emit_op(SL_OP_KIL, nullptr, op(SL_OP_ANDC, kept, word4(0xffffffffu)));
      break;
    }
    case SL_OP_LIT:
      break;
    default:
      each([&](int k) { emit_op(opcode, r[k], a[k], b[k], c[k]); });
      break;
  }
}
