// JXFilterGeneratorJXFilter: a filter made from a filter generator. It
// works on its own copy of the generator (made when the filter is made, so
// later changes of the generator do not reach it): its input keys are the
// exported names whose first target is an input of a filter, its output
// keys those whose first target is an output, and reading a key first
// pushes every connection's value to its target.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"

class JXFilterGenerator;

class HELVIN_EXPORT JXFilterGeneratorJXFilter : public JXFilter {
  MR_DECLARE_CLASS(JXFilterGeneratorJXFilter, JXFilter)

 public:
  JXFilterGeneratorJXFilter() = default;
  ~JXFilterGeneratorJXFilter() override;

  // Raises "JXFilterGenerator" for a generator whose connections form a
  // cycle.
  static Ref<JXFilterGeneratorJXFilter> filterWithGenerator(JXFilterGenerator* generator);
  void initWithGenerator(JXFilterGenerator* generator);
  JXFilterGenerator* generator() const { return generator_.get(); }

  MRArray* inputKeys() const override;
  MRArray* outputKeys() const override;
  Ref<MRDictionary> customAttributes() const override;
  // An input key sets the value (nil included) on every target of the
  // name; other keys go to setValue_forUndefinedKey.
  void setValue_forKey(MRObject* value, const MRString* key) override;
  // Propagates, then reads the first target of the name; nil for a name
  // that is not exported.
  Ref<MRObject> valueForKey(const MRString* key) override;
  // Each connection's value set on its target, in connection order.
  // Strings naming image files and file URLs become their images. An
  // exception stops the propagation and is logged.
  void propagateConnections();
  Ref<JXFilter> _provideFilterCopyWithZone() const override;

 private:
  Ref<JXFilterGenerator> generator_;
  Ref<MRMutableArray> inputKeys_ = MRMutableArray::array();
  Ref<MRMutableArray> outputKeys_ = MRMutableArray::array();
  mutable Ref<MRMutableDictionary> customAttributes_;
  bool dirty_ = false;
};
