// Window filters of the window-server client: archived image filters kept
// per connection, and which windows they were added to. There is no window
// server on this platform, so the filters are only kept in the process;
// nothing applies them to a window's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dizuzi/server/region.h"

// Besides the window server's common codes (region.h).
enum : int32_t { kDXSErrorNoSuchFilter = 1002 };

// Keeps a copy of the archive under a new id (never 0) of the connection.
int32_t DXSNewJXFilter(uint32_t cid, const void* archive, size_t length, uint32_t* filter_id);
// Replaces the values archive of the filter.
int32_t DXSSetJXFilterValues(uint32_t cid, uint32_t filter_id, const void* archive, size_t length);
int32_t DXSAddWindowFilter(uint32_t cid, uint32_t window_id, uint32_t filter_id, uint32_t flags);
int32_t DXSRemoveWindowFilter(uint32_t cid, uint32_t window_id, uint32_t filter_id);
int32_t DXSReleaseJXFilter(uint32_t cid, uint32_t filter_id);

// What the process keeps of a filter, for tests and diagnostics: false for
// an unknown filter.
struct DXSJXFilterState {
  std::vector<uint8_t> archive;
  std::vector<uint8_t> values;  // the last values archive, or empty
  std::vector<uint32_t> windows;
};
bool DXSCopyJXFilterState(uint32_t cid, uint32_t filter_id, DXSJXFilterState* state);
