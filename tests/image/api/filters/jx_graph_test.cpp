/*
 * Builds graphs out of edges and evaluates them, where an edge with a null source names a graph
 * input and an edge with a null destination names a graph output. A test joins nodes with E, asks
 * for an output through valueForKey_withInputs_exists, or through the filter made from the graph,
 * and then looks at what the nodes received and what they still hold. Nodes are built-in filters
 * or TestGraphNode objects, whose static order list is shared by the tests and emptied in SetUp.
 * Expected exceptions are compared as "name: reason" strings. The last two tests send graphs
 * through the keyed archiver and back.
 */
#include "image/api/filters/jx_graph.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/builtin_filters.h"
#include "image/api/filters/filter_coding.h"
#include "image/api/filters/jx_filter_generator.h"
#include "image/api/jx_image.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/api/filters/raised_reason.h"

using namespace api_test;

// A node that copies inputValue to outputValue and counts how often its
// input was set; setting the poison value raises.
class TestGraphNode : public MRObject {
  MR_DECLARE_CLASS(TestGraphNode, MRObject)

 public:
  TestGraphNode() = default;
  Ref<MRObject> valueForKey(const MRString* key) override {
    // Both keys answer the same object, so the output is ready as soon as the input is set, and an
    // unset or cleared node answers null.
    if (text(key) == "outputValue") return input;
    if (text(key) == "inputValue") return input;
    return MRObject::valueForKey(key);
  }
  void setValue_forKey(MRObject* value, const MRString* key) override {
    if (text(key) != "inputValue") return MRObject::setValue_forKey(value, key);
    // The check comes before the assignment, so a poisoned node keeps its earlier input and adds
    // nothing to order.
    if (auto* s = dynamic_cast<MRString*>(value); s && text(s) == "poison")
      MRException::raise("TestPoison", "poisoned");
    input = Ref<MRObject>(value);
    // Setting null is recorded too, so clearing a node through this setter adds a second entry for
    // it.
    order.push_back(this);
  }
  Ref<MRObject> input;
  // Holds plain pointers that own nothing; they are good only while the test still holds its
  // nodes, and SetUp drops them before the next test.
  static std::vector<TestGraphNode*> order;
};
std::vector<TestGraphNode*> TestGraphNode::order;

MR_DEFINE_CLASS(TestGraphNode, MRObject)

namespace {

Ref<JXEdge> E(MRObject* source, const char* sourceKey, MRObject* dest, const char* destKey) {
  return JXEdge::edgeWithSource(source, S(sourceKey).get(), dest, S(destKey).get());
}

// What an application that reads filter graphs allows.
Ref<MRArray> graphClasses() {
  // Copies the standard list into a new array, so the three graph classes are added for these
  // tests alone.
  Ref<MRMutableArray> names = MRMutableArray::arrayWithArray(JXArchiveAllowedClassNames().get());
  for (const char* n : {"JXFilterGraph", "JXGraph", "JXEdge"}) names->addObject(S(n).get());
  return Ref<MRArray>(names.get());
}


class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The filters must be defined before a test asks for one by name, as with JXGaussianBlur
    // below.
    JXBuiltinFiltersDefine();
    TestGraphNode::order.clear();
  }
  // As a member, the pool is there before SetUp runs and lasts until the fixture is destroyed, so
  // autoreleased results stay valid for the whole test.
  MRAutoreleasePool pool_;
};

TEST_F(GraphTest, OneBlurGraphHasItsKeysAndClearsTheBlurInputAfterEvaluating) {
  Ref<JXFilter> blur = JXFilter::filterWithName(S("JXGaussianBlur").get());
  Ref<JXGraph> g = JXGraph::graph();
  g->addEdge(E(nullptr, "inputImage", blur.get(), "inputImage").get());
  g->addEdge(E(blur.get(), "outputImage", nullptr, "outputImage").get());
  ASSERT_EQ(g->inputKeys()->count(), 1u);
  EXPECT_EQ(text(static_cast<MRString*>(g->inputKeys()->objectAtIndex(0))), "inputImage");
  ASSERT_EQ(g->outputKeys()->count(), 1u);
  EXPECT_EQ(text(static_cast<MRString*>(g->outputKeys()->objectAtIndex(0))), "outputImage");
  // Compares addresses: the graph hands out the attribute entry of the filter its input leads to,
  // not an entry of its own.
  EXPECT_EQ(g->attributes()->objectForKey(S("inputImage").get()),
            blur->attributes()->objectForKey(S("inputImage").get()));

  Ref<JXImage> picture = image(8, 8);
  Ref<MRDictionary> inputs = MRDictionary::dictionaryWithPairs({{S("inputImage").get(), picture.get()}});
  bool exists = false;
  Ref<MRObject> out = g->valueForKey_withInputs_exists(S("outputImage").get(), inputs.get(), &exists);
  EXPECT_TRUE(exists);
  EXPECT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
  // The blur no longer holds the picture once the output is made, so a graph does not keep its
  // last inputs alive.
  EXPECT_FALSE(blur->valueForKey(S("inputImage").get()));
  // An unknown output key is no error: the answer is null and exists is written. It was true from
  // the call before, so a value left untouched would fail here.
  out = g->valueForKey_withInputs_exists(S("noSuchOutput").get(), inputs.get(), &exists);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(out);
}

TEST_F(GraphTest, CyclesRaiseAtEveryEvaluationAndImmutableGraphsRefuseChanges) {
  Ref<TestGraphNode> a = MRMake<TestGraphNode>(), b = MRMake<TestGraphNode>();
  Ref<JXGraph> g = JXGraph::graph();
  // The edges a to b and b to a close a ring, and addEdge accepts it; the ring is only found when
  // a value is asked for.
  g->addEdge(E(a.get(), "outputValue", b.get(), "inputValue").get());
  g->addEdge(E(b.get(), "outputValue", a.get(), "inputValue").get());
  g->addEdge(E(b.get(), "outputValue", nullptr, "out").get());
  // The second round shows that a failed evaluation is not remembered as a finished one: the graph
  // raises again.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(reasonOf([&] { g->valueForKey_withInputs_exists(S("out").get(), nullptr, nullptr); }),
              "JXInvalidGraph: Graph does not have a topological order");

  Ref<JXGraph> frozen = g->immutableCopy();
  EXPECT_TRUE(frozen->isImmutable());
  EXPECT_EQ(reasonOf([&] { frozen->addEdge(E(a.get(), "x", nullptr, "y").get()); }),
            "JXImmutableGraph: Modifying an immutable JXGraph");
  // This edge was never added to the graph, and the call still raises, so the refusal does not
  // depend on finding the edge.
  EXPECT_EQ(reasonOf([&] { frozen->removeEdge(E(a.get(), "x", nullptr, "y").get()); }),
            "JXImmutableGraph: Modifying an immutable JXGraph");
  EXPECT_EQ(frozen->immutableCopy().get(), frozen->immutableCopy().get());
  // The mutable graph keeps the copy it made and answers the same object for as long as it is
  // unchanged.
  EXPECT_EQ(g->immutableCopy().get(), frozen.get());
  // The test still holds frozen, so the next copy cannot land at its address and pass for the same
  // object.
  g->addEdge(E(nullptr, "in", a.get(), "inputValue").get());
  EXPECT_NE(g->immutableCopy().get(), frozen.get());  // a change drops the cached copy
}

TEST_F(GraphTest, ChainsAddedInReverseEvaluateInDependencyOrder) {
  Ref<TestGraphNode> a = MRMake<TestGraphNode>(), b = MRMake<TestGraphNode>(), c = MRMake<TestGraphNode>();
  Ref<JXGraph> g = JXGraph::graph();
  // Edges go in from the output back to the input, so evaluating in the order of adding would read
  // c before a and b had a value.
  g->addEdge(E(c.get(), "outputValue", nullptr, "out").get());
  g->addEdge(E(b.get(), "outputValue", c.get(), "inputValue").get());
  g->addEdge(E(a.get(), "outputValue", b.get(), "inputValue").get());
  g->addEdge(E(nullptr, "in", a.get(), "inputValue").get());
  g->addEdge(E(nullptr, "in", a.get(), "inputValue").get());  // equal: nothing changes
  // Five calls leave four edges. The last two calls made separate JXEdge objects, so edges are
  // compared by their nodes and keys and not by address.
  EXPECT_EQ(g->edges()->count(), 4u);
  Ref<MRDictionary> inputs = MRDictionary::dictionaryWithPairs({{S("in").get(), S("v").get()}});
  Ref<MRObject> out = g->valueForKey_withInputs_exists(S("out").get(), inputs.get(), nullptr);
  EXPECT_EQ(text(dynamic_cast<MRString*>(out.get())), "v");
  // At least three and not exactly three, because clearing the nodes afterwards adds entries as
  // well; the first three are the settings that carry the value.
  ASSERT_GE(TestGraphNode::order.size(), 3u);
  EXPECT_EQ(TestGraphNode::order[0], a.get());
  EXPECT_EQ(TestGraphNode::order[1], b.get());
  EXPECT_EQ(TestGraphNode::order[2], c.get());
  EXPECT_FALSE(c->input);  // cleared after the evaluation
  // Node a has one edge coming in and one going out, so 0 and 1 both give one edge. Another number
  // gives an empty array.
  EXPECT_EQ(g->edgesForNode(a.get(), 0)->count(), 1u);
  EXPECT_EQ(g->edgesForNode(a.get(), 1)->count(), 1u);
  EXPECT_EQ(g->edgesForNode(a.get(), 2)->count(), 0u);
  // A newly made equal edge is enough to remove the stored one, so callers need not keep the edges
  // they added.
  g->removeEdge(E(nullptr, "in", a.get(), "inputValue").get());
  EXPECT_EQ(g->edges()->count(), 3u);
}

// An evaluation whose node raises still clears the inputs it had set, and
// leaves the graph usable.
TEST_F(GraphTest, AnEvaluationThatRaisesStillClearsTheInputs) {
  Ref<TestGraphNode> a = MRMake<TestGraphNode>(), b = MRMake<TestGraphNode>();
  Ref<JXGraph> g = JXGraph::graph();
  g->addEdge(E(nullptr, "in", a.get(), "inputValue").get());
  // Node b does not lead to "out", yet its input is set during the evaluation, which is how the
  // poison gets to raise.
  g->addEdge(E(nullptr, "bad", b.get(), "inputValue").get());
  g->addEdge(E(a.get(), "outputValue", nullptr, "out").get());
  Ref<MRDictionary> inputs =
      MRDictionary::dictionaryWithPairs({{S("in").get(), S("v").get()}, {S("bad").get(), S("poison").get()}});
  EXPECT_EQ(reasonOf([&] { g->valueForKey_withInputs_exists(S("out").get(), inputs.get(), nullptr); }),
            "TestPoison: poisoned");
  EXPECT_FALSE(a->input);
  // Leaves out "bad", so b gets no poison this time and the same graph gives "w".
  Ref<MRDictionary> good = MRDictionary::dictionaryWithPairs({{S("in").get(), S("w").get()}});
  EXPECT_EQ(text(dynamic_cast<MRString*>(g->valueForKey_withInputs_exists(S("out").get(), good.get(), nullptr).get())),
            "w");
}

TEST_F(GraphTest, FilterGraphsHoldTheirInputsAndArchiveTheirUserInfo) {
  Ref<JXFilter> blur = JXFilter::filterWithName(S("JXGaussianBlur").get());
  Ref<JXGraph> g = JXGraph::graph();
  g->addEdge(E(nullptr, "inputImage", blur.get(), "inputImage").get());
  g->addEdge(E(nullptr, "inputRadius", blur.get(), "inputRadius").get());
  g->addEdge(E(blur.get(), "outputImage", nullptr, "outputImage").get());
  Ref<JXFilter> f = g->filter();
  Ref<JXImage> picture = image(8, 8);
  f->setValue_forKey(picture.get(), S("inputImage").get());
  // A known key set to null reads back as null, and the output can still be made without a radius.
  f->setValue_forKey(nullptr, S("inputRadius").get());
  EXPECT_EQ(f->valueForKey(S("inputImage").get()).get(), picture.get());
  EXPECT_FALSE(f->valueForKey(S("inputRadius").get()));
  EXPECT_NE(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()), nullptr);
  // A position of 0 from rfind means that the text begins with the exception's name; the rest of
  // the reason is left open.
  EXPECT_EQ(reasonOf([&] { f->valueForKey(S("inputNever").get()); }).rfind("MRUndefinedKeyException", 0), 0u);
  EXPECT_EQ(reasonOf([&] { f->setValue_forKey(picture.get(), S("inputNever").get()); }).rfind("MRUndefinedKeyException", 0), 0u);
  // The copy holds the very same image object, not a duplicate of it.
  Ref<JXFilter> copy(static_cast<JXFilter*>(f->copy().get()));
  EXPECT_EQ(copy->valueForKey(S("inputImage").get()).get(), picture.get());

  // After registration the name makes a JXFilterGraph like any built-in filter; null class
  // attributes are accepted.
  g->registerFilterName_classAttributes(S("TestGraphBlur").get(), nullptr);
  EXPECT_NE(dynamic_cast<JXFilterGraph*>(JXFilter::filterWithName(S("TestGraphBlur").get()).get()), nullptr);

  f->setUserInfo(S("note").get());
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(f.get());
  ASSERT_TRUE(archive);
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClassNames(graphClasses().get(), archive.get());
  auto* fg = dynamic_cast<JXFilterGraph*>(back.get());
  ASSERT_NE(fg, nullptr);
  EXPECT_EQ(text(dynamic_cast<MRString*>(fg->userInfo())), "note");
  EXPECT_EQ(fg->graph()->edges()->count(), 3u);
  // Two of the three edges start at a null source, inputImage and inputRadius, so two input keys
  // come back.
  EXPECT_EQ(fg->inputKeys()->count(), 2u);
}

// An archive that names a class outside the filters and values decodes
// without it: the edge naming it is dropped, nothing else is made.
TEST_F(GraphTest, ArchivedGraphsMakeOnlyFiltersAndValues) {
  Ref<JXFilterGenerator> node = JXFilterGenerator::filterGenerator();
  Ref<JXGraph> g = JXGraph::graph();
  g->addEdge(E(nullptr, "in", node.get(), "inputValue").get());
  g->addEdge(E(node.get(), "outputValue", nullptr, "out").get());
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(g.get());
  ASSERT_TRUE(archive);
  Ref<MRMutableArray> everything = MRMutableArray::arrayWithArray(graphClasses().get());
  // The reader even allows the generator's class here, so it is the decoding of the edge, not the
  // list of names, that keeps it out.
  everything->addObject(S("JXFilterGenerator").get());
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClassNames(everything.get(), archive.get());
  auto* graph = dynamic_cast<JXGraph*>(back.get());
  ASSERT_NE(graph, nullptr);
  // The array is held in a variable so that it lives through the loop.
  Ref<MRArray> edges = graph->edges();
  for (MRObject* e : *edges) {
    auto* edge = static_cast<JXEdge*>(e);
    EXPECT_EQ(dynamic_cast<JXFilterGenerator*>(edge->sourceNode()), nullptr);
    EXPECT_EQ(dynamic_cast<JXFilterGenerator*>(edge->destNode()), nullptr);
  }
  // Both a null source and a null source key are given, and no edge is made.
  EXPECT_FALSE(JXEdge::edgeWithSource(nullptr, nullptr, node.get(), S("x").get()));
}

}  // namespace
