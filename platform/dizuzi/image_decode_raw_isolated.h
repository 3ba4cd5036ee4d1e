#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_ISOLATED_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_ISOLATED_H

// Work on untrusted bytes run in a child process, for the RAW files whose
// structure no check of ours covers (image_decode_raw.h): a fault or a
// hang of the decoder there ends only the child, and the caller gets no
// result and a log line.
//
// The child runs the work on a thread of its own (the OpenMP runtime that
// LibRaw uses keeps the threads of a parent's team in its state, and those
// do not exist in a child; a new thread starts a new team). The work fills
// a small fixed-size header, sent back through a pipe, and may write bulk
// bytes (pixels) into a shared memory file that the caller maps.

#include <cstddef>
#include <functional>

namespace dx {

class IsolatedResult {
 public:
  IsolatedResult() = default;
  IsolatedResult(const IsolatedResult&) = delete;
  IsolatedResult& operator=(const IsolatedResult&) = delete;
  ~IsolatedResult();

  // The bulk bytes the child wrote (null when none).
  const void* bulk() const { return bulk_; }
  size_t bulkSize() const { return bulkSize_; }

 private:
  friend bool runIsolated(const char* what, double timeoutSeconds, void* header, size_t headerSize,
                          const std::function<bool(void* header, int bulkFile)>& work, IsolatedResult* result);
  void* bulk_ = nullptr;
  size_t bulkSize_ = 0;
};

// Runs work(header, bulkFile) in a child process. It is true when the child
// ended normally within timeoutSeconds with work true and the whole header
// sent: then header holds the child's copy and result the bulk bytes. A
// child that faults, fails or runs too long (it is killed) gives false and
// a log line naming what.
bool runIsolated(const char* what, double timeoutSeconds, void* header, size_t headerSize,
                 const std::function<bool(void* header, int bulkFile)>& work, IsolatedResult* result);

}  // namespace dx

#endif
