// What the tests that fork a client or a render server pass through pipes:
// whole reads and writes, and a forked server that answers context ids with
// the printout of that context's tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pipe_io {

// The whole of n bytes, or false when the pipe ended or failed first.
bool read_all(int fd, void* bytes, size_t n);
bool write_all(int fd, const void* bytes, size_t n);

// The forked server's loop: starts a render server, publishes it under the
// name, says so with one byte, then answers every context id read from
// requests with tree_text of it on answers, until it reads 0. The exit
// status for the child (0, or 10 to 12 for what failed).
int serve_trees(const std::string& name, int requests, int answers, std::string (*tree_text)(uint32_t));

// A forked child running client(name, write end towards the parent, read
// end from the parent) and exiting with its result. The parent keeps the
// other two ends; pid is -1 when the pipes or the fork failed.
struct Child {
  int pid = -1;
  int from_child = -1;
  int to_child = -1;
};
Child fork_client(int (*client)(const std::string& name, int out, int in), const std::string& name);

// Asks such a server for the tree of a context; "(no answer)" when the
// pipes failed.
std::string ask_tree(int requests, int answers, uint32_t id);

}  // namespace pipe_io
