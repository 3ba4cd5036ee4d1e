// Window filters kept per connection and filter id in the process.
#include "platform/dizuzi/server/window_filter.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Filters are keyed by connection and id together, so an id looked up under another connection is
// not found. Ids come from one counter shared by the connections. The lock covers both the counter
// and the map.
struct Filters {
  std::mutex lock;
  uint32_t next = 1;
  std::map<std::pair<uint32_t, uint32_t>, DXSJXFilterState> kept;
};

Filters& filters() {
  static Filters* f = new Filters;  // lives for the process
  return *f;
}

// A null pointer is fine with length 0 and gives an empty vector; callers refuse null with any
// other length.
std::vector<uint8_t> copy_of(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return std::vector<uint8_t>(p, p + length);
}

}  // namespace

int32_t DXSNewJXFilter(uint32_t cid, const void* archive, size_t length, uint32_t* filter_id) {
  if (filter_id == nullptr || cid == 0 || (archive == nullptr && length != 0)) return kDXSErrorIllegalArgument;
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  uint32_t id = f.next++;
  // The 32-bit counter wraps to 0, which is not a valid id, so the next number is taken.
  if (id == 0) id = f.next++;
  f.kept[{cid, id}].archive = copy_of(archive, length);
  *filter_id = id;
  return kDXSErrorSuccess;
}

int32_t DXSSetJXFilterValues(uint32_t cid, uint32_t filter_id, const void* archive, size_t length) {
  if (archive == nullptr && length != 0) return kDXSErrorIllegalArgument;
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  auto it = f.kept.find({cid, filter_id});
  if (it == f.kept.end()) return kDXSErrorNoSuchFilter;
  it->second.values = copy_of(archive, length);
  return kDXSErrorSuccess;
}

// Adding the same window again succeeds without a second entry, so one removal is enough. The
// window id is stored as given, without checking that such a window exists, and the last argument
// is ignored.
int32_t DXSAddWindowFilter(uint32_t cid, uint32_t window_id, uint32_t filter_id, uint32_t) {
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  auto it = f.kept.find({cid, filter_id});
  if (it == f.kept.end()) return kDXSErrorNoSuchFilter;
  auto& windows = it->second.windows;
  if (std::find(windows.begin(), windows.end(), window_id) == windows.end()) windows.push_back(window_id);
  return kDXSErrorSuccess;
}

int32_t DXSRemoveWindowFilter(uint32_t cid, uint32_t window_id, uint32_t filter_id) {
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  auto it = f.kept.find({cid, filter_id});
  if (it == f.kept.end()) return kDXSErrorNoSuchFilter;
  auto& windows = it->second.windows;
  auto at = std::find(windows.begin(), windows.end(), window_id);
  // The filter exists but was not on this window, which gets a different code from an unknown
  // filter.
  if (at == windows.end()) return kDXSErrorIllegalArgument;
  windows.erase(at);
  return kDXSErrorSuccess;
}

// Erasing the entry drops both archives and the window list with it.
int32_t DXSReleaseJXFilter(uint32_t cid, uint32_t filter_id) {
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  if (f.kept.erase({cid, filter_id}) == 0) return kDXSErrorNoSuchFilter;
  return kDXSErrorSuccess;
}

bool DXSCopyJXFilterState(uint32_t cid, uint32_t filter_id, DXSJXFilterState* state) {
  Filters& f = filters();
  std::lock_guard<std::mutex> hold(f.lock);
  auto it = f.kept.find({cid, filter_id});
  if (it == f.kept.end()) return false;
  // A null state turns the call into a plain test for existence. Otherwise the caller gets its own
  // copy, which later changes do not touch.
  if (state != nullptr) *state = it->second;
  return true;
}
