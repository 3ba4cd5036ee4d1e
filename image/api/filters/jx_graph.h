// Filter graphs: JXEdge carries the value of a key of a source node into a
// key of a destination node (no source node: the graph's own input of that
// key; no destination node: the graph's output). JXGraph holds the edges,
// sorts them in dependency order and evaluates them: the node inputs are
// set along the edges, the output is read and the inputs are cleared
// again. JXFilterGraph is a filter over an immutable graph whose inputs it
// holds itself. A graph registered by name makes such filters.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class HELVIN_EXPORT JXEdge : public MRObject {
  MR_DECLARE_CLASS(JXEdge, MRObject)

 public:
  JXEdge() = default;
  // Null without either key.
  static Ref<JXEdge> edgeWithSource(MRObject* source, const MRString* sourceKey, MRObject* dest,
                                    const MRString* destKey);

  MRObject* sourceNode() const { return source_.get(); }
  MRString* sourceKey() const { return sourceKey_.get(); }
  MRObject* destNode() const { return dest_.get(); }
  MRString* destKey() const { return destKey_.get(); }

  // The same nodes (by identity) and equal keys.
  bool isEqual(const MRObject* other) const override;
  uintptr_t hash() const override;
  Ref<MRString> description() const override;
  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);

 private:
  Ref<MRObject> source_;
  Ref<MRString> sourceKey_;
  Ref<MRObject> dest_;
  Ref<MRString> destKey_;
};

class HELVIN_EXPORT JXGraph : public MRObject {
  MR_DECLARE_CLASS(JXGraph, MRObject)

 public:
  JXGraph();
  ~JXGraph() override;

  static Ref<JXGraph> graph();

  // Raise "JXImmutableGraph" on an immutable graph. Adding appends unless
  // an equal edge is present; removing removes every equal edge.
  void addEdge(JXEdge* edge);
  void removeEdge(JXEdge* edge);
  // A snapshot of the edges; with a node, those leaving it (direction 0)
  // or entering it (1); any other direction gives none.
  Ref<MRArray> edges() const;
  Ref<MRArray> edgesForNode(const MRObject* node, long direction) const;

  Ref<MRArray> inputKeys();
  Ref<MRArray> outputKeys();
  Ref<MRDictionary> attributes();

  // Sets the inputs along the sorted edges, reads the output of the key
  // and clears the node inputs again (also when something raises). Raises
  // "JXInvalidGraph" for a graph without a topological order.
  Ref<MRObject> valueForKey_withInputs_exists(const MRString* key, const MRDictionary* inputs, bool* exists);

  // A new mutable graph with the same edges.
  Ref<MRObject> copy() const override;
  // The graph's immutable copy (kept until the graph changes).
  Ref<JXGraph> immutableCopy();
  bool isImmutable() const { return immutable_; }

  MRObject* userInfo() const { return userInfo_.get(); }
  void setUserInfo(MRObject* info) { userInfo_ = Ref<MRObject>(info); }

  void registerFilterName_classAttributes(const MRString* name, const MRDictionary* attributes);
  Ref<JXFilter> filter();

  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);
  Ref<MRString> description() const override;

 private:
  using EdgeList = std::vector<Ref<JXEdge>>;
  void changed();
  Ref<MRArray> boundaryKeys(bool inputs) const;
  void sortEdges();
  void setInputs(const MRDictionary* inputs);
  void unsetInputs();

  std::shared_ptr<EdgeList> edges_ = std::make_shared<EdgeList>();
  Ref<JXGraph> immutableCopy_;
  Ref<MRArray> inputKeys_;
  Ref<MRArray> outputKeys_;
  Ref<MRDictionary> attributes_;
  bool sorted_ = false;
  bool immutable_ = false;
  Ref<MRObject> userInfo_;
  mutable std::recursive_mutex lock_;
};

class HELVIN_EXPORT JXFilterGraph : public JXFilter {
  MR_DECLARE_CLASS(JXFilterGraph, JXFilter)

 public:
  JXFilterGraph() = default;
  ~JXFilterGraph() override;

  static Ref<JXFilterGraph> filterWithGraph(JXGraph* graph);
  JXGraph* graph() const { return graph_.get(); }

  MRArray* inputKeys() const override;
  MRArray* outputKeys() const override;
  Ref<MRDictionary> customAttributes() const override;
  // An input key of the graph stores the value (nil as MRNull).
  void setValue_forKey(MRObject* value, const MRString* key) override;
  // A stored input, else the graph evaluated for the key.
  Ref<MRObject> valueForKey(const MRString* key) override;
  Ref<JXFilter> _provideFilterCopyWithZone() const override;
  Ref<MRObject> copy() const override;

  // The graph under "JXGraph" and the filter's user info under
  // "JXFilterUserInfo".
  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);
  Ref<MRString> description() const override;

 private:
  Ref<JXGraph> graph_;
  Ref<MRMutableDictionary> state_ = MRMutableDictionary::dictionary();
  mutable Ref<MRArray> inputKeys_;
  mutable Ref<MRArray> outputKeys_;
};
