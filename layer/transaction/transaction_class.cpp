/*
 * Forwards static calls to the calling thread's LV::Transaction record, where the nesting count,
 * the lock depth and the values of each level live. Reads go through get(), which yields null when
 * nothing is open, and writes through ensure(). Access by key interns the name and looks for a row
 * in a small table: a key with a row is sent as a message to the class, reaches a thunk and from
 * there the typed accessor, while another key is stored in the level as an object pointer. Row,
 * thunk and accessor must therefore agree on the value's C++ type.
 */
#include "layer/transaction/transaction_class.h"

#include <atomic>

#include "helvin/LVTransaction.h"
#include "layer/commit/context_commit.h"
#include "toolkit/layer_atoms.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_continuation.h"
#include "layer/model/value_type.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/log.h"
#include "platform/runtime/message.h"

extern "C" {
const char kLVTransactionAnimationDuration[] = "animationDuration";
const char kLVTransactionAnimationTimingFunction[] = "animationTimingFunction";
const char kLVTransactionCompletionBlock[] = "completionBlock";
const char kLVTransactionDisableActions[] = "disableActions";
// This key and the next have no row in kTransactionProperties, so access by key treats them like
// custom keys.
const char kLVTransactionCommitTime[] = "commitTime";
const char kLVTransactionAnimationDelegate[] = "animationDelegate";
}

namespace {

// The keys with accessors of their own.
struct TransactionProperty {
  LVAtom atom;
  const char* setter;
  const char* getter;
  // Selects the C++ signature used to send both selectors, so it must match the thunks registered
  // for them below.
  _LVValueType type;
};
constexpr TransactionProperty kTransactionProperties[] = {
    {lv_atom::animationDuration, "setAnimationDuration:", "animationDuration", kLVValueDouble},
    {lv_atom::animationTimingFunction, "setAnimationTimingFunction:", "animationTimingFunction",
     kLVValueRetainedPointer},
    {lv_atom::completionBlock, "setCompletionBlock:", "completionBlock", kLVValueBlock},
    {lv_atom::disableActions, "setDisableActions:", "disableActions", kLVValueChar},
};

// Null means the key has no accessor and its value is stored as a plain object.
const TransactionProperty* propertyFor(LVAtom atom) {
  for (const TransactionProperty& p : kTransactionProperties) {
    if (p.atom == atom) return &p;
  }
  return nullptr;
}

// Method-table forms of the accessors (the by-selector access of the keys).
double getDuration(MRObject*, MRSelector) { return LVTransaction::animationDuration(); }
void setDuration(MRObject*, MRSelector, double v) { LVTransaction::setAnimationDuration(v); }
MRObject* getTiming(MRObject*, MRSelector) { return LVTransaction::animationTimingFunction(); }
void setTiming(MRObject*, MRSelector, MRObject* v) { LVTransaction::setAnimationTimingFunction(v); }
LVBlockValue getBlock(MRObject*, MRSelector) { return LVBlockValue{LVTransaction::completionBlock()}; }
void setBlock(MRObject*, MRSelector, LVBlockValue v) { LVTransaction::setCompletionBlock(v.block); }
// The flag travels as a signed char, to match kLVValueChar; setDisable turns any non-zero value
// into true, so 2 reads back as 1.
signed char getDisable(MRObject*, MRSelector) { return LVTransaction::disableActions() ? 1 : 0; }
void setDisable(MRObject*, MRSelector, signed char v) { LVTransaction::setDisableActions(v != 0); }

void setValueForKeyThunk(MRObject*, MRSelector, MRObject* value, MRObject* key) {
  LVTransaction::setTransactionValue_forKey(value, static_cast<MRString*>(key));
}
// A table method returns a plain pointer: the boxed value is autoreleased.
MRObject* valueForKeyMethod(MRObject*, MRSelector, MRObject* key) {
  // leak() hands the reference held by the Ref over to the autorelease pool; otherwise the Ref
  // would give it up on return as well.
  Ref<MRObject> value = LVTransaction::transactionValueForKey(static_cast<MRString*>(key));
  return value ? value.leak()->autorelease() : nullptr;
}

// The callback timer (layer/transaction/callback_timer.cpp) made on another thread is
// added to the main thread's run loop by performing this on the main
// thread.
void addTimer(MRObject*, MRSelector, MRObject* timer) {
  // The cast below is unchecked, so null and objects of other classes are dropped here.
  if (timer && timer->isKindOfClass(BQRunLoopTimer::classRecord()))
    BQRunLoop::main()->addTimer(static_cast<BQRunLoopTimer*>(timer), kBQRunLoopCommonModes);
}

}  // namespace

MR_DEFINE_CLASS(LVTransaction, MRObject, [](MRClass* cls) {
  // The one instance method: it has to be performed on an object, while the rest are sent to the
  // class.
  cls->addMethod(MR_SELECTOR("_addTimer:"), &addTimer);
  cls->addClassMethod(MR_SELECTOR("animationDuration"), &getDuration);
  cls->addClassMethod(MR_SELECTOR("setAnimationDuration:"), &setDuration);
  cls->addClassMethod(MR_SELECTOR("animationTimingFunction"), &getTiming);
  cls->addClassMethod(MR_SELECTOR("setAnimationTimingFunction:"), &setTiming);
  cls->addClassMethod(MR_SELECTOR("completionBlock"), &getBlock);
  cls->addClassMethod(MR_SELECTOR("setCompletionBlock:"), &setBlock);
  cls->addClassMethod(MR_SELECTOR("disableActions"), &getDisable);
  cls->addClassMethod(MR_SELECTOR("setDisableActions:"), &setDisable);
  cls->addClassMethod(MR_SELECTOR("valueForKey:"), &valueForKeyMethod);
  cls->addClassMethod(MR_SELECTOR("setValue:forKey:"), &setValueForKeyThunk);
})

void LVTransaction::begin() {
  // push() opens the transaction itself. ensure() would first open an implicit one, and this level
  // would then be nested inside it.
  if (LV::Transaction* t = LV::Transaction::ensure_exists()) t->push();
}

// Closes one level, and does nothing when none is open. Starting from nothing, begin, begin,
// commit, commit takes the nesting through 1, 2, 1, and only the last call commits the changes.
void LVTransaction::commit() {
  if (LV::Transaction* t = LV::Transaction::get()) t->pop();
}

// Affects implicit transactions only. At nesting 2 or more it just marks the flush as pending, and
// the pop that returns to 1 commits.
void LVTransaction::flush() {
  if (LV::Transaction* t = LV::Transaction::get()) t->flush();
}

void LVTransaction::lock() {
  if (LV::Transaction* t = LV::Transaction::ensure()) t->lock();
}

// Uses ensure() because the lock depth outlives a commit: after lock, commit, unlock, get() would
// find nothing open and the global lock would stay held.
void LVTransaction::unlock() {
  if (LV::Transaction* t = LV::Transaction::ensure()) t->unlock();
}

double LVTransaction::animationDuration() {
  // The default stands unless some level holds a value. An outer 1.0 is seen from an inner level
  // that sets none.
  double duration = 0.25;
  if (LV::Transaction* t = LV::Transaction::get()) t->get_value(lv_atom::animationDuration, kLVValueDouble, &duration);
  return duration;
}

void LVTransaction::setAnimationDuration(double duration) {
  // The value goes into the innermost level and disappears when that level is popped.
  if (LV::Transaction* t = LV::Transaction::ensure()) t->set_value(lv_atom::animationDuration, kLVValueDouble, &duration);
}

MRObject* LVTransaction::animationTimingFunction() {
  MRObject* function = nullptr;
  if (LV::Transaction* t = LV::Transaction::get())
    t->get_value(lv_atom::animationTimingFunction, kLVValueRetainedPointer, &function);
  return function;
}

void LVTransaction::setAnimationTimingFunction(MRObject* function) {
  if (LV::Transaction* t = LV::Transaction::ensure())
    t->set_value(lv_atom::animationTimingFunction, kLVValueRetainedPointer, &function);
}

bool LVTransaction::disableActions() {
  signed char disable = 0;
  if (LV::Transaction* t = LV::Transaction::get()) t->get_value(lv_atom::disableActions, kLVValueChar, &disable);
  return disable != 0;
}

void LVTransaction::setDisableActions(bool disable) {
  // The value is passed as an untyped pointer, so the variable must have exactly the type that
  // kLVValueChar stands for.
  signed char value = disable ? 1 : 0;
  if (LV::Transaction* t = LV::Transaction::ensure()) t->set_value(lv_atom::disableActions, kLVValueChar, &value);
}

MRObject* LVTransaction::completionBlock() {
  LVBlockValue block;
  if (LV::Transaction* t = LV::Transaction::get()) t->get_value(lv_atom::completionBlock, kLVValueBlock, &block);
  return block.block;
}

void LVTransaction::setCompletionBlock(MRObject* block) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LVBlockValue current;
  t->get_value(lv_atom::completionBlock, kLVValueBlock, &current);
  // Setting the block already in force stops here, so it does not get a second continuation.
  if (current.block == block) return;
  LVBlockValue value{block};
  t->set_value(lv_atom::completionBlock, kLVValueBlock, &value);
  t->set_continuation(block);
}

Ref<MRObject> LVTransaction::transactionValueForKey(const MRString* key) {
  LVAtom atom = LVInternAtom(key, false);
  if (!atom) return nullptr;
  // Keys with a row answer with their default too: animationDuration gives a boxed 0.25 when
  // nothing is set, where an unset custom key gives null.
  if (const TransactionProperty* p = propertyFor(atom)) {
    MRSelector getter = MRSelectorRegisterName(p->getter);
    const MRClass* cls = classRecord();
    switch (p->type) {
      case kLVValueDouble: {
        double v = MRSend<double>(cls, getter);
        return LVValueBox(kLVValueDouble, &v);
      }
      case kLVValueChar: {
        signed char v = MRSend<signed char>(cls, getter);
        return LVValueBox(kLVValueChar, &v);
      }
      case kLVValueBlock:
        return Ref<MRObject>(MRSend<LVBlockValue>(cls, getter).block);
      default:
        return Ref<MRObject>(MRSend<MRObject*>(cls, getter));
    }
  }
  LV::Transaction* t = LV::Transaction::get();
  if (!t) return nullptr;
  MRObject* value = nullptr;
  // Must name the same type as the generic store in setTransactionValue_forKey.
  t->get_value(atom, kLVValueRetainedPointer, &value);
  return Ref<MRObject>(value);
}

void LVTransaction::setTransactionValue_forKey(MRObject* value, const MRString* key) {
  LVAtom atom = LVInternAtom(key, true);
  if (!atom) return;
  // Each case returns, so a known key never reaches the generic store at the end; that would file
  // an object pointer under an atom whose accessor expects, say, a double.
  if (const TransactionProperty* p = propertyFor(atom)) {
    MRSelector setter = MRSelectorRegisterName(p->setter);
    const MRClass* cls = classRecord();
    switch (p->type) {
      case kLVValueDouble: {
        // This 0 is what gets sent if unboxing leaves the variable alone.
        double v = 0;
        LVValueRunoUnbox(value, kLVValueDouble, &v);
        MRSend<void>(cls, setter, v);
        return;
      }
      case kLVValueChar: {
        signed char v = 0;
        LVValueRunoUnbox(value, kLVValueChar, &v);
        MRSend<void>(cls, setter, v);
        return;
      }
      case kLVValueBlock:
        MRSend<void>(cls, setter, LVBlockValue{value});
        return;
      default:
        MRSend<void>(cls, setter, value);
        return;
    }
  }
  if (LV::Transaction* t = LV::Transaction::ensure()) t->set_value(atom, kLVValueRetainedPointer, &value);
}

bool LVTransaction::beginWithoutBlocking() {
  static std::atomic<bool> logged{false};
  // The exchange lets exactly one caller in the process see false, so the message is logged once
  // even when threads race.
  if (!logged.exchange(true)) MRLog("+[LVTransaction beginWithoutBlocking] is obsolete, use +begin instead");
  begin();
  return true;
}

void LVTransaction::synchronize() {
  // An open transaction is only reported; the synchronisation still goes ahead.
  if (LV::Transaction::get()) MRLog("+[LVTransaction synchronize] called within transaction");
  LV::Context::synchronize();
}

uint32_t LVTransaction::currentState() { return LV::Transaction::current_state(); }
