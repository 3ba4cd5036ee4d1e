// What a remote context's failed commit must not lose. When a commit's
// message cannot be sent (for another reason than a gone server) the layers'
// changes are already cleared, so the context keeps what only that message
// carried (the deletions, its commands, the roots it committed, the ids of
// dead shared memory) and its next commit sends them first, followed by the
// render copy of every layer of its trees, as for a newly attached tree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mach/mach_types.h"
#include "platform/runtime/ref.h"

class LVLayer;
class MRObject;

namespace LV {

struct CommitState;
namespace Render {
class Shmem;
}

struct UnsentCommit {
  struct Command {
    int32_t kind;
    uint64_t object;
    Ref<MRObject> value;
  };
  std::vector<uint64_t> deleted;
  std::vector<Command> commands;
  std::vector<Ref<LVLayer>> roots;
  std::vector<uint64_t> dead_shmems;
};

// The send of the commit in state failed: keeps what it carried in its
// context and forgets the shared memory first sent with it, so that both
// go out with the next commit. Before the stream is given up.
void LVCommitKeepUnsent(CommitState* state);

// At the start of a remote context's commit: the kept deletions and
// commands go into the stream, and the context's tree and kept roots are
// marked to be sent whole. Nothing when the last send did not fail.
void LVCommitReplayUnsent(CommitState* state);

// After the context's own root: the kept roots still rooted in the context.
void LVCommitUnsentRoots(CommitState* state);

// The commit went out: what was kept is dropped.
void LVCommitSent(CommitState* state);

// For tests: the next commit message fails with result instead of being
// sent (0: sent as usual).
void LVCommitFailNextSend(mach_msg_return_t result);
mach_msg_return_t LVCommitTakeInjectedSendFailure();

}  // namespace LV
