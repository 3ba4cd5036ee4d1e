#include "image/compiler/opencl/cl_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "image/compiler/assembly/name_alloc.h"
#include "image/compiler/opencl/cl_prelude.h"
#include "image/compiler/opencl/cl_transpose.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/opencl/cl_test_runtime.h"
#include "tests/image/compiler/read_program.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

namespace {

// Owns one parsed or transposed program and frees it when the test leaves scope, including after a
// failed ASSERT. Copying is deleted because two owners would free the same p twice.
struct program {
  sl_program_struct *p = nullptr;
  explicit program(const std::string &body, uint32_t target = SL_TARGET_OPENCL_CPU, const char *header = "!!ARBfp1.0") {
    std::string error;
    p = read_program(std::string(header) + "\n" + body + "END\n", &error);
    EXPECT_NE(p, nullptr) << error;
    // A failed parse is recorded as a test failure but does not stop the test, so p can stay null
    // from here on.
    if (p) p->target = target;
  }
  // Takes ownership of the pointer. Null is accepted: it stands for an absent vertex part, and it
  // is also what a refused transposition would hand over.
  explicit program(sl_program_struct *adopted) : p(adopted) {}
  ~program() { sl_program_free(p); }
  program(const program &) = delete;
  program &operator=(const program &) = delete;
};

std::string written(const program &vertex, const program &fragment, const int32_t *limits = nullptr,
                    const char *notice = nullptr) {
  heap_text t(sl_program_assemble_cl(vertex.p, fragment.p, limits, notice));
  return t.text ? t.text : "<none>";
}

std::string written(const program &fragment, const char *notice = nullptr) {
  program none(static_cast<sl_program_struct *>(nullptr));
  return written(none, fragment, nullptr, notice);
}

// The coordinate expression expected for f0, sampled at the pixel's centre. With origin (0, 0) and
// delta (1, 0, 0, 1), the pixel at loc (2, 0) gets x = 2.5 and y = 0.5.
const char *const pixel_centre =
    "(float4)( st_origin.x + ((float)loc.x + 0.5f) * st_delta.x + ((float)loc.y + 0.5f) * st_delta.z, "
    "st_origin.y + ((float)loc.x + 0.5f) * st_delta.y + ((float)loc.y + 0.5f) * st_delta.w, 0.0f, 0.0f )";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(CompilerCLWriter, PerPixelKernel) {
  program p("TEMP r0, r1;\n"
            "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
            "MAD_SAT result.color, r0, program.local[1], 0.5;\n");
  EXPECT_EQ(written(p, "2024 The Authors\nline two"),
            std::string("// OpenCL FP 1.0\n"
                        "// Copyright 2024 The Authors\n// line two\n\n"
                        "__kernel void program(write_only image2d_t dest, int flipped, int4 dim, float2 st_origin, "
                        "float4 st_delta, float4 l0, float4 l1, read_only image2d_t t0, sampler_t t_sampler0)\n{\n"
                        "    const float4 p0  = (float4)( 0x1p-1f, 0x0p+0f, 0x0p+0f, 0x0p+0f );\n"
                        "    int          dest_width = dim.x;\n"
                        "    int          dest_height = dim.y;\n"
                        "    float4       o0, r0;\n"
                        "    float4       false_vector = (float4) 0.0f;\n"
                        "    float4       true_vector = (float4) 1.0f;\n"
                        "    float        unused_float1;\n"
                        "    float2       unused_float2;\n"
                        "    __float3_SPI       unused_float3;\n"
                        "    float4       unused_float4;\n"
                        "    int2         loc = (int2)( get_global_id(0), get_global_id(1) );\n"
                        "    float4 f0 = ") +
                pixel_centre +
                ";\n"
                "    r0 = read_imagef(t0, t_sampler0, f0.xy);\n"
                "    o0 = clamp(r0*l1 + p0.xxxx, 0.0f, 1.0f);\n"
                "    write_imagef(dest, (int2)( loc.x + dim.z , flipped ? get_image_height(dest) - (loc.y + dim.w + "
                "1) : loc.y + dim.w ), o0);\n"
                "}\n");
  // The graphics device returns early outside the destination.
  p.p->target = SL_TARGET_OPENCL_GPU;
  // The same program is written a second time, so assembling must leave it reusable; a program
  // still marked SL_FLAG_NAMES_ALLOCATED would be refused.
  std::string gpu = written(p);
  // A global size rounded up for the device starts work items beyond the area. With a width of 10
  // rounded to 16, items 10 to 15 must return before they sample or write.
  EXPECT_TRUE(contains(gpu, "    if ((loc.x >= dim.x) || loc.y >= dim.y) return;\n    float4 f0 = ")) << gpu;
  EXPECT_TRUE(contains(gpu, "mad(r0,l1,p0.xxxx)")) << gpu;
}

TEST(CompilerCLWriter, DeclarationsAtLeastOneOfEach) {
  // No local read: l0 still declared. Unit 1 unread below unit 2: a 2D image.
  program p("TEMP r0, r1;\nTEX r0, fragment.texcoord[0], texture[2], 3D;\nMOV r1.x, r0.y;\n"
            "MOV result.color, r1;\n");
  std::string text = written(p);
  // The highest unit read, 2, decides that three image and sampler pairs are declared. Arguments
  // are bound by position, so leaving out unit 1 would shift those of unit 2.
  EXPECT_TRUE(contains(text, "float4 st_delta, float4 l0, read_only image2d_t t0, sampler_t t_sampler0, "
                             "read_only image2d_t t1, sampler_t t_sampler1, read_only image3d_t t2, "
                             "sampler_t t_sampler2)\n"))
      << text;
  EXPECT_TRUE(contains(text, "    float4       o0, r0, r1;\n    float4       false_vector")) << text;
  // A 3D read passes the whole f0 as its coordinate, where a RECT read passes f0.xy.
  EXPECT_TRUE(contains(text, "    r0 = read_imagef(t2, t_sampler2, f0);\n")) << text;
  // r1 is written only in part: it starts at zero.
  EXPECT_FALSE(contains(text, "    r0 = (float4) 0.0f;\n")) << text;
  EXPECT_FALSE(contains(text, "    r1 = (float4) 0.0f;\n")) << text;
  // Here r0 and r1 are read although nothing writes them, so both get a zero assignment right
  // after their declaration. The partly written r1 of the program above gets none.
  program q("TEMP r0, r1, r2;\nADD r2, r0, r1;\nMOV result.color, r2;\n");
  std::string unwritten = written(q);
  EXPECT_TRUE(contains(unwritten, "    r0 = (float4) 0.0f;\n    r1 = (float4) 0.0f;\n    float4       false_vector"))
      << unwritten;
}

TEST(CompilerCLWriter, RowLoopKernel) {
  program p("MOV result.color, program.local[0];\n");
  program four(sl_cl_transpose_program(p.p));
  ASSERT_NE(four.p, nullptr);
  std::string text = written(four);
  // No texture coordinate read: the f0 row variables are still declared.
  EXPECT_TRUE(contains(text, "{\n    float4       f0_start, f0_end, f0_delta, tf0_start[4], tf0_delta[4];\n"
                             "    int          index = 0;\n    int          total_index = 0;\n"
                             "    int          write_amount = 0;\n    int          read_amount = 256;\n"
                             "    int          write_offset = 0;\n"
                             "    float4       o_r[64], o_g[64], o_b[64], o_a[64];\n"))
      << text;
  // The channel buffers hold 64 vectors of four pixels, which is 256 pixels per flush. A row of
  // 300 pixels takes 75 passes: 64 vectors go out inside the loop and 11 remain for the last 44
  // pixels.
  EXPECT_TRUE(contains(text, "    float16      scratch16;\n    int2         loc = (int2)( 0, get_global_id(0) );\n\n"
                             "    for(; loc.x<dest_width ; loc.x+=4)\n    {\n        float4 f0 = "))
      << text;
  // The channel writes assign nothing to the output, and flush every 64
  // vectors.
  EXPECT_TRUE(contains(text, "        o_r[index] = r0;\n        o_g[index] = r1;\n        o_b[index] = r2;\n"
                             "        o_a[index] = r3;\n        index++;\n        total_index++;\n"
                             "        if (index == 64)\n        {\n"
                             "            write_amount = min(256, dest_width - write_offset);\n"))
      << text;
  EXPECT_FALSE(contains(text, "o0 =")) << text;
  // The flush after the loop writes what is left in the buffers, and index > 0 skips it when
  // nothing is. A flipped destination counts rows from the other end: with a height of 10 and
  // dim.w at 0, loc.y 0 goes to row 9.
  EXPECT_TRUE(contains(text, "        }\n;\n    }\n    if (index > 0)\n    {\n"
                             "        (void)__async_work_group_stream_to_image(dest, (size_t)(dim.z + write_offset), "
                             "(size_t)(flipped ? get_image_height(dest) - (loc.y+dim.w+1): loc.y+dim.w), "
                             "(size_t)(dest_width - write_offset), (const float4 *)o_r, (const float4 *)o_g, "
                             "(const float4 *)o_b, (const float4 *)o_a);\n    }\n}\n"))
      << text;
}

TEST(CompilerCLWriter, ParameterNumbersCountEveryBinding) {
  program p("TEMP r0;\nMOV r0, {1, 2, 3, 4};\nMOV result.color, r0;\n");
  sl_program_values b{};
  // Names are allocated by hand and the inner assemble function is called directly, so that the
  // test can put further bindings into the list before the text is written.
  sl_program_name_alloc(p.p, &b);
  // A binding of another kind before the constant: no line, one number.
  b.params = x_list_prepend_(b.params, sl_value_new_local(0), nullptr);
  x_stream_struct s;
  x_stream_init(&s);
  EXPECT_EQ(sl_program_assemble_cl_1(&s, nullptr, p.p, &b, nullptr), 1);
  // Finishing the stream hands its text to heap_text, which is why the stream is initialised again
  // before the next call.
  heap_text t(x_stream_finish(&s));
  EXPECT_TRUE(contains(t.str(), "{\n    const float4 p1  = (float4)( 0x1p+0f, 0x1p+1f, 0x1.8p+1f, 0x1p+2f );\n"
                                "    int          dest_width"))
      << t.str();
  // An integer constant has no declaration the compiler reads: refused.
  b.params = x_list_prepend_(b.params, sl_value_new_uint4(1, 2, 3, 4), nullptr);
  x_stream_init(&s);
  EXPECT_EQ(sl_program_assemble_cl_1(&s, nullptr, p.p, &b, nullptr), 0);
  // A refusal must leave the stream empty, with no half-written kernel. No text is taken from it
  // this time, so the stream itself has to be freed.
  EXPECT_EQ(s.start == s.position, true);
  x_stream_free(&s);
  sl_program_values_free(&b);
}

TEST(CompilerCLWriter, Refusals) {
  program kil("TEMP r0;\nMOV r0, fragment.texcoord[0];\nKIL r0;\nMOV result.color, r0;\n");
  // Reading the captured stderr also ends the capture, so it is started anew for each refusal
  // whose message is checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(written(kil), "<none>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** KIL\n");
  // A negated swizzle selector becomes a sign flip that OpenCL C has no
  // statement for in the four-pixel form.
  program swz("TEMP r0;\nSWZ r0, program.local[0], -x, y, z, w;\nMOV result.color, r0;\n");
  program swz4(sl_cl_transpose_program(swz.p));
  testing::internal::CaptureStderr();
  EXPECT_EQ(written(swz4), "<none>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** XOR\n");
  // Names already allocated.
  program named("MOV result.color, 1;\n");
  named.p->flags |= SL_FLAG_NAMES_ALLOCATED;
  EXPECT_EQ(written(named), "<none>");
  // Limits.
  program small("TEMP r0, r1;\nADD r1, r0, fragment.texcoord[0];\nMOV result.color, r1;\n");
  // The program needs two temporaries, r0 and r1. Raising SL_LIMIT_TEMPS to 2 is the one change
  // between the refusal and the success, so a count equal to the limit is allowed.
  int32_t limits[SL_LIMIT_COUNT] = {8, 8, 1, 8, 64, 64, 8, 4, 8, 8};
  program none(static_cast<sl_program_struct *>(nullptr));
  EXPECT_EQ(written(none, small, limits), "<none>");
  limits[SL_LIMIT_TEMPS] = 2;
  EXPECT_NE(written(none, small, limits), "<none>");
  // A vertex part in the per-pixel shape, which declares none of the row
  // variables its statements assign.
  program vertex("MOV result.texcoord[1], vertex.texcoord[0];\n", SL_TARGET_OPENCL_CPU | 0x2, "!!ARBvp1.0");
  program reads("TEX result.color, fragment.texcoord[1], texture[0], RECT;\n");
  EXPECT_EQ(written(vertex, reads), "<none>");
  // A row-loop program whose attribute reads do not match its vertex part.
  program four(sl_cl_transpose_program(reads.p));
  EXPECT_EQ(written(vertex, four), "<none>");
  // The option must be set before transposing, since that step decides the form of the attribute
  // reads. The result then depends on its vertex part: it is refused alone and accepted together
  // with it.
  reads.p->options |= SL_OPTION_CL_VERTEX_PART;
  program hoisted(sl_cl_transpose_program(reads.p));
  EXPECT_EQ(written(hoisted), "<none>");
  EXPECT_NE(written(vertex, hoisted), "<none>");
}

TEST(CompilerCLWriter, IndexSummaryBounds) {
  // Texture units 0 to 15 fit; unit 16 does not.
  program fits("TEMP r0;\nTEX r0, fragment.texcoord[0], texture[15], RECT;\nMOV result.color, r0;\n");
  EXPECT_TRUE(contains(written(fits), "read_only image2d_t t15, sampler_t t_sampler15)")) << written(fits);
  program over("TEMP r0;\nTEX r0, fragment.texcoord[0], texture[16], RECT;\nMOV result.color, r0;\n");
  EXPECT_EQ(written(over), "<none>");
  // Sixteen distinct work-group reads fit, seventeen do not.
  program vertex("MOV result.texcoord[1], vertex.texcoord[0];\n", SL_TARGET_OPENCL_CPU | 0x2, "!!ARBvp1.0");
  // Builds a fragment program with n group reads and sums them in r1, so that the result of each
  // read is used.
  auto group_reads = [&](int n) {
    std::string body = "TEMP r0, r1;\nMOV r1, 0;\n";
    for (int u = 0; u < n; u++)
      body += "TEX r0, fragment.texcoord[1], texture[" + std::to_string(u % 16) + "], RECT;\nADD r1, r1, r0;\n";
    // Units wrap at 16, so with n = 17 the loop's last read repeats unit 0 with coordinate 1 and
    // adds no new pair. This extra read of unit 0 with coordinate 0 is the seventeenth distinct
    // one.
    if (n > 16) body += "TEX r0, fragment.texcoord[0], texture[0], RECT;\nADD r1, r1, r0;\n";
    body += "MOV result.color, r1;\n";
    program p(body);
    p.p->options = SL_OPTION_CL_VERTEX_PART | SL_OPTION_CL_GROUP_READ;
    program four(sl_cl_transpose_program(p.p));
    return written(vertex, four);
  };
  std::string sixteen = group_reads(16);
  // The array names carry the texture unit, then the coordinate, then a number from 0 to 3:
  // gr15_1_0 belongs to unit 15 read at texcoord[1].
  EXPECT_TRUE(contains(sixteen, "    float4       gr15_1_0[64], gr15_1_1[64], gr15_1_2[64], gr15_1_3[64];\n"))
      << sixteen;
  EXPECT_EQ(group_reads(17), "<none>");
}

// The notice is free text placed in line comments, so each line break in it must be followed by a
// new comment marker; otherwise "int x;" would be compiled as code. The pair \r\n counts as one
// break.
TEST(CompilerCLWriter, NoticeCannotEndTheComment) {
  program p("MOV result.color, 1;\n");
  std::string text = written(p, "A\r\n}\nint x;");
  EXPECT_TRUE(contains(text, "// Copyright A\n// }\n// int x;\n\n__kernel")) << text;
}

TEST(CompilerCLWriter, EdgeKernelsBuild) {
  // Shapes the device tests do not run: three-dimensional textures, a unit
  // gap, the graphics-device variant of the row loop's statements.
  cl_test_runtime &rt = cl_test_runtime::get();
  if (!rt.ok()) GTEST_SKIP() << "OpenCL unavailable: " << rt.problem();
  program three("TEMP r0, r1;\nTEX r0, fragment.texcoord[0], texture[0], 3D;\n"
                "TEX r1, fragment.texcoord[0], texture[2], RECT;\nMUL result.color, r0, r1;\n");
  program four(sl_cl_transpose_program(three.p));
  // Both the per-pixel and the row-loop text of the same program must compile. They are built but
  // not run, so pixel results are not checked here.
  for (const program *p : {&three, &four}) {
    std::string text = written(*p);
    ASSERT_NE(text, "<none>");
    // The kernel text relies on definitions from the prelude, so it is wrapped by
    // sl_cl_program_source before it is built.
    heap_text source(sl_cl_program_source(text.c_str()));
    std::string log;
    cl_program built = rt.build(source.str(), &log);
    EXPECT_NE(built, nullptr) << log << "\n" << text;
    if (built) rt.cl().clReleaseProgram(built);
  }
}
