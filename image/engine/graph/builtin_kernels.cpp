// The built-in kernels of the render graph. Each is a stored description:
// header lines (name, parameters, attributes, sampler bookkeeping) and an
// assembly program. The texts are written here in the plain form and stored
// scrambled; the description reader unscrambles them.
//
// Conventions of these programs: inputs are rectangle textures; a sampler
// named in "##direct_texunits" is read at fragment.texcoord[0], the output
// position; a sampler read elsewhere goes through its sampler matrix (two
// locals, "##sampler_matrix"). Colours are premultiplied; colour matrices
// work on unpremultiplied colour, so a bias is scaled by alpha.

#include "image/engine/graph/builtin_kernels.h"

#include <array>
#include <mutex>

#include "image/compiler/kernel_text_scramble.h"
#include "image/engine/nodes/kernel_object.h"

namespace {


FE_STORED_KERNEL(kIdentity,
                 "##kernel _JXIdentity\n"
                 "##params sampler#0:src\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n"
                 "END\n");

FE_STORED_KERNEL(kPremultiply,
                 "##kernel _JXPremultiply\n"
                 "##params sampler#0:src\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MUL result.color.xyz, r0, r0.w;\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

// Colour over alpha where alpha is positive, else 0.
FE_STORED_KERNEL(kUnpremultiply,
                 "##kernel _JXUnpremultiply\n"
                 "##params sampler#0:src\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MAX r1.x, r0.w, 1e-06;\n"
                 "RCP r1.x, r1.x;\n"
                 "MUL r1.xyz, r0, r1.x;\n"
                 "CMP result.color.xyz, -r0.w, r1, 0;\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

// Rows (m0 m1 m2 bias) of red, green and blue.
FE_STORED_KERNEL(kMatrix,
                 "##kernel _JXMatrix\n"
                 "##params sampler#0:src vec4#0:red vec4#4:green vec4#8:blue\n"
                 "##attributes canonical position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "DP4 result.color.x, r0, program.local[0];\n"
                 "DP4 result.color.y, r0, program.local[1];\n"
                 "DP4 result.color.z, r0, program.local[2];\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

// Columns: red, green and blue coefficients, then the bias.
FE_STORED_KERNEL(kMatrixTranspose,
                 "##kernel _JXMatrixTranspose\n"
                 "##params sampler#0:src vec4#0:r vec4#4:g vec4#8:b vec4#12:bias\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MUL r1, program.local[0], r0.x;\n"
                 "MAD r1, program.local[1], r0.y, r1;\n"
                 "MAD r1, program.local[2], r0.z, r1;\n"
                 "MAD result.color.xyz, program.local[3], r0.w, r1;\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

FE_STORED_KERNEL(kMatrixNobias,
                 "##kernel _JXMatrixNobias\n"
                 "##params sampler#0:src vec4#0:r vec4#4:g vec4#8:b\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MUL r1, program.local[0], r0.x;\n"
                 "MAD r1, program.local[1], r0.y, r1;\n"
                 "MAD result.color.xyz, program.local[2], r0.z, r1;\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

FE_STORED_KERNEL(kMatrixDiagonal,
                 "##kernel _JXMatrixDiagonal\n"
                 "##params sampler#0:src vec4#0:diagonal\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MUL result.color.xyz, r0, program.local[0];\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

// Each channel v becomes v * (maximum - minimum) + minimum.
FE_STORED_KERNEL(kDecode,
                 "##kernel _JXDecode\n"
                 "##params sampler#0:src vec4#0:scale vec4#4:offset\n"
                 "##attributes position_invariant\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MAD result.color, r0, program.local[0], program.local[1];\n"
                 "END\n");

// Alpha into [0, 1], colour into [0, alpha].
FE_STORED_KERNEL(kClampToAlpha,
                 "##kernel _JXClampToAlpha\n"
                 "##params sampler#0:src\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MOV_SAT r0.w, r0.w;\n"
                 "MAX r1.xyz, r0, 0;\n"
                 "MIN result.color.xyz, r1, r0.w;\n"
                 "MOV result.color.w, r0.w;\n"
                 "END\n");

// The source at the output position times the inverse factors
// (1/fx, 1/fy, 0, 0), sampled through the sampler matrix.
FE_STORED_KERNEL(kDownsample,
                 "##kernel _JXDownsample\n"
                 "##params sampler#0:src vec4#0:scale\n"
                 "##sampler_matrix 0 1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "MUL r0, fragment.texcoord[0], program.local[0];\n"
                 "DPH r1.x, r0, program.local[1];\n"
                 "DPH r1.y, r0, program.local[2];\n"
                 "TEX result.color, r1, texture[0], RECT;\n"
                 "END\n");

// The source at (a x + c y + tx, b x + d y + ty) of the inverse transform,
// given as (a, c, 0, tx) and (b, d, 0, ty).
FE_STORED_KERNEL(kAffine,
                 "##kernel _JXAffine\n"
                 "##params sampler#0:src vec4#0:x vec4#4:y\n"
                 "##attributes canonical\n"
                 "##sampler_matrix 0 2\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "SWZ r0, fragment.texcoord[0], x, y, 0, 0;\n"
                 "DPH r1.x, r0, program.local[0];\n"
                 "DPH r1.y, r0, program.local[1];\n"
                 "MOV r1.z, 0;\n"
                 "DPH r0.x, r1, program.local[2];\n"
                 "DPH r0.y, r1, program.local[3];\n"
                 "TEX result.color, r0, texture[0], RECT;\n"
                 "END\n");

FE_STORED_KERNEL(kBlack,
                 "##kernel _JXBlack\n"
                 "##attributes canonical position_invariant\n"
                 "!!ARBfp1.0\n"
                 "MOV result.color, {0, 0, 0, 0};\n"
                 "END\n");

// The source times its coverage of the crop rectangle (x, y, w, h), given
// as (0.5 - x, x + w + 0.5, 0.5 - y, y + h + 0.5): whole pixels inside are
// kept, pixels outside become transparent, a fractional edge is weighted.
FE_STORED_KERNEL(kCrop,
                 "##kernel _JXCrop\n"
                 "##params sampler#0:src vec4#0:rect\n"
                 "##direct_texunits 0x1\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1;\n"
                 "ADD_SAT r0.x, fragment.texcoord[0].x, program.local[0].x;\n"
                 "SUB_SAT r0.y, program.local[0].y, fragment.texcoord[0].x;\n"
                 "ADD_SAT r0.z, fragment.texcoord[0].y, program.local[0].z;\n"
                 "SUB_SAT r0.w, program.local[0].w, fragment.texcoord[0].y;\n"
                 "MUL r0.x, r0.x, r0.y;\n"
                 "MUL r0.x, r0.x, r0.z;\n"
                 "MUL r0.x, r0.x, r0.w;\n"
                 "TEX r1, fragment.texcoord[0], texture[0], RECT;\n"
                 "MUL result.color, r1, r0.x;\n"
                 "END\n");

// Sampler 0 over sampler 1.
FE_STORED_KERNEL(kSourceOver,
                 "##kernel _JXSourceOver\n"
                 "##params sampler#0:src sampler#1:dst\n"
                 "##attributes position_invariant preserves_opacity\n"
                 "##direct_texunits 0x3\n"
                 "!!ARBfp1.0\n"
                 "TEMP r0, r1, r2;\n"
                 "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                 "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
                 "SUB r2.w, 1, r0.w;\n"
                 "MAD result.color, r1, r2.w, r0;\n"
                 "END\n");

FE_STORED_KERNEL(kFill,
                 "##kernel _JXFill\n"
                 "##params color#0:color\n"
                 "##attributes canonical position_invariant\n"
                 "!!ARBfp1.0\n"
                 "MOV result.color, program.local[0];\n"
                 "END\n");

const char *const kStored[FE_KERNEL_BUILTIN_COUNT] = {
    kIdentity.data(),      kPremultiply.data(),  kUnpremultiply.data(), kMatrix.data(), kMatrixTranspose.data(),
    kMatrixNobias.data(),  kMatrixDiagonal.data(), kDecode.data(),      kClampToAlpha.data(), kDownsample.data(),
    kAffine.data(),        kBlack.data(),        kCrop.data(),          kSourceOver.data(), kFill.data(),
};

std::atomic<fe_kernel_struct *> g_builtin[FE_KERNEL_BUILTIN_COUNT];

std::mutex &builtin_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

fe_kernel_struct *fe_kernel_set(const char *description, uint32_t, std::atomic<fe_kernel_struct *> *slot) {
  fe_kernel_struct *kernel = slot->load(std::memory_order_acquire);
  if (kernel != nullptr) return kernel;
  std::lock_guard<std::mutex> lock(builtin_mutex());
  kernel = slot->load(std::memory_order_relaxed);
  if (kernel == nullptr) {
    kernel = fe_kernel_new_with_string(description, 0);
    if (kernel != nullptr) slot->store(kernel, std::memory_order_release);
  }
  return kernel;
}

fe_kernel_struct *fe_kernel_builtin(int32_t n) {
  if (n < 0 || n >= FE_KERNEL_BUILTIN_COUNT) return nullptr;
  return fe_kernel_set(kStored[n], 0, &g_builtin[n]);
}
