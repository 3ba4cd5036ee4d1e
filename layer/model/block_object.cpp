/*
 * Makes block objects, whose copy is the same object with one more reference.
 */
#include "layer/model/block_object.h"

MR_DEFINE_CLASS(LVBlock, MRObject)

Ref<LVBlock> LVBlock::blockWithFunction(Function function) { return MRMake<LVBlock>(std::move(function)); }

Ref<MRObject> LVBlock::copy() const { return Ref<MRObject>(const_cast<LVBlock*>(this)); }
