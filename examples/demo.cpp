// A small program that uses the library as an application would.
#include <cstdio>
#include <cstring>

#include "include/helvin/Lumavis.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object.h"

namespace {

// An application class with a dynamic property: its accessors are added by
// the method-resolution hook the first time they are called by selector.
class DemoCircle : public MRObject {
  MR_DECLARE_CLASS(DemoCircle, MRObject)
 public:
  double storedRadius = 1;
};

double demoRadius(MRObject* self, MRSelector) { return static_cast<DemoCircle*>(self)->storedRadius; }
void demoSetRadius(MRObject* self, MRSelector, double r) { static_cast<DemoCircle*>(self)->storedRadius = r; }

bool demoResolve(MRObject* cls, MRSelector, MRSelector sel) {
  MRClass* record = static_cast<MRClass*>(cls);
  if (std::strcmp(sel.name(), "radius") == 0) return record->addMethod(sel, &demoRadius);
  if (std::strcmp(sel.name(), "setRadius:") == 0) return record->addMethod(sel, &demoSetRadius);
  return false;
}

MR_DEFINE_CLASS(DemoCircle, MRObject, [](MRClass* cls) {
  cls->addProperty("radius", "Td,D");
  cls->addClassMethod(MR_SELECTOR("resolveInstanceMethod:"), &demoResolve);
})

void runtimeDemo() {
  MRAutoreleasePool pool;
  DemoCircle::classRecord();  // classes register by name on first use
  MRClass* cls = MRClassFromString("DemoCircle");
  Ref<MRObject> made = cls->createInstance();
  auto* circle = static_cast<DemoCircle*>(made.get());
  std::printf("class %s, superclass %s, property radius \"%s\"\n", MRStringFromClass(cls),
              MRStringFromClass(cls->superclass()), cls->propertyNamed("radius")->attributes);
  MRSend<void>(circle, MR_SELECTOR("setRadius:"), 2.5);
  std::printf("radius by selector: %g (method \"%s\")\n", MRSend<double>(circle, MR_SELECTOR("radius")),
              cls->lookupMethod(MR_SELECTOR("radius"))->types);
  Ref<MRString> radiusKey = MRString::stringWithUTF8String("radius");
  circle->setValue_forKey(MRNumber::numberWithDouble(4).get(), radiusKey.get());
  std::printf("radius by key: %s\n", circle->valueForKey(radiusKey.get())->description()->UTF8String());
  try {
    (void)circle->valueForKey(MRString::stringWithUTF8String("diameter").get());
  } catch (const MRException& e) {
    std::printf("%s: %s\n", e.name(), e.reason());
  }
  try {
    MRSend<void>(circle, MR_SELECTOR("roll"));
  } catch (const MRException& e) {
    std::printf("%s: %s\n", e.name(), e.reason());
  }
}

}  // namespace

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  runtimeDemo();
  return 0;
}
