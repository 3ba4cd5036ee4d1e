// Runs a check in a fresh copy of the test program, for checks that expect
// process-wide state no other test has touched yet (an allocator class no
// block came from, an atom table with no atom added).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace fresh_process {

// Ends the copy with the current test's result, printing the message of
// each expectation that failed there.
[[noreturn]] inline void exit_with_result() {
  const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result->total_part_count(); ++i) {
    const testing::TestPartResult &part = result->GetTestPartResult(i);
    if (part.failed()) std::fprintf(stderr, "%s:%d: %s\n", part.file_name(), part.line_number(), part.message());
  }
  std::fflush(stderr);
  std::_Exit(result->Failed() ? 1 : 0);
}

}  // namespace fresh_process

// Runs body in a fresh copy of the program (the thread-safe death-test
// style starts one that runs only the current test); the test fails when
// any expectation of body fails there, with their messages shown.
template <typename F>
void in_fresh_process(F body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        fresh_process::exit_with_result();
      },
      testing::ExitedWithCode(0), "");
}
