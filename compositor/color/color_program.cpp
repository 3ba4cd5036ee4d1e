// Colour programs made from the code fragments of colour transforms: the
// parametric form (matrices and tone curves as opcodes and parameters), the
// colour-cube form and the program of a source that needs no conversion.

#include "compositor/color/color_program.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compositor/color/lut_cache.h"
#include "platform/dizuzi/color_code_fragment.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"

namespace LV::ColorProgram {

float Curve::value(float x) const {
  if (x >= d) return std::pow(std::fmax(a * x + b, 0.0f), g) + e;
  return c * x + f;
}

float Curve::signed_value(float x) const { return std::copysign(std::fabs(value(std::fabs(x))), x); }

void Curve::shader_parameters(float out[7]) const {
  out[0] = g, out[1] = a, out[2] = b, out[3] = c, out[4] = d, out[5] = e, out[6] = f;
  // The four-parameter curve adds one constant above and below its break.
  if (kind == kOpcodeCurveFirst + 2) out[3] = e;
}

namespace {

using Step = DXColorCodeFragmentStep;

constexpr uint32_t kCurveKinds = 5;  // fragment curve kinds 0 to 4

// One opcode of the code and the fragment steps it is made of.
struct Op {
  uint32_t opcode;
  uint64_t first;  // index of its first step
  uint32_t steps;  // 1 to 3 (curves merged across channels)
};

// Fills a channel's curve from a curve step of kind 0 to 4 (parameters in
// the order g; g a b; g a b c; g a b c d; g a b c d e f).
void fill_curve(Curve &curve, Step const &step) {
  float const *p = step.curve.params;
  curve.g = p[0];
  if (step.tag == 0) return;
  curve.a = p[1];
  curve.b = p[2];
  float const break_point = p[1] != 0 ? -p[2] / p[1] : 0.0f;
  switch (step.tag) {
    case 1:
      curve.d = break_point;
      break;
    case 2:
      // The constant is added above the break and stands alone below it.
      curve.d = break_point;
      curve.e = curve.f = p[3];
      break;
    case 3:
      curve.c = p[3];
      curve.d = p[4];
      break;
    default:
      curve.c = p[3];
      curve.d = p[4];
      curve.e = p[5];
      curve.f = p[6];
      break;
  }
}

bool matrix_has_offset(Step const &step) {
  return step.matrix[3] != 0 || step.matrix[7] != 0 || step.matrix[11] != 0;
}

// The opcodes of the steps; 0 when the steps give no usable code.
uint32_t build_ops(DXColorCodeFragment const *fragment, bool use_luts, Op *ops) {
  uint64_t const count = fragment->step_count;
  Step const *steps = fragment->steps;
  if (count == 0 || !steps) return 0;
  uint32_t n = 0;
  for (uint64_t k = 0; k < count;) {
    if (n == kMaxOpcodes) return 0;
    Step const &step = steps[k];
    Op &op = ops[n++];
    op.first = k;
    op.steps = 1;
    if (step.tag == kDXColorCodeFragmentMatrix) {
      op.opcode = matrix_has_offset(step) ? kOpcodeMatrixOffset : kOpcodeMatrix;
    } else if (step.tag < kCurveKinds && step.curve.channel < 3) {
      op.opcode = kOpcodeCurveFirst + step.tag;
      if (step.curve.channel == 0) {
        // Curves of the same kind for channels 1 and 2 share the opcode.
        while (op.steps < 3 && k + op.steps < count && steps[k + op.steps].tag == step.tag &&
               steps[k + op.steps].curve.channel == op.steps)
          op.steps++;
      }
      if (use_luts) op.opcode = kOpcodeLookupTable;
    } else {
      // A step this code cannot express: the list would end early and
      // convert only part of the way.
      return 0;
    }
    k += op.steps;
  }
  return n;
}

Program *allocate(uint32_t parameter_count, uint32_t lookup_count) {
  size_t const head = sizeof(Program);
  size_t const lookups = size_t(lookup_count) * sizeof(LookupEntry);
  size_t const floats = size_t(parameter_count) * 3 * sizeof(float);
  void *block = calloc(1, head + lookups + floats);
  if (!block) throw std::bad_alloc();
  auto *program = new (block) Program;
  auto *bytes = static_cast<uint8_t *>(block);
  if (lookup_count) {
    program->lookup_entries = reinterpret_cast<LookupEntry *>(bytes + head);
    for (uint32_t i = 0; i < lookup_count; i++) new (program->lookup_entries + i) LookupEntry;
  }
  if (parameter_count) program->parameters = reinterpret_cast<float *>(bytes + head + lookups);
  program->parameter_count = parameter_count;
  program->lookup_count = lookup_count;
  return program;
}

// Narrows 16-bit or float RGBA texels to 8-bit RGBA in place (each texel
// is written at or before where it was read); false for other formats.
bool narrow_texels(DXColorCodeFragment *fragment, size_t texels) {
  auto *bytes = static_cast<uint8_t *>(fragment->texture_data);
  switch (fragment->texture_format) {
    case 0:
      return true;
    case 1:
      for (size_t i = 0; i < texels; i++) {
        uint16_t v[4];
        memcpy(v, bytes + i * 8, sizeof v);
        for (int c = 0; c < 4; c++) bytes[i * 4 + c] = uint8_t((uint32_t(v[c]) * 255 + 32767) / 65535);
      }
      break;
    case 2:
      for (size_t i = 0; i < texels; i++) {
        float v[4];
        memcpy(v, bytes + i * 16, sizeof v);
        for (int c = 0; c < 4; c++) {
          float const x = std::isfinite(v[c]) ? std::fmin(std::fmax(v[c], 0.0f), 1.0f) : 0.0f;
          bytes[i * 4 + c] = uint8_t(std::floor(x * 255.0f + 0.5f));
        }
      }
      break;
    default:
      return false;
  }
  fragment->texture_format = 0;
  return true;
}

// Whether the program's lookup-table curves fit the table at once; more
// distinct curves would take each other's rows on every look-up.
bool lookups_fit(Program const *program) {
  Curve distinct[LUTCache::kRows];
  uint32_t n = 0;
  for (uint32_t i = 0; i < program->lookup_count; i++) {
    Curve const &curve = program->lookup_entries[i].curve;
    bool seen = false;
    for (uint32_t k = 0; k < n && !seen; k++) seen = distinct[k] == curve;
    if (seen) continue;
    if (n == LUTCache::kRows) return false;
    distinct[n++] = curve;
  }
  return true;
}

}  // namespace

Program *Program::parametric_program(DXColorCodeFragment *fragment, bool use_luts) {
  if (!fragment) return nullptr;
  Op ops[kMaxOpcodes];
  uint32_t const n = build_ops(fragment, use_luts, ops);
  if (n == 0) {
    DXColorCodeFragmentRelease(fragment);
    return nullptr;
  }
  uint32_t parameter_count = 0, lookup_count = 0;
  uint64_t code = 0;
  for (uint32_t i = 0; i < n; i++) {
    parameter_count += kOpcodeParamCount[ops[i].opcode];
    if (ops[i].opcode == kOpcodeLookupTable) lookup_count += 3;
    code |= uint64_t(ops[i].opcode) << (4 * i);
  }
  Program *program = allocate(parameter_count, lookup_count);
  program->code = code;

  float *params = program->parameters;
  LookupEntry *entry = program->lookup_entries;
  Step const *steps = fragment->steps;
  for (uint32_t i = 0; i < n; i++) {
    Op const &op = ops[i];
    Step const &first = steps[op.first];
    if (op.opcode == kOpcodeMatrix || op.opcode == kOpcodeMatrixOffset) {
      // Columns first, then the offsets as the fourth triple.
      uint32_t const columns = op.opcode == kOpcodeMatrix ? 3 : 4;
      for (uint32_t col = 0; col < columns; col++)
        for (uint32_t row = 0; row < 3; row++) params[col * 3 + row] = first.matrix[row * 4 + col];
      params += columns * 3;
      continue;
    }
    Curve curves[3];
    for (Curve &curve : curves) curve.kind = kOpcodeCurveFirst + first.tag;
    for (uint32_t s = 0; s < op.steps; s++) {
      Step const &step = steps[op.first + s];
      fill_curve(curves[step.curve.channel], step);
    }
    if (op.opcode == kOpcodeLookupTable) {
      for (uint32_t channel = 0; channel < 3; channel++, entry++) {
        entry->curve = curves[channel];
        entry->parameters = params + channel;
      }
    } else {
      uint32_t const count = kOpcodeParamCount[op.opcode];
      for (uint32_t channel = 0; channel < 3; channel++) {
        float values[7];
        curves[channel].shader_parameters(values);
        for (uint32_t k = 0; k < count; k++) params[3 * k + channel] = values[k];
      }
    }
    params += kOpcodeParamCount[op.opcode] * 3;
  }
  DXColorCodeFragmentRelease(fragment);
  if (!lookups_fit(program)) {
    destroy(program);
    return nullptr;
  }
  return program;
}

Program *Program::cube_program(DXColorCodeFragment *fragment) {
  if (!fragment) return nullptr;
  uint32_t const size = DXColorCodeFragmentGetTextureGridPoints(fragment);
  Ref<LV::Render::Image> image;
  if (size >= 2 && size <= 256 && fragment->texture_data &&
      narrow_texels(fragment, size_t(size) * size * size)) {
    size_t const rowbytes = size_t(size) * 4;
    image = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, size, size, 1, nullptr,
                                         fragment->texture_data, &rowbytes, release_fragment, fragment);
  }
  if (!image) {
    DXColorCodeFragmentRelease(fragment);
    return nullptr;
  }
  Program *program = allocate(0, 0);
  program->code = kCodeCube;
  program->cube = image.leak();
  return program;
}

Program *Program::null_program() { return allocate(0, 0); }

void Program::destroy(Program *program) {
  if (!program) return;
  if (program->color_space) program->color_space->release();
  if (program->cube) program->cube->release();
  for (uint32_t i = 0; i < program->lookup_count; i++) program->lookup_entries[i].~LookupEntry();
  program->~Program();
  free(program);
}

void release_fragment(void *, void *info) { DXColorCodeFragmentRelease(static_cast<DXColorCodeFragment *>(info)); }

}  // namespace LV::ColorProgram
