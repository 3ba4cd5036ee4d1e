// LVFilter as a value: types and inputs, key-value access and its
// notifications, copies, attribute descriptions, its render value and when
// that is made again, archiving and markup.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "helvin/LVAtom.h"
#include "layer/filters/lv_filter.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "tests/layer/filters/filter_markup_fakes.h"
#include "tests/layer/layer_test_support.h"

namespace {

// Sets the type only, so a test that needs a radius has to set it itself.
Ref<LVFilter> blur() { return LVFilter::filterWithType(Str("gaussianBlur").get()); }

std::string s(const MRString* str) { return str ? str->utf8() : "<nil>"; }

std::vector<std::string> strings(const MRArray* a) {
  std::vector<std::string> out;
  // The elements are cast without a check, so the array must be non-null and hold strings only.
  for (MRObject* o : *a) out.push_back(static_cast<MRString*>(o)->utf8());
  return out;
}

Ref<LV::Render::Filter> renderFilter(LVFilter* f) {
  Ref<LV::Render::Object> o = LV_copyRenderValue(f);
  // A filter without a type has no render value, which ends up here as null. The type check also
  // guards the unchecked cast below.
  if (!o || o->type() != LV::Render::kTypeFilter) return nullptr;
  return Ref<LV::Render::Filter>(static_cast<LV::Render::Filter*>(o.get()));
}

class LVFilterTest : public LayerTest {};

TEST_F(LVFilterTest, AFilterOfATypeIsEnabledNamedAfterItAndHasNoValues) {
  Ref<LVFilter> f = blur();
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(s(f->name()), "gaussianBlur");
  EXPECT_EQ(s(f->type().get()), "gaussianBlur");
  EXPECT_EQ(strings(f->inputKeys().get()), std::vector<std::string>{"inputRadius"});
  // The key is listed by the type, but its value stays null until somebody sets it.
  EXPECT_FALSE(f->valueForKey(Str("inputRadius").get()));
  EXPECT_EQ(f->outputKeys()->count(), 0u);

  EXPECT_EQ(LVFilter::filterWithType(Str("sourceOver").get())->inputKeys()->count(), 0u);
  // An unknown type answers an empty array just as a known type without inputs does, not null.
  EXPECT_EQ(LVFilter::filterWithType(Str("noSuchType").get())->inputKeys()->count(), 0u);
  EXPECT_EQ(strings(LVFilter::filterWithType(Str("reflection").get())->inputKeys().get()),
            (std::vector<std::string>{"inputPosition", "inputColor", "inputClip"}));

  MRArray* types = LVFilter::filterTypes();
  ASSERT_EQ(types->count(), 19u);
  EXPECT_EQ(s(static_cast<MRString*>(types->objectAtIndex(0))), "multiplyColor");
  EXPECT_EQ(s(static_cast<MRString*>(types->lastObject())), "multiply");
  // Compares pointers: repeated calls give the same array.
  EXPECT_EQ(LVFilter::filterTypes(), types);
}

TEST_F(LVFilterTest, EnabledTakesTheFalseBooleanOnlyAsFalse) {
  Ref<LVFilter> f = blur();
  // A number with value 0 is not the boolean false object, so the filter stays enabled. Code that
  // wants to switch a filter off by key must pass falseValue().
  f->setValue_forKey(MRNumber::numberWithInt(0).get(), Str("enabled").get());
  EXPECT_TRUE(f->isEnabled());
  f->setValue_forKey(MRNumber::falseValue(), Str("enabled").get());
  EXPECT_FALSE(f->isEnabled());
  EXPECT_EQ(f->valueForKey(Str("enabled").get()).get(), MRNumber::falseValue());
  f->setValue_forKey(MRNumber::trueValue(), Str("enabled").get());
  EXPECT_TRUE(f->isEnabled());
}

TEST_F(LVFilterTest, AnEqualValueSendsNoNotificationsAndKeepsTheRenderValue) {
  Ref<LVFilter> f = blur();
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  f->addObserver(observer.get(), Str("inputRadius").get(), 0, nullptr);
  f->setValue_forKey(MRNumber::numberWithDouble(4).get(), Str("inputRadius").get());
  Ref<LV::Render::Filter> first = renderFilter(f.get());
  // A new number object with an equal value. The comparison is therefore by value and not by
  // pointer, and the count stays at 1.
  f->setValue_forKey(MRNumber::numberWithDouble(4).get(), Str("inputRadius").get());
  EXPECT_EQ(observer->count("inputRadius"), 1);
  // The first render value is still held here, so an equal pointer means the kept object and not a
  // new one at a reused address.
  EXPECT_EQ(renderFilter(f.get()).get(), first.get());
  f->setValue_forKey(MRNumber::numberWithDouble(5).get(), Str("inputRadius").get());
  EXPECT_EQ(observer->count("inputRadius"), 2);
  // Locals are destroyed in reverse order, so the observer would go before the filter. It is taken
  // off while both are alive.
  f->removeObserver(observer.get(), Str("inputRadius").get());
}

TEST_F(LVFilterTest, TheRenderValueCarriesTypeNameFlagAndInputsAndIsMadeAgainAfterAChange) {
  Ref<LVFilter> f = blur();
  f->setValue_forKey(MRNumber::numberWithDouble(4).get(), Str("inputRadius").get());
  // A key that is no input of the type still becomes an input.
  f->setValue_forKey(MRNumber::numberWithDouble(2).get(), Str("inputExtra").get());
  // A value without a render form is left out.
  f->setValue_forKey(MRMake<MRObject>().get(), Str("inputOdd").get());
  Ref<LV::Render::Filter> r = renderFilter(f.get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->filter_type(), LVInternAtomWithCString("gaussianBlur", false));
  EXPECT_TRUE(BQEqual(r->name(), static_cast<BQStringRef>(Str("gaussianBlur").get())));
  EXPECT_TRUE(r->flags() & LV::Render::Filter::kFlagEnabled);
  // Three values were set and two remain: inputRadius and inputExtra, with inputOdd dropped for
  // lack of a render form.
  EXPECT_EQ(r->input_count(), 2u);
  EXPECT_EQ(r->get_float_input(LVInternAtomWithCString("inputRadius", false), 0), 4);
  EXPECT_EQ(r->get_float_input(LVInternAtomWithCString("inputExtra", false), 0), 2);
  // The compositor's table for the type was found.
  EXPECT_TRUE(r->callbacks());

  // The changes are applied one after another to the same filter and add up, so their order
  // decides the final state checked after the loop.
  struct Change {
    const char* what;
    void (*apply)(LVFilter*);
  } const changes[] = {
      {"name", [](LVFilter* x) { x->setName(Str("soft").get()); }},
      {"enabled", [](LVFilter* x) { x->setEnabled(false); }},
      {"input", [](LVFilter* x) { x->setValue_forKey(MRNumber::numberWithDouble(9).get(), Str("inputRadius").get()); }},
      {"defaults", [](LVFilter* x) { x->setDefaults(); }},
  };
  for (const Change& c : changes) {
    // Keeping the old render value alive means the new one cannot be given the same address, so
    // different pointers do prove that it was made again.
    Ref<LV::Render::Filter> before = renderFilter(f.get());
    c.apply(f.get());
    EXPECT_NE(renderFilter(f.get()).get(), before.get()) << c.what;
  }
  Ref<LV::Render::Filter> last = renderFilter(f.get());
  // The defaults came last and cleared the inputs, including the radius of 9 set just before. The
  // name and the disabled flag from the earlier changes are left alone.
  EXPECT_EQ(last->input_count(), 0u);
  EXPECT_FALSE(last->flags() & LV::Render::Filter::kFlagEnabled);
  EXPECT_TRUE(BQEqual(last->name(), static_cast<BQStringRef>(Str("soft").get())));

  // Without a type there is no render value.
  EXPECT_FALSE(LV_copyRenderValue(MRMake<LVFilter>().get()));
}

TEST_F(LVFilterTest, CopiesAreIndependentValues) {
  Ref<LVFilter> f = blur();
  f->setValue_forKey(MRNumber::numberWithDouble(4).get(), Str("inputRadius").get());
  f->setEnabled(false);
  Ref<MRObject> c = f->copy();
  auto* copy = dynamic_cast<LVFilter*>(c.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(s(copy->type().get()), "gaussianBlur");
  EXPECT_FALSE(copy->isEnabled());
  // Changing the copy to 8 must leave the original at 4, which would fail if the two shared their
  // stored values.
  copy->setValue_forKey(MRNumber::numberWithDouble(8).get(), Str("inputRadius").get());
  EXPECT_EQ(static_cast<MRNumber*>(f->valueForKey(Str("inputRadius").get()).get())->doubleValue(), 4);
  EXPECT_EQ(static_cast<MRNumber*>(copy->valueForKey(Str("inputRadius").get()).get())->doubleValue(), 8);
}

TEST_F(LVFilterTest, AttributeDescriptionsAndMarkupTypes) {
  // Asked of the class, without a filter object: the description belongs to the key and not to a
  // filter's type.
  Ref<MRDictionary> radius = LVFilter::attributesForKey(Str("inputRadius").get());
  ASSERT_TRUE(radius);
  EXPECT_EQ(s(static_cast<MRString*>(radius->objectForKey(Str("type").get()))), "MRNumber");
  EXPECT_EQ(s(static_cast<MRString*>(radius->objectForKey(Str("subtype").get()))), "distance");
  EXPECT_EQ(static_cast<MRNumber*>(radius->objectForKey(Str("sliderMax").get()))->doubleValue(), 50);
  // A key without a description gives null and not an empty dictionary.
  EXPECT_FALSE(LVFilter::attributesForKey(Str("inputNeverSeenAnywhere").get()));

  Ref<LVFilter> f = blur();
  struct Case {
    const char* key;
    const char* type;
  } const cases[] = {
      {"inputRadius", "real"},   {"enabled", "bool"},       {"inputPoint0", "DXPoint"},
      {"inputSize", "DXSize"},   {"inputColor", "DXColor"}, {"name", "MRString"},
      {"inputUnknown", "<nil>"},
  };
  for (const Case& c : cases) EXPECT_EQ(s(f->LVMLTypeForKey(Str(c.key).get()).get()), c.type) << c.key;
  // A path of a single key gives the same kind of description as asking the class for that key.
  Ref<MRDictionary> viaPath = f->attributesForKeyPath(Str("inputRadius").get());
  ASSERT_TRUE(viaPath);
  EXPECT_EQ(s(static_cast<MRString*>(viaPath->objectForKey(Str("subtype").get()))), "distance");
}

TEST_F(LVFilterTest, ArchivesLeaveOutTheEnabledKeyOfAnEnabledFilter) {
  // Must come before any archiving here, because it adds the coder methods that the filter's
  // archiving calls by selector.
  InstallModelCodingOnKeyedArchivers();
  LVFilter::classRecord();
  const std::vector<std::string> allowed = {"LVFilter", "MRString", "MRNumber", "MRDictionary"};
  Ref<LVFilter> f = blur();
  f->setName(Str("soft").get());
  f->setValue_forKey(MRNumber::numberWithDouble(3).get(), Str("inputRadius").get());
  // The true round matters most: such an archive holds no enabled entry, so decoding has to take
  // the missing key as enabled.
  for (bool enabled : {true, false}) {
    f->setEnabled(enabled);
    Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(f.get());
    ASSERT_TRUE(data);
    // The key is looked at inside the filter's own entry.
    Ref<MRKeyedUnarchiver> u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), allowed);
    Ref<MRObject> back = u->decodeObjectForKey(Str("root").get());
    auto* b = dynamic_cast<LVFilter*>(back.get());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->isEnabled(), enabled);
    EXPECT_EQ(s(b->type().get()), "gaussianBlur");
    EXPECT_EQ(s(b->name()), "soft");
    EXPECT_EQ(static_cast<MRNumber*>(b->valueForKey(Str("inputRadius").get()).get())->doubleValue(), 3);
  }
  // An enabled filter writes no "LVFilterEnabled".
  f->setEnabled(true);
  Ref<MRKeyedArchiver> archiver = MRMake<MRKeyedArchiver>();
  // Encodes straight into the archiver and not as a root object. The filter's keys then lie at the
  // top level, where containsValueForKey can see them.
  f->encodeWithCoder(archiver.get());
  Ref<MRData> top = archiver->finishEncoding();
  Ref<MRKeyedUnarchiver> u = MRKeyedUnarchiver::unarchiverForReadingWithData(top.get(), allowed);
  EXPECT_TRUE(u->containsValueForKey(Str("LVFilterType").get()));
  EXPECT_FALSE(u->containsValueForKey(Str("LVFilterEnabled").get()));
  f->setEnabled(false);
  // The first archiver has already finished its encoding, so the second state needs a new one.
  archiver = MRMake<MRKeyedArchiver>();
  f->encodeWithCoder(archiver.get());
  u = MRKeyedUnarchiver::unarchiverForReadingWithData(archiver->finishEncoding().get(), allowed);
  EXPECT_TRUE(u->containsValueForKey(Str("LVFilterEnabled").get()));
}

TEST_F(LVFilterTest, MarkupWritesTypeNameDisabledAndInputsAndReadsTheTypeAttribute) {
  Ref<LVFilter> f = blur();
  f->setValue_forKey(MRNumber::numberWithDouble(3).get(), Str("inputRadius").get());
  Ref<FilterMarkupWriter> w = MRMake<FilterMarkupWriter>();
  MRSend<void>(f.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  // The name is written even though it only repeats the type. Comparing the whole map also shows
  // that an enabled filter writes no "enabled" attribute.
  EXPECT_EQ(w->attributes, (std::map<std::string, std::string>{{"filter", "gaussianBlur"}, {"name", "gaussianBlur"}}));
  EXPECT_EQ(w->elements, "<inputRadius>3</>");
  f->setEnabled(false);
  w = MRMake<FilterMarkupWriter>();
  // Called directly this time, while the first encoding went through the selector, so both ways in
  // are covered.
  f->encodeWithLVMLWriter(w.get());
  EXPECT_EQ(w->attributes["enabled"], "0");

  Ref<FilterMarkupParser> p = MRMake<FilterMarkupParser>();
  // No attribute is set, so the class has nothing to make a filter from: it reports one error and
  // hands over no value.
  MRSend<void>(LVFilter::classRecord(), MR_SELECTOR("LVMLParserStartElement:"), static_cast<MRObject*>(p.get()));
  EXPECT_FALSE(p->value);
  EXPECT_EQ(p->errors, std::vector<std::string>{"LVFilter requires `filter' attribute"});
  p = MRMake<FilterMarkupParser>();
  p->attributes["filter"] = "fog";
  LVFilter::LVMLParserStartElement(p.get());
  auto* made = dynamic_cast<LVFilter*>(p->value.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(s(made->type().get()), "fog");
  // The fake erases an attribute only when asked to remove it, so an empty map shows that the
  // parser call passed true.
  EXPECT_TRUE(p->attributes.empty());  // the attribute was taken
}

// A commit on another thread reads the render value under the layer lock
// while this thread renames and toggles the filter.
TEST_F(LVFilterTest, ChangesWhileAnotherThreadMakesTheRenderValueAreSafe) {
  Ref<LVFilter> f = blur();
  f->setValue_forKey(MRNumber::numberWithDouble(3).get(), Str("inputRadius").get());
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread committer([&] {
    while (!stop.load()) {
      // Taken anew in each round, so the other thread gets chances to make its changes between two
      // render values.
      LV::TransactionLock lock(LV::Transaction::ensure_exists());
      // Counts only non-null results. The Ref lets go of each render value at the end of the
      // statement, while the filter may already be changing again.
      if (Ref<LV::Render::Object> r = LV_copyRenderValue(f.get())) ++made;
    }
    // The transaction was made on this thread by ensure_exists, so it is committed here before the
    // thread ends.
    if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  });
  // Runs at least 3000 rounds and then goes on until 200 render values were made, so a slow start
  // of the other thread does not empty the test. The limit of 2000000 rounds ends the loop if that
  // thread makes no progress.
  for (int i = 0; i < 3000 || (made.load() < 200 && i < 2000000); ++i) {
    // Enabled flips every round and the name follows a cycle of three, so the pair of them repeats
    // every six rounds. The loop takes no lock itself, so the setters have to keep the two threads
    // apart.
    f->setEnabled(i % 2 == 0);
    f->setName(Str(i % 3 == 0 ? "a" : "b").get());
  }
  // Set before the join, which would otherwise wait forever for a loop that has no other way out.
  stop = true;
  committer.join();
  EXPECT_GT(made.load(), 0);
}

}  // namespace
