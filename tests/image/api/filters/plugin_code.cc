// The code of the sample plug-in bundles of the plug-in tests: a filter
// class, and principal classes that accept and refuse loading. The test
// program provides the runtime and the filter base class.
#include "image/api/filters/jx_filter.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class TestCodeFilter : public JXFilter {
  MR_DECLARE_CLASS(TestCodeFilter, JXFilter)

 public:
  TestCodeFilter() = default;
};

MR_DEFINE_CLASS(TestCodeFilter, JXFilter)

class TestPlugInYes : public MRObject {
  MR_DECLARE_CLASS(TestPlugInYes, MRObject)

 public:
  TestPlugInYes() = default;
};

MR_DEFINE_CLASS(TestPlugInYes, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("load:"), +[](MRObject*, MRSelector, MRObject*) -> bool {
    TestCodeFilter::classRecord();
    return true;
  });
})

class TestPlugInNo : public MRObject {
  MR_DECLARE_CLASS(TestPlugInNo, MRObject)

 public:
  TestPlugInNo() = default;
};

MR_DEFINE_CLASS(TestPlugInNo, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("load:"), +[](MRObject*, MRSelector, MRObject*) -> bool { return false; });
})
