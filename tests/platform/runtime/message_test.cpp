/*
 * Checks message sending by selector from the registration of a method to its call. Widget and
 * FancyWidget register functions under selectors in their class records, and the tests reach them
 * through MRSend, MRSendSuper or direct lookup, mostly comparing results with Widget's default
 * field values. The class records are shared by the whole process, so a method that one test adds
 * to Widget is still there for later tests. For that reason run-time additions use selector names
 * of their own, and the category and resolution tests use separate classes.
 */
#include "platform/runtime/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/category.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/property.h"

namespace {

// The default values below are the expected results in many tests: a width of 3 gives 30 through
// FancyWidget, and the frame is 3 wide and 4 high.
class Widget : public MRObject {
  MR_DECLARE_CLASS(Widget, MRObject)
 public:
  double width = 3;
  // Four different numbers, so a struct returned with its fields mixed up is noticed.
  DXRect frame = {{1, 2}, {3, 4}};
  double scaled(double factor) const { return width * factor; }
};

// An implementation takes the receiver and the selector before its own arguments, which is the
// "@:" in every method encoding. The static_cast checks nothing, so these functions may be
// registered only for Widget and its subclasses.
double widgetWidth(MRObject* self, MRSelector) { return static_cast<Widget*>(self)->width; }
void widgetSetWidth(MRObject* self, MRSelector, double w) { static_cast<Widget*>(self)->width = w; }
DXRect widgetFrame(MRObject* self, MRSelector) { return static_cast<Widget*>(self)->frame; }
// Registered as a class method, so the receiver is a class record and must not be cast to Widget.
bool widgetNeedsDisplay(MRObject*, MRSelector, MRObject*) { return false; }
const char* widgetKind(MRObject*, MRSelector) { return "widget"; }

MR_DEFINE_CLASS(Widget, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("width"), &widgetWidth);
  cls->addMethod(MR_SELECTOR("setWidth:"), &widgetSetWidth);
  cls->addMethod(MR_SELECTOR("frame"), &widgetFrame);
  // Wraps a C++ member function so that it can be sent like the free functions; factor becomes the
  // only argument after receiver and selector.
  cls->addMethod(MR_SELECTOR("scaled:"), MRImplementation<&Widget::scaled>());
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &widgetNeedsDisplay);
  cls->addClassMethod(MR_SELECTOR("kind"), &widgetKind);
  cls->addProperty("width", "Td");
  // The T item holds the type encoding. The R item marks the property read-only, which is why a
  // later test gets no setter for it.
  cls->addProperty("frame", "T{DXRect={DXPoint=dd}{DXSize=dd}},R");
})

// Overrides one class method, inherits the other.
class FancyWidget : public Widget {
  MR_DECLARE_CLASS(FancyWidget, Widget)
};
bool fancyNeedsDisplay(MRObject*, MRSelector, MRObject*) { return true; }
// The lookup starts at the Widget record named here, so it finds widgetWidth and returns 10 * 3 =
// 30. Starting from the receiver's own class would find this function again and recurse without
// end.
double fancyWidth(MRObject* self, MRSelector sel) {
  return 10 * MRSendSuper<double>(self, Widget::classRecord(), sel);
}
MR_DEFINE_CLASS(FancyWidget, Widget, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &fancyNeedsDisplay);
  cls->addMethod(MR_SELECTOR("width"), &fancyWidth);
  cls->addProperty("style", "T@\"MRString\",C,N");
})

TEST(MRMessageTest, TypedCallsByTheStoredEncoding) {
  Ref<Widget> w = MRMake<Widget>();
  EXPECT_EQ(MRSend<double>(w.get(), MR_SELECTOR("width")), 3.0);
  MRSend<void>(w.get(), MR_SELECTOR("setWidth:"), 2.5);
  EXPECT_EQ(w->width, 2.5);
  DXRect r = MRSend<DXRect>(w.get(), MR_SELECTOR("frame"));
  EXPECT_EQ(r.origin.y, 2);
  EXPECT_EQ(r.size.height, 4);
  // Uses the width set above: 2.5 * 2.0 = 5.0.
  EXPECT_EQ(MRSend<double>(w.get(), MR_SELECTOR("scaled:"), 2.0), 5.0);
  const MRMethodDescription* m = Widget::classRecord()->lookupMethod(MR_SELECTOR("frame"));
  ASSERT_NE(m, nullptr);
  // The return type comes first, then @ for the receiver and : for the selector. The text was
  // derived from the function's C++ type, as addMethod was given none.
  EXPECT_STREQ(m->types, "{DXRect={DXPoint=dd}{DXSize=dd}}@:");
  EXPECT_STREQ(Widget::classRecord()->lookupMethod(MR_SELECTOR("setWidth:"))->types, "v@:d");
}

TEST(MRMessageTest, CallWithOtherTypesRaisesInsteadOfCalling) {
  Ref<Widget> w = MRMake<Widget>();
  try {
    MRSend<void>(w.get(), MR_SELECTOR("setWidth:"), 2);  // an int, the method takes a double
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRInvalidArgumentException");
    // The reason quotes both encodings, the caller's with i for int and the method's with d for
    // double, so the mismatch can be read from the message.
    EXPECT_NE(std::string(e.reason()).find("\"v@:i\""), std::string::npos) << e.reason();
    EXPECT_NE(std::string(e.reason()).find("\"v@:d\""), std::string::npos) << e.reason();
  }
  // The width still has its default, which shows that the setter was not entered.
  EXPECT_EQ(w->width, 3.0);
  // The return type counts too: float does not match a method that returns double.
  EXPECT_THROW(MRSend<float>(w.get(), MR_SELECTOR("width")), MRException);
}

TEST(MRMessageTest, NullReceiverGivesZero) {
  Widget* none = nullptr;
  EXPECT_EQ(MRSend<double>(none, MR_SELECTOR("width")), 0.0);
  DXRect r = MRSend<DXRect>(none, MR_SELECTOR("frame"));
  EXPECT_EQ(r.size.width, 0);
  // No class here has a method of this name, yet nothing is raised: with a null receiver the
  // result is simply the zero of the requested type.
  EXPECT_EQ(MRSend<MRObject*>(none, MR_SELECTOR("anything")), nullptr);
  MRSend<void>(none, MR_SELECTOR("setWidth:"), 1.0);
}

TEST(MRMessageTest, UnrecognizedSelectorRaises) {
  Ref<Widget> w = MRMake<Widget>();
  try {
    MRSend<void>(w.get(), MR_SELECTOR("explode"));
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRInvalidArgumentException");
    // rfind with position 0 can match only at the start, so this is a prefix test; the address
    // after 0x differs from run to run.
    EXPECT_EQ(std::string(e.reason()).rfind("-[Widget explode]: unrecognized selector sent to instance 0x", 0), 0u)
        << e.reason();
  }
  try {
    MRSend<void>(Widget::classRecord(), MR_SELECTOR("explode"));
    FAIL() << "no exception";
  } catch (const MRException& e) {
    // The leading + tells a message sent to a class record from the - of one sent to an instance.
    EXPECT_EQ(std::string(e.reason()).rfind("+[Widget explode]: unrecognized selector sent to class", 0), 0u)
        << e.reason();
  }
}

TEST(MRMessageTest, RespondsToSelector) {
  Ref<Widget> w = MRMake<Widget>();
  Ref<FancyWidget> f = MRMake<FancyWidget>();
  EXPECT_TRUE(w->respondsToSelector(MR_SELECTOR("width")));
  EXPECT_TRUE(f->respondsToSelector(MR_SELECTOR("setWidth:")));
  EXPECT_FALSE(w->respondsToSelector(MR_SELECTOR("height")));
  // A default-constructed selector is null, and no object responds to it.
  EXPECT_FALSE(w->respondsToSelector(MRSelector()));
  EXPECT_TRUE(FancyWidget::classRecord()->instancesRespondToSelector(MR_SELECTOR("frame")));
  // Instance and class methods are looked up apart: kind is registered only as a class method, so
  // instances do not have it.
  EXPECT_FALSE(FancyWidget::classRecord()->instancesRespondToSelector(MR_SELECTOR("kind")));
  // A class record answers for class methods.
  EXPECT_TRUE(FancyWidget::classRecord()->respondsToSelector(MR_SELECTOR("kind")));
  EXPECT_FALSE(Widget::classRecord()->respondsToSelector(MR_SELECTOR("width")));
}

TEST(MRMessageTest, ClassMethodsAreInheritedAndComparedByImplementation) {
  MRClass* widget = Widget::classRecord();
  MRClass* fancy = FancyWidget::classRecord();
  MRSelector needs = MR_SELECTOR("needsDisplayForKey:");
  // The cast matters because the call's encoding is built from the static argument types; a bare
  // nullptr would have type std::nullptr_t instead of MRObject*.
  EXPECT_FALSE(MRSend<bool>(widget, needs, static_cast<MRObject*>(nullptr)));
  EXPECT_TRUE(MRSend<bool>(fancy, needs, static_cast<MRObject*>(nullptr)));
  EXPECT_STREQ(MRSend<const char*>(fancy, MR_SELECTOR("kind")), "widget");
  // Comparing implementations shows whether a subclass overrides a method: needsDisplayForKey:
  // differs, while the inherited kind gives the same pointer for both classes.
  EXPECT_NE(fancy->classMethodForSelector(needs), widget->classMethodForSelector(needs));
  EXPECT_EQ(fancy->classMethodForSelector(MR_SELECTOR("kind")), widget->classMethodForSelector(MR_SELECTOR("kind")));
  EXPECT_EQ(widget->instanceMethodForSelector(MR_SELECTOR("frame")), fancy->instanceMethodForSelector(MR_SELECTOR("frame")));
  EXPECT_EQ(widget->instanceMethodForSelector(MR_SELECTOR("missing")), nullptr);
}

TEST(MRMessageTest, OverrideCallsTheSuperclassMethod) {
  Ref<FancyWidget> f = MRMake<FancyWidget>();
  EXPECT_EQ(MRSend<double>(f.get(), MR_SELECTOR("width")), 30.0);
}

// The lookups go through FancyWidget while the changes are made on its superclass, so a cached
// result in the subclass must also be dropped. The method stays on Widget afterwards, so no other
// test may rely on this selector being absent.
TEST(MRMessageTest, AddMethodAtRunTime) {
  MRClass* cls = Widget::classRecord();
  MRSelector sel = MR_SELECTOR("addedLater");
  Ref<FancyWidget> f = MRMake<FancyWidget>();
  EXPECT_FALSE(f->respondsToSelector(sel));  // the miss is cached ...
  // The unary plus turns the captureless lambda into a plain function pointer, from whose type the
  // encoding can be derived.
  EXPECT_TRUE(cls->addMethod(sel, +[](MRObject*, MRSelector) -> int { return 42; }));
  EXPECT_TRUE(f->respondsToSelector(sel));  // ... and the cache follows the change
  EXPECT_EQ(MRSend<int>(f.get(), sel), 42);
  // A second add for the same class is refused; replace changes it.
  EXPECT_FALSE(cls->addMethod(sel, +[](MRObject*, MRSelector) -> int { return 0; }));
  // Replacing returns the implementation that was there before, here the one returning 42, so the
  // result is not null.
  MRIMP old = cls->replaceMethod(sel, +[](MRObject*, MRSelector) -> int { return 7; });
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(MRSend<int>(f.get(), sel), 7);
  // Types that do not parse are refused.
  EXPECT_FALSE(cls->addMethod(MR_SELECTOR("badTypes"), old, "{broken"));
}

// Categories change a class for the whole process, so their test has classes
// of its own: the other tests keep seeing Widget's own methods whatever order
// they run in.
class Gizmo : public MRObject {
  MR_DECLARE_CLASS(Gizmo, MRObject)
};
class SubGizmo : public Gizmo {
  // Adds nothing of its own, so whatever it answers comes from Gizmo or its category.
  MR_DECLARE_CLASS(SubGizmo, Gizmo)
};
MR_DEFINE_CLASS(Gizmo, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("frame"), +[](MRObject*, MRSelector) -> DXRect { return {{1, 2}, {3, 4}}; });
})
MR_DEFINE_CLASS(SubGizmo, Gizmo)

MR_DEFINE_CATEGORY(Gizmo, Extras, [](MRCategoryBuilder& c) {
  // Same selector as Gizmo's own method but 9 wide instead of 3, so the width tells which one ran.
  c.addMethod(MR_SELECTOR("frame"), +[](MRObject*, MRSelector) -> DXRect { return {{0, 0}, {9, 9}}; });
  c.addClassMethod(MR_SELECTOR("categoryFlag"), +[](MRObject*, MRSelector) -> bool { return true; });
  c.addProperty("extra", "Ti,D");
})

TEST(MRMessageTest, CategoriesReplaceAndAdd) {
  Ref<Gizmo> g = MRMake<Gizmo>();
  // Must be read before the category is installed, or the comparison below would set the new
  // implementation against itself.
  MRIMP before = Gizmo::classRecord()->instanceMethodForSelector(MR_SELECTOR("frame"));
  MR_INSTALL_CATEGORY(Gizmo, Extras);
  MR_INSTALL_CATEGORY(Gizmo, Extras);  // once only
  EXPECT_NE(Gizmo::classRecord()->instanceMethodForSelector(MR_SELECTOR("frame")), before);
  EXPECT_EQ(MRSend<DXRect>(g.get(), MR_SELECTOR("frame")).size.width, 9);
  // Sent to the subclass, to show that a class method from a category is inherited like any other.
  EXPECT_TRUE(MRSend<bool>(SubGizmo::classRecord(), MR_SELECTOR("categoryFlag")));
  ASSERT_TRUE(Gizmo::classRecord()->propertyNamed("extra"));
}

TEST(MRMessageTest, DeclaredPropertiesInDeclarationOrder) {
  auto own = Widget::classRecord()->properties();
  // An ASSERT, because the lines below index the first two entries.
  ASSERT_GE(own.size(), 2u);
  EXPECT_STREQ(own[0].name, "width");
  EXPECT_STREQ(own[0].attributes, "Td");
  EXPECT_STREQ(own[1].name, "frame");
  auto fancy = FancyWidget::classRecord()->properties();
  // properties() lists only what the class declares itself, whereas propertyNamed also searches
  // the superclasses and so finds width.
  ASSERT_EQ(fancy.size(), 1u);
  EXPECT_STREQ(fancy[0].attributes, "T@\"MRString\",C,N");
  auto inherited = FancyWidget::classRecord()->propertyNamed("width");
  ASSERT_TRUE(inherited);
  EXPECT_STREQ(inherited->attributes, "Td");
  EXPECT_FALSE(FancyWidget::classRecord()->propertyNamed("nothing"));
  // A name the class already declares is refused, even with different attributes; the stored "Td"
  // is not replaced.
  EXPECT_FALSE(Widget::classRecord()->addProperty("width", "Tf"));
}

TEST(MRMessageTest, PropertyAttributeItems) {
  MRPropertyDescription style = *FancyWidget::classRecord()->propertyNamed("style");
  EXPECT_EQ(MRPropertyAttributeValue(style.attributes, 'T'), "@\"MRString\"");
  // An item that is present without a value gives an empty string, while the missing D below gives
  // no value at all.
  EXPECT_EQ(MRPropertyAttributeValue(style.attributes, 'C'), "");
  EXPECT_FALSE(MRPropertyAttributeValue(style.attributes, 'D'));
  EXPECT_STREQ(MRPropertyGetter(style).name(), "style");
  // Without an S item the setter name is built from the property name: style becomes setStyle:
  // with a capital and a colon.
  EXPECT_STREQ(MRPropertySetter(style).name(), "setStyle:");
  MRPropertyDescription frame = *Widget::classRecord()->propertyNamed("frame");
  EXPECT_FALSE(MRPropertySetter(frame));
  // G and S items override the derived names; the setter's colon is part of the S value.
  MRPropertyDescription custom{"hidden", "TB,GisHidden,SmakeHidden:"};
  EXPECT_STREQ(MRPropertyGetter(custom).name(), "isHidden");
  EXPECT_STREQ(MRPropertySetter(custom).name(), "makeHidden:");
}

// Method resolution: a class that adds its accessor when first asked.
class Lazy : public MRObject {
  MR_DECLARE_CLASS(Lazy, MRObject)
};
std::atomic<int> gLazyResolves{0};
// Receives the class record as the receiver and the missing selector as the argument. Returning
// true reports that the method has been added, so that the pending lookup can go on with it.
bool lazyResolve(MRObject* cls, MRSelector, MRSelector sel) {
  ++gLazyResolves;
  if (std::string(sel.name()) != "answer") return false;
  return static_cast<MRClass*>(cls)->addMethod(sel, +[](MRObject*, MRSelector) -> long { return 42; });
}
MR_DEFINE_CLASS(Lazy, MRObject,
                [](MRClass* cls) { cls->addClassMethod(MR_SELECTOR("resolveInstanceMethod:"), &lazyResolve); })

TEST(MRMessageTest, ResolutionAsksOncePerMissAndCaches) {
  Ref<Lazy> lazy = MRMake<Lazy>();
  // The counter is global, so the test compares differences instead of assuming that it starts at
  // 0.
  int before = gLazyResolves.load();
  EXPECT_EQ(MRSend<long>(lazy.get(), MR_SELECTOR("answer")), 42);
  EXPECT_EQ(MRSend<long>(lazy.get(), MR_SELECTOR("answer")), 42);
  // The first send misses and calls the resolver, which adds the method; the second finds it, so
  // two sends cost one call.
  EXPECT_EQ(gLazyResolves.load(), before + 1);
  EXPECT_FALSE(lazy->respondsToSelector(MR_SELECTOR("question")));
  EXPECT_FALSE(lazy->respondsToSelector(MR_SELECTOR("question")));
  // A refusal is remembered as well: two queries for question add only one call.
  EXPECT_EQ(gLazyResolves.load(), before + 2);
  // The resolved method went to the class's own table.
  EXPECT_TRUE(Lazy::classRecord()->ownMethod(MR_SELECTOR("answer")));
}

TEST(MRMessageTest, ConcurrentLookupsWhileMethodsAreAdded) {
  MRClass* cls = Widget::classRecord();
  Ref<FancyWidget> f = MRMake<FancyWidget>();
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        // The frame is 3 wide, so a width of 0 would mean the send did not reach Widget's method.
        // Threads only set an atomic flag, and the main thread checks it after joining them.
        if (MRSend<DXRect>(f.get(), MR_SELECTOR("frame")).size.width == 0) wrong = true;
        (void)f->respondsToSelector(MR_SELECTOR("concurrentExtra"));
      }
    });
  }
  for (int k = 0; k < 50; ++k) {
    // A new name each time, so each pass changes Widget's method table while the readers search it
    // through the subclass.
    std::string name = "concurrentAdded" + std::to_string(k);
    cls->addMethod(MRSelectorRegisterName(name.c_str()), +[](MRObject*, MRSelector) -> int { return 1; });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_TRUE(f->respondsToSelector(MR_SELECTOR("concurrentAdded49")));
}

}  // namespace
