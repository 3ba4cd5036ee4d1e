// Kernels as ARB programs on the software rasteriser: the kernel-target
// key, loading and the program cache, bindings, native limits and the
// software fallback.

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "tests/image/gpu/gl/gl_backend_support.h"

namespace {

using fe_gl_test::GLBackendTest;

// A kernel that scales its sampler by a constant; the scale text makes
// kernels distinct.
std::string scale_kernel(const std::string &name, const std::string &extra = "") {
  // The text in extra lands between the TEMP declaration and the first instruction, so it must
  // consist of whole statements. The sampler is read as texture 0, and the amount arrives as
  // program local 0.
  return "##kernel " + name + "\n##params sampler#0:src vec4#0:amount\n!!ARBfp1.0\nTEMP r0;\n" + extra +
         "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\nEND\n";
}

// A kernel with two temporaries that depend on each other.
const std::string kTwoTemps =
    "##kernel two\n##params sampler#0:src vec4#0:amount\n!!ARBfp1.0\nTEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL r1, r0, program.local[0];\n"
    "MAD result.color, r1, r0, program.local[0];\nEND\n";

// Owns one reference to a kernel. k is null when the text is refused, which some tests check
// before going on. Copying is deleted because two owners of the same pointer would release it
// twice.
struct Kernel {
  fe_kernel_struct *k;
  explicit Kernel(const std::string &text) : k(fe_kernel_new_with_string(text.c_str(), 0)) {}
  ~Kernel() { fe_release(k); }
  // Needed by std::vector, which moves its elements when it grows. Clearing the source keeps its
  // destructor from releasing the kernel that now belongs to the new element.
  Kernel(Kernel &&other) noexcept : k(other.k) { other.k = nullptr; }
  Kernel(const Kernel &) = delete;
};

// Builds the smallest request, one sampler and one output, and returns the key that the loader and
// its cache work with. The request points at the two local entries, so it is good only for the
// duration of this call.
fe_kernel_target key_for(fe_context_struct *context, uint32_t source, uint32_t result) {
  fe_kernel_request_entry sampler = {static_cast<uint8_t>(source), 0, {}};
  fe_kernel_request_entry output = {static_cast<uint8_t>(result), 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  return key;
}

// Counts and alterations through the wrapped dispatch.
int g_binds = 0, g_deletes = 0;
int g_max_temps = -1;  // the reported native temporaries limit, or the driver's
void (*g_bind)(unsigned, unsigned) = nullptr;
void (*g_delete)(int, const unsigned *) = nullptr;
void (*g_get_program)(unsigned, unsigned, int *) = nullptr;
void counting_bind(unsigned target, unsigned name) {
  g_binds++;
  g_bind(target, name);
}
void counting_delete(int n, const unsigned *names) {
  // Counts names and not calls: one call that deletes two programs adds 2.
  g_deletes += n;
  g_delete(n, names);
}
void limited_get_program(unsigned target, unsigned pname, int *out) {
  // The driver writes its answer first and only the temporaries limit is replaced afterwards, so
  // other queries are unchanged. A g_max_temps of 0 would be a real limit, since only negative
  // values switch the replacement off.
  g_get_program(target, pname, out);
  if (pname == GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB && g_max_temps >= 0) *out = g_max_temps;
}

void (*g_program_string)(unsigned, unsigned, int, const void *) = nullptr;
void broken_program_string(unsigned target, unsigned format, int, const void *) {
  static const char broken[] = "!!ARBfp1.0\nBOGUS r0;\nEND\n";
  // The caller's text and length are both dropped. The length passed on leaves out the terminating
  // zero, because GL takes the count of characters in the program and not a C string.
  g_program_string(target, format, int(sizeof broken - 1), broken);
}

class ProgramsTest : public GLBackendTest {
 protected:
  void SetUp() override {
    GLBackendTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only. Without this check the code
    // below would ask for the dispatch table of a context that may not exist.
    if (IsSkipped()) return;
    DXLDispatch *d = DXLTestMutableDispatch(context);
    // The real entries are kept before the wrappers go in, because the wrappers forward through
    // these pointers.
    g_bind = d->BindProgramARB;
    g_delete = d->DeleteProgramsARB;
    g_get_program = d->GetProgramivARB;
    d->BindProgramARB = counting_bind;
    d->DeleteProgramsARB = counting_delete;
    d->GetProgramivARB = limited_get_program;
    // The counters are globals shared by the tests of this program, so each test has to start them
    // from zero.
    g_binds = g_deletes = 0;
    g_max_temps = -1;
  }
  void TearDown() override {
    // The engine context goes before the GL context it draws with.
    fe_release(gl_context_);
    gl_context_ = nullptr;
    // Null after a skipped SetUp. The entries go back only after the engine context is released,
    // so its last deletions still pass through the counter, and before the base class releases the
    // GL context that owns the table.
    if (context != nullptr) {
      DXLDispatch *d = DXLTestMutableDispatch(context);
      d->BindProgramARB = g_bind;
      d->DeleteProgramsARB = g_delete;
      d->GetProgramivARB = g_get_program;
    }
    g_max_temps = -1;
    GLBackendTest::TearDown();
  }
  // Call it once per test: TearDown releases only the pointer stored here, and a second call would
  // overwrite it. Software fallback is on in a new context, so only false needs an option to be
  // set.
  fe_context_struct *make(bool fallback = true) {
    gl_context_ = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    if (gl_context_ != nullptr && !fallback)
      fe_gl_set(gl_context_, MRString::stringWithUTF8String("software_fallback").get(), MRNumber::falseValue());
    return gl_context_;
  }
  fe_context_gl_struct *gl() const { return static_cast<fe_context_gl_struct *>(gl_context_); }

  fe_context_struct *gl_context_ = nullptr;
};

TEST_F(ProgramsTest, KernelTargetAndQuirksOfEachClass) {
  const struct {
    uint32_t renderer_id;
    uint32_t quirks;
  } table[] = {{0x020400, 0}, {0x021800, 0xA}, {0x024000, 0x76}, {0x024200, 0x74},
               {0x024300, 0x74}, {0x021900, 0x108}};
  for (const auto &row : table) {
    // Set before the context is made, as the class is taken from the renderer ID when its
    // accelerator is created.
    DXLTestSetRendererID(int32_t(row.renderer_id));
    fe_context_struct *c = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    ASSERT_NE(c, nullptr);
    const fe_kernel_target key = key_for(c, FE_FORMAT_RGBA_8, FE_FORMAT_BGRA_8);
    // Only the low 20 bits are the same for the renderers in the table. The mask leaves out the
    // higher bits, which this test does not check.
    EXPECT_EQ(key.target & 0xFFFFF, 0x10010u);
    EXPECT_EQ(key.options, row.quirks) << std::hex << row.renderer_id;
    // The number of texture coordinates to hoist into is the renderer's own limit for fragment
    // programs, index 1, so the key changes along with the limits.
    EXPECT_EQ(key.hoist_texcoords, fe_gl_program_limits(c, 1)[FE_LIMIT_TEXCOORDS]);
    // Released within the round, so the next renderer ID is applied to a newly made context.
    fe_release(c);
  }
}

TEST_F(ProgramsTest, SplitChannelsMarkSamplersAndOutput) {
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  ASSERT_NE(make(), nullptr);
  const fe_kernel_target split = key_for(gl_context_, FE_FORMAT_RGBA_16, FE_FORMAT_RGBA_14);
  // One bit for each sampler, with sampler 0 as bit 0. The only sampler here has 16-bit channels,
  // so the value is 1; a split sampler 8 would give 1 << 8.
  EXPECT_EQ(split.pairing, 1u);
  EXPECT_NE(split.result_flags & FE_KERNEL_RESULT_SPLIT, 0);
  const fe_kernel_target plain = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  EXPECT_EQ(plain.pairing, 0u);
  // Under the same renderer 8-bit formats need no splitting, so the marks follow the formats in
  // the request and not the accelerator alone.
  EXPECT_EQ(plain.result_flags & FE_KERNEL_RESULT_SPLIT, 0);
}

TEST_F(ProgramsTest, RealProgramLoadsAndIsCached) {
  ASSERT_NE(make(), nullptr);
  Kernel kernel(scale_kernel("scale"));
  ASSERT_NE(kernel.k, nullptr);
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  testing::internal::CaptureStderr();
  // The last argument asks for test mode, in which failures are not logged. The program is loaded
  // all the same, and the normal load after it finds the entry already made.
  EXPECT_TRUE(fe_gl_load_kernel(gl_context_, kernel.k, &key, true));
  EXPECT_TRUE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(gl()->current_program, nullptr);
  EXPECT_EQ(gl()->current_program->kernel, kernel.k);
  EXPECT_NE(gl()->current_program->names[1], 0u);
  EXPECT_EQ(gl()->current_program->flags & FE_GL_PROGRAM_SOFTWARE, 0);
  // Two loads with the same kernel and key leave one entry, so the test load and the real load
  // share it.
  EXPECT_EQ(gl()->n_programs, 1);
}

TEST_F(ProgramsTest, ThirtyThirdKernelReusesTheLeastRecentlyUsedEntry) {
  ASSERT_NE(make(), nullptr);
  std::vector<Kernel> kernels;
  for (int i = 0; i < 33; i++) kernels.emplace_back(scale_kernel("k" + std::to_string(i)));
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  for (int i = 0; i < 32; i++) ASSERT_TRUE(fe_gl_load_kernel(gl_context_, kernels[size_t(i)].k, &key, false));
  // Using the first again moves it to the head; the second is now the oldest.
  ASSERT_TRUE(fe_gl_load_kernel(gl_context_, kernels[0].k, &key, false));
  // The list runs from the most to the least recently used entry. After k0 to k31 the tail is k0;
  // loading k0 again moves it to the head, which leaves k1 at the tail.
  fe_gl_program_entry *oldest = gl()->programs;
  while (oldest->next != nullptr) oldest = oldest->next;
  EXPECT_EQ(oldest->kernel, kernels[1].k);
  // Noted before the next load, which gives this very entry to another kernel.
  const uint32_t name = oldest->names[1];
  ASSERT_TRUE(fe_gl_load_kernel(gl_context_, kernels[32].k, &key, false));
  // The cache is full at 32 entries, so loading k32 takes over the entry of k1 and adds none.
  EXPECT_EQ(gl()->n_programs, 32);
  EXPECT_EQ(gl()->programs, oldest);  // the same entry, now at the head
  EXPECT_EQ(oldest->kernel, kernels[32].k);
  EXPECT_EQ(oldest->names[1], name);  // its GL name kept
}

TEST_F(ProgramsTest, BindingTwiceIssuesOneBind) {
  ASSERT_NE(make(), nullptr);
  // GL calls act on the current context, so the test's own context must stay current for the
  // direct dispatch calls as well as for the binds.
  fe_gl_scoped_current current(context);
  fe_gl_state_view view;
  fe_gl_state_view_init(&view, &view);
  unsigned name = 0;
  DXLGetDispatch(context)->GenProgramsARB(1, &name);
  g_binds = 0;
  fe_gl_bind_program(&view, context, 1, name);
  fe_gl_bind_program(&view, context, 1, name);
  // The first call reaches GL and the view remembers the name, so the second finds nothing to
  // change.
  EXPECT_EQ(g_binds, 1);
  // After another context chose its GL context, the binding is read again
  // (and found as this view left it).
  fe_gl_state_seed++;
  // Raising the seed makes the view distrust its record. It asks GL, learns that this name is
  // still bound, and so the count stays at 1.
  fe_gl_bind_program(&view, context, 1, name);
  EXPECT_EQ(g_binds, 1);
  // Name 0 differs from the recorded one and reaches GL. It also leaves the program unbound before
  // it is deleted below.
  fe_gl_bind_program(&view, context, 1, 0);
  EXPECT_EQ(g_binds, 2);
  DXLGetDispatch(context)->DeleteProgramsARB(1, &name);
}

TEST_F(ProgramsTest, OverNativeLimitsFallsBackToSoftwareOnce) {
  // The kernel keeps r0 and r1 alive at the same time, so it needs two temporaries, one more than
  // the limit reported from here on.
  g_max_temps = 1;
  ASSERT_NE(make(), nullptr);
  Kernel kernel(kTwoTemps);
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  testing::internal::CaptureStderr();
  // True although the native program was refused, because the software version counts as loaded.
  EXPECT_TRUE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  EXPECT_TRUE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string limits = "Rizod: two: fragment program exceeds native limits:\n";
  ASSERT_NE(log.find(limits), std::string::npos) << log;
  // Searches again from one character past the first hit. A second message would mean that the
  // second load tried the native program again and did not use the cached result.
  EXPECT_EQ(log.find(limits, log.find(limits) + 1), std::string::npos) << log;
  EXPECT_NE(log.find("/1 temps"), std::string::npos) << log;
  EXPECT_NE(log.find("Rizod: two: falling back to software\n"), std::string::npos) << log;
  ASSERT_NE(gl()->current_program, nullptr);
  EXPECT_NE(gl()->current_program->flags & FE_GL_PROGRAM_SOFTWARE, 0);
  // The program in use was built for another target, 0x10040, where the key that was asked for has
  // 0x10010 in these bits.
  EXPECT_EQ(gl()->current_program->target.target & 0xFFFFF, 0x10040u);
}

TEST_F(ProgramsTest, WithoutFallbackAFailedFragmentOnlyKernelKeepsNoProgramNames) {
  g_max_temps = 1;
  ASSERT_NE(make(false), nullptr);
  Kernel kernel(kTwoTemps);
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  testing::internal::CaptureStderr();
  // Cleared after the context is made, so only deletions during the load are counted.
  g_deletes = 0;
  EXPECT_FALSE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("falling back"), std::string::npos) << log;
  EXPECT_NE(log.find("exceeds native limits"), std::string::npos) << log;
  // The kernel has no vertex program; its fragment program name is deleted
  // all the same.
  EXPECT_EQ(g_deletes, 1);
  ASSERT_NE(gl()->programs, nullptr);
  // The failed kernel still holds an entry, but with every name zero, so no later use or deletion
  // can reach a program that is already gone.
  for (uint32_t name : gl()->programs->names) EXPECT_EQ(name, 0u);
  EXPECT_EQ(gl()->current_program, nullptr);
}

TEST_F(ProgramsTest, TestModeLogsNothingAndItsAnswerStays) {
  g_max_temps = 1;
  ASSERT_NE(make(false), nullptr);
  Kernel kernel(kTwoTemps);
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fe_gl_load_kernel(gl_context_, kernel.k, &key, true));
  // Fallback is turned on only after the failure. The next load has the same kernel and key, so it
  // gets the remembered answer: it still fails, and neither the fallback nor a message appears.
  fe_gl_set(gl_context_, MRString::stringWithUTF8String("software_fallback").get(), MRNumber::trueValue());
  EXPECT_FALSE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProgramsTest, MalformedProgramIsLoggedWithItsPosition) {
  ASSERT_NE(make(false), nullptr);
  Kernel kernel(scale_kernel("bad"));
  ASSERT_NE(kernel.k, nullptr);
  const fe_kernel_target key = key_for(gl_context_, FE_FORMAT_RGBA_8, FE_FORMAT_RGBA_8);
  // Every program text reaches the driver broken.
  DXLDispatch *d = DXLTestMutableDispatch(context);
  // Kept before the replacement, since broken_program_string forwards through it.
  g_program_string = d->ProgramStringARB;
  d->ProgramStringARB = broken_program_string;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fe_gl_load_kernel(gl_context_, kernel.k, &key, false));
  const std::string log = testing::internal::GetCapturedStderr();
  // TearDown puts back only the three entries that SetUp replaced, so this fourth one has to be
  // restored here.
  d->ProgramStringARB = g_program_string;
  // The message names the kernel from its "##kernel" line, although the text the driver saw held
  // no such name.
  EXPECT_NE(log.find("Rizod: bad: "), std::string::npos) << log;
  EXPECT_NE(log.find("position"), std::string::npos) << log;
}

}  // namespace
