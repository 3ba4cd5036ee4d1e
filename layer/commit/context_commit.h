// The commit of a transaction's changes to the render contexts:
// LV::Transaction::commit gathers the commands, roots and deletions of a
// commit cycle and hands the transaction to Context::commit_transaction.
// The commit entry points are members of the client context.
#pragma once

#include "layer/commit/context.h"
