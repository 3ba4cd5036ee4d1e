// RAW work in a child process (image_decode_raw_isolated.h).

#include "platform/dizuzi/image_decode_raw_isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/libsystem/log.h"

#if defined(__SANITIZE_THREAD__)
#define HELVIN_RAW_CHILD_ONE_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HELVIN_RAW_CHILD_ONE_THREAD 1
#endif
#endif

#ifdef HELVIN_RAW_CHILD_ONE_THREAD
// LibRaw's OpenMP runtime, when it is loaded.
extern "C" void omp_set_num_threads(int) __attribute__((weak));
#endif

namespace dx {

namespace {

// The header goes through the pipe in one write that never waits for the
// reader: it must fit the pipe's atomic size.
constexpr size_t kMaxHeader = PIPE_BUF;

bool writeAll(int fd, const void* bytes, size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

[[noreturn]] void childMain(int out, void* header, size_t headerSize,
                            const std::function<bool(void*, int)>& work, int bulk) {
  // A fault ends the child quietly, without the handlers the parent
  // installed (a sanitizer's or a fuzzer's) and without a core file.
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t faults;
  sigemptyset(&faults);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
    signal(s, SIG_DFL);
    sigaddset(&faults, s);
  }
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  bool ok = false;
  auto run = [&] {
    try {
      ok = work(header, bulk);
    } catch (...) {
      ok = false;
    }
  };
#ifdef HELVIN_RAW_CHILD_ONE_THREAD
  // The thread sanitizer does not let a child of a threaded process start
  // threads: the work runs here, with one OpenMP thread (a team of more
  // would wait for the parent's threads).
  if (omp_set_num_threads) omp_set_num_threads(1);
  run();
#else
  try {
    std::thread thread(run);
    thread.join();
  } catch (...) {
    _exit(2);
  }
#endif
  if (!ok) _exit(1);
  _exit(writeAll(out, header, headerSize) ? 0 : 3);
}

// Waits for the child to end within the deadline; kills it after that.
// Its wait status goes to *status; false on a time-out.
bool awaitChild(pid_t pid, double timeoutSeconds, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
      }
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    // The process descriptor is readable once the child has ended; without
    // one, look again shortly.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left.count(), 2)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return true;
}

}  // namespace

IsolatedResult::~IsolatedResult() {
  if (bulk_ != nullptr) munmap(bulk_, bulkSize_);
}

bool runIsolated(const char* what, double timeoutSeconds, void* header, size_t headerSize,
                 const std::function<bool(void* header, int bulkFile)>& work, IsolatedResult* result) {
  if (header == nullptr || headerSize == 0 || headerSize > kMaxHeader || result == nullptr) return false;
  const int bulk = memfd_create("helvin-raw", MFD_CLOEXEC);
  int pipeFds[2] = {-1, -1};
  if (bulk < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
    x_log("RAW image source: no child process for the %s (%s)\n", what, strerror(errno));
    if (bulk >= 0) close(bulk);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    childMain(pipeFds[1], header, headerSize, work, bulk);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    x_log("RAW image source: no child process for the %s (%s)\n", what, strerror(errno));
    close(pipeFds[0]);
    close(bulk);
    return false;
  }
  int status = 0;
  const bool ended = awaitChild(pid, timeoutSeconds, &status);
  bool ok = false;
  if (!ended) {
    x_log("RAW image source: the %s ran longer than %g s in its child process and was stopped\n", what,
          timeoutSeconds);
  } else if (WIFSIGNALED(status)) {
    x_log("RAW image source: the %s ended by signal %d in its child process\n", what, WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // The child wrote the header before it ended: it waits in the pipe.
    size_t got = 0;
    auto* h = static_cast<unsigned char*>(header);
    while (got < headerSize) {
      ssize_t n = ::read(pipeFds[0], h + got, headerSize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == headerSize;
  }
  close(pipeFds[0]);
  if (ok) {
    struct stat s;
    if (fstat(bulk, &s) != 0) {
      ok = false;
    } else if (s.st_size > 0) {
      void* map = mmap(nullptr, static_cast<size_t>(s.st_size), PROT_READ, MAP_SHARED, bulk, 0);
      if (map == MAP_FAILED) {
        ok = false;
      } else {
        result->bulk_ = map;
        result->bulkSize_ = static_cast<size_t>(s.st_size);
      }
    }
  }
  close(bulk);
  return ok;
}

}  // namespace dx
