#ifndef HELVIN_PLATFORM_RUNTIME_AUTORELEASE_POOL_H
#define HELVIN_PLATFORM_RUNTIME_AUTORELEASE_POOL_H

#include "helvin/HelvinExport.h"

// An autorelease pool collects references handed over by autorelease() on
// its thread and releases them when it ends, most recent first. Pools are
// per thread and nest: autorelease() goes to the innermost pool of the
// calling thread. Objects that a release during the drain autoreleases go
// to the draining pool and are released in the same drain.
//
//   {
//     MRAutoreleasePool pool;
//     ...  // objects autoreleased here are released at the closing brace
//   }
//
// References autoreleased while a thread has no pool are released when the
// thread ends (so nothing leaks).

#include <cstddef>

class HELVIN_EXPORT MRAutoreleasePool {
 public:
  MRAutoreleasePool();
  ~MRAutoreleasePool();
  MRAutoreleasePool(const MRAutoreleasePool&) = delete;
  MRAutoreleasePool& operator=(const MRAutoreleasePool&) = delete;

  // Releases what this pool holds now; the pool stays in place.
  void drain();

  // The number of references waiting in this thread's pools (for tests and
  // diagnostics).
  static size_t pendingCount();

 private:
  size_t depth_;  // index of this pool on the thread's pool stack
};

#endif
