/*
 * Tests change notifications for properties set by key. Observed is the object being watched, and
 * Watcher copies each notification into a Note so that a test can inspect it after the change is
 * over. A change is reported either automatically, by setValue_forKey, or by hand, between
 * willChangeValueForKey and its matching didChangeValueForKey. A registration is identified by
 * observer, key path and, where one is given on removal, context.
 */
#include "platform/runtime/key_value_observing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

class Observed : public MRObject {
  MR_DECLARE_CLASS(Observed, MRObject)
 public:
  double level = 1;
  double quiet = 0;  // the class posts no automatic notifications for it
  Ref<Observed> inner;
};

void observedSetLevel(MRObject* self, MRSelector, double v) {
  // The check comes before the assignment, so a refused value leaves level as it was. One test
  // uses a negative number to make a change fail halfway.
  if (v < 0) MRException::raise(MRInvalidArgumentException, "negative level");
  static_cast<Observed*>(self)->level = v;
}
double observedLevel(MRObject* self, MRSelector) { return static_cast<Observed*>(self)->level; }

bool observedAutomatic(MRObject*, MRSelector, MRObject* key) {
  // Answers false for "quiet" alone, which turns off the automatic notifications for that key and
  // leaves the others on.
  return !static_cast<MRString*>(key)->isEqual(MRString::stringWithUTF8String("quiet").get());
}

MR_DEFINE_CLASS(Observed, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("level"), &observedLevel);
  cls->addMethod(MR_SELECTOR("setLevel:"), &observedSetLevel);
  MRAddIvar<&Observed::quiet>(cls, "quiet");
  MRAddIvar<&Observed::inner>(cls, "inner", "@\"Observed\"");
  cls->addClassMethod(MR_SELECTOR("automaticallyNotifiesObserversForKey:"), &observedAutomatic);
})

struct Note {
  std::string keyPath;
  MRObject* object;
  void* context;
  Ref<MRObject> oldValue, newValue;
  bool prior;
};

class Watcher : public MRObject {
  MR_DECLARE_CLASS(Watcher, MRObject)
 public:
  std::vector<Note> notes;
  void observeValueForKeyPath(const MRString* keyPath, MRObject* object, const MRDictionary* change,
                              void* context) override {
    // The change kind is 1 in every notification these tests produce, including the initial and
    // prior ones.
    auto* kind = static_cast<MRNumber*>(change->objectForKey(S("kind").get()));
    EXPECT_EQ(kind->intValue(), 1);
    // An entry missing from the dictionary is stored as null, which lets tests tell "not supplied"
    // from a real value. For the prior flag the presence of the entry is what counts.
    notes.push_back({keyPath->utf8(), object, context, change->objectForKey(S("old").get()),
                     change->objectForKey(S("new").get()), change->objectForKey(S("notificationIsPrior").get()) != nullptr});
  }
};
MR_DEFINE_CLASS(Watcher, MRObject)

double num(const Ref<MRObject>& v) { return v ? static_cast<MRNumber*>(v.get())->doubleValue() : -1; }

// Only its address is used, as a context that no other registration shares by accident.
int gContext;

TEST(MRKeyValueObservingTest, SetValueNotifiesWithOldAndNewValues) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  // The options are bits; without Old or New the matching value would be left out of the change.
  o->addObserver(w.get(), S("level").get(), MRKeyValueObservingOptionNew | MRKeyValueObservingOptionOld, &gContext);
  o->setValue_forKey(MRNumber::numberWithDouble(4).get(), S("level").get());
  ASSERT_EQ(w->notes.size(), 1u);
  EXPECT_EQ(w->notes[0].keyPath, "level");
  EXPECT_EQ(w->notes[0].object, o.get());
  EXPECT_EQ(w->notes[0].context, &gContext);
  EXPECT_EQ(num(w->notes[0].oldValue), 1);
  EXPECT_EQ(num(w->notes[0].newValue), 4);
  EXPECT_FALSE(w->notes[0].prior);
  o->removeObserver(w.get(), S("level").get());
  // The value still changes, but with the observer removed the number of notes has to stay at 1.
  o->setValue_forKey(MRNumber::numberWithDouble(5).get(), S("level").get());
  EXPECT_EQ(w->notes.size(), 1u);
}

TEST(MRKeyValueObservingTest, InitialAndPriorNotifications) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  // Initial sends one note from inside addObserver, before any change. Prior then makes each
  // change send two notes, so a single set brings the total to 3.
  o->addObserver(w.get(), S("level").get(),
                 MRKeyValueObservingOptionInitial | MRKeyValueObservingOptionNew | MRKeyValueObservingOptionPrior |
                     MRKeyValueObservingOptionOld,
                 nullptr);
  ASSERT_EQ(w->notes.size(), 1u);  // initial
  EXPECT_EQ(num(w->notes[0].newValue), 1);
  // Nothing has changed yet at this point, so there is no old value although Old was requested.
  EXPECT_FALSE(w->notes[0].oldValue);
  o->setValue_forKey(MRNumber::numberWithDouble(2).get(), S("level").get());
  ASSERT_EQ(w->notes.size(), 3u);
  EXPECT_TRUE(w->notes[1].prior);
  EXPECT_EQ(num(w->notes[1].oldValue), 1);
  // The prior note is sent before the setter runs, so it can carry the old value 1 but not the new
  // one.
  EXPECT_FALSE(w->notes[1].newValue);
  EXPECT_FALSE(w->notes[2].prior);
  EXPECT_EQ(num(w->notes[2].newValue), 2);
  o->removeObserver(w.get(), S("level").get(), nullptr);
}

TEST(MRKeyValueObservingTest, ManualNotificationsNestAndKeyPathsThroughTheKey) {
  Ref<Observed> o = MRMake<Observed>();
  o->inner = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  o->addObserver(w.get(), S("quiet").get(), MRKeyValueObservingOptionNew, nullptr);
  // This observes level on whatever object "inner" refers to, so replacing that object counts as a
  // change of the path.
  o->addObserver(w.get(), S("inner.level").get(), MRKeyValueObservingOptionNew | MRKeyValueObservingOptionOld,
                 nullptr);
  // Not automatic for "quiet": the class brackets the change itself.
  o->setValue_forKey(MRNumber::numberWithDouble(3).get(), S("quiet").get());
  EXPECT_TRUE(w->notes.empty());
  // The two changes are nested: "quiet" opens first and closes last. Each did call must have its
  // will call, and the value must be changed between them.
  o->willChangeValueForKey(S("quiet").get());
  // The old value of "inner.level" has to be taken here, while the first inner object, with level
  // 1, is still in place.
  o->willChangeValueForKey(S("inner").get());
  Ref<Observed> replacement = MRMake<Observed>();
  replacement->level = 9;
  // Assigning the member directly bypasses key-value coding, so without the surrounding calls
  // nobody would be told.
  o->inner = replacement;
  o->didChangeValueForKey(S("inner").get());
  o->quiet = 6;
  o->didChangeValueForKey(S("quiet").get());
  ASSERT_EQ(w->notes.size(), 2u);
  // The notes follow the order of the did calls, so "inner.level" comes before "quiet" although it
  // was opened second.
  EXPECT_EQ(w->notes[0].keyPath, "inner.level");
  EXPECT_EQ(num(w->notes[0].oldValue), 1);
  EXPECT_EQ(num(w->notes[0].newValue), 9);
  EXPECT_EQ(w->notes[1].keyPath, "quiet");
  EXPECT_EQ(num(w->notes[1].newValue), 6);
  // A key that shares only a prefix ("in") is another key.
  o->willChangeValueForKey(S("in").get());
  o->didChangeValueForKey(S("in").get());
  EXPECT_EQ(w->notes.size(), 2u);
  o->removeObserver(w.get(), S("quiet").get());
  o->removeObserver(w.get(), S("inner.level").get());
}

TEST(MRKeyValueObservingTest, NullValuesAreReportedAsTheNullObject) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  o->addObserver(w.get(), S("inner").get(), MRKeyValueObservingOptionNew | MRKeyValueObservingOptionOld, nullptr);
  Ref<Observed> inner = MRMake<Observed>();
  o->setValue_forKey(inner.get(), S("inner").get());
  ASSERT_EQ(w->notes.size(), 1u);
  // The field was null before. It is reported as the null object and not left out, which would
  // look as if Old had not been requested.
  EXPECT_EQ(w->notes[0].oldValue, MRNull::null());
  EXPECT_EQ(w->notes[0].newValue, inner.get());
  o->removeObserver(w.get(), S("inner").get());
}

TEST(MRKeyValueObservingTest, ASetterThatRaisesNotifiesNothing) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  o->addObserver(w.get(), S("level").get(), MRKeyValueObservingOptionNew, nullptr);
  // The exception from the setter passes through setValue_forKey to the caller.
  EXPECT_THROW(o->setValue_forKey(MRNumber::numberWithDouble(-1).get(), S("level").get()), MRException);
  EXPECT_TRUE(w->notes.empty());
  // The failed change left nothing pending: the next one pairs correctly.
  o->setValue_forKey(MRNumber::numberWithDouble(2).get(), S("level").get());
  ASSERT_EQ(w->notes.size(), 1u);
  // The note must belong to the second change; a leftover from the failed one would add a note or
  // pair it wrongly.
  EXPECT_EQ(num(w->notes[0].newValue), 2);
  o->removeObserver(w.get(), S("level").get());
}

TEST(MRKeyValueObservingTest, RemovingAnObserverThatIsNotRegisteredRaises) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  try {
    o->removeObserver(w.get(), S("level").get());
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRRangeException");
    // The message quotes the key path, so the check looks for the name with its quotation marks.
    EXPECT_NE(std::string(e.reason()).find("\"level\""), std::string::npos) << e.reason();
  }
  int other;
  o->addObserver(w.get(), S("level").get(), 0, &gContext);
  // Observer and key path match but the context does not, so this raises and leaves the
  // registration for the next line to remove.
  EXPECT_THROW(o->removeObserver(w.get(), S("level").get(), &other), MRException);
  o->removeObserver(w.get(), S("level").get(), &gContext);
  // A null observer is refused at registration, not at the first change.
  EXPECT_THROW(o->addObserver(nullptr, S("level").get(), 0, nullptr), MRException);
}

TEST(MRKeyValueObservingTest, UnhandledNotificationRaisesAndDeallocForgetsObservers) {
  Ref<Observed> o = MRMake<Observed>();
  Ref<Observed> plain = MRMake<Observed>();  // an observer that does not handle notifications
  o->addObserver(plain.get(), S("level").get(), 0, nullptr);
  // Observed does not override observeValueForKeyPath, so the inherited version raises, and the
  // exception reaches the code that set the value.
  EXPECT_THROW(o->setValue_forKey(MRNumber::numberWithDouble(2).get(), S("level").get()), MRException);
  // This was the sole strong reference to the object, so it is destroyed here, while "plain" stays
  // alive.
  o = nullptr;  // dealloc with the observer still registered drops the entry
  // The new object may get the address of the old one. A leftover entry for that address would
  // notify "plain" and raise below.
  Ref<Observed> fresh = MRMake<Observed>();
  Ref<Watcher> w = MRMake<Watcher>();
  fresh->addObserver(w.get(), S("level").get(), 0, nullptr);
  fresh->setValue_forKey(MRNumber::numberWithDouble(2).get(), S("level").get());
  EXPECT_EQ(w->notes.size(), 1u);
  fresh->removeObserver(w.get(), S("level").get());
}

}  // namespace
