// The stand-in commit: no render context exists yet, so a commit sends
// nothing. It only tells the test hook.

#include <atomic>

#include "layer/context_commit.h"

namespace LV {
namespace {

std::atomic<Context::CommitHook> gHook{nullptr};
std::atomic<void*> gHookInfo{nullptr};

}  // namespace

void Context::commit_transaction(Transaction* t) {
  if (CommitHook hook = gHook.load(std::memory_order_acquire)) hook(t, gHookInfo.load(std::memory_order_acquire));
}

void Context::synchronize() {}

void Context::set_commit_hook(CommitHook hook, void* info) {
  gHookInfo.store(info, std::memory_order_release);
  gHook.store(hook, std::memory_order_release);
}

}  // namespace LV
