#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_ISOLATED_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_ISOLATED_H

// Work on untrusted bytes run in a child process, for the RAW files whose
// structure no check of ours covers (image_decode_raw.h): a fault or a
// hang of the decoder there ends only the child, and the caller gets no
// result and a log line.
//
// The child is a new copy of the running program (its executable started
// again), not a fork of this process alone: a fork of a threaded process
// inherits the locks that other threads held at that moment (of the
// memory allocator, of LibRaw's OpenMP runtime) and may wait on them for
// ever. The copy sees an environment variable and, while the program's
// static initialisers run, before its main function, hands the job to the
// handler that the RAW decoder registered and ends. Descriptors 3, 4 and 5
// of the child are the input (a shared memory file), the bulk output
// (another, for pixels) and the pipe that takes the small fixed-size
// header of the result.

#include <cstddef>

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
  friend bool runIsolated(const char* what, double timeoutSeconds, const void* job, size_t jobSize,
                          const void* input, size_t inputSize, void* header, size_t headerSize,
                          IsolatedResult* result);
  void* bulk_ = nullptr;
  size_t bulkSize_ = 0;
};

// Runs the registered job in a child process on job (a small description)
// followed by the input bytes, which the child reads as one. True when
// the child ended normally within timeoutSeconds with the job true and the
// whole header sent: then header holds the child's header and result the
// bulk bytes. A child that faults, fails or runs too long (it is killed)
// gives false, and a log line naming what unless the job just failed.
bool runIsolated(const char* what, double timeoutSeconds, const void* job, size_t jobSize, const void* input,
                 size_t inputSize, void* header, size_t headerSize, IsolatedResult* result);

// The job of a child: reads the input, fills the header (headerSize
// bytes), may write bulk bytes to bulkFile; true on success.
using IsolatedJob = bool (*)(const void* input, size_t inputSize, void* header, size_t headerSize, int bulkFile);

// In a child started by runIsolated, runs job and ends the process;
// elsewhere it does nothing. Called from a static initialiser.
void runIsolatedChildIfAsked(IsolatedJob job);

}  // namespace dx

#endif
