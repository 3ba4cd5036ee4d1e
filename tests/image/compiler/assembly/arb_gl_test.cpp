// Loads assembled ARB fragment programs into a real OpenGL context.
#include <gtest/gtest.h>

#include <string>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/ir/program_limits.h"
#include "tests/image/compiler/assembly/arb_test_programs.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/gl_context.h"
#include "tests/image/compiler/read_program.h"

// The Mesa driver keeps a few allocations of its own until the process ends;
// the leak checker of sanitizer builds is told to leave the driver alone.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libgallium\n";
}

TEST(CompilerArbWriterGL, AssembledProgramsLoad) {
  gl_context &context = gl_context::get();
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  const gl_arb &gl = context.gl();
  int32_t limits[SL_LIMIT_COUNT];
  driver_limits(gl, limits);
  for (const char *text : arb_test_programs) {
    std::string error;
    sl_program_struct *p = read_program(text, &error);
    ASSERT_NE(p, nullptr) << error;
    heap_text assembled(sl_program_assemble(p, limits, "2024 The Helvin Authors"));
    sl_program_free(p);
    ASSERT_NE(assembled.text, nullptr) << text;
    std::string message;
    EXPECT_EQ(load(gl, assembled.str(), &message), -1) << message << "\n" << assembled.str();
  }
}

TEST(CompilerArbWriterGL, EmptyProgramLoads) {
  gl_context &context = gl_context::get();
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  sl_program_struct *p = sl_program_new();
  p->target = 0x10011;
  heap_text assembled(sl_program_assemble(p, nullptr, nullptr));
  sl_program_free(p);
  std::string message;
  EXPECT_EQ(load(context.gl(), assembled.str(), &message), -1) << message;
}

TEST(CompilerArbWriterGL, DriverRejectsBrokenText) {
  // Makes sure the loading check above can fail at all.
  gl_context &context = gl_context::get();
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  std::string message;
  EXPECT_NE(load(context.gl(), "!!ARBfp1.0\nMOV o0, nothing;\nEND\n", &message), -1);
}
