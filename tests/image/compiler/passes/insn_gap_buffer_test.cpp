/*
 * Checks the gap buffer by applying the same random inserts, erases and swaps to it and to a plain
 * vector, then comparing the contents. The seed is fixed, so a failure repeats. Edits fall at most
 * two places past a cursor that advances slowly and sometimes jumps.
 */
#include "image/compiler/passes/insn_gap_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Distinct stand-ins for instructions; the buffer never reads through them.
sl_insn_struct *token(uintptr_t n) { return reinterpret_cast<sl_insn_struct *>(n * 16 + 16); }

void expect_same(const sl_insn_gap_buffer &buffer, const sl_insn_vector &model) {
  ASSERT_EQ(buffer.size(), model.size());
  for (size_t k = 0; k < model.size(); k++) ASSERT_EQ(buffer[k], model[k]) << "at " << k;
}

}  // namespace

// Edits near a moving position and far from it, from an empty buffer and a
// full one, against a vector doing the same edits.
TEST(CompilerInsnGapBuffer, EditsMatchAVector) {
  std::mt19937 random(46);
  for (size_t start : {size_t(0), size_t(1), size_t(300)}) {
    sl_insn_vector model;
    for (size_t k = 0; k < start; k++) model.push_back(token(k));
    sl_insn_gap_buffer buffer;
    buffer.assign(model);
    uintptr_t next = start;
    size_t cursor = 0;
    for (int step = 0; step < 4000; step++) {
      const uint32_t r = random() % 100;
      if (r < 5 || model.empty()) {
        cursor = model.empty() ? 0 : random() % model.size();  // a jump
      } else if (r < 40) {
        cursor = std::min(cursor + 1, model.size() - 1);
      }
      // May equal the size: a valid place to insert, but the erase and swap branches have to rule
      // it out first.
      const size_t near = std::min(model.size(), cursor + random() % 3);
      if (r % 3 == 0 || model.empty()) {
        buffer.insert(near, token(next));
        model.insert(model.begin() + std::ptrdiff_t(near), token(next));
        next++;
      } else if (r % 3 == 1 && near < model.size()) {
        buffer.erase(near);
        model.erase(model.begin() + std::ptrdiff_t(near));
      } else if (near + 1 < model.size()) {
        sl_insn_struct *a = buffer[near];
        buffer[near] = buffer[near + 1];
        buffer[near + 1] = a;
        std::swap(model[near], model[near + 1]);
      }
      // A full comparison is linear in the size, so it runs on every 97th step and once more after
      // the loop.
      if (step % 97 == 0) expect_same(buffer, model);
      // An erase may have left the cursor past the last element.
      if (cursor >= model.size()) cursor = model.empty() ? 0 : model.size() - 1;
    }
    expect_same(buffer, model);
    EXPECT_EQ(buffer.take(), model);
    EXPECT_EQ(buffer.size(), 0u);
  }
}
