// Keyed archives: object graphs through a binary property list, and the
// unarchiver's refusal of classes it is not allowed to make and of data
// that is not an archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/platform/razador/binary_plist_bytes.h"

namespace {

// Takes off the const and converts to the base class, the type in which the messages below pass
// objects.
MRObject *o(const MRString *s) { return static_cast<MRObject *>(const_cast<MRString *>(s)); }

// A node of a small graph: a name, a number, a rectangle, a child and a
// conditional link back.
class Node : public MRObject {
  MR_DECLARE_CLASS(Node, MRObject)
 public:
  Node() = default;
  Ref<MRString> name;
  int32_t count = 0;
  double weight = 0;
  bool flag = false;
  DXRect box{};
  Ref<MRObject> child;
  // Not owned: a child that retained its parent would form a cycle with the parent's own reference
  // to the child. Whoever sets it keeps the target alive.
  MRObject *parent = nullptr;  // archived conditionally
  // Decoding fills this instead of parent, because a decoded object needs an owner. A link back to
  // the root thus makes a real cycle that has to be broken by hand.
  Ref<MRObject> decodedParent;
  bool raiseWhenEncoded = false;
};

// Writes one value per field, each under its own key and by the message for its type. initNode
// reads by the same keys and types, so the two must change together.
void encodeNode(MRObject *self, MRSelector, MRObject *coder) {
  auto *n = static_cast<Node *>(self);
  // Raised before anything of this node is written, though its ancestors may already be partly
  // encoded.
  if (n->raiseWhenEncoded) MRException::raise("NodeError", "cannot encode");
  MRSend<void>(coder, MR_SELECTOR("encodeObject:forKey:"), o(n->name.get()), o(MRSTR("name").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeInt:forKey:"), n->count, o(MRSTR("count").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeDouble:forKey:"), n->weight, o(MRSTR("weight").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeBool:forKey:"), n->flag, o(MRSTR("flag").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeRect:forKey:"), n->box, o(MRSTR("box").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeObject:forKey:"), n->child.get(), o(MRSTR("child").get()));
  // Records a reference without asking for the parent to be archived; if nothing else archives it,
  // the key later decodes as null.
  MRSend<void>(coder, MR_SELECTOR("encodeConditionalObject:forKey:"), n->parent, o(MRSTR("parent").get()));
}

// Fills a node already made and returns it. Object fields go into Ref members, which keep the
// decoded values after the unarchiver is gone.
MRObject *initNode(MRObject *self, MRSelector, MRObject *coder) {
  auto *n = static_cast<Node *>(self);
  // The cast gives null when the archive holds something other than a string under this key, so a
  // wrong class is never used as a string.
  n->name = dynamic_cast<MRString *>(MRSend<MRObject *>(coder, MR_SELECTOR("decodeObjectForKey:"), o(MRSTR("name").get())));
  n->count = MRSend<int32_t>(coder, MR_SELECTOR("decodeIntForKey:"), o(MRSTR("count").get()));
  n->weight = MRSend<double>(coder, MR_SELECTOR("decodeDoubleForKey:"), o(MRSTR("weight").get()));
  n->flag = MRSend<bool>(coder, MR_SELECTOR("decodeBoolForKey:"), o(MRSTR("flag").get()));
  n->box = MRSend<DXRect>(coder, MR_SELECTOR("decodeRectForKey:"), o(MRSTR("box").get()));
  // Decoding the child runs initNode again for a nested node, before this one is finished.
  n->child = MRSend<MRObject *>(coder, MR_SELECTOR("decodeObjectForKey:"), o(MRSTR("child").get()));
  n->decodedParent = MRSend<MRObject *>(coder, MR_SELECTOR("decodeObjectForKey:"), o(MRSTR("parent").get()));
  return self;
}

// Archives itself but cannot be made from an archive.
class Sealed : public MRObject {
  MR_DECLARE_CLASS(Sealed, MRObject)
 public:
  Sealed() = default;
};
// Writes no values, but its presence lets a Sealed be archived at all; a bare MRObject, which has
// no such method, yields no archive.
void encodeNothing(MRObject *, MRSelector, MRObject *) {}

// Two classes of one name, as when a program's own class takes the name of
// a library class that the program uses only later: the plain one cannot
// be made from an archive, the coded one can.
class PlainTwin : public MRObject {
  MR_DECLARE_CLASS(PlainTwin, MRObject)
 public:
  PlainTwin() = default;
};
class CodedTwin : public MRObject {
  MR_DECLARE_CLASS(CodedTwin, MRObject)
 public:
  CodedTwin() = default;
  // The single archived value; a count that survives the round trip proves that the coded twin's
  // own methods ran.
  int32_t count = 0;
};
// The key and the int type here must match those in initTwin.
void encodeTwin(MRObject *self, MRSelector, MRObject *coder) {
  MRSend<void>(coder, MR_SELECTOR("encodeInt:forKey:"), static_cast<CodedTwin *>(self)->count, o(MRSTR("count").get()));
}
MRObject *initTwin(MRObject *self, MRSelector, MRObject *coder) {
  static_cast<CodedTwin *>(self)->count = MRSend<int32_t>(coder, MR_SELECTOR("decodeIntForKey:"), o(MRSTR("count").get()));
  return self;
}

}  // namespace

// The coder reaches these functions by selector, so a class takes part in archiving through the
// methods added here, not through C++ virtual functions.
MR_DEFINE_CLASS(Node, MRObject, [](MRClass *cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeNode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initNode);
})
MR_DEFINE_CLASS(Sealed, MRObject, [](MRClass *cls) { cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeNothing); })
MR_DEFINE_CLASS_NAMED(PlainTwin, "KeyedArchiverTwin", MRObject)
MR_DEFINE_CLASS_NAMED(CodedTwin, "KeyedArchiverTwin", MRObject, [](MRClass *cls) {
  // Only this twin gets the coding methods. PlainTwin is defined under the same name without them,
  // so the name alone does not tell which class can be decoded.
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeTwin);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initTwin);
})

namespace {

// Wide enough for the node graphs below: the node class, its field values and the containers
// between them. Sealed and KeyedArchiverTwin are not in it, so their tests pass lists of their
// own.
const std::vector<std::string> kAll = {"Node", "MRString", "MRNumber", "MRArray", "MRDictionary", "MRData"};

// The other fields stay at their defaults of zero, false and null, so a test sets just what it
// checks.
Ref<Node> makeNode(const char *name) {
  Ref<Node> n = MRMake<Node>();
  n->name = MRSTR(name);
  return n;
}

TEST(KeyedArchiver, GraphsComeBackWithScalarsObjectsAndSharedObjectsOnce) {
  Ref<Node> root = makeNode("root");
  root->count = -7;
  // An exact binary fraction, so the decoded value can be compared with ==.
  root->weight = 0.125;
  root->flag = true;
  root->box = DXRect{{1, 2}, {3, 4}};
  Ref<Node> leaf = makeNode("leaf");
  // The same leaf goes in twice, so that the result can show whether sharing survived or two
  // copies were made.
  Ref<MRArray> both = MRArray::arrayWithObjects({leaf.get(), leaf.get(), MRNumber::numberWithDouble(2.5).get()});
  Ref<MRDictionary> dict = MRDictionary::dictionaryWithPairs({{MRSTR("list").get(), both.get()}});
  root->child = dict;

  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(root.get());
  ASSERT_TRUE(data);
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(kAll, data.get());
  auto *r = dynamic_cast<Node *>(back.get());
  // Fatal on failure, because the lines after it dereference the pointer.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name->utf8(), "root");
  EXPECT_EQ(r->count, -7);
  EXPECT_EQ(r->weight, 0.125);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->box.origin.x, 1);
  EXPECT_EQ(r->box.size.height, 4);
  auto *d = dynamic_cast<MRDictionary *>(r->child.get());
  ASSERT_TRUE(d);
  auto *list = dynamic_cast<MRArray *>(d->objectForKey(MRSTR("list").get()));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 3u);
  EXPECT_EQ(list->objectAtIndex(0), list->objectAtIndex(1));  // one object, stored once
  EXPECT_EQ(static_cast<Node *>(list->objectAtIndex(0))->name->utf8(), "leaf");
  EXPECT_EQ(static_cast<MRNumber *>(list->objectAtIndex(2))->doubleValue(), 2.5);
}

TEST(KeyedArchiver, ConditionalObjectsAreKeptOnlyWhenArchivedElsewhere) {
  Ref<Node> root = makeNode("root");
  Ref<Node> child = makeNode("child");
  // root owns child while child only points back, so the original graph frees itself; the decoded
  // one does not.
  root->child = child;
  child->parent = root.get();  // archived anyway: a link back
  Ref<Node> stranger = makeNode("stranger");
  root->parent = stranger.get();  // archived nowhere else: left out
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(root.get());
  ASSERT_TRUE(data);
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(kAll, data.get());
  auto *r = dynamic_cast<Node *>(back.get());
  ASSERT_TRUE(r);
  // The stranger was met only as a conditional object, so the reference to it decodes as null.
  EXPECT_FALSE(r->decodedParent);
  auto *c = dynamic_cast<Node *>(r->child.get());
  ASSERT_TRUE(c);
  // The child is decoded in the middle of the root's initNode, yet its link must be the final
  // root. The unarchiver therefore has to know an object before that object's initWithCoder: has
  // returned.
  EXPECT_EQ(c->decodedParent.get(), r);
  // The cycle is the caller's to break.
  c->decodedParent = nullptr;
}

TEST(KeyedArchiver, ClassesNotAllowedAreNotMadeAndAreNamed) {
  Ref<Node> root = makeNode("root");
  root->child = makeNode("inner");
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(root.get());
  ASSERT_TRUE(data);

  // Only strings: the root itself is refused.
  Ref<MRKeyedUnarchiver> u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), {"MRString"});
  ASSERT_TRUE(u);
  // A refused class gives null, not an exception; the reason is read from the unarchiver
  // afterwards.
  EXPECT_FALSE(u->decodeObjectForKey(MRSTR("root").get()));
  // Asserted first, since front() on an empty vector is undefined.
  ASSERT_FALSE(u->refusedClassNames().empty());
  EXPECT_EQ(u->refusedClassNames().front(), "Node");

  // Narrowed per value: the root is allowed by the unarchiver but not by
  // the call.
  u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), kAll);
  Ref<MRArray> strings = MRArray::arrayWithObjects({MRSTR("MRString").get()});
  // The refusal is confined to this call: the same unarchiver decodes the same key two lines
  // further on, once the list fits.
  EXPECT_FALSE(u->decodeObjectOfClasses_forKey(strings.get(), MRSTR("root").get()));
  // These two names are enough for this graph, whose objects are nodes and their name strings.
  Ref<MRArray> nodes = MRArray::arrayWithObjects({MRSTR("Node").get(), MRSTR("MRString").get()});
  EXPECT_TRUE(u->decodeObjectOfClasses_forKey(nodes.get(), MRSTR("root").get()));

  // The list may be an array of names, as the image API's is.
  u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), strings.get());
  EXPECT_FALSE(u->decodeObjectForKey(MRSTR("root").get()));
  u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), nodes.get());
  Ref<MRObject> fromArray = u->decodeObjectForKey(MRSTR("root").get());
  ASSERT_TRUE(fromArray);
  // The child is checked as well, since the list has to serve for nested objects and not just for
  // the root.
  EXPECT_TRUE(dynamic_cast<Node *>(fromArray.get())->child);

  // A registered class without initWithCoder: is refused too.
  Ref<MRData> sealed = MRKeyedArchiver::archivedDataWithRootObject(MRMake<Sealed>().get());
  // Writing succeeds, because Sealed has encodeWithCoder:; the refusal comes on reading.
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(MRKeyedUnarchiver::unarchivedObjectOfClasses({"Sealed"}, sealed.get()));
}

TEST(KeyedArchiver, AClassSharingItsNameWithAnEarlierOneStillComesBack) {
  // The plain class is used, and so registered, first.
  MRClass *plain = PlainTwin::classRecord();
  Ref<CodedTwin> twin = MRMake<CodedTwin>();
  twin->count = 42;
  // Looking up the name gives the class registered first, which cannot be decoded. Reading the
  // archive by that look-up alone would thus fail.
  EXPECT_EQ(MRClassFromString("KeyedArchiverTwin"), plain);
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(twin.get());
  ASSERT_TRUE(data);
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses({"KeyedArchiverTwin"}, data.get());
  ASSERT_TRUE(back);
  // Tested before the static_cast below, which would read a field that a PlainTwin does not have.
  ASSERT_TRUE(back->isMemberOfClass(CodedTwin::classRecord()));
  EXPECT_EQ(static_cast<CodedTwin *>(back.get())->count, 42);
}

TEST(KeyedArchiver, DataThatIsNoArchiveGivesNoUnarchiver) {
  // A well-formed binary property list that has one of an archive's keys but not the rest, so
  // parsing succeeds and the check of the contents must turn it away.
  Ref<MRData> plist = MRPropertyListSerialization::dataWithPropertyList(
      MRDictionary::dictionaryWithPairs({{MRSTR("$archiver").get(), MRSTR("x").get()}}).get(),
      MRPropertyListBinaryFormat, nullptr);
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(makeNode("n").get());
  ASSERT_TRUE(archive);
  // Keeps the first half of the bytes. A binary property list is read from the trailer at its end,
  // which the cut takes away.
  std::vector<uint8_t> truncated(static_cast<const uint8_t *>(archive->bytes()),
                                 static_cast<const uint8_t *>(archive->bytes()) + archive->length() / 2);
  struct Case {
    const char *what;
    Ref<MRData> data;
  } const cases[] = {
      {"empty", MRData::data()},
      {"text", MRData::dataWithBytes("hello", 5)},
      {"another property list", plist},
      {"half an archive", MRData::dataWithBytes(truncated.data(), truncated.size())},
  };
  // The name of the case is printed on failure, as all the cases share this one line.
  for (const Case &c : cases) EXPECT_FALSE(MRKeyedUnarchiver::unarchiverForReadingWithData(c.data.get(), kAll)) << c.what;
}

TEST(KeyedArchiver, AnObjectThatRaisesWhileEncodingGivesNoArchive) {
  Ref<Node> root = makeNode("root");
  Ref<Node> bad = makeNode("bad");
  // The failing node is nested, so the exception comes while root is half written. The call must
  // catch it and return null, not a partial archive.
  bad->raiseWhenEncoded = true;
  root->child = bad;
  EXPECT_FALSE(MRKeyedArchiver::archivedDataWithRootObject(root.get()));
  // Neither does an object that cannot archive itself.
  Ref<MRObject> plain = MRMake<MRObject>();
  // Replaces the raising node, so that the missing encodeWithCoder: is the only cause of the
  // second failure.
  root->child = plain;
  EXPECT_FALSE(MRKeyedArchiver::archivedDataWithRootObject(root.get()));
}

TEST(KeyedArchiver, StringsComeBackWholeInEveryForm) {
  // As the root and as a dictionary's key and value: written as ASCII, as
  // UTF-16 (with a pair of surrogates) or, holding NUL, as UTF-8 data.
  const std::string texts[] = {"", "plain", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "\xF0\x9F\x98\x80!", std::string("a\0b", 3)};
  for (const std::string &text : texts) {
    // The length is passed explicitly, because a C string would end at the NUL and keep 1 of the 3
    // bytes in "a\0b".
    Ref<MRString> s = MRString::stringWithUTF8Bytes(text.data(), text.size());
    Ref<MRDictionary> d = MRDictionary::dictionaryWithPairs({{s.get(), s.get()}});
    // Each text is archived twice, bare and inside the dictionary, because the root and the nested
    // strings may be written by different paths.
    for (MRObject *root : {static_cast<MRObject *>(s.get()), static_cast<MRObject *>(d.get())}) {
      Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(root);
      ASSERT_TRUE(data);
      Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(kAll, data.get());
      ASSERT_TRUE(back) << text;
      // Compared by value, since decoding makes new objects.
      EXPECT_TRUE(back->isEqual(root)) << text;
    }
  }
}

TEST(KeyedArchiver, ArchivesWrittenElsewhereReadByTheirValues) {
  // {"$archiver": "MRKeyedArchiver", "$top": {"root": uid 1}, "$objects":
  // ["$null", {"$class": "MRArray", "$items": [uid 2, uid 3]}, a, b]} with
  // a and b strings in forms our writer does not use: the empty string and
  // "é" in UTF-16.
  const std::vector<std::vector<uint8_t>> objects = {
      {0xD3, 1, 2, 3, 4, 5, 6},
      {0x59, '$', 'a', 'r', 'c', 'h', 'i', 'v', 'e', 'r'},
      {0x54, '$', 't', 'o', 'p'},
      {0x58, '$', 'o', 'b', 'j', 'e', 'c', 't', 's'},
      {0x5F, 0x10, 0x0F, 'M', 'R', 'K', 'e', 'y', 'e', 'd', 'A', 'r', 'c', 'h', 'i', 'v', 'e', 'r'},
      {0xD1, 7, 8},
      {0xA4, 9, 10, 11, 12},
      {0x54, 'r', 'o', 'o', 't'},
      {0x80, 1},
      {0x55, '$', 'n', 'u', 'l', 'l'},
      {0xD2, 13, 14, 15, 16},
      {0x60},
      {0x61, 0x00, 0xE9},
      {0x56, '$', 'c', 'l', 'a', 's', 's'},
      {0x56, '$', 'i', 't', 'e', 'm', 's'},
      {0x57, 'M', 'R', 'A', 'r', 'r', 'a', 'y'},
      {0xA2, 17, 18},
      {0x80, 2},
      {0x80, 3},
  };
  // The objects are laid out by hand and only wrapped here, which lets the test fix the stored
  // form of each string instead of taking the one our writer would choose.
  const std::vector<uint8_t> bytes = mr::binaryPlistOf(objects);
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(kAll, data.get());
  auto *list = dynamic_cast<MRArray *>(back.get());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 2u);
  EXPECT_TRUE(list->objectAtIndex(0)->isEqual(MRSTR("").get()));
  // The expected text is given in UTF-8 and the archive held it in UTF-16; equality must not
  // depend on the stored form.
  EXPECT_TRUE(list->objectAtIndex(1)->isEqual(MRSTR("\xC3\xA9").get()));
}

TEST(KeyedArchiver, ScalarsOfMissingKeysAreZero) {
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(makeNode("n").get());
  Ref<MRKeyedUnarchiver> u = MRKeyedUnarchiver::unarchiverForReadingWithData(data.get(), kAll);
  ASSERT_TRUE(u);
  // The way to tell a missing key from a stored zero, false or null, which the decode calls below
  // return alike.
  EXPECT_TRUE(u->containsValueForKey(MRSTR("root").get()));
  EXPECT_FALSE(u->containsValueForKey(MRSTR("other").get()));
  EXPECT_EQ(u->decodeIntForKey(MRSTR("other").get()), 0);
  EXPECT_FALSE(u->decodeBoolForKey(MRSTR("other").get()));
  EXPECT_FALSE(u->decodeObjectForKey(MRSTR("other").get()));
}

}  // namespace
