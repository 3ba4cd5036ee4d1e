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
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/libsystem/log.h"

extern char** environ;

namespace dx {

namespace {

// The variable that makes a started copy of the program a child; its
// value is the header size.
constexpr char kChildVariable[] = "HELVIN_RAW_CHILD";
constexpr int kInputFile = 3, kBulkFile = 4, kHeaderPipe = 5;
// Exit codes of a child besides 0 (success) and 1 (the job failed).
constexpr int kExitSetup = 2, kExitWrite = 3, kExitNoStart = 127;

bool writeAll(int fd, const void* bytes, size_t n, off_t at = -1) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    ssize_t w = at < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    if (at >= 0) at += w;
  }
  return true;
}

// Waits for the child to end within the deadline; kills it after that.
// Its wait status goes to *status; false on a time-out.
bool awaitChild(pid_t pid, double timeoutSeconds, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  for (;;) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) {
      ended = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
      }
      break;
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
  return ended;
}

}  // namespace

IsolatedResult::~IsolatedResult() {
  if (bulk_ != nullptr) munmap(bulk_, bulkSize_);
}

bool runIsolated(const char* what, double timeoutSeconds, const void* job, size_t jobSize, const void* input,
                 size_t inputSize, void* header, size_t headerSize, IsolatedResult* result) {
  if (header == nullptr || headerSize == 0 || headerSize > PIPE_BUF || result == nullptr) return false;
  const int in = memfd_create("helvin-raw-input", MFD_CLOEXEC);
  const int bulk = memfd_create("helvin-raw-output", MFD_CLOEXEC);
  int pipeFds[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {in, bulk, pipeFds[0], pipeFds[1]})
      if (fd >= 0) close(fd);
  };
  if (in < 0 || bulk < 0 || pipe2(pipeFds, O_CLOEXEC) != 0 || !writeAll(in, job, jobSize, 0) ||
      !writeAll(in, input, inputSize, static_cast<off_t>(jobSize))) {
    x_log("RAW image source: no child process for the %s (%s)\n", what, strerror(errno));
    closeAll();
    return false;
  }
  // Everything the child needs is made before the fork: between the fork
  // and the new program only calls that take no lock are made.
  const std::string variable = std::string(kChildVariable) + "=" + std::to_string(headerSize);
  std::vector<char*> environment;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, kChildVariable, sizeof kChildVariable - 1) != 0) environment.push_back(*e);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  char name[] = "helvin-raw-child";
  char* arguments[] = {name, nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int a = fcntl(in, F_DUPFD_CLOEXEC, 10), b = fcntl(bulk, F_DUPFD_CLOEXEC, 10),
              c = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    if (a < 0 || b < 0 || c < 0 || dup2(a, kInputFile) < 0 || dup2(b, kBulkFile) < 0 || dup2(c, kHeaderPipe) < 0)
      _exit(kExitNoStart);
    execve("/proc/self/exe", arguments, environment.data());
    _exit(kExitNoStart);
  }
  close(pipeFds[1]);
  pipeFds[1] = -1;
  if (pid < 0) {
    x_log("RAW image source: no child process for the %s (%s)\n", what, strerror(errno));
    closeAll();
    return false;
  }
  int status = 0;
  bool ok = false;
  if (!awaitChild(pid, timeoutSeconds, &status)) {
    x_log("RAW image source: the %s ran longer than %g s in its child process and was stopped\n", what,
          timeoutSeconds);
  } else if (WIFSIGNALED(status)) {
    x_log("RAW image source: the %s ended by signal %d in its child process\n", what, WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitNoStart) {
    x_log("RAW image source: the child process for the %s did not start\n", what);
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
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
    x_log("RAW image source: the %s failed in its child process\n", what);
  }
  struct stat s;
  if (ok && fstat(bulk, &s) == 0 && s.st_size > 0) {
    void* map = mmap(nullptr, static_cast<size_t>(s.st_size), PROT_READ, MAP_SHARED, bulk, 0);
    if (map == MAP_FAILED) {
      ok = false;
    } else {
      result->bulk_ = map;
      result->bulkSize_ = static_cast<size_t>(s.st_size);
    }
  }
  closeAll();
  return ok;
}

void runIsolatedChildIfAsked(IsolatedJob job) {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) return;
  // A fault ends the child quietly, without the handlers that a sanitizer
  // or a fuzzer installed, and without a core file.
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t faults;
  sigemptyset(&faults);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
    signal(s, SIG_DFL);
    sigaddset(&faults, s);
  }
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
  char* end = nullptr;
  const unsigned long headerSize = std::strtoul(value, &end, 10);
  struct stat s;
  if (end == value || *end != '\0' || headerSize == 0 || headerSize > PIPE_BUF || fstat(kInputFile, &s) != 0 ||
      s.st_size <= 0)
    _exit(kExitSetup);
  const auto inputSize = static_cast<size_t>(s.st_size);
  void* input = mmap(nullptr, inputSize, PROT_READ, MAP_PRIVATE, kInputFile, 0);
  if (input == MAP_FAILED) _exit(kExitSetup);
  unsigned char header[PIPE_BUF] = {};
  bool ok = false;
  try {
    ok = job(input, inputSize, header, headerSize, kBulkFile);
  } catch (...) {
    ok = false;
  }
  if (!ok) _exit(1);
  _exit(writeAll(kHeaderPipe, header, headerSize) ? 0 : kExitWrite);
}

}  // namespace dx
