// A small bundle kind for the base's tests: two parameters of each type.
//   0 "flag" bool, 1 "count" int, 2 "width" float, 3 "name" string,
//   4 "height" float, 5 "other" bool, 6 "level" int, 7 "title" string
// Booleans and integers are kept per record; strings once per bundle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/razador/string.h"
#include "uibundle/bundle_base.h"

struct TestRecord {
  float ratio;
  uint8_t flags[2];
  int32_t ints[2];
  float floats[2];
};

class TestKind : public JXUIBundleBase {
 public:
  static const char* key(int32_t id) {
    static const char* const keys[] = {"flag", "count", "width", "name", "height", "other", "level", "title"};
    return id >= 0 && id < 8 ? keys[id] : "";
  }
  static int32_t type(int32_t id) {
    static const int32_t types[] = {0, 1, 2, 3, 2, 0, 1, 3};
    return id >= 0 && id < 8 ? types[id] : 2;
  }
  static MRString* keyString(int32_t id) {
    static Ref<MRString> strings[8];
    if (!strings[id]) strings[id] = MRSTR(key(id));
    return strings[id].get();
  }

  void initializeParameterDataStructures() override {
    registerParameters(8, &keyString, &type, static_cast<int32_t>(sizeof(TestRecord)));
  }
  void installRatio_intoResolutionData(float ratio, void* record) override {
    static_cast<TestRecord*>(record)->ratio = ratio;
  }
  static int slot(int32_t id) { return id < 4 ? 0 : 1; }
  TestRecord* rec(int level) { return static_cast<TestRecord*>(resolution(level)); }

  void setBoolParameterValue_to_inResolutionData(int32_t id, bool v, void* r) override {
    if (type(id) == 0 && id < 8) static_cast<TestRecord*>(r)->flags[slot(id)] = v;
  }
  void setIntParameterValue_to_inResolutionData(int32_t id, int32_t v, void* r) override {
    if (type(id) == 1 && id < 8) static_cast<TestRecord*>(r)->ints[slot(id)] = v;
  }
  void setFloatParameterValue_to_inResolutionData(int32_t id, float v, void* r) override {
    if (type(id) == 2 && id >= 0 && id < 8) static_cast<TestRecord*>(r)->floats[slot(id)] = v;
  }
  int32_t setStringParameterValue_to(int32_t id, const MRString* v) override {
    if (type(id) == 3 && id < 8) strings[slot(id)] = v ? v->utf8() : "";
    return 0;
  }
  int32_t setStringParameterValue_to_inResolutionData(int32_t id, const MRString* v, void*) override {
    return setStringParameterValue_to(id, v);
  }
  bool boolParameterValue(int32_t id) override { return type(id) == 0 && id < 8 && rec(0)->flags[slot(id)]; }
  int32_t intParameterValue(int32_t id) override { return type(id) == 1 && id < 8 ? rec(0)->ints[slot(id)] : 0; }
  float floatParameterValue_forResolution(int32_t id, int level) override {
    return type(id) == 2 && id >= 0 && id < 8 && rec(level) ? rec(level)->floats[slot(id)] : 0.0f;
  }
  Ref<MRString> stringParameterValue(int32_t id) override {
    if (type(id) != 3 || id >= 8 || strings[slot(id)].empty()) return nullptr;
    return MRSTR(strings[slot(id)].c_str());
  }

  std::string strings[2];
};

inline const float kTestPPIs[5] = {100, 125, 150, 200, 400};

inline Ref<TestKind> makeTestKind(const char* bundle = HELVIN_TEST_DATA "/uibundle/sample.bundle") {
  Ref<TestKind> kind = MRMake<TestKind>();
  kind->initialize(kTestPPIs);
  kind->setBundlePath(MRSTR(bundle).get());
  return kind;
}
