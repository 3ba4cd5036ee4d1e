// The render entry of the fragment interpreter: one band of a quad, row by
// row, in runs of up to 128 pixels, every pseudo-operation over a whole run
// before the next.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "image/cpu/fp_control.h"
#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/interpreter/vm_run.h"
#include "image/cpu/span.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"
#include "platform/libsystem/spin_lock.h"

using fe_vm::Run;

namespace {

constexpr size_t kBlockBytes = FE_VM_RUN * 16;

// Serialises the one-time replacement of opcodes by handler addresses.
sys::SpinLock dispatch_lock;

constexpr uint64_t kLastOpcode = 0xFFF;

// Replaces every opcode of the program by its handler, once. The first
// instruction's word is written last, with release order, so a thread that
// sees it converted sees every instruction converted.
void convert(fe_fragment_vm_program *p) {
  if (p->insn_count == 0) return;
  std::atomic_ref<uint64_t> first(p->insns[0].code);
  if (first.load(std::memory_order_acquire) > kLastOpcode) return;
  std::lock_guard<sys::SpinLock> lock(dispatch_lock);
  if (first.load(std::memory_order_relaxed) > kLastOpcode) return;
  for (uint32_t i = 1; i < p->insn_count; i++)
    p->insns[i].code = reinterpret_cast<uint64_t>(fe_vm::handler_of(p->insns[i].code));
  first.store(reinterpret_cast<uint64_t>(fe_vm::handler_of(first.load(std::memory_order_relaxed))),
              std::memory_order_release);
}

struct Closure {
  const fe_fragment_vm_program *program;
  const fe_fragment_state *state;
  float *const *slots;
  float *scratch;  // one block, for the run without a program
  int32_t xmin, ymin, xmax;
};

// A bound of the destination rectangle as an integer, held inside the range
// of a 32-bit row or column number.
int32_t to_pixel(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool cancelled(const fe_fragment_state *state) {
  return state->cancel && __atomic_load_n(state->cancel, __ATOMIC_RELAXED) != 0;
}

void render_span(fe_span *span, void *argument) {
  const Closure &c = *static_cast<const Closure *>(argument);
  const uint32_t caller = _mm_getcsr();
  fe_pixel::ScopedControl mode(fe_pixel::kControlFloor);
  Run run{c.slots, 0, 0, 0, c.xmin, c.ymin, c.state, span, caller};
  for (int32_t y = span->row; y < span->end_row; y++) {
    if (cancelled(c.state)) return;
    if (std::fabs(span->right_x - span->left_x) >= 0.01f) {
      int32_t x0 = std::clamp(span->left_pixel, c.xmin, c.xmax);
      int32_t x1 = std::clamp(span->right_pixel, c.xmin, c.xmax);
      run.y = y;
      for (int32_t x = x0; x < x1; x += static_cast<int32_t>(FE_VM_RUN)) {
        run.x = x;
        run.count = static_cast<uint32_t>(std::min<int64_t>(FE_VM_RUN, static_cast<int64_t>(x1) - x));
        if (!c.program) {
          fe_vm::CallerMode out(caller);
          // A copy of whole texels composited onto pixels of their format
          // goes from bytes to bytes.
          if (c.state->over) {
            const fe_fragment_texture_unit *unit = c.state->units[0];
            if (const uint8_t *texels = fe_fragment_aligned_texels(unit, run.count, span, x, 0))
              if (fe_fragment_write_texels_over(c.state->mode, c.state->destination, unit->bitmap->format,
                                                run.count, x - c.xmin, fe_vm::row_offset(y, c.ymin), texels))
                continue;
          }
          fe_fragment_uniform_texture_ref__sse(c.state->units[0], run.count, span, x, c.scratch, 0);
          (c.state->over ? fe_fragment_write_pixels_over : fe_fragment_write_pixels)(
              c.state->mode, c.state->destination, run.count, x - c.xmin, fe_vm::row_offset(y, c.ymin), c.scratch);
          continue;
        }
        const fe_fragment_vm_insn *insns = c.program->insns;
        for (uint32_t i = 0; i < c.program->insn_count; i++) {
          auto h = reinterpret_cast<fe_vm::Handler>(insns[i].code);
          if (!h(insns[i], run)) break;
        }
      }
    }
    fe_span_advance(span, y + 1);
  }
}

struct FreeBlocks {
  void operator()(float *p) const { std::free(p); }
};

}  // namespace

bool fe_fragment_vm_program_converted_p(const fe_fragment_vm_program *p) {
  if (!p || p->insn_count == 0) return false;
  std::atomic_ref<uint64_t> first(const_cast<uint64_t &>(p->insns[0].code));
  return first.load(std::memory_order_acquire) > kLastOpcode;
}

void fe_fragment_vm_render__sse(const void *program, const fe_fragment_state *state,
                                int32_t vertex_count, const fe_vertex *vertices) {
  if (!state) return;
  auto *p = static_cast<fe_fragment_vm_program *>(const_cast<void *>(program));
  Closure c{p, state, nullptr, nullptr, 0, 0, 0};
  c.xmin = to_pixel(std::ceil(state->x));
  c.ymin = to_pixel(std::ceil(state->y));
  c.xmax = to_pixel(std::floor(state->x + state->width));
  if (!(c.xmax >= c.xmin)) return;
  // Blocks: three scratch blocks, the registers, and one that receives
  // whatever names a slot the program has no use for.
  uint32_t regs = p ? std::min(p->reg_count, FE_VM_MAX_REGISTERS) : 0;
  size_t blocks = p ? regs + 4 : 1;
  std::unique_ptr<float, FreeBlocks> memory(
      static_cast<float *>(std::aligned_alloc(16, blocks * kBlockBytes)));
  if (!memory) return;
  // The slot table lives on the stack unless the program has very many
  // literals.
  float *stack_slots[FE_VM_SLOT_LITERAL + 128];
  std::vector<float *> heap_slots;
  alignas(16) static const float zero[4] = {0, 0, 0, 0};
  if (p) {
    convert(p);
    float *base = memory.get();
    float *sink = base + (blocks - 1) * (kBlockBytes / 4);
    std::memset(sink, 0, kBlockBytes);
    size_t n = FE_VM_SLOT_LITERAL + p->literal_count;
    float **slots = stack_slots;
    if (n > std::size(stack_slots)) {
      heap_slots.resize(n);
      slots = heap_slots.data();
    }
    std::fill(slots, slots + n, sink);
    for (uint16_t s = 1; s <= 3; s++) slots[s] = base + (s - 1) * (kBlockBytes / 4);
    uint32_t params = std::min(state->params ? state->param_count : 0, FE_VM_MAX_PARAMS);
    for (uint32_t i = 0; i < FE_VM_MAX_PARAMS; i++)
      slots[FE_VM_SLOT_PARAM + i] = i < params ? const_cast<float *>(state->params + 4 * i)
                                               : const_cast<float *>(zero);
    for (uint32_t r = 0; r < regs; r++) slots[FE_VM_SLOT_REG + r] = base + (3 + r) * (kBlockBytes / 4);
    for (uint32_t k = 0; k < p->literal_count; k++) slots[FE_VM_SLOT_LITERAL + k] = p->literals[k].v;
    c.slots = slots;
  } else {
    c.scratch = memory.get();
  }
  fe_span_iterate_state(state, vertex_count, vertices, render_span, &c);
}

fe_fragment_render_fn fe_fragment_vm_renderer() { return fe_fragment_vm_render__sse; }

fe_fragment_render_fn fe_fragment_program_renderer(const void *program) {
  if (program) {
    auto render = static_cast<const fe_cpu_program *>(program)->render;
    if (render) return render;
  }
  return fe_fragment_vm_render__sse;
}
