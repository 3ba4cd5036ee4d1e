/*
 * Tests shader generation in two layers. The text tests build a GLShaderKey or a colour program by
 * hand and compare the generated source, with no GL context. The Shaders fixture then passes
 * ContextStates to get_shader, which compiles, links and caches programs, and finally draws small
 * surfaces and reads pixels back to prove that parameters and uniforms arrive. Colour programs are
 * held by pointer in a state, so each HandProgram has to outlive the states and draws that use it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/color/color_program.h"
#include "compositor/ogl/gl_environment.h"
#include "compositor/ogl/gl_shader.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using LV::ColorProgram::Program;

// Fills slot 0 only; the other slots keep the key's default values, and tests that need more slots
// set them afterwards.
GLShaderKey key_for(uint8_t function, uint8_t kind0, uint16_t target0) {
  GLShaderKey k;
  k.function = function;
  k.image_kind[0] = kind0;
  k.target[0] = target0;
  return k;
}

// The count starts at -1, so an assembler that never wrote it would not be mistaken for one that
// reported zero textures. A failed assembly is recorded as a test failure, but the text is still
// returned and the caller carries on.
std::string fragment(GLShaderKey const &k, int *textures = nullptr) {
  std::string s;
  int n = -1;
  EXPECT_TRUE(assemble_fragment_shader(k, 32, &s, &n));
  if (textures) *textures = n;
  return s;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(std::string const &s, std::string const &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

// A colour program made by hand: code and parameter triples.
struct HandProgram {
  // p.parameters points into the storage of values, so the two must stay together. A copy would
  // still point at the original's storage, and growing values could leave the pointer dangling.
  // Three floats make one parameter, so twelve floats give a parameter_count of 4.
  std::vector<float> values;
  Program p;
  HandProgram(uint64_t code, std::vector<float> triples, uint32_t sequence = 1) : values(std::move(triples)) {
    p.code = code;
    p.parameter_count = uint32_t(values.size() / 3);
    p.parameters = values.empty() ? nullptr : values.data();
    p.sequence = sequence;
  }
};

TEST(ShaderText, TextureTimesColourWithATwoDimensionalTexture) {
  int n = 0;
  EXPECT_EQ(fragment(key_for(kFunctionTextureColor, kImagePlain, GL_TEXTURE_2D), &n),
            "uniform lowp sampler2D texture0;\n"
            "varying lowp vec4 color;\n"
            "varying highp vec2 texcoord0;\n"
            "\nvoid main (void) {\n"
            "  lowp vec4 s0 = texture2D (texture0, texcoord0);\n"
            "  gl_FragColor = color * s0;\n}\n");
  EXPECT_EQ(n, 1);
  // A rectangle texture changes only the sampler and sampling names.
  std::string rect = fragment(key_for(kFunctionTextureColor, kImagePlain, GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(occurrences(rect, "2DRect"), 2u);
  // Every pass shortens one "2DRect" to "2D", so the loop ends when none is left. What remains
  // must equal the two-dimensional shader character for character, which proves that nothing else
  // differs.
  for (size_t at; (at = rect.find("2DRect")) != std::string::npos;) rect.replace(at, 6, "2D");
  EXPECT_EQ(rect, fragment(key_for(kFunctionTextureColor, kImagePlain, GL_TEXTURE_2D)));
}

TEST(ShaderText, AnalyticShapesUseNoTextureAndOneFunctionEach) {
  int n = -1;
  std::string const square = fragment(key_for(kFunctionTextureColor, kImageSquare, 0), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(square.find("sampler"), std::string::npos);
  EXPECT_EQ(occurrences(square, "lowp vec4 square_image (mediump vec2 uv)"), 1u);
  EXPECT_NE(square.find("  lowp vec4 s0 = square_image (texcoord0);\n"), std::string::npos);

  // Two circles and a square are mixed to show that a function shared by two slots is defined
  // once. Mode 1 on slot 1 replaces its coordinate with the distance from the origin and a
  // constant .5, and only that slot then samples through tc1.
  GLShaderKey k = key_for(kFunctionMixByCoverage, kImageCircle, 0);
  k.image_kind[1] = kImageCircle;
  k.image_kind[2] = kImageSquare;
  k.texcoord_mode[1] = 1;
  std::string const mixed = fragment(k, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(occurrences(mixed, "lowp vec4 circle_image ("), 1u);
  EXPECT_EQ(occurrences(mixed, "lowp vec4 square_image ("), 1u);
  EXPECT_NE(mixed.find("  mediump vec2 tc1 = vec2 (sqrt (dot (texcoord1, texcoord1)), .5);\n"
                       "  lowp vec4 s0 = circle_image (texcoord0);\n"
                       "  lowp vec4 s1 = circle_image (tc1);\n"),
            std::string::npos);
}

TEST(ShaderText, ShapeImagesReadAnIndexAndACurveTexture) {
  GLShaderKey k = key_for(kFunctionTextureColorCoverage, 9, GL_TEXTURE_2D);
  k.image_kind[1] = 8;
  k.target[1] = k.target[2] = k.target[3] = GL_TEXTURE_2D;
  int n = 0;
  std::string const s = fragment(k, &n);
  EXPECT_EQ(n, 4);
  // Non-zero wins when any slot asks for it; the function is emitted once.
  EXPECT_EQ(occurrences(s, "lowp vec4 shape_image_nz (mediump vec2 uv, highp vec4 index, highp sampler2D curves) {\n"), 1u);
  EXPECT_EQ(occurrences(s, "shape_image_eo (mediump"), 0u);
  // Each shape image takes two texture units, an index followed by its curves. Slot 0 therefore
  // uses texture0 and texture1 and slot 1 uses texture2 and texture3, which makes the four counted
  // above. Coordinates are still numbered by slot, so texture2 is read at texcoord1.
  EXPECT_NE(s.find("  highp vec4 t0 = texture2D (texture0, texcoord0);\n"
                   "  highp vec4 t1 = texture2D (texture2, texcoord1);\n"),
            std::string::npos);
  EXPECT_NE(s.find("  lowp vec4 s0 = shape_image_eo (texcoord0, t0, texture1);\n"), std::string::npos);
  EXPECT_NE(s.find("  lowp vec4 s1 = shape_image_nz (texcoord1, t1, texture3);\n"), std::string::npos);
}

TEST(ShaderText, ColourProgramsInlineTheirOpcodes) {
  // Opcodes are hexadecimal digits read from the lowest up, so 0x31 runs opcode 1 and then opcode
  // 3. Parameters are numbered on through the whole program: in 0x76, opcode 6 uses color0[0] to
  // color0[4] and opcode 7 continues with color0[5] to color0[11].
  struct Case {
    uint64_t code;
    std::vector<std::string> present, absent;
  } const cases[] = {
      // Matrix then a plain power, unpremultiplied and premultiplied again.
      {0x31,
       {"    lowp vec3 c = s0.rgb, t;\n    c = c / max (s0.a, 1e-5);\n",
        "    c = c.r * color0[0] + c.g * color0[1] + c.b * color0[2];\n",
        "    t = abs (c); c = sign (c) * pow (t, color0[3]);\n", "    s0.rgb = c * s0.a;\n  }\n"},
       {}},
      // An opaque source is never divided by alpha and ends opaque.
      {LV::ColorProgram::kCodeOpaque | 0x2,
       {"    c = c.r * color0[0] + c.g * color0[1] + c.b * color0[2] + color0[3];\n",
        "    s0 = vec4 (c, 1.);\n"},
       {"/ max (s0.a", "s0.rgb = c * s0.a"}},
      // Powers of a scaled and offset base never see a negative base.
      {0x4,
       {"greaterThanEqual (t, -color0[2] / color0[1])) * pow (max (color0[1] * t + color0[2], 0.), color0[0]));\n"},
       {}},
      {0x76,
       {"mix (pow (max (color0[1] * t + color0[2], 0.), color0[0]), t * color0[3], vec3 (lessThan (t, color0[4])));\n",
        "mix (pow (max (color0[6] * t + color0[7], 0.), color0[5]) + color0[10], t * color0[8] + color0[11], vec3 (lessThan (t, color0[9])));\n"},
       {}},
      {0x8,
       {"    c = c * color0[0] + color0[1];\n",
        "    c.r = texture2D (color_lut, vec2 (c.r, color0[2].r)).r;\n",
        "    c.b = texture2D (color_lut, vec2 (c.b, color0[2].b)).b;\n"},
       {}},
      {LV::ColorProgram::kCodeCube,
       {"    c = c * vec3 (0.96875) + vec3 (0.015625);\n    c = texture3D (texture1, c).bgr;\n"},
       {"color0"}},
  };
  for (Case const &c : cases) {
    std::string s;
    // For the cube row the emitted scale of 0.96875 (31/32) and offset of 0.015625 (1/64) map 0 to
    // 1/64 and 1 to 63/64. Those are the centres of the first and last of 32 texels, so filtering
    // does not run past the edge.
    inline_color_shader(s, c.code, 0, 1, 32);
    for (std::string const &want : c.present) EXPECT_NE(s.find(want), std::string::npos) << std::hex << c.code << "\n" << s;
    for (std::string const &not_want : c.absent) EXPECT_EQ(s.find(not_want), std::string::npos) << std::hex << c.code << "\n" << s;
  }
}

// Seven samples have a centre, q3, weighted once, with the others paired around it. The even
// kernels have no centre and pair every sample, so the four-sample one needs only q2 to q5 and two
// weights.
TEST(ShaderText, BlurProgramsBecomeTwoDimensionalForATwoDimensionalTexture) {
  std::string const rect = blur_fragment_shader(kFunctionBlur7, false);
  EXPECT_NE(rect.find("uniform lowp sampler2DRect texture0;"), std::string::npos);
  EXPECT_NE(rect.find("q3 * weight.x + (q2 + q4) * weight.y + (q1 + q5) * weight.z + (q0 + q6) * weight.w"),
            std::string::npos);
  std::string const flat = blur_fragment_shader(kFunctionBlur7, true);
  EXPECT_EQ(flat.find("2DRect"), std::string::npos);
  EXPECT_NE(flat.find("uniform lowp sampler2D     texture0;"), std::string::npos);
  // The lengths match because "Rect" gives way to four spaces, which is why the two-dimensional
  // declaration has a wide gap before texture0.
  EXPECT_EQ(rect.size(), flat.size());
  std::string const four = blur_fragment_shader(kFunctionBlur4, false);
  EXPECT_EQ(four.find("q1 ="), std::string::npos);
  EXPECT_NE(four.find("(q3 + q4) * weight.x + (q2 + q5) * weight.y;"), std::string::npos);
  EXPECT_NE(blur_fragment_shader(kFunctionBlur8, false).find("+ (q1 + q6) * weight.z + (q0 + q7) * weight.w;"),
            std::string::npos);
  // A function that is not a blur yields empty text instead of an error.
  EXPECT_EQ(blur_fragment_shader(kFunctionTexture, false), "");
}

TEST(ShaderKey, HashAndCompareSeeTargetsAndCodes) {
  GLShaderKey a = key_for(kFunctionTextureColor, kImagePlain, GL_TEXTURE_2D), b = a;
  EXPECT_TRUE(gl_shader_compare(a, b));
  EXPECT_EQ(gl_shader_hash(a), gl_shader_hash(b));
  b.target[0] = GL_TEXTURE_RECTANGLE_ARB;
  EXPECT_FALSE(gl_shader_compare(a, b));
  // Unequal keys may in general share a hash, so the comparison has to settle equality. This line
  // only pins that the target takes part in the hash.
  EXPECT_NE(gl_shader_hash(a), gl_shader_hash(b));
  b = a;
  // The function draws one image, yet a code in slot 2 still makes the keys differ. Comparison
  // does not know which slots matter, so irrelevant fields must be left out when a key is built
  // from a state.
  b.code[2] = 0x31;
  EXPECT_FALSE(gl_shader_compare(a, b));
  b = a;
  b.texcoord_mode[0] = 1;
  EXPECT_FALSE(gl_shader_compare(a, b));
}

class Shaders : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be tested here before ctx is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(ctx->update());
  }
  static ContextState state(uint8_t function) {
    ContextState s;
    s.function = function;
    return s;
  }
};

// One slot is varied at a time while the others keep their default kind, which covers each kind
// and mode without trying every combination. A function with no images is added once, since the
// texture target cannot change its program.
TEST_F(Shaders, EveryReachableProgramCompilesAndLinks) {
  std::vector<ContextState> states;
  uint16_t const targets[2] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB};
  for (uint8_t f = 0; f <= kFunctionBlur8; f++) {
    unsigned const images = function_image_count(f);
    for (uint16_t target : targets) {
      if (images == 0) {
        states.push_back(state(f));
        break;
      }
      for (unsigned slot = 0; slot < images; slot++)
        for (uint8_t kind = 0; kind <= 9; kind++)
          for (uint8_t mode = 0; mode <= 1; mode++) {
            // Blur programs are tried only with the plain kind and mode 0.
            if (f >= kFunctionBlur7 && (kind != 0 || mode != 0)) continue;
            ContextState s = state(f);
            s.image_kind[slot] = kind;
            s.texcoord_mode[slot] = mode;
            // Curves of shape images are always two-dimensional textures.
            uint16_t const t = (kind == 8 || kind == 9) ? uint16_t(GL_TEXTURE_2D) : target;
            // The target is given to all units, not just the slot being varied, so the remaining
            // slots and a shape's second texture have a valid one too.
            for (uint16_t &u : s.texture_target) u = t;
            states.push_back(s);
          }
    }
  }
  // Colour programs of every opcode on slot 0, a cube and a lookup table.
  std::vector<HandProgram> programs;
  // The states keep pointers to elements of this vector, so it must never reallocate while they
  // are in use. Eleven codes are added and room for 16 is reserved; a longer list of codes needs a
  // larger reserve.
  programs.reserve(16);
  uint64_t const codes[] = {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x321,
                            LV::ColorProgram::kCodeOpaque | 0x1, LV::ColorProgram::kCodeCube, 0x8};
  for (uint64_t code : codes) {
    // Adds up the parameters the program will read by walking its digits until a zero digit, with
    // the top two bits masked off so they are not taken for opcodes. For 0x321 that is the sum for
    // opcodes 1, 2 and 3. A cube program takes no parameters and keeps zero.
    uint32_t triples = 0;
    if (!(code & LV::ColorProgram::kCodeCube))
      for (uint64_t ops = code & ((uint64_t(1) << 62) - 1); ops & 0xf; ops >>= 4)
        triples += LV::ColorProgram::kOpcodeParamCount[ops & 0xf];
    programs.emplace_back(code, std::vector<float>(triples * 3, 0.5f));
    if (code == 0x8) programs.back().p.lookup_count = 1;
    for (uint8_t f : {uint8_t(kFunctionTextureColor), uint8_t(kFunctionMix)}) {
      ContextState s = state(f);
      for (uint16_t &u : s.texture_target) u = GL_TEXTURE_RECTANGLE_ARB;
      s.color_program[1] = &programs.back().p;
      // The program sits on the second image for the mix and on the first for the single-image
      // function, so both positions get compiled.
      if (f == kFunctionTextureColor) s.color_program[0] = &programs.back().p, s.color_program[1] = nullptr;
      // The cube's texture takes the unit after the images: unit 2 for the mix, which has two, and
      // unit 1 for the single-image function.
      if (code & LV::ColorProgram::kCodeCube) s.texture_target[f == kFunctionMix ? 2 : 1] = GL_TEXTURE_3D;
      states.push_back(s);
    }
  }
  testing::internal::CaptureStderr();
  size_t made = 0;
  for (ContextState const &s : states) {
    GLShader *p = ctx->get_shader(&s);
    EXPECT_NE(p, nullptr) << "function " << int(s.function) << " kinds " << int(s.image_kind[0])
                          << int(s.image_kind[1]) << int(s.image_kind[2]) << " target " << s.texture_target[0];
    made += p != nullptr;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Guards against the loops above quietly producing few states, in which case the checks on each
  // program would prove little.
  EXPECT_GT(made, 300u);
  EXPECT_EQ(gl->GetError(), unsigned(GL_NO_ERROR));
}

TEST_F(Shaders, ProgramsAreMadeOncePerKey) {
  ContextState a = state(kFunctionTextureColor);
  a.texture_target[0] = GL_TEXTURE_2D;
  ContextState b = a;
  b.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
  GLShader *pa = ctx->get_shader(&a);
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(ctx->get_shader(&a), pa);
  GLShader *pb = ctx->get_shader(&b);
  EXPECT_NE(pb, pa);
  EXPECT_EQ(ctx->shader_count(), 2u);
  // The fixed-function projection has no program.
  ContextState fixed = state(kFunctionFixed);
  EXPECT_EQ(ctx->get_shader(&fixed), nullptr);
  // Targets of units the state does not use are not part of the key.
  a.texture_target[3] = GL_TEXTURE_3D;
  EXPECT_EQ(ctx->get_shader(&a), pa);
  ctx->purge();
  EXPECT_EQ(ctx->shader_count(), 0u);
}

TEST_F(Shaders, PrintShadersLogsEachShaderOnce) {
  setenv("LV_PRINT_SHADERS", "1", 1);
  GLEnvironment::reload();
  testing::internal::CaptureStderr();
  ContextState a = state(kFunctionColor), b = state(kFunctionTextureColor);
  b.texture_target[0] = GL_TEXTURE_2D;
  // The second pass must find both programs already made, so it adds nothing to the log.
  for (int i = 0; i < 2; i++) {
    ctx->get_shader(&a);
    ctx->get_shader(&b);
  }
  std::string const log = testing::internal::GetCapturedStderr();
  unsetenv("LV_PRINT_SHADERS");
  GLEnvironment::reload();
  std::string const preamble = ctx->shader_preamble();
  // Both states share one vertex shader, so it is logged once, while their fragment shaders differ
  // and give two entries.
  EXPECT_EQ(occurrences(log, "vertex shader:\n"), 1u);
  EXPECT_EQ(occurrences(log, "fragment shader:\n"), 2u);
  EXPECT_EQ(log.find("00000000 00000000 vertex shader:\n---\n" + preamble + vertex_shader_text(0) + "---\n"), 0u);
  std::string text;
  int n = 0;
  // Assembling the same key again gives the text that get_shader should have compiled, and the log
  // must show it after the preamble.
  GLShaderKey k = key_for(kFunctionTextureColor, 0, GL_TEXTURE_2D);
  assemble_fragment_shader(k, 32, &text, &n);
  EXPECT_NE(log.find("00000002 00000000 fragment shader:\n---\n" + preamble + text + "---\n"), std::string::npos);
}

TEST_F(Shaders, AProgramThatDoesNotCompileIsLoggedAndLeftOut) {
  // Opcode 1 reads parameters that a program without any never declares.
  HandProgram broken(0x1, {});
  ContextState s = state(kFunctionTexture);
  s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
  s.color_program[0] = &broken.p;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ctx->get_shader(&s), nullptr);
  EXPECT_EQ(ctx->get_shader(&s), nullptr);  // not tried again
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("Lumavis: failed to compile fragment shader 00000001 00000000:\n"), 0u) << log;
  EXPECT_EQ(occurrences(log, "Lumavis: failed"), 1u);
  // The heading matched above is 62 characters with its line break, so a log longer than 64 has to
  // hold further text.
  EXPECT_GT(log.size(), 64u);  // with the driver's log
  EXPECT_EQ(ctx->shader_count(), 0u);
}

TEST_F(Shaders, AColourProgramConvertsWhatItDraws) {
  // Swaps red and blue, then halves every channel through a gamma of 1.
  HandProgram swap(0x31, {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1}, 0);  // the first sequence is sent too
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(255, 0, 0, 255)});
  {
    SurfaceFrame f(*ctx, 8, 8);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    s.color_program[0] = &swap.p;
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    f.flush();
    EXPECT_TRUE(near_pixel(f.read()[9], rgba(0, 0, 255, 255))) << std::hex << f.read()[9];
    // New parameters (a new sequence) are sent for the next draw.
    swap.values = {1, 0, 0, 0, 0.5f, 0, 0, 0, 1, 1, 1, 1};
    // The new list also has twelve floats, so the assignment reuses the vector's storage and
    // p.parameters stays valid; a longer one would need the pointer and count set again. The
    // changed sequence marks the parameters as new. Red now maps to (1, 0, 0) and stays red.
    swap.p.sequence = 2;
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    f.flush();
    EXPECT_TRUE(near_pixel(f.read()[9], rgba(255, 0, 0, 255))) << std::hex << f.read()[9];
  }
  gl->DeleteTextures(1, &t);
}

TEST_F(Shaders, ACurveKeepsItsValueAtZero) {
  // Opcode 7 below d is c·t + f: black comes out as f, not as black.
  std::vector<float> v;
  // Each number is repeated for the three channels, giving seven parameters in order. Black is 0,
  // which is below the threshold of 0.04, so the linear part applies: 0 * 1 + 0.5 = 0.5, or about
  // 128. Multiplying the result by the sign of the input would give 0 instead.
  for (float x : {1.f, 1.f, 0.f, 1.f, 0.04f, 0.f, 0.5f}) v.insert(v.end(), {x, x, x});
  HandProgram curve(LV::ColorProgram::kCodeOpaque | 0x7, v);
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(0, 0, 0, 255)});
  {
    SurfaceFrame f(*ctx, 8, 8);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    s.color_program[0] = &curve.p;
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    f.flush();
    EXPECT_TRUE(near_pixel(f.read()[9], rgba(128, 128, 128, 255))) << std::hex << f.read()[9];
  }
  gl->DeleteTextures(1, &t);
}

TEST_F(Shaders, TheFunctionArgumentReachesTheProgram) {
  unsigned const red = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(255, 0, 0, 255)});
  unsigned const blue = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(0, 0, 255, 255)});
  {
    SurfaceFrame f(*ctx, 8, 8);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionMix;  // mix (s1, s0, function_arg)
    // The argument weights s0: red comes out as 255 * 0.25, about 64, and blue as 255 * 0.75,
    // about 191. Swapped operands would exchange the two values.
    s.function_arg = 0.25f;
    for (unsigned u : {0u, 1u}) s.texture_target[u] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = red;
    s.texture_name[1] = blue;
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    ctx->array_tex_rect(1, 0, 0, 1, 1);
    f.flush();
    EXPECT_TRUE(near_pixel(f.read()[9], rgba(64, 0, 191, 255), 3)) << std::hex << f.read()[9];
    EXPECT_TRUE(ctx->function_supported(kFunctionMix));
    EXPECT_TRUE(ctx->function_supported(kFunctionBlur4));
    EXPECT_FALSE(ctx->function_supported(13));
  }
  gl->DeleteTextures(1, &red);
  gl->DeleteTextures(1, &blue);
}

TEST_F(Shaders, NumberedUniformsReachABlurProgram) {
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(255, 0, 0, 255)});
  {
    SurfaceFrame f(*ctx, 8, 8);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionBlur4;  // (q3 + q4) * weight.x + (q2 + q5) * weight.y
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    // With zero offsets all the samples read the same red texel. weight.x applies to two of them
    // and the other used weight is 0, so the sum is 2 * 0.25 = 0.5 in both red and alpha, giving
    // 128 for each.
    float const offset[2] = {0, 0}, weight[4] = {0.25f, 0, 0, 0};
    for (unsigned i = 0; i < 4; i++) ctx->function_uniform(i, 2, offset);
    ctx->function_uniform(4, 4, weight);
    ctx->function_uniform(5, 4, weight);  // no such uniform: nothing
    ctx->function_uniform(4, 7, weight);  // no such size: nothing
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    f.flush();
    EXPECT_TRUE(near_pixel(f.read()[9], rgba(128, 0, 0, 128))) << std::hex << f.read()[9];
    // Read after the draw, this shows that the two ignored calls left no error behind.
    EXPECT_EQ(ctx->get(kPropertyError), 0u);
  }
  gl->DeleteTextures(1, &t);
}

}  // namespace
}  // namespace LV::OGL::test
