/*
 * Checks how environment variables and context options together decide on OpenCL, software
 * rendering and the context version. Parsing is tested alone by feeding a map of variables through
 * a lookup function, so the real environment does not matter there. The later tests call static
 * JXEnvironment queries, which depend on state shared by the whole process: the parsed switches
 * and the installed GPU query. A test that changes that state has to put it back or run in a child
 * process.
 */
#include "image/api/jx_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "helvin/JXContextOptions.h"
#include "image/engine/context.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

namespace {

// The lookup is a plain function that receives only a name, so the map reaches it through this
// pointer. It owns nothing and is set only while read() runs.
std::map<std::string, std::string>* g_env = nullptr;

// Answers like getenv: null for an absent name, which differs from a variable set to an empty
// string. The returned pointer belongs to the map's string, so it is good only until read()
// returns.
const char* fake_lookup(const char* name) {
  auto it = g_env->find(name);
  return it == g_env->end() ? nullptr : it->second.c_str();
}

// Taking the map by value keeps it alive for the whole parse. The switches start from their
// defaults, so a variable left out of the map shows the default.
JXEnvironmentSwitches read(std::map<std::string, std::string> env) {
  g_env = &env;
  JXEnvironmentSwitches s = JXEnvironmentReadSwitches(JXEnvironmentSwitches{}, fake_lookup);
  g_env = nullptr;
  return s;
}

Ref<MRDictionary> options(std::initializer_list<std::pair<const char*, MRObject*>> pairs) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  for (const auto& p : pairs) d->setObject(p.second, S(p.first).get());
  return Ref<MRDictionary>(d.get());
}

}  // namespace

TEST(JXEnvironmentSwitches, ReadFromTheVariables) {
  JXEnvironmentSwitches none = read({});
  EXPECT_TRUE(none.useOpenCLForCPUByDefault);
  EXPECT_FALSE(none.useOpenCLForGPUByDefault);
  EXPECT_FALSE(none.useOpenCLForDXLSByDefault);
  EXPECT_FALSE(none.useSoftwareRendererByDefault);
  EXPECT_FALSE(none.ignoreContextOptionsForOpenCL);

  // Items are compared whole: " cpu" matches nothing.
  JXEnvironmentSwitches s = read({{"JX_DEFAULT_OPENCL_USAGE", "GPU, CPU"}});
  // Upper case GPU matches, so case does not count, but the space after the comma stays part of
  // the second item.
  EXPECT_TRUE(s.useOpenCLForGPUByDefault);
  EXPECT_FALSE(s.useOpenCLForCPUByDefault);
  EXPECT_FALSE(s.useOpenCLForDXLSByDefault);
  // A list replaces the defaults instead of adding to them: naming only the GPU turns off the CPU
  // switch, which is on when the variable is absent.
  s = read({{"JX_DEFAULT_OPENCL_USAGE", "gpu"}});
  EXPECT_TRUE(s.useOpenCLForGPUByDefault);
  EXPECT_FALSE(s.useOpenCLForCPUByDefault);
  s = read({{"JX_DEFAULT_OPENCL_USAGE", "On"}});
  EXPECT_TRUE(s.useOpenCLForCPUByDefault && s.useOpenCLForGPUByDefault && s.useOpenCLForDXLSByDefault);
  s = read({{"JX_DEFAULT_OPENCL_USAGE", "0"}});
  EXPECT_FALSE(s.useOpenCLForCPUByDefault || s.useOpenCLForGPUByDefault || s.useOpenCLForDXLSByDefault);
  s = read({{"JX_DEFAULT_OPENCL_USAGE", "dxls,cpu"}});
  EXPECT_TRUE(s.useOpenCLForCPUByDefault && s.useOpenCLForDXLSByDefault);
  EXPECT_FALSE(s.useOpenCLForGPUByDefault);

  s = read({{"JX_IGNORE_CTX_OPTS", "On"}});
  EXPECT_TRUE(s.ignoreContextOptionsForOpenCL && s.ignoreContextOptionsForSoftwareRendering &&
              s.ignoreContextOptionsForContextVersion);
  s = read({{"JX_IGNORE_CTX_OPTS", "sw,vers,other"}});
  EXPECT_FALSE(s.ignoreContextOptionsForOpenCL);
  EXPECT_TRUE(s.ignoreContextOptionsForSoftwareRendering && s.ignoreContextOptionsForContextVersion);
  s = read({{"JX_IGNORE_CTX_OPTS", "off"}});
  EXPECT_FALSE(s.ignoreContextOptionsForSoftwareRendering);

  // "yes" is neither on nor off, and JX_NO_ACCEL is read only without
  // JX_DEFAULT_SW_USAGE.
  EXPECT_FALSE(read({{"JX_DEFAULT_SW_USAGE", "yes"}, {"JX_NO_ACCEL", "1"}}).useSoftwareRendererByDefault);
  EXPECT_TRUE(read({{"JX_NO_ACCEL", "1"}}).useSoftwareRendererByDefault);
  EXPECT_TRUE(read({{"JX_DEFAULT_SW_USAGE", "ON"}}).useSoftwareRendererByDefault);
}

// Without these variables the process switches are the defaults. CTest
// runs the image API's tests with JX_DEFAULT_OPENCL_USAGE set (they test
// the CPU back end), and this test once more without it
// (JXEnvironment.Defaults).
TEST(JXEnvironment, ContextOptionsDecideOverTheDefaults) {
  if (std::getenv("JX_DEFAULT_OPENCL_USAGE") != nullptr)
    GTEST_SKIP() << "JX_DEFAULT_OPENCL_USAGE is set; JXEnvironment.Defaults runs this without it";
  // With options ignored, the expectations below on explicit options could not hold, so the test
  // stops here.
  ASSERT_EQ(std::getenv("JX_IGNORE_CTX_OPTS"), nullptr);
  Ref<MRNumber> yes = MRNumber::numberWithBool(true), no = MRNumber::numberWithBool(false);
  Ref<MRNumber> five = MRNumber::numberWithInt(5);

  EXPECT_EQ(JXEnvironment::contextVersionWithContextOptions(nullptr),
            static_cast<int32_t>(fe_context_default_version()));
  EXPECT_EQ(JXEnvironment::contextVersionWithContextOptions(options({{kJXContextVersion, five.get()}}).get()), 5);
  // With no option given, the CPU answer follows the context version: 6 or more turns OpenCL on,
  // so version 5 in the next check gives false. An explicit kJXContextUseOpenCLContext then
  // overrides the version.
  EXPECT_EQ(JXEnvironment::useOpenCLForCPUWithContextOptions(nullptr), fe_context_default_version() >= 6);
  EXPECT_FALSE(JXEnvironment::useOpenCLForCPUWithContextOptions(options({{kJXContextVersion, five.get()}}).get()));
  EXPECT_TRUE(JXEnvironment::useOpenCLForCPUWithContextOptions(
      options({{kJXContextVersion, five.get()}, {kJXContextUseOpenCLContext, yes.get()}}).get()));
  // "enable_cl" wins over "use_cl_context".
  EXPECT_FALSE(JXEnvironment::useOpenCLForCPUWithContextOptions(
      options({{kJXContextUseOpenCLContext, yes.get()}, {"enable_cl", no.get()}}).get()));
  EXPECT_TRUE(JXEnvironment::useOpenCLForCPUWithContextOptions(options({{"enable_cl", S("yes").get()}}).get()));

  EXPECT_FALSE(JXEnvironment::useSoftwareRendererWithContextOptions(nullptr));
  EXPECT_TRUE(JXEnvironment::useSoftwareRendererWithContextOptions(
      options({{kJXContextUseSoftwareRenderer, yes.get()}}).get()));
}

namespace {
bool g_has_gpu = false;
bool fake_gpu() { return g_has_gpu; }
}  // namespace

TEST(JXEnvironment, GPUContextsUseOpenCLOnlyWithAGPUDevice) {
  Ref<MRNumber> yes = MRNumber::numberWithBool(true);
  Ref<MRDictionary> asked = options({{kJXContextUseOpenCLContext, yes.get()}});
  EXPECT_FALSE(JXEnvironment::useOpenCLForGPUWithContextOptions(nullptr));
  // Has to run before the fake query is installed: asking for OpenCL is not enough while no GPU is
  // reported.
  EXPECT_FALSE(JXEnvironment::useOpenCLForGPUWithContextOptions(asked.get()));
  JXEnvironment::setCLGPUQuery(&fake_gpu);
  g_has_gpu = true;
  EXPECT_TRUE(JXEnvironment::useOpenCLForGPUWithContextOptions(asked.get()));
  EXPECT_TRUE(JXEnvironment::useOpenCLForDXLSWithContextOptions(asked.get()));
  EXPECT_FALSE(JXEnvironment::useOpenCLForGPUWithContextOptions(nullptr));
  // Not in software: the GPU answer; in software: the CPU answer.
  EXPECT_TRUE(JXEnvironment::useOpenCLWithContextOptions(asked.get()));
  // The same options now give false, which shows that the query is consulted again instead of an
  // earlier answer being kept.
  g_has_gpu = false;
  EXPECT_FALSE(JXEnvironment::useOpenCLWithContextOptions(asked.get()));
  Ref<MRDictionary> software = options({{kJXContextUseSoftwareRenderer, yes.get()}, {kJXContextUseOpenCLContext, yes.get()}});
  EXPECT_TRUE(JXEnvironment::useOpenCLWithContextOptions(software.get()));
  // The query is process-wide; leaving the fake in place would affect tests that run later.
  JXEnvironment::setCLGPUQuery(nullptr);
}

namespace {

// Run in a child: reads JX_IGNORE_CTX_OPTS "On" and exits with 0 when
// every context option is ignored.
void ignore_context_options_child() {
  setenv("JX_IGNORE_CTX_OPTS", "On", 1);
  // Turns the CPU default off. Otherwise a true answer could come from the default, and the check
  // could not tell whether the option was ignored.
  setenv("JX_DEFAULT_OPENCL_USAGE", "off", 1);
  JXEnvironment::parseEnvironment();
  Ref<MRNumber> yes = MRNumber::numberWithBool(true), five = MRNumber::numberWithInt(5);
  Ref<MRDictionary> o = options({{kJXContextUseSoftwareRenderer, yes.get()},
                                 {kJXContextUseOpenCLContext, yes.get()},
                                 {"enable_cl", yes.get()},
                                 {kJXContextVersion, five.get()}});
  bool ignored = !JXEnvironment::useSoftwareRendererWithContextOptions(o.get()) &&
                 !JXEnvironment::useOpenCLForCPUWithContextOptions(o.get()) &&
                 JXEnvironment::contextVersionWithContextOptions(o.get()) ==
                     static_cast<int32_t>(fe_context_default_version());
  std::exit(ignored ? 0 : 1);
}

}  // namespace

// The process reads its variables once; a child process shows what an
// "On" for JX_IGNORE_CTX_OPTS does to every context's options.
TEST(JXEnvironmentDeathTest, IgnoringContextOptions) {
  // The threadsafe style starts the test binary afresh for the child instead of only forking, so
  // setenv and the parse happen outside this process and leave the other tests' switches alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ignore_context_options_child(), ::testing::ExitedWithCode(0), "");
}
