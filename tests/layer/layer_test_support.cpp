/*
 * Collects the keys that observers and actions receive, in arrival order with repeats kept, and
 * counts commits through a static hook. The fixture commits a leftover transaction, then drains
 * the main queue, around each test.
 */
#include "tests/layer/layer_test_support.h"

#include "layer/commit/context_commit.h"
#include "layer/transaction/transaction.h"
#include "platform/libsystem/work_queue.h"

namespace {

void runAction(MRObject* self, MRSelector, MRObject* key, MRObject*, MRObject*) {
  static_cast<LayerAction*>(self)->keys.push_back(static_cast<MRString*>(key)->UTF8String());
}

}  // namespace

MR_DEFINE_CLASS(LayerObserver, MRObject)
MR_DEFINE_CLASS(LayerAction, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("runActionForKey:object:arguments:"), &runAction);
})
MR_DEFINE_CLASS(ActionLayer, LVLayer)

void LayerObserver::observeValueForKeyPath(const MRString* keyPath, MRObject*, const MRDictionary*, void*) {
  keys.push_back(keyPath->UTF8String());
}

int LayerObserver::count(const char* key) const {
  int n = 0;
  // The comparison adds 1 or 0, so position, bounds, position gives 2 for position.
  for (const std::string& k : keys) n += k == key;
  return n;
}

MRObject* ActionLayer::actionForKey(const MRString*) { return action.get(); }

Ref<MRString> Str(const char* text) { return MRString::stringWithUTF8String(text); }

CommitRecorder::CommitRecorder() {
  // The recorder travels as a raw pointer, so it must stay at its address until its destructor
  // clears the hook.
  LV::Context::set_commit_hook(
      [](LV::Transaction*, void* info) {
        auto* self = static_cast<CommitRecorder*>(info);
        ++self->commits_;
        // Runs after the increment, so the first call sees a count of 1.
        if (self->onCommit) self->onCommit(self);
      },
      this);
}

CommitRecorder::~CommitRecorder() { LV::Context::set_commit_hook(nullptr, nullptr); }

void DrainMainQueue() {
  while (sys::main_queue_has_jobs()) sys::main_queue_drain();
}

void LayerTest::SetUp() {
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  DrainMainQueue();
}

void LayerTest::TearDown() {
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  DrainMainQueue();
  // A lock left unbalanced fails the test here.
  if (LV::Transaction* t = LV::Transaction::current_record()) {
    EXPECT_EQ(t->lock_depth, 0u);
  }
}
