// A forked child's copies of its parent's contexts: the names they held in
// the parent's port space mean nothing in the child's, whose fresh space
// hands the same names out again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/mach/mach_port.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

mach_port_t new_send_right() {
  mach_port_t port = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND);
  return port;
}

// The child's side; 0 when all went well, else the number of the first
// check that failed.
int child_checks(Context *parents, mach_port_t parents_port, mach_port_t parents_client) {
  // Neither look-up finds the parent's context by its old names.
  if (Context::context_by_server_port(parents_port, parents->id())) return 10;
  if (Context::context_by_client_port(parents_client)) return 11;
  // The child's contexts are given the parent's names again. Names count up
  // from the start of the fresh space, and the parent may have used many
  // before this test: the names below the parent's are spent on spare rights
  // (after the first context, which also makes the server's port set).
  std::vector<Ref<Context>> made;
  Context *reusing = nullptr;
  // How far the parent's name lies depends on how many names the tests
  // before this one used; a few hundred contexts reach it.
  for (int i = 0; i < 512 && !reusing; ++i) {
    made.push_back(make_context());
    const mach_port_t got = made.back()->server_port();
    if (got == parents_port) reusing = made.back().get();
    if (got >= parents_port) break;
    mach_port_name_t last = got;
    mach_port_type_t used = 0;
    while (mach_port_type(mach_task_self(), last + 1, &used) == KERN_SUCCESS) ++last;
    while (last + 1 < parents_port) {
      if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &last) != KERN_SUCCESS) return 19;
    }
  }
  if (!reusing) return 12;
  const mach_port_t client = new_send_right();
  reusing->set_client_ports(client, MACH_PORT_NULL);
  if (Context::context_by_server_port(parents_port, reusing->id()).get() != reusing) return 13;
  if (Context::context_by_client_port(client).get() != reusing) return 14;
  // The parent's context, destroyed in the child, leaves the child's
  // entries and rights alone.
  parents->destroy();
  if (Context::context_by_server_port(parents_port, reusing->id()).get() != reusing) return 15;
  if (Context::context_by_client_port(client).get() != reusing) return 16;
  mach_port_type_t type = 0;
  if (mach_port_type(mach_task_self(), parents_port, &type) != KERN_SUCCESS || !(type & MACH_PORT_TYPE_RECEIVE))
    return 17;
  if (mach_port_type(mach_task_self(), client, &type) != KERN_SUCCESS || !(type & MACH_PORT_TYPE_SEND)) return 18;
  for (Ref<Context> &c : made) c->destroy();
  return 0;
}

TEST(ContextFork, AChildForgetsItsParentsPortNames) {
  Ref<Context> parents = make_context();
  const mach_port_t port = parents->server_port();
  ASSERT_NE(port, MACH_PORT_NULL);
  const mach_port_t client = new_send_right();
  ASSERT_NE(client, MACH_PORT_NULL);
  parents->set_client_ports(client, MACH_PORT_NULL);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(child_checks(parents.get(), port, client));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent's context and its names are untouched.
  EXPECT_EQ(Context::context_by_server_port(port, parents->id()).get(), parents.get());
  EXPECT_EQ(Context::context_by_client_port(client).get(), parents.get());
  parents->destroy();
  EXPECT_EQ(Context::context_by_server_port(port, parents->id()), nullptr);
}

}  // namespace
