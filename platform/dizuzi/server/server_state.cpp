/*
 * Finds out whether a GL pixel format can be had by choosing one, once per process, and answers
 * later questions from the remembered result.
 */
#include "platform/dizuzi/server/server_state.h"

#include <mutex>

#include "platform/dizuzi/gl/dxl.h"

namespace {

bool g_has_display = false;
std::once_flag g_asked;

void ask_display() {
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  if (DXLChoosePixelFormat(attributes, &format, &count) == kDXLNoError && count > 0) g_has_display = true;
  if (format != nullptr) DXLReleasePixelFormat(format);
}

}  // namespace

bool DXSServerOperationState(int32_t operation) {
  if (operation != kDXSServerOperationAcceleratedClients) return false;
  // Concurrent first callers wait here, so the flag is settled before it is read.
  std::call_once(g_asked, ask_display);
  return g_has_display;
}
