// Per-kernel render statistics of a context and their printout.

#include "image/engine/context_profile.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

// A quad over (x0, y0) to (x1, y1).
void quad(fe_context_struct *context, float x0, float y0, float x1, float y1) {
  // Zeroed, so z and the number of texture coordinates are 0; only x, y and w need filling in.
  fe_vertex_struct v[4] = {};
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    v[i].position[0] = corners[i][0];
    v[i].position[1] = corners[i][1];
    v[i].position[3] = 1;
  }
  // This call is the one that adds to the area; the rectangle call used further down does not.
  fe_context_quad(context, v);
}

// One run of quads for the named kernel.
void run(fe_context_struct *context, const char *kernel, float size) {
  // The name has to be in place before the end call, because a run is counted under the name
  // current at that point. The rectangle case below relies on this when it sets the name after
  // drawing.
  fe_context_begin(context);
  context->current_kernel_name = kernel;
  quad(context, 0, 0, size, size);
  fe_context_end(context);
}

// Null if no run was counted under the name. The entry belongs to the table, so it is only good
// until the table is freed.
fe_profile_entry *entry(fe_context_struct *context, const char *name) {
  return static_cast<fe_profile_entry *>(
      x_hash_table_lookup(static_cast<x_hash_table *>(context->profile_table), name, nullptr));
}

TEST(Profile, StartingTwiceKeepsTheFirstTable) {
  fake_context_struct *context = fake_context_new();
  ASSERT_TRUE(fe_context_start_profiling(context, nullptr));
  void *first = context->profile_table;
  // The second start is refused and must not replace the table, or the counts gathered so far
  // would be lost.
  EXPECT_FALSE(fe_context_start_profiling(context, nullptr));
  EXPECT_EQ(context->profile_table, first);
  // Stopping hands the table to the caller, who has to free it. The context forgets it and so has
  // nothing to print when it is released.
  x_hash_table *table = fe_context_stop_profiling(context);
  EXPECT_EQ(table, first);
  EXPECT_EQ(context->profile_table, nullptr);
  // Nothing drawn: nothing printed.
  EXPECT_EQ(fe_profile_text(context, table), "");
  x_hash_table_free(table);
  fe_release(context);
}

TEST(Profile, RunsCountPerKernelAndIntermediateBuffersStayOutOfTheOutput) {
  fake_context_struct *context = fake_context_new();
  ASSERT_TRUE(fe_context_start_profiling(context, nullptr));
  run(context, "blur", 10);
  run(context, "blur", 20);
  // Into an intermediate buffer: the kernel's area grows, the output's not.
  DXRect rect = DXRectMake(0, 0, 8, 8);
  fe_buffer_struct *buffer = fe_buffer_new(FE_FORMAT_BGRA_8, &rect);
  // Up to the matching end call, drawing goes to the buffer and not to the context's own output.
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 1, false, FE_BUFFER_MODE_CLEAR));
  run(context, "tint", 4);
  fe_buffer_end(context, buffer);
  fe_release(buffer);
  ASSERT_NE(entry(context, "blur"), nullptr);
  EXPECT_EQ(entry(context, "blur")->count, 2u);
  // 10 * 10 plus 20 * 20 is 500.
  EXPECT_DOUBLE_EQ(entry(context, "blur")->area, 500);
  EXPECT_EQ(entry(context, "tint")->count, 1u);
  EXPECT_DOUBLE_EQ(entry(context, "tint")->area, 16);
  // Still 500 and not 516: the 4 by 4 quad went to the buffer.
  EXPECT_DOUBLE_EQ(context->total_output_area, 500);
  // A rectangle draws through the back end directly and adds no area.
  fe_context_begin(context);
  fe_context_rect(context, 0, 0, 100, 100, 0, 0, 1, 1);
  context->current_kernel_name = "blur";
  fe_context_end(context);
  // The run is counted although its area is not. Had the rectangle been measured, 10000 would have
  // been added to the 500.
  EXPECT_EQ(entry(context, "blur")->count, 3u);
  EXPECT_DOUBLE_EQ(entry(context, "blur")->area, 500);
  x_hash_table_free(fe_context_stop_profiling(context));
  fe_release(context);
}

TEST(Profile, LongNamesGetALineOfTheirOwn) {
  fake_context_struct *context = fake_context_new();
  ASSERT_TRUE(fe_context_start_profiling(context, nullptr));
  // One name exactly as wide as the 44 character name column, and one that is a character too long
  // for it.
  const std::string fits(44, 'a'), longer(45, 'b');
  run(context, fits.c_str(), 2);
  run(context, longer.c_str(), 2);
  x_hash_table *table = fe_context_stop_profiling(context);
  const std::string text = fe_profile_text(context, table);
  EXPECT_NE(text.find("\n" + fits + " "), std::string::npos) << text;
  // The long name ends its line, and the figures follow on the next one behind 44 blanks, so that
  // they stay in their columns.
  EXPECT_NE(text.find("\n" + longer + "\n" + std::string(44, ' ') + " "), std::string::npos) << text;
  x_hash_table_free(table);
  fe_release(context);
}

// Every context that profiles is printed once and stops profiling.
TEST(Profile, PrintingAllProfilesStopsEveryContext) {
  fake_context_struct *first = fake_context_new();
  fake_context_struct *second = fake_context_new();
  // Never starts profiling, so it must not add a third header to the printout.
  fake_context_struct *idle = fake_context_new();
  ASSERT_TRUE(fe_context_start_profiling(first, nullptr));
  ASSERT_TRUE(fe_context_start_profiling(second, nullptr));
  run(first, "first-kernel", 3);
  run(second, "second-kernel", 3);
  testing::internal::CaptureStderr();
  print_all_profiles();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first->profile_table, nullptr);
  EXPECT_EQ(second->profile_table, nullptr);
  // Counts the places where the needle occurs, moving on one character after each match until find
  // reports none.
  auto count = [&](const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("** Context "), 2u) << text;
  EXPECT_EQ(count("first-kernel"), 1u);
  EXPECT_EQ(count("second-kernel"), 1u);
  // Nothing is left to print at exit or when they go.
  testing::internal::CaptureStderr();
  fe_release(first);
  fe_release(second);
  fe_release(idle);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A fill image drawn into the back end's destination: the printout after
// the render has the header, the column line and the fill kernel's row.
TEST(Profile, PrintoutAfterARender) {
  fake_context_struct *context = fake_context_new();
  ASSERT_TRUE(fe_context_start_profiling(context, nullptr));
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  fe_image_struct *fill = fe_image_operator_new(nullptr, FE_OPERATOR_FILL, red.get());
  // The heap starts out in this array, so the array has to outlive it. The tree works in the heap
  // and is freed first, then the heap.
  alignas(16) unsigned char memory[16384];
  x_heap *heap = x_heap_new_with_ptr(8192, memory, sizeof memory);
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, heap);
  // 100 * 50 is 5000 pixels, the 0.005 MP expected in the header and in the row.
  const DXRect rect = DXRectMake(0, 0, 100, 50);
  fe_tree_render_image(tree, fill, nullptr, nullptr, FE_FORMAT_BGRA_8, true, &rect, nullptr, nullptr, nullptr,
                       nullptr);
  fe_tree_context_free(tree);
  x_heap_free(heap);
  fe_release(fill);
  // Without a quad there would be no row, and the patterns below would fail for the wrong reason.
  ASSERT_FALSE(fake_log(context).quads.empty());

  // The capture must start before the release, since the release does the printing.
  testing::internal::CaptureStderr();
  fe_release(context);  // a context that profiles prints its table when it goes
  const std::string text = testing::internal::GetCapturedStderr();
  // A null pointer is printed as "0x0" or "(nil)" depending on the C library, so both are allowed.
  // Time and rate differ from run to run and are matched by shape only; the area is exact.
  const std::regex header(
      "^\n\n *\\*\\* Context (0x0|\\(nil\\)) \\(output 0\\.005 MP; total [0-9.e+-]+ s; [0-9.e+-]+ MP/s\\) \\*\\*\n\n");
  EXPECT_TRUE(std::regex_search(text, header)) << text;
  // The search starts behind the two leading newlines, so the position found is 2 plus the length
  // of the header.
  const size_t line = text.find('\n', 2);
  EXPECT_EQ(line, 2 + 75u) << "the header is right-aligned in 75 columns";
  // This line is 75 wide as well: 44 for the name, then 7, 6, 9 and 9 for the figures.
  EXPECT_NE(text.find("\n\n                                      Kernel   Time Quads       MP     MP/s\n"),
            std::string::npos)
      << text;
  // The name is right-aligned, hence the blanks before it. Time, quad count and rate are left
  // open.
  const std::regex row("\n +_JXFill +[0-9.e+-]+ +[0-9]+ +0\\.005 +[0-9.e+-]+\n");
  EXPECT_TRUE(std::regex_search(text, row)) << text;
}

}  // namespace
