// The commit of a transaction's changes to the render contexts.
//
// LV::Transaction::commit gathers the commands, roots and deletions of a
// commit cycle and hands the transaction to Context::commit_transaction,
// which lays out, displays and encodes the changed trees of every context.
// Until client contexts exist, the commit here is a stand-in that sends
// nothing (context_commit_stub.cpp); tests can watch it through the hook.
#pragma once

namespace LV {

struct Transaction;

class Context {
 public:
  // Commits the transaction's changes to every context.
  static void commit_transaction(Transaction* t);
  // Waits until every context's server has handled what was sent to it
  // (nothing to wait for while no context exists).
  static void synchronize();

  // A function the stand-in commit calls with each transaction it is given
  // (null: none). For tests of the transaction machinery.
  using CommitHook = void (*)(Transaction* t, void* info);
  static void set_commit_hook(CommitHook hook, void* info);
};

}  // namespace LV
