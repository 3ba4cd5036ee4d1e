#include "platform/runtime/autorelease_pool.h"

#include <vector>

#include "platform/runtime/object.h"

namespace {

// One per thread: the pending references, and for each open pool the index
// of its first reference in them.
struct PoolStack {
  std::vector<MRObject*> objects;
  std::vector<size_t> marks;

  // Releases everything from index `from` on, most recent first; releases
  // may autorelease more objects, which are released in the same loop.
  void drainFrom(size_t from) {
    while (objects.size() > from) {
      MRObject* object = objects.back();
      objects.pop_back();
      object->release();
    }
  }

  ~PoolStack() { drainFrom(0); }
};

PoolStack& stack() {
  thread_local PoolStack s;
  return s;
}

}  // namespace

MRAutoreleasePool::MRAutoreleasePool() {
  PoolStack& s = stack();
  depth_ = s.marks.size();
  s.marks.push_back(s.objects.size());
}

MRAutoreleasePool::~MRAutoreleasePool() {
  PoolStack& s = stack();
  if (depth_ >= s.marks.size()) return;
  size_t from = s.marks[depth_];
  // Inner pools still open (only possible when pools are not nested
  // lexically) end with this one.
  s.drainFrom(from);
  s.marks.resize(depth_);
}

void MRAutoreleasePool::drain() {
  PoolStack& s = stack();
  if (depth_ >= s.marks.size()) return;
  s.drainFrom(s.marks[depth_]);
  // Inner pools opened later are gone with their contents.
  s.marks.resize(depth_ + 1);
}

size_t MRAutoreleasePool::pendingCount() { return stack().objects.size(); }

void MRAutoreleasePoolAdd(MRObject* object) { stack().objects.push_back(object); }
