#ifndef HELVIN_PLATFORM_DIZUZI_GL_DXL_TEST_SEAM_H
#define HELVIN_PLATFORM_DIZUZI_GL_DXL_TEST_SEAM_H

// Calls through which tests make the one software renderer look like
// another: a different renderer id and renderer string, extensions hidden
// or added, and a dispatch table whose entries a test may wrap to count or
// alter calls (limits, version text). Every change holds until DXLTestReset.

#include <cstdint>

#include "platform/dizuzi/gl/dxl.h"

extern "C" {

// The context's own dispatch table, writable.
DXLDispatch *DXLTestMutableDispatch(DXLContextObj ctx);
// The renderer id that pixel formats and renderer info report.
void DXLTestSetRendererID(int32_t id);
// The GL_RENDERER string of every context.
void DXLTestSetRendererString(const char *renderer);
// Extensions left out of, or added to, GL_EXTENSIONS of every context.
void DXLTestHideExtension(const char *name);
void DXLTestAddExtension(const char *name);
// Undoes every change above (wrapped dispatch entries stay the test's).
void DXLTestReset();
}

#endif
