// Block objects: a piece of code held as a runtime object, so that it can be
// stored as a property value of block type (completion blocks and the like).
// Blocks are immutable: copying one retains it.
#pragma once

#include <functional>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class LVBlock : public MRObject {
  MR_DECLARE_CLASS(LVBlock, MRObject)

 public:
  using Function = std::function<void()>;

  LVBlock() = default;
  explicit LVBlock(Function function) : function_(std::move(function)) {}

  static Ref<LVBlock> blockWithFunction(Function function);

  // Runs the code; a block without code does nothing.
  void invoke() const {
    if (function_) function_();
  }

  Ref<MRObject> copy() const override;

 private:
  const Function function_;
};
