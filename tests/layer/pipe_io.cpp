/*
 * Carries a small request and answer protocol over two pipes between a test and its forked child.
 * The parent sends a four-byte id, and the child replies with a four-byte length and then that
 * many bytes of text, in host byte order since both ends run the same program. The child's ready
 * byte has to be taken off the answer pipe before the first ask_tree, or it would be read as part
 * of a length.
 */
#include "tests/layer/pipe_io.h"

#include <unistd.h>

#include "helvin/LVRenderServer.h"

namespace pipe_io {

bool read_all(int fd, void* bytes, size_t n) {
  auto* at = static_cast<char*>(bytes);
  while (n) {
    ssize_t got = read(fd, at, n);
    if (got <= 0) return false;
    at += got;
    n -= size_t(got);
  }
  return true;
}

bool write_all(int fd, const void* bytes, size_t n) {
  auto* at = static_cast<const char*>(bytes);
  while (n) {
    ssize_t put = write(fd, at, n);
    if (put <= 0) return false;
    at += put;
    n -= size_t(put);
  }
  return true;
}

int serve_trees(const std::string& name, int requests, int answers, std::string (*tree_text)(uint32_t)) {
  if (!LVRenderServerStart() || !LVRenderServerRegister(name.c_str())) return 10;
  const char ready = 'r';
  if (!write_all(answers, &ready, 1)) return 11;
  uint32_t id = 0;
  while (read_all(requests, &id, sizeof id) && id != 0) {
    const std::string shown = tree_text(id);
    const uint32_t n = uint32_t(shown.size());
    if (!write_all(answers, &n, sizeof n) || !write_all(answers, shown.data(), n)) return 12;
  }
  return 0;
}

std::string ask_tree(int requests, int answers, uint32_t id) {
  uint32_t n = 0;
  if (!write_all(requests, &id, sizeof id) || !read_all(answers, &n, sizeof n)) return "(no answer)";
  std::string shown(n, '\0');
  if (!read_all(answers, shown.data(), n)) return "(no answer)";
  return shown;
}

Child fork_client(int (*client)(const std::string& name, int out, int in), const std::string& name) {
  Child child;
  int up[2], down[2];
  if (pipe(up) != 0) return child;
  if (pipe(down) != 0) {
    close(up[0]);
    close(up[1]);
    return child;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    // _exit skips the atexit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(client(name, up[1], down[0]));
  }
  // If the parent kept up[1] open, its reads on up[0] would not see end of file once the child is
  // gone.
  close(up[1]);
  close(down[0]);
  if (pid < 0) {
    close(up[0]);
    close(down[1]);
    return child;
  }
  child.pid = pid;
  child.from_child = up[0];
  child.to_child = down[1];
  return child;
}

}  // namespace pipe_io
