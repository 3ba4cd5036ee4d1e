// LVTransaction: the object-class face of the calling thread's transaction.
// Class methods open, commit and flush transactions, take the global layer
// lock, and read and set the values of the current nesting level. Setters
// and lock/unlock open an implicit transaction when none is open; getters
// never open one.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class HELVIN_EXPORT LVTransaction : public MRObject {
  MR_DECLARE_CLASS(LVTransaction, MRObject)

 public:
  static void begin();
  static void commit();
  static void flush();
  static void lock();
  static void unlock();

  // 0.25 when not set.
  static double animationDuration();
  static void setAnimationDuration(double duration);
  static MRObject* animationTimingFunction();
  static void setAnimationTimingFunction(MRObject* function);
  static bool disableActions();
  static void setDisableActions(bool disable);
  // A block object (LVBlock) run on the main queue once the transaction
  // and every animation added in it have finished.
  static MRObject* completionBlock();
  static void setCompletionBlock(MRObject* block);

  // The class methods valueForKey: and setValue:forKey: (named apart from
  // the instance methods of key-value access).
  static Ref<MRObject> transactionValueForKey(const MRString* key);
  static void setTransactionValue_forKey(MRObject* value, const MRString* key);

  static bool beginWithoutBlocking();
  static void synchronize();
  static uint32_t currentState();
};
