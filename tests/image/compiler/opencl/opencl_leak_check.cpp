// The leak checker's last step at exit stops every thread of the process
// to scan their stacks; the OpenCL driver's worker threads, which stay
// alive until the process ends, make that step crash now and then under
// the sanitizers (depending on the process's layout). A test process that
// loaded the driver therefore skips that final check; the code under test
// there is the same the compiler's other tests run with the check on.

#include <atomic>

#include "tests/image/compiler/opencl/cl_test_runtime.h"

namespace {

std::atomic<bool> g_driver_loaded{false};

}  // namespace

void cl_test_note_driver_loaded() { g_driver_loaded.store(true); }

// Asked by the leak checker before its check at exit (when the program runs
// under it; otherwise never called).
extern "C" int __lsan_is_turned_off() { return g_driver_loaded.load() ? 1 : 0; }
