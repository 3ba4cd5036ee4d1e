// The stored descriptions of the colour-matching kernels. Colours are
// premultiplied: each curve unpremultiplies, applies the curve per channel
// (parameter vectors hold one component per channel) and premultiplies
// again; alpha is left as it is.

#include "image/engine/color/color_kernels.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "image/engine/graph/builtin_kernels.h"
#include "image/compiler/kernel_text_scramble.h"
#include "image/engine/nodes/kernel_object.h"

namespace {


// Leaves the source pixel in r0 and its unpremultiplied colour in r4.xyz, which the curve steps
// and the tail rely on. The 1e-06 floor keeps RCP from dividing by zero: at alpha 0 the curve
// still gets a finite input, and the tail's multiplication by r0.w brings the colour back to 0.
// Samplers and vectors are numbered apart, and vector offsets count floats, so vec4#4 is read as
// program.local[1] and vec4#8 as program.local[2].
#define FE_CURVE_HEAD(name, params)                  \
  "##kernel " name "\n"                              \
  "##params sampler#0:src " params "\n"              \
  "##attributes position_invariant preserves_opacity\n" \
  "##direct_texunits 0x1\n"                          \
  "!!ARBfp1.0\n"                                     \
  "TEMP r0, r1, r2, r3, r4;\n"                       \
  "TEX r0, fragment.texcoord[0], texture[0], RECT;\n" \
  "MAX r1.w, r0.w, 1e-06;\n"                         \
  "RCP r1.w, r1.w;\n"                                \
  "MUL r4.xyz, r0, r1.w;\n"

// POW is a scalar instruction in ARB fragment programs, so each channel needs its own line and
// takes its own exponent. The base must not be negative, where POW is undefined; the programs
// below clamp it with MAX first. The result lands in r2.xyz, where the tail expects it.
#define FE_CURVE_POW(base, gamma)                          \
  "POW r2.x, " base ".x, program.local[" gamma "].x;\n"   \
  "POW r2.y, " base ".y, program.local[" gamma "].y;\n"   \
  "POW r2.z, " base ".z, program.local[" gamma "].z;\n"

// The result is written whole, in one instruction.
#define FE_CURVE_TAIL            \
  "MUL r2.xyz, r2, r0.w;\n"     \
  "MOV r2.w, r0.w;\n"           \
  "MOV result.color, r2;\n"     \
  "END\n"

FE_STORED_KERNEL(kColorGamma, FE_CURVE_HEAD("_JXColorGamma", "vec4#0:g")
                                  "MAX r4.xyz, r4, 0;\n" FE_CURVE_POW("r4", "0") FE_CURVE_TAIL);

FE_STORED_KERNEL(kColorCurve1, FE_CURVE_HEAD("_JXColorCurve1", "vec4#0:g vec4#4:a vec4#8:b")
                                   "MAD r3.xyz, r4, program.local[1], program.local[2];\n"
                                   "MAX r3.xyz, r3, 0;\n" FE_CURVE_POW("r3", "0") FE_CURVE_TAIL);

// c is added after the power, so the clamp itself makes the flat part: for positive a and g, X
// below -b/a has base 0 and the result is c alone.
FE_STORED_KERNEL(kColorCurve2, FE_CURVE_HEAD("_JXColorCurve2", "vec4#0:g vec4#4:a vec4#8:b vec4#12:c")
                                   "MAD r3.xyz, r4, program.local[1], program.local[2];\n"
                                   "MAX r3.xyz, r3, 0;\n" FE_CURVE_POW("r3", "0")
                                   "ADD r2.xyz, r2, program.local[3];\n" FE_CURVE_TAIL);

// Both branches are computed and CMP chooses per channel: r1 is X - d, and a negative r1 takes the
// line cX, otherwise the power. X equal to d therefore takes the power. With c = 0.08 and d =
// 0.04, X = 0.02 gives r1 = -0.02 and the result 0.0016. The line uses r4, not the clamped r3.
FE_STORED_KERNEL(kColorCurve3, FE_CURVE_HEAD("_JXColorCurve3", "vec4#0:g vec4#4:a vec4#8:b vec4#12:c vec4#16:d")
                                   "MAD r3.xyz, r4, program.local[1], program.local[2];\n"
                                   "MAX r3.xyz, r3, 0;\n" FE_CURVE_POW("r3", "0")
                                   "MUL r3.xyz, r4, program.local[3];\n"
                                   "SUB r1.xyz, r4, program.local[4];\n"
                                   "CMP r2.xyz, r1, r3, r2;\n" FE_CURVE_TAIL);

// Chooses as curve 3 does, with an offset on each branch. e is added to the power before CMP, so
// it does not reach the line, whose own offset f comes in through the MAD.
FE_STORED_KERNEL(kColorCurve4,
                 FE_CURVE_HEAD("_JXColorCurve4",
                               "vec4#0:g vec4#4:a vec4#8:b vec4#12:c vec4#16:d vec4#20:e vec4#24:f")
                     "MAD r3.xyz, r4, program.local[1], program.local[2];\n"
                     "MAX r3.xyz, r3, 0;\n" FE_CURVE_POW("r3", "0")
                     "ADD r2.xyz, r2, program.local[5];\n"
                     "MAD r3.xyz, r4, program.local[3], program.local[6];\n"
                     "SUB r1.xyz, r4, program.local[4];\n"
                     "CMP r2.xyz, r1, r3, r2;\n" FE_CURVE_TAIL);

// The cube is a rectangle texture n texels wide and n * n high: blue plane
// z is rows z * n to z * n + n - 1. The scale vector is
// ((n - 1) / n, 0.5 / n, 0, 0): a colour c is looked up at
// c * (n - 1) / n + 0.5 / n within a plane, linearly between two planes.
FE_STORED_KERNEL(kColorCube,
                 "##kernel _JXColorCube\n"
                 "##params sampler#0:src sampler#1:cube vec4#0:scale\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "##table_texunits 0x2\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1, r2, r3, r4, r5;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MAX r1.w, r0.w, 1e-06;\n"
                 "RCP r1.w, r1.w;\n"
                 "MUL_SAT r1.xyz, r0, r1.w;\n"
                 "RCP r2.x, program.local[0].y;\n"
                 "MUL r2.x, r2.x, 0.5;\n"
                 "ADD r2.y, r2.x, -1;\n"
                 "MAD r3.xy, r1, program.local[0].x, program.local[0].y;\n"
                 "MUL r3.xy, r3, r2.x;\n"
                 "MUL r2.z, r1.z, r2.y;\n"
                 "FLR r2.w, r2.z;\n"
                 "SUB r3.z, r2.z, r2.w;\n"
                 "MOV r4.x, r3.x;\n"
                 "MAD r4.y, r2.w, r2.x, r3.y;\n"
                 "ADD r5.x, r2.w, 1;\n"
                 "MIN r5.x, r5.x, r2.y;\n"
                 "MAD r5.y, r5.x, r2.x, r3.y;\n"
                 "MOV r5.x, r3.x;\n"
                 "TEX r4, r4, texture[1], RECT;\n"
                 "TEX r5, r5, texture[1], RECT;\n"
                 "LRP r2.xyz, r3.z, r5, r4;\n" FE_CURVE_TAIL);

// Takes the same steps as the first curve kernel. r3 is not declared because neither the power nor
// the tail touches it; a step added here that needs it must extend the TEMP line.
#define FE_GAMMA_KERNEL(name, text_name)                                  \
  FE_STORED_KERNEL(name, "##kernel " text_name "\n"                        \
                         "##params sampler#0:src vec4#0:gamma\n"           \
                         "##attributes position_invariant preserves_opacity\n" \
                         "##direct_texunits 0x1\n"                         \
                         "!!ARBfp1.0\n"                                    \
                         "TEMP r0, r1, r2, r4;\n"                          \
                         "TEX r0, fragment.texcoord[0], texture[0], RECT;\n" \
                         "MAX r1.w, r0.w, 1e-06;\n"                        \
                         "RCP r1.w, r1.w;\n"                               \
                         "MUL r4.xyz, r0, r1.w;\n"                         \
                         "MAX r4.xyz, r4, 0;\n" FE_CURVE_POW("r4", "0") FE_CURVE_TAIL)

// These three programs differ only in name. Each reads its exponent from the parameter, so a gamma
// of 2.005 selects _JXGamma2_0 and is still applied as 2.005, not rounded to 2.
FE_GAMMA_KERNEL(kGamma2, "_JXGamma2_0");
FE_GAMMA_KERNEL(kGammaHalf, "_JXGamma0_5");
FE_GAMMA_KERNEL(kGamma, "_JXGamma");

// Indexed by the FE_COLOR_ constants, so the order must follow the enum. Raising the count without
// adding an entry here would leave a null text in the last place.
const char *const kStored[FE_COLOR_KERNEL_COUNT] = {
    kColorGamma.data(), kColorCurve1.data(), kColorCurve2.data(),
    kColorCurve3.data(), kColorCurve4.data(), kColorCube.data(),
};

// One slot per stored text, at the same index as in kStored. They start out null, being static,
// and are handed to fe_kernel_set together with the text.
std::atomic<fe_kernel_struct *> g_color[FE_COLOR_KERNEL_COUNT];
// In order: the kernel for 2, the one for 0.5 and the general one. fe_kernel_gamma pairs each text
// with its index by hand.
std::atomic<fe_kernel_struct *> g_gamma[3];

}  // namespace

fe_kernel_struct *fe_color_kernel(int32_t n) {
  // The number indexes both arrays, so anything outside 0 to 5 is turned away here with null.
  if (n < 0 || n >= FE_COLOR_KERNEL_COUNT) return nullptr;
  return fe_kernel_set(kStored[n], 0, &g_color[n]);
}

// The two tolerance bands lie far apart, so the order of the tests does not matter. For example,
// 1.995 is 0.005 from 2 and takes the first kernel, while 2.2 falls through to the general one.
fe_kernel_struct *fe_kernel_gamma(float gamma) {
  if (std::fabs(gamma - 2.0f) < 0.01f) return fe_kernel_set(kGamma2.data(), 0, &g_gamma[0]);
  if (std::fabs(gamma - 0.5f) < 0.01f) return fe_kernel_set(kGammaHalf.data(), 0, &g_gamma[1]);
  return fe_kernel_set(kGamma.data(), 0, &g_gamma[2]);
}

fe_tree_node_struct *tree_new_gamma(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t format,
                                    float gamma) {
  // Only an exact 1 skips the kernel; 1.001 still adds a node. A null node is handed straight
  // back, so the caller sees its own null.
  if (gamma == 1.0f || node == nullptr) return node;
  fe_tree_node_struct *apply = fe_tree_apply_1(tree, fe_kernel_gamma(gamma), node);
  // When no application node can be made, the input comes back without the gamma step, so a
  // non-null node never turns into null here.
  if (apply == nullptr) return node;
  // The field holds a byte, so format codes must fit in 0 to 255.
  if (format != 0) apply->format = static_cast<uint8_t>(format);
  // Argument 1 is the gamma vector, which follows src in the kernel's ##params line. The program
  // reads x, y and z alone, so the fourth component has no effect on alpha.
  apply->u.apply.arguments[1] = fe_tree_new_vector(tree, gamma, gamma, gamma, gamma);
  return apply;
}

DXColorSpace *generic_rgb_2_0() {
  // The language runs this initialiser once even when several threads arrive together. leak()
  // gives up the owning reference, so the space is not released here and callers share one
  // pointer.
  static DXColorSpace *space = [] {
    const double white[3] = {0.9642, 1, 0.8249};
    const double gamma[3] = {2, 2, 2};
    // Three values each for red, green and blue, in that order. The first values of the groups add
    // up to the first white value: 0.4543 + 0.3533 + 0.1566 = 0.9642.
    const double matrix[9] = {0.4543, 0.2426, 0.0148, 0.3533, 0.6744, 0.0904, 0.1566, 0.0834, 0.7195};
    return DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma, matrix).leak();
  }();
  return space;
}
