/*
 * Evaluates a graph of nodes joined by edges and wraps such a graph as a filter. A read on the
 * filter passes its stored inputs to the graph, which sorts the edges, sets node inputs along
 * them, reads the wanted output from its source node and clears the inputs again. The nodes
 * themselves hold the values during a read, so the graph's lock is held from the sort to the
 * clearing. Key lists and attributes are derived from the edges on demand and dropped when the
 * edges change. Filters work on an immutable copy, so later edits of the graph do not reach them.
 */
#include "image/api/filters/jx_graph.h"

#include <unordered_map>

#include "image/api/filters/filter_coding.h"
#include "image/api/jx_coder.h"
#include "platform/razador/null.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {


// These adapters let the runtime call the C++ methods by selector. T must be the class that
// registers the adapter, since the cast is not checked.
template <class T>
void encode_imp(MRObject* self, MRSelector, MRObject* coder) {
  static_cast<T*>(self)->encodeWithCoder(coder);
}
template <class T>
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  // A failed decode answers nil in place of the object, which is how the caller learns of it.
  return static_cast<T*>(self)->initWithCoder(coder) ? self : nullptr;
}
// The name argument is ignored, because a graph makes only one kind of filter: one over itself.
// The local reference is handed to the autorelease pool so that the raw pointer stays valid after
// the return.
MRObject* graph_filter_with_name_imp(MRObject* self, MRSelector, MRObject*) {
  Ref<JXFilter> made = static_cast<JXGraph*>(self)->filter();
  return made ? made.leak()->autorelease() : nullptr;
}

// Two missing keys are equal, and a missing key differs from a present one.
bool same_key(const MRString* a, const MRString* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->isEqualToString(b);
}

uint32_t low32(uintptr_t v) { return static_cast<uint32_t>(v); }

// MRNull stands for nil inside dictionaries. It is turned back into nil before a value reaches a
// node or a caller.
MRObject* unnull(MRObject* value) { return dynamic_cast<MRNull*>(value) != nullptr ? nullptr : value; }

// The attribute entry of a key of a node that answers attributes.
MRObject* attribute_entry(MRObject* node, const MRString* key) {
  MRDictionary* attributes = nullptr;
  // Filters are asked directly. Other nodes are asked by message, and only if they answer the
  // selector; a result that is not a dictionary counts as no attributes.
  if (auto* f = dynamic_cast<JXFilter*>(node))
    attributes = f->attributes();
  else if (node != nullptr && node->respondsToSelector(MR_SELECTOR("attributes")))
    attributes = dynamic_cast<MRDictionary*>(MRSend<MRObject*>(node, MR_SELECTOR("attributes")));
  return attributes ? attributes->objectForKey(key) : nullptr;
}

void raise_immutable() { MRException::raise("JXImmutableGraph", "Modifying an immutable JXGraph"); }

}  // namespace

// Edges.

MR_DEFINE_CLASS(JXEdge, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp<JXEdge>);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp<JXEdge>);
})

Ref<JXEdge> JXEdge::edgeWithSource(MRObject* source, const MRString* sourceKey, MRObject* dest,
                                   const MRString* destKey) {
  if (sourceKey == nullptr || destKey == nullptr) return Ref<JXEdge>();
  Ref<JXEdge> e = MRMake<JXEdge>();
  e->source_ = Ref<MRObject>(source);
  // Keys are copied while nodes are held by reference, since equality and hash go by node
  // identity.
  e->sourceKey_ = Ref<MRString>(static_cast<MRString*>(sourceKey->copy().get()));
  e->dest_ = Ref<MRObject>(dest);
  e->destKey_ = Ref<MRString>(static_cast<MRString*>(destKey->copy().get()));
  return e;
}

// This equality is what addEdge uses to refuse duplicates and removeEdge to find its matches.
bool JXEdge::isEqual(const MRObject* other) const {
  auto* e = dynamic_cast<const JXEdge*>(other);
  return e != nullptr && e->source_.get() == source_.get() && e->dest_.get() == dest_.get() &&
         same_key(e->sourceKey_.get(), sourceKey_.get()) && same_key(e->destKey_.get(), destKey_.get());
}

uintptr_t JXEdge::hash() const {
  // Only values compared by isEqual enter the hash, so equal edges hash alike. The order of the
  // nodes counts: with low words 2 and 3 the first step gives 2 * 33 + 3 = 69, and the reversed
  // edge gives 3 * 33 + 2 = 101. The unsigned arithmetic wraps on overflow.
  uint32_t h = low32(reinterpret_cast<uintptr_t>(source_.get())) * 33u + low32(reinterpret_cast<uintptr_t>(dest_.get()));
  h = h * 33u + (sourceKey_ ? low32(sourceKey_->hash()) : 0u);
  h = h * 33u + (destKey_ ? low32(destKey_->hash()) : 0u);
  return h;
}

Ref<MRString> JXEdge::description() const {
  return MRString::stringWithFormat("{JXEdge (%@,%@) to (%@,%@)}", source_.get(), sourceKey_.get(), dest_.get(),
                                    destKey_.get());
}

void JXEdge::encodeWithCoder(MRObject* coder) const {
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  // A missing node is left out of the archive rather than written as an empty value. On decoding,
  // the absence of "src" or "dest" is what marks a graph input or output.
  if (source_) JXCoderEncodeObject(coder, source_.get(), "src");
  JXCoderEncodeObject(coder, sourceKey_.get(), "srcKey");
  if (dest_) JXCoderEncodeObject(coder, dest_.get(), "dest");
  JXCoderEncodeObject(coder, destKey_.get(), "destKey");
}

bool JXEdge::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  auto* sourceKey = dynamic_cast<MRString*>(JXCoderDecodeAllowedObject(coder, "srcKey").get());
  auto* destKey = dynamic_cast<MRString*>(JXCoderDecodeAllowedObject(coder, "destKey").get());
  if (sourceKey == nullptr || destKey == nullptr) return false;
  sourceKey_ = Ref<MRString>(sourceKey);
  destKey_ = Ref<MRString>(destKey);
  // Without the entry the node stays null, which makes this an input edge of the graph, or an
  // output edge in the case of "dest".
  if (JXCoderContainsValue(coder, "src")) source_ = JXCoderDecodeAllowedObject(coder, "src");
  if (JXCoderContainsValue(coder, "dest")) dest_ = JXCoderDecodeAllowedObject(coder, "dest");
  return true;
}

// Graphs.

MR_DEFINE_CLASS(JXGraph, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp<JXGraph>);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp<JXGraph>);
  cls->addMethod(MR_SELECTOR("filterWithName:"), &graph_filter_with_name_imp);
})

JXGraph::JXGraph() = default;
JXGraph::~JXGraph() = default;

Ref<JXGraph> JXGraph::graph() { return MRMake<JXGraph>(); }

// Drops what was derived from the edges. Anything else cached from the edge list has to be reset
// here too. Filters made earlier hold their own reference to the old immutable copy and keep
// working with it.
void JXGraph::changed() {
  immutableCopy_ = Ref<JXGraph>();
  inputKeys_ = Ref<MRArray>();
  outputKeys_ = Ref<MRArray>();
  attributes_ = Ref<MRDictionary>();
  sorted_ = false;
}

void JXGraph::addEdge(JXEdge* edge) {
  // The immutability test comes first, so an immutable graph raises even for a null edge.
  if (immutable_) raise_immutable();
  if (edge == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A duplicate returns before changed(), so the cached lists and the sorted order survive it.
  for (const auto& e : *edges_)
    if (e->isEqual(edge)) return;
  edges_->push_back(Ref<JXEdge>(edge));
  changed();
}

void JXGraph::removeEdge(JXEdge* edge) {
  if (immutable_) raise_immutable();
  if (edge == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Matches are found by equality, so the caller may pass a newly made edge with the same nodes
  // and keys.
  std::erase_if(*edges_, [&](const Ref<JXEdge>& e) { return e->isEqual(edge); });
  changed();
}

Ref<MRArray> JXGraph::edges() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Ref<MRMutableArray> all = MRMutableArray::array();
  for (const auto& e : *edges_) all->addObject(e.get());
  return Ref<MRArray>(all.get());
}

// A null node is a valid question: direction 0 then gives the graph's input edges and direction 1
// its output edges.
Ref<MRArray> JXGraph::edgesForNode(const MRObject* node, long direction) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Ref<MRMutableArray> found = MRMutableArray::array();
  if (direction != 0 && direction != 1) return Ref<MRArray>(found.get());
  for (const auto& e : *edges_)
    if ((direction == 0 ? e->sourceNode() : e->destNode()) == node) found->addObject(e.get());
  return Ref<MRArray>(found.get());
}

// The distinct source keys of the graph's input edges, or the distinct
// destination keys of its output edges, in edge order.
Ref<MRArray> JXGraph::boundaryKeys(bool inputs) const {
  // The callers hold the lock. Two input edges that carry "inputImage" to two different nodes give
  // that key once, at the place of the first edge.
  Ref<MRMutableArray> keys = MRMutableArray::array();
  for (const auto& e : *edges_) {
    MRObject* node = inputs ? e->sourceNode() : e->destNode();
    MRString* key = inputs ? e->sourceKey() : e->destKey();
    if (node == nullptr && !keys->containsObject(key)) keys->addObject(key);
  }
  return Ref<MRArray>(keys.get());
}

Ref<MRArray> JXGraph::inputKeys() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Built on first use and kept until changed(). Sorting does not drop the list, so its order is
  // that of the edges when it was first asked for.
  if (!inputKeys_) inputKeys_ = boundaryKeys(true);
  return inputKeys_;
}

Ref<MRArray> JXGraph::outputKeys() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!outputKeys_) outputKeys_ = boundaryKeys(false);
  return outputKeys_;
}

Ref<MRDictionary> JXGraph::attributes() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!attributes_) {
    Ref<MRMutableDictionary> a = MRMutableDictionary::dictionary();
    for (const auto& e : *edges_) {
      if (e->sourceNode() != nullptr) continue;
      // The entry comes from the node that the input feeds, stored under the graph's own name for
      // it. If an input feeds several nodes, the last edge with an entry wins; an input without
      // any entry is left out.
      if (MRObject* entry = attribute_entry(e->destNode(), e->destKey())) a->setObject(entry, e->sourceKey());
    }
    attributes_ = Ref<MRDictionary>(a.get());
  }
  return attributes_;
}

// Kahn's order over the nodes (the missing node counting as one): the
// graph's input edges first, then every edge leaving a node after every
// edge entering it.
void JXGraph::sortEdges() {
  // For the edges A to B, input to A and B to output, the input edge is placed first. A has no
  // counted entries and is ready, so A to B follows; that brings B's count from 1 to 0, and B to
  // output comes last.
  if (sorted_) return;
  const EdgeList& edges = *edges_;
  EdgeList result;
  result.reserve(edges.size());
  std::unordered_map<const MRObject*, size_t> indegree;
  std::unordered_map<const MRObject*, std::vector<JXEdge*>> outgoing;
  std::vector<MRObject*> nodes;  // in the order met
  auto meet = [&](MRObject* node) {
    if (indegree.emplace(node, 0).second) nodes.push_back(node);
  };
  for (const auto& e : edges) {
    if (e->sourceNode() == nullptr) result.push_back(e);
    meet(e->destNode());
    // Edges from the graph's inputs are not counted. The null node stands for both the inputs and
    // the output, so counting them would make each path from input to output look like a cycle.
    if (e->sourceNode() != nullptr) ++indegree[e->destNode()];
    meet(e->sourceNode());
    outgoing[e->sourceNode()].push_back(e.get());
  }
  // The ready stack's top is the earliest-met ready node.
  std::vector<MRObject*> ready;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (indegree[*it] == 0) ready.push_back(*it);
  while (!ready.empty()) {
    MRObject* node = ready.back();
    ready.pop_back();
    auto found = outgoing.find(node);
    if (found == outgoing.end()) continue;
    // Edges leaving the null node are already in the result from the first loop and must not be
    // added twice.
    if (node != nullptr) {
      const std::vector<JXEdge*>& out = found->second;
      for (auto it = out.rbegin(); it != out.rend(); ++it) {
        JXEdge* e = *it;
        // The node becomes ready when its last counted entry is placed, hence the test of the old
        // value against 1.
        if (indegree[e->destNode()]-- == 1) ready.push_back(e->destNode());
        result.push_back(Ref<JXEdge>(e));
      }
    }
    outgoing.erase(found);
  }
  // Nodes on a cycle never reach a count of 0, so their edges are missing from the result. The
  // raise comes before edges_ is replaced, which leaves the old list in place.
  if (result.size() < edges.size())
    MRException::raise("JXInvalidGraph", "Graph does not have a topological order");
  // A new list is put in place instead of reordering the old one, because immutable copies may
  // share the old one.
  edges_ = std::make_shared<EdgeList>(std::move(result));
  sorted_ = true;
}

void JXGraph::setInputs(const MRDictionary* inputs) {
  // The order is essential: a source node is read only after its own inputs have been set by
  // earlier edges.
  sortEdges();
  MRObject* lastSource = nullptr;
  const MRString* lastKey = nullptr;
  Ref<MRObject> value;
  bool have = false;
  for (const auto& e : *edges_) {
    if (e->destNode() == nullptr) continue;
    // Neighbouring edges with the same source and key object reuse the value, which saves
    // evaluating the source again. The keys are compared by pointer, so equal text in another
    // object merely causes a second read. The flag is there because a null source is a valid one.
    if (!have || e->sourceNode() != lastSource || e->sourceKey() != lastKey) {
      if (e->sourceNode() != nullptr)
        value = e->sourceNode()->valueForKey(e->sourceKey());
      else
        value = Ref<MRObject>(inputs ? inputs->objectForKey(e->sourceKey()) : nullptr);
      lastSource = e->sourceNode();
      lastKey = e->sourceKey();
      have = true;
    }
    e->destNode()->setValue_forKey(unnull(value.get()), e->destKey());
  }
}

// Copies of a graph share its edge objects and therefore its nodes. Clearing keeps the values of
// one evaluation from showing up in the next.
void JXGraph::unsetInputs() {
  for (const auto& e : *edges_) {
    if (e->destNode() == nullptr) continue;
    try {
      e->destNode()->setValue_forKey(nullptr, e->destKey());
    } catch (const MRException&) {
      // A key that takes no nil keeps its value; the other inputs are still
      // cleared.
    }
  }
}

Ref<MRObject> JXGraph::valueForKey_withInputs_exists(const MRString* key, const MRDictionary* inputs, bool* exists) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Sorted before the try block, so a graph with a cycle raises before any node has been touched.
  sortEdges();
  Ref<MRObject> answer;
  bool found = false;
  try {
    setInputs(inputs);
    // The search runs from the end, so if several output edges have the key, the last in sorted
    // order is used. The answer is read while the node inputs are still set.
    for (auto it = edges_->rbegin(); it != edges_->rend(); ++it) {
      const JXEdge* e = it->get();
      if (e->destNode() != nullptr || !same_key(e->destKey(), key)) continue;
      found = true;
      if (e->sourceNode() != nullptr)
        answer = e->sourceNode()->valueForKey(e->sourceKey());
      else
        answer = Ref<MRObject>(inputs ? unnull(inputs->objectForKey(e->sourceKey())) : nullptr);
      break;
    }
  } catch (...) {
    unsetInputs();
    throw;
  }
  unsetInputs();
  // Tells an output whose value is nil from a key the graph does not have. It is written only when
  // nothing raises.
  if (exists != nullptr) *exists = found;
  return answer;
}

Ref<MRObject> JXGraph::copy() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Ref<JXGraph> g = MRMake<JXGraph>();
  // The list is new but the edge objects are shared. immutable_ keeps its default of false, so a
  // copy of an immutable graph can be edited.
  g->edges_ = std::make_shared<EdgeList>(*edges_);
  g->inputKeys_ = inputKeys_;
  g->outputKeys_ = outputKeys_;
  g->attributes_ = attributes_;
  g->sorted_ = sorted_;
  g->userInfo_ = userInfo_;
  return Ref<MRObject>(g.get());
}

Ref<JXGraph> JXGraph::immutableCopy() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (immutableCopy_) return immutableCopy_;
  Ref<JXGraph> g = MRMake<JXGraph>();
  // Two immutable graphs can share one list, since adding and removing raise and sorting swaps in
  // a new list. A mutable graph appends to its list in place, so its copy needs a list of its own.
  if (immutable_) {
    inputKeys();
    outputKeys();
    attributes();
    g->edges_ = edges_;  // shared: neither graph changes it
  } else {
    g->edges_ = std::make_shared<EdgeList>(*edges_);
  }
  g->inputKeys_ = inputKeys_;
  g->outputKeys_ = outputKeys_;
  g->attributes_ = attributes_;
  g->sorted_ = sorted_;
  g->immutable_ = true;
  g->userInfo_ = userInfo_;
  immutableCopy_ = g;
  return g;
}

void JXGraph::registerFilterName_classAttributes(const MRString* name, const MRDictionary* attributes) {
  // The graph itself is passed as the constructor, not a copy. Since filter() takes the immutable
  // copy when it is called, a filter has the edges present at the time it is made.
  JXFilter::registerFilterName_constructor_classAttributes(name, this, attributes);
}

Ref<JXFilter> JXGraph::filter() { return Ref<JXFilter>(JXFilterGraph::filterWithGraph(this).get()); }

void JXGraph::encodeWithCoder(MRObject* coder) const {
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  JXCoderEncodeObject(coder, edges().get(), "JXEdges");
  if (userInfo_) JXCoderEncodeObject(coder, userInfo_.get(), "JXGraphUserInfo");
}

bool JXGraph::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  // JXEdge has to be named as an additional class for the edge list to decode. Going through
  // addEdge drops duplicates; items that are not edges are skipped, and a missing list gives an
  // empty graph.
  Ref<MRObject> decoded = JXCoderDecodeAllowedObjectAlso(coder, "JXEdges", {"JXEdge"});
  if (auto* list = dynamic_cast<MRArray*>(decoded.get()))
    for (MRObject* item : *list)
      if (auto* e = dynamic_cast<JXEdge*>(item)) addEdge(e);
  if (JXCoderContainsValue(coder, "JXGraphUserInfo")) userInfo_ = JXCoderDecodeAllowedObject(coder, "JXGraphUserInfo");
  return true;
}

Ref<MRString> JXGraph::description() const { return MRString::stringWithFormat("{JXGraph %@}", edges().get()); }

// Filter graphs.

MR_DEFINE_CLASS(JXFilterGraph, JXFilter, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp<JXFilterGraph>);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp<JXFilterGraph>);
})

JXFilterGraph::~JXFilterGraph() = default;

Ref<JXFilterGraph> JXFilterGraph::filterWithGraph(JXGraph* graph) {
  if (graph == nullptr) return Ref<JXFilterGraph>();
  Ref<JXFilterGraph> f = MRMake<JXFilterGraph>();
  // Freezing the graph here is what allows the key lists below to be cached without ever being
  // renewed.
  f->graph_ = graph->immutableCopy();
  return f;
}

MRArray* JXFilterGraph::inputKeys() const {
  // The filter keeps a reference to the list, so the raw pointer it returns stays valid as long as
  // the filter lives.
  if (!inputKeys_) inputKeys_ = graph_ ? graph_->inputKeys() : MRArray::array();
  return inputKeys_.get();
}

MRArray* JXFilterGraph::outputKeys() const {
  if (!outputKeys_) outputKeys_ = graph_ ? graph_->outputKeys() : MRArray::array();
  return outputKeys_.get();
}

Ref<MRDictionary> JXFilterGraph::customAttributes() const {
  return graph_ ? graph_->attributes() : Ref<MRDictionary>();
}

void JXFilterGraph::setValue_forKey(MRObject* value, const MRString* key) {
  if (key == nullptr || !inputKeys()->containsObject(key)) {
    setValue_forUndefinedKey(value, key);
    return;
  }
  // Storing MRNull keeps the entry present, so an input set to nil is read back as nil instead of
  // being looked up in the graph.
  state_->setObject(value ? value : static_cast<MRObject*>(MRNull::null()), key);
}

Ref<MRObject> JXFilterGraph::valueForKey(const MRString* key) {
  // Stored inputs come first. An input that was never set is not found here and goes on to the
  // graph, which knows output keys only; unless an output has the same name, the read ends as an
  // undefined key.
  if (key != nullptr && state_->containsKey(key)) return Ref<MRObject>(unnull(state_->objectForKey(key)));
  if (graph_ && key != nullptr) {
    bool exists = false;
    Ref<MRObject> value = graph_->valueForKey_withInputs_exists(key, state_.get(), &exists);
    if (exists) return value;
  }
  return JXFilter::valueForUndefinedKey(key);
}

Ref<JXFilter> JXFilterGraph::_provideFilterCopyWithZone() const {
  Ref<JXFilterGraph> f = MRMake<JXFilterGraph>();
  // The graph is immutable and can be shared. The stored inputs are not taken over here; copy()
  // adds them.
  f->graph_ = graph_;
  return Ref<JXFilter>(f.get());
}

Ref<MRObject> JXFilterGraph::copy() const {
  Ref<JXFilter> made = _provideFilterCopyWithZone();
  auto* f = static_cast<JXFilterGraph*>(made.get());
  // A dictionary of its own, so that setting an input on one filter does not change the other.
  f->state_ = MRMutableDictionary::dictionaryWithDictionary(state_.get());
  _copyAttributesTo(f);
  return Ref<MRObject>(f);
}

void JXFilterGraph::encodeWithCoder(MRObject* coder) const {
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  // The stored inputs are not archived, so a decoded filter starts without them.
  if (graph_) JXCoderEncodeObject(coder, graph_.get(), "JXGraph");
  if (userInfo()) JXCoderEncodeObject(coder, userInfo(), "JXFilterUserInfo");
}

// The user info is read back from the key it was written under.
bool JXFilterGraph::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  // Both classes are named because the archived graph contains edges.
  Ref<MRObject> decoded = JXCoderDecodeAllowedObjectAlso(coder, "JXGraph", {"JXGraph", "JXEdge"});
  auto* graph = dynamic_cast<JXGraph*>(decoded.get());
  if (graph == nullptr) return false;
  graph_ = graph->immutableCopy();
  if (JXCoderContainsValue(coder, "JXFilterUserInfo")) setUserInfo(JXCoderDecodeAllowedObject(coder, "JXFilterUserInfo").get());
  return true;
}

Ref<MRString> JXFilterGraph::description() const {
  return MRString::stringWithFormat("{JXFilterGraph %@ %@}", graph_.get(), state_.get());
}
