// Kernels written as OpenCL C, in the per-pixel and the row-loop shape, are
// built with the platform's OpenCL compiler and run on small images; their
// results match what the same program, written as ARB text, gives on the
// OpenGL driver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/opencl/cl_transpose.h"
#include "image/compiler/opencl/cl_writer.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/opencl/cl_compare_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

// One entry of the table below: an ARB program body and how to run it. compare_kernel puts the
// header and END around the body, so an entry holds neither.
struct corpus_kernel {
  const char *name;
  const char *body;  // between "!!ARBfp1.0" and "END"
  // Number of input images, bound to units 0 up to units - 1. The body must read no unit beyond
  // that: "blend" reads texture[0] and texture[1], so it says 2.
  int units;
  // False makes compare_kernel expect no text for either target and a message on stderr; the
  // row-loop run still takes place and must match OpenGL.
  bool per_pixel;    // the per-pixel shape writes it (the row loop always does)
};

// Entry i is program.local[i] on both platforms. The bodies depend on the values: "blend" weighs
// by local[0].z = 0.25, giving 0.25*r0 + 0.75*r1, and "gamma" takes its exponents 2.2, 1.8 and
// 0.45 from local[2]. Changing one number can change several kernels.
const std::vector<cl_test_float4> test_locals = {
    {0.5f, 2.0f, 0.25f, 1.0f}, {0.75f, -0.5f, 1.5f, 0.125f}, {2.2f, 1.8f, 0.45f, 3.0f}, {3.0f, -2.0f, 0.5f, 0.25f}};

// Inputs lie in [0.05, 0.95], which keeps the functions in their domains: "scalar functions" adds
// 0.25 and so takes reciprocals, roots and logarithms of 0.3 to 1.2, while "trigonometry" maps the
// range to -2.7 (6*0.05 - 3) up to 2.7. PlacedAndFlippedDestination picks entry 4 by index, so new
// entries belong after it.
const corpus_kernel corpus[] = {
    {"constant", "MOV result.color, {0.25, 0.5, 0.75, 1.0};\n", 0, true},
    {"scale",
     "TEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\n", 1, true},
    {"blend",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
     "LRP result.color, program.local[0].z, r0, r1;\n",
     2, true},
    {"coordinates",
     "TEMP r0;\n"
     "MUL r0, fragment.texcoord[0], {0.1, 0.3, 0, 0};\n"
     "FRC r0.xy, r0;\n"
     "MOV r0.zw, {0, 0, 0.5, 1};\n"
     "MOV result.color, r0;\n",
     0, true},
    {"offset read",
     "TEMP r0, r1;\n"
     "ADD r0, fragment.texcoord[0], {1, -1, 0, 0};\n"
     "TEX r1, r0, texture[0], RECT;\n"
     "ADD r0, fragment.texcoord[0], {-2, 0.5, 0, 0};\n"
     "TEX r0, r0, texture[1], RECT;\n"
     "MAD_SAT result.color, r1, program.local[1], r0;\n",
     2, true},
    {"arithmetic",
     "TEMP r0, r1, r2, r3;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
     "SUB r2, r0, -r1;\n"
     "MAD r2, r2, program.local[1], -r0.wzyx;\n"
     "ABS r3, r2;\n"
     "FLR r3.xy, r3;\n"
     "MAX r3.z, r0.x, r1.y;\n"
     "MIN r3.w, r0.z, -r1.w;\n"
     "CMP r2, r2, r3, r0;\n"
     "SGE r3.x, r0.y, r1.x;\n"
     "SLT r3.yz, r0, r1;\n"
     "ADD r2, r2, r3;\n"
     "DP3 r3.x, r0, r1;\n"
     "DP4 r3.y, r0, program.local[0];\n"
     "DPH r3.z, r1, r0;\n"
     "MUL r3.w, r3.x, 0.5;\n"
     "XPD r1.xyz, r0, r1;\n"
     "ADD r2, r2, r3;\n"
     "MAD result.color, r1, 0.25, r2;\n",
     2, true},
    {"swizzles and saturation",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "SWZ r1, r0, w, 1, 0, x;\n"
     "MUL_SAT r1, r1, program.local[1];\n"
     "ADD_SAT r0.xy, r0, r1;\n"
     "MOV r0.zw, r1.yyzw;\n"
     "MOV result.color, r0;\n",
     1, true},
    {"scalar functions",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "ADD r0, r0, 0.25;\n"
     "RCP r1.x, r0.x;\n"
     "RSQ r1.y, r0.y;\n"
     "EX2 r1.z, r0.z;\n"
     "LG2 r1.w, r0.w;\n"
     "MUL result.color, r1, 0.5;\n",
     1, true},
    {"gamma",
     "TEMP r0;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "POW r0.x, r0.x, program.local[2].x;\n"
     "POW r0.y, r0.y, program.local[2].y;\n"
     "POW r0.z, r0.z, program.local[2].z;\n"
     "MOV result.color, r0;\n",
     1, true},
    {"power of three channels",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "POW r1.xyz, r0.y, program.local[2].x;\n"
     "MOV r1.w, r0.w;\n"
     "MOV result.color, r1;\n",
     1, true},
    {"trigonometry",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "MAD r0, r0, 6.0, -3.0;\n"
     "SIN r1.x, r0.x;\n"
     "COS r1.y, r0.y;\n"
     "SIN r1.z, r0.z;\n"
     "COS r1.w, r0.w;\n"
     "MOV result.color, r1;\n",
     1, true},
    {"distance vector",
     "TEMP r0, r1;\n"
     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
     "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
     "DST result.color, r0, r1;\n",
     2, false},
};

// Runs one kernel of the corpus every way over a destination of the size.
void compare_kernel(const corpus_kernel &k, int width, int height) {
  // An ASSERT below returns from this function alone, so the calling loop goes on to the next
  // kernel; the trace tells which kernel a failure belongs to.
  SCOPED_TRACE(k.name);
  std::string error;
  program_holder program(read_program(std::string("!!ARBfp1.0\n") + k.body + "END\n", &error));
  ASSERT_NE(program.p, nullptr) << error;
  std::vector<cl_test_image> inputs;
  // Each unit gets its own seed, so reading the wrong texture gives other numbers. The inputs are
  // 3 wider and 2 taller than the destination, 16x7 for 13x5, which keeps the two sizes distinct.
  for (int u = 0; u < k.units; u++) inputs.push_back(test_input(width + 3, height + 2, u));
  heap_text arb(sl_program_assemble(program.p, nullptr, nullptr));
  ASSERT_NE(arb.text, nullptr);
  // Rendered once, this image is the reference for each OpenCL run below.
  cl_test_image want = gl_test_render(arb.str(), width, height, test_locals, inputs, &error);
  ASSERT_FALSE(want.pixels.empty()) << error << "\n" << arb.str();

  for (uint32_t target : {SL_TARGET_OPENCL_CPU, SL_TARGET_OPENCL_GPU}) {
    // The program is retargeted in place, so the target of the last turn stays set until it is
    // assigned again.
    program.p->target = target;
    // The capture starts under the same condition as the GetCapturedStderr call that ends it;
    // gtest allows one capture of stderr at a time.
    if (!k.per_pixel) testing::internal::CaptureStderr();
    heap_text text(sl_program_assemble_cl(nullptr, program.p, nullptr, nullptr));
    if (!k.per_pixel) {
      // Refused, with the operation named.
      EXPECT_NE(testing::internal::GetCapturedStderr().find("*** "), std::string::npos);
      EXPECT_EQ(text.text, nullptr) << text.str();
      // There is no text to run for this target, but the row-loop part after the loop is still
      // reached.
      continue;
    }
    ASSERT_NE(text.text, nullptr);
    cl_test_image got = cl_test_run(text.str(), width, height, false, test_locals, inputs, &error,
                                    target == SL_TARGET_OPENCL_GPU ? 8 : 1);
    ASSERT_FALSE(got.pixels.empty()) << error;
    EXPECT_EQ(difference(want, got), "") << "per-pixel shape\n" << text.str();
  }

  // The loop ended on the GPU target, so the processor has to be set again before the four-pixel
  // form is derived.
  program.p->target = SL_TARGET_OPENCL_CPU;
  // The four-pixel form is a second program with its own holder; the one-pixel program stays with
  // the first holder.
  program_holder four(sl_cl_transpose_program(program.p));
  ASSERT_NE(four.p, nullptr);
  heap_text text(sl_program_assemble_cl(nullptr, four.p, nullptr, nullptr));
  ASSERT_NE(text.text, nullptr);
  cl_test_image got = cl_test_run(text.str(), width, height, true, test_locals, inputs, &error);
  ASSERT_FALSE(got.pixels.empty()) << error;
  EXPECT_EQ(difference(want, got), "") << "row-loop shape\n" << text.str();
}

}  // namespace

TEST(CompilerOpenCLOnDevice, CorpusMatchesOpenGL) {
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  // 13 is 3*4 + 1, so a row does not divide into whole vectors of four pixels.
  for (const corpus_kernel &k : corpus) compare_kernel(k, 13, 5);
}

TEST(CompilerOpenCLOnDevice, RowsLongerThanOneBlock) {
  // 300 pixels: one block of 256 is written inside the loop, the remaining
  // 44 by the write after it.
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  // This leaves out "constant" and "coordinates", which read no texture. Unlike 13, 300 is a
  // multiple of 4, so the rows here are whole vectors.
  for (const corpus_kernel &k : corpus)
    if (k.units > 0) compare_kernel(k, 300, 2);
}

TEST(CompilerOpenCLOnDevice, PlacedAndFlippedDestination) {
  // The area starts at (3, 2) of a larger image; flipped, its rows count
  // from the image's bottom.
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  const corpus_kernel &k = corpus[4];
  // Guards the index above: if the table is reordered, the test stops here instead of running
  // another kernel.
  ASSERT_STREQ(k.name, "offset read");
  const int width = 9, height = 3;
  std::string error;
  program_holder program(read_program(std::string("!!ARBfp1.0\n") + k.body + "END\n", &error));
  ASSERT_NE(program.p, nullptr) << error;
  // The inputs are exactly as large as the area, so the kernel's offsets of (1, -1) and (-2, 0.5)
  // reach past the edges, and both platforms must treat those reads alike.
  std::vector<cl_test_image> inputs = {test_input(width, height, 7), test_input(width, height, 8)};
  heap_text arb(sl_program_assemble(program.p, nullptr, nullptr));
  cl_test_image want = gl_test_render(arb.str(), width, height, test_locals, inputs, &error);
  ASSERT_FALSE(want.pixels.empty()) << error;
  program.p->target = SL_TARGET_OPENCL_CPU;
  program_holder four(sl_cl_transpose_program(program.p));
  // Both texts are written once and run for both orientations, so the placement has to take effect
  // through the arguments of the run, not through the text.
  heap_text pixel_text(sl_program_assemble_cl(nullptr, program.p, nullptr, nullptr));
  heap_text row_text(sl_program_assemble_cl(nullptr, four.p, nullptr, nullptr));
  for (bool flipped : {false, true})
    for (bool row_loop : {false, true}) {
      SCOPED_TRACE(std::string(flipped ? "flipped " : "") + (row_loop ? "row loop" : "per pixel"));
      cl_test_placement place{3, 2, flipped};
      // The reference was rendered without any placement, so a match shows that the kernel's
      // coordinates count from the corner of the area, not of the image.
      cl_test_image got = cl_test_run((row_loop ? row_text : pixel_text).str(), width, height, row_loop, test_locals,
                                      inputs, &error, 1, place);
      ASSERT_FALSE(got.pixels.empty()) << error;
      // The area cut out of the image, rows from the bottom of the area.
      cl_test_image area;
      area.width = width;
      area.height = height;
      for (int y = 0; y < height; y++) {
        // With place.y = 2, rows 0, 1, 2 of the area are stored rows 2, 3, 4. Flipped in an image
        // of, say, 8 rows, they are 5, 4, 3.
        int row = flipped ? got.height - (y + place.y + 1) : y + place.y;
        for (int x = 0; x < width; x++)
          for (int c = 0; c < 4; c++)
            area.pixels.push_back(got.pixels[(static_cast<size_t>(row) * static_cast<size_t>(got.width) +
                                              static_cast<size_t>(x + place.x)) * 4 + static_cast<size_t>(c)]);
      }
      EXPECT_EQ(difference(want, area), "");
      // Nothing outside the area is written.
      float outside = 0;
      // Columns 0 to 2 lie left of the area in either orientation. The probe takes the first
      // channel of these pixels in stored row 0; absolute values keep opposite signs from
      // cancelling, and a zero sum means that each is still zero.
      for (int x = 0; x < place.x; x++) outside += std::fabs(got.pixels[static_cast<size_t>(x) * 4]);
      EXPECT_EQ(outside, 0.0f);
    }
}
