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

// Asks such a server for the tree of a context; "(no answer)" when the
// pipes failed.
std::string ask_tree(int requests, int answers, uint32_t id);

}  // namespace pipe_io
