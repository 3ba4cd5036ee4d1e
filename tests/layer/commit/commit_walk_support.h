// Helpers of the commit-walk tests: render layers by client layer, and
// committing everything the test thread has open.
#pragma once

#include <cstdint>

#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "render/context/context.h"
#include "render/layers/layer.h"

class LVLayer;

namespace commit_test {

inline uint64_t idOf(const LVLayer* layer) { return reinterpret_cast<uintptr_t>(layer); }

// The render layer a render context holds for the client layer, or null.
inline LV::Render::Layer* renderLayer(LV::Render::Context* render, const LVLayer* layer) {
  return static_cast<LV::Render::Layer*>(render->lookup_object(idOf(layer), LV::Render::kTypeLayer));
}

// Closes the explicit transaction and commits the implicit one that making
// layers may have opened around it.
inline void commitAll() {
  LVTransaction::commit();
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
}

}  // namespace commit_test
