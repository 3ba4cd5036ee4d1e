/*
 * Tests the field descriptions that a class registers with MRAddIvar while its record is built. A
 * description gives the name and type encoding of a field, the address of a scalar within an
 * instance, and object access that follows the ownership of the C++ member.
 */
#include "platform/runtime/ivar.h"

#include <gtest/gtest.h>

#include "platform/runtime/class.h"

namespace {

class Part : public MRObject {
  MR_DECLARE_CLASS(Part, MRObject)
};
MR_DEFINE_CLASS(Part, MRObject)

class Other : public MRObject {
  MR_DECLARE_CLASS(Other, MRObject)
};
MR_DEFINE_CLASS(Other, MRObject)

class Holder : public MRObject {
  MR_DECLARE_CLASS(Holder, MRObject)
 public:
  double inputRadius = 0;
  DXPoint inputCenter = {0, 0};
  Ref<Part> inputPart;
  Part* delegate = nullptr;
};
// The order of these calls is the order in which ivars() lists the fields.
MR_DEFINE_CLASS(Holder, MRObject, [](MRClass* cls) {
  MRAddIvar<&Holder::inputRadius>(cls, "inputRadius");
  MRAddIvar<&Holder::inputCenter>(cls, "inputCenter");
  // The explicit encoding names the class, which lets setObject refuse other objects. Without it
  // an object field is described as a plain "@", like the delegate below.
  MRAddIvar<&Holder::inputPart>(cls, "inputPart", "@\"Part\"");
  MRAddIvar<&Holder::delegate>(cls, "delegate");
})

class SubHolder : public Holder {
  MR_DECLARE_CLASS(SubHolder, Holder)
};
MR_DEFINE_CLASS(SubHolder, Holder)

TEST(MRIvarTest, FieldsInDeclarationOrderWithEncodings) {
  auto ivars = Holder::classRecord()->ivars();
  ASSERT_EQ(ivars.size(), 4u);
  EXPECT_STREQ(ivars[0].name, "inputRadius");
  EXPECT_STREQ(ivars[0].type, "d");
  EXPECT_STREQ(ivars[1].type, "{DXPoint=dd}");
  EXPECT_STREQ(ivars[2].type, "@\"Part\"");
  EXPECT_STREQ(ivars[3].type, "@");
  // A subclass lists only the fields it registers itself, while lookup by name also searches the
  // superclasses.
  EXPECT_TRUE(SubHolder::classRecord()->ivars().empty());
  EXPECT_TRUE(SubHolder::classRecord()->ivarNamed("inputCenter"));
  EXPECT_FALSE(Holder::classRecord()->ivarNamed("missing"));
}

TEST(MRIvarTest, ScalarFieldsByAddressObjectFieldsKeepOwnership) {
  Ref<Holder> h = MRMake<Holder>();
  auto radius = *Holder::classRecord()->ivarNamed("inputRadius");
  *static_cast<double*>(radius.address(h.get())) = 4;
  EXPECT_EQ(h->inputRadius, 4);

  Ref<Part> part = MRMake<Part>();
  auto owned = *Holder::classRecord()->ivarNamed("inputPart");
  EXPECT_TRUE(owned.setObject(h.get(), part.get()));
  // One reference is held by the local variable and one by the Ref field; setting null below drops
  // the second.
  EXPECT_EQ(part->retainCount(), 2u);
  EXPECT_EQ(owned.getObject(h.get()), part.get());
  Ref<Other> other = MRMake<Other>();
  EXPECT_FALSE(owned.setObject(h.get(), other.get()));  // wrong class: refused
  EXPECT_EQ(h->inputPart, part.get());
  EXPECT_TRUE(owned.setObject(h.get(), nullptr));
  EXPECT_EQ(part->retainCount(), 1u);

  auto assigned = *Holder::classRecord()->ivarNamed("delegate");
  // The member is a raw Part*, so the store leaves the count at 1 and the object must be kept
  // alive elsewhere.
  EXPECT_TRUE(assigned.setObject(h.get(), part.get()));
  EXPECT_EQ(part->retainCount(), 1u);  // not retained
  EXPECT_EQ(h->delegate, part.get());
}

}  // namespace
