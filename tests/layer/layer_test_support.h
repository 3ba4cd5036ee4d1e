// Helpers of the layer and transaction tests: an observer that counts
// notifications, an action that counts runs, a layer class whose action
// for every key is a given object, and a recorder of stand-in commits.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer/tree/layer.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

class LayerObserver : public MRObject {
  MR_DECLARE_CLASS(LayerObserver, MRObject)

 public:
  void observeValueForKeyPath(const MRString* keyPath, MRObject* object, const MRDictionary* change,
                              void* context) override;
  std::vector<std::string> keys;
  int count(const char* key) const;
};

class LayerAction : public MRObject {
  MR_DECLARE_CLASS(LayerAction, MRObject)

 public:
  std::vector<std::string> keys;
};

// A layer whose action for every key is its `action` member.
class ActionLayer : public LVLayer {
  MR_DECLARE_CLASS(ActionLayer, LVLayer)

 public:
  ActionLayer() : LVLayer(ActionLayer::classRecord()) {}
  MRObject* actionForKey(const MRString* key) override;
  Ref<LayerAction> action = MRMake<LayerAction>();
};

Ref<MRString> Str(const char* text);

// Counts the stand-in commits while alive.
class CommitRecorder {
 public:
  CommitRecorder();
  ~CommitRecorder();
  int commits() const { return commits_; }
  // Called with each commit (cycle count so far).
  void (*onCommit)(CommitRecorder* self) = nullptr;
  int commits_ = 0;
};

// Runs the jobs queued on the main queue.
void DrainMainQueue();

// Each test starts and ends with no transaction open on the test thread.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
