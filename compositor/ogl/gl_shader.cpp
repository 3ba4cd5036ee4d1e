// The renderer's program cache: keys made from the pending state, program
// creation (with compile and link checks), and the per-draw choice of the
// program and upload of its uniforms.

#include "compositor/ogl/gl_shader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "compositor/color/color_program.h"
#include "compositor/color/color_program_cache.h"
#include "compositor/ogl/gl_context.h"
#include "compositor/ogl/gl_environment.h"
#include "compositor/ogl/gl_matrix.h"
#include "compositor/ogl/gl_names.h"
#include "platform/libsystem/log.h"

namespace LV::OGL {

namespace {

// Keeps linked GL programs in a table, under keys built from the function, image kinds, texture
// coordinate modes, texture targets and color program code, and makes each when a state first
// needs it. update_shader compares the pending state with the committed one, obtains the program
// through get_shader and create_shader, then sends the uniforms that differ from what that program
// last received. Uniform calls act on the program in use, so function_uniform runs update_shader
// before shader_uniform. purge_shaders drops the programs and the vertex shaders they share.
LV::ColorProgram::Program const *slot_program(ContextState const &s, unsigned slot) {
  return static_cast<LV::ColorProgram::Program const *>(s.color_program[slot]);
}

// Relies on the blur functions being numbered 8 to 11 without a gap.
bool is_blur(unsigned f) { return f >= kFunctionBlur7 && f <= kFunctionBlur8; }

// The driver's log of a shader or program, for a failure message.
std::string info_log(DXLDispatch const *gl, unsigned object, bool program) {
  int length = 0;
  (program ? gl->GetProgramiv : gl->GetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return {};
  // The extra zero byte keeps the text terminated whatever length the driver reports.
  std::vector<char> text(size_t(length) + 1, '\0');
  (program ? gl->GetProgramInfoLog : gl->GetShaderInfoLog)(object, length, nullptr, text.data());
  return text.data();
}

// Compiles one shader of the preamble and text; 0 (logged) on failure.
unsigned compile(DXLDispatch const *gl, unsigned type, char const *preamble, char const *text,
                 GLShaderKey const &key) {
  unsigned const shader = gl->CreateShader(type);
  if (!shader) return 0;
  char const *sources[2] = {preamble, text};
  gl->ShaderSource(shader, 2, sources, nullptr);
  gl->CompileShader(shader);
  int ok = 0;
  gl->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    x_log_warn("Lumavis: failed to compile %s shader %08x %08x:\n%s\n",
               type == GL_VERTEX_SHADER ? "vertex" : "fragment", key.word0(), key.word1(),
               info_log(gl, shader, false).c_str());
    // The log belongs to the shader object, so it has to be read before this call.
    gl->DeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// The function takes the low byte and image kind i takes byte i + 1: function 2 with kinds {1, 0,
// 0} gives 0x00000102, the first number in the log messages.
uint32_t GLShaderKey::word0() const {
  return uint32_t(function) | uint32_t(image_kind[0]) << 8 | uint32_t(image_kind[1]) << 16 |
         uint32_t(image_kind[2]) << 24;
}

uint32_t GLShaderKey::word1() const {
  return uint32_t(reserved) | uint32_t(texcoord_mode[0]) << 8 | uint32_t(texcoord_mode[1]) << 16 |
         uint32_t(texcoord_mode[2]) << 24;
}

// Mixes the same fields that gl_shader_compare checks, so equal keys hash alike; the sums wrap
// modulo 2^64. Both leave out parameter_count and uses_lookup_table, which get_shader takes from
// the same color program as the code.
uint64_t gl_shader_hash(GLShaderKey const &k) {
  uint64_t h = k.word0();
  h = 33 * h + k.word1();
  for (uint16_t t : k.target) h = 33 * h + t;
  for (uint64_t c : k.code) h = 33 * h + c;
  return h;
}

bool gl_shader_compare(GLShaderKey const &a, GLShaderKey const &b) {
  return a.word0() == b.word0() && a.word1() == b.word1() &&
         memcmp(a.target, b.target, sizeof a.target) == 0 &&
         memcmp(a.code, b.code, sizeof a.code) == 0;
}

// Infinity differs from any finite scale, so the first check in update_shader sends texscale to a
// new program whatever its value.
GLShader::GLShader() {
  for (auto &s : texscale_sent) s[0] = s[1] = std::numeric_limits<float>::infinity();
}

// The count is also the number of the first free unit, where create_shader puts the lookup table.
// Two slots whose kinds take 1 and 2 textures, the second with a cube program, give 1 + 2 + 1 = 4:
// textures on units 0 to 3, the table on 4.
unsigned state_texture_count(ContextState const &s) {
  unsigned n = 0;
  for (unsigned i = 0; i < function_image_count(s.function) && i < 3; i++) {
    n += kind_texture_count(s.image_kind[i]);
    if (auto const *p = slot_program(s, i); p && p->is_cube()) n++;
  }
  return n;
}

unsigned GLContext::slot_first_unit(ContextState const &s, unsigned slot) {
  return state_image_texture_unit(s, slot);
}

size_t GLContext::shader_count() const {
  if (!shaders_) return 0;
  size_t n = 0;
  // A null entry stands for a key whose program could not be made.
  for (auto const &e : shaders_->entries) n += e.second != nullptr;
  return n;
}

// A failure is stored as a null entry too, so a key that does not compile or link is not tried
// again at each draw; purge_shaders discards such entries with the rest.
GLShader *GLContext::get_shader(ContextState const *state) {
  if (state->function >= kFunctionFixed) return nullptr;
  GLShaderKey key;
  key.function = state->function;
  memcpy(key.image_kind, state->image_kind, 3);
  key.reserved = state->reserved;
  memcpy(key.texcoord_mode, state->texcoord_mode, 3);
  unsigned const textures = state_texture_count(*state);
  for (unsigned u = 0; u < textures && u < 6; u++) key.target[u] = state->texture_target[u];
  for (unsigned i = 0; i < function_image_count(state->function) && i < 3; i++) {
    if (auto const *p = slot_program(*state, i)) {
      key.code[i] = p->code;
      key.parameter_count[i] = p->parameter_count;
      if (p->uses_lookup_table()) key.uses_lookup_table = 1;
    }
  }
  if (!shaders_) shaders_ = std::make_unique<GLShaderTable>();
  auto found = shaders_->entries.find(key);
  if (found != shaders_->entries.end()) return found->second.get();
  GLShader *made = create_shader(state, &key, int(textures));
  shaders_->entries.emplace(key, std::unique_ptr<GLShader>(made));
  return made;
}

GLShader *GLContext::create_shader(ContextState const *state, GLShaderKey const *key_record,
                                   int texture_count) {
  GLShaderKey const &key = *key_record;
  bool const print = GLEnvironment::get().print_shaders;
  int const vs = function_vertex_shader(key.function);
  if (vs < 0) return nullptr;

  // The fragment text first: a function without one gets no program.
  std::string fragment;
  if (is_blur(key.function)) {
    fragment = blur_fragment_shader(key.function, state->texture_target[0] == GL_TEXTURE_2D);
    // With a count of 1, the sampler loop below assigns just texture0.
    texture_count = 1;
  } else if (!assemble_fragment_shader(key, get(kPropertyColorCubeSize), &fragment,
                                       &texture_count)) {
    return nullptr;
  }

  // A vertex shader is compiled once and attached to each program that needs it. On failure its
  // slot stays 0, so the next key that wants it tries again.
  if (!vertex_shaders_[vs]) {
    if (print)
      x_log("%08x %08x vertex shader:\n---\n%s%s---\n", key.word0(), key.word1(),
            shader_preamble(), vertex_shader_text(unsigned(vs)));
    vertex_shaders_[vs] =
        compile(gl_, GL_VERTEX_SHADER, shader_preamble(), vertex_shader_text(unsigned(vs)), key);
    if (!vertex_shaders_[vs]) return nullptr;
  }
  if (print)
    x_log("%08x %08x fragment shader:\n---\n%s%s---\n", key.word0(), key.word1(),
          shader_preamble(), fragment.c_str());
  unsigned const fs = compile(gl_, GL_FRAGMENT_SHADER, shader_preamble(), fragment.c_str(), key);
  if (!fs) return nullptr;

  unsigned const program = gl_->CreateProgram();
  gl_->AttachShader(program, vertex_shaders_[vs]);
  gl_->AttachShader(program, fs);
  static char const *const kAttributes[5] = {"vertex_position", "vertex_color", "vertex_texcoord0",
                                             "vertex_texcoord1", "vertex_texcoord2"};
  // Locations bound here take effect at linking, so this must come before LinkProgram. Every
  // program gets the same numbers 0 to 4, so vertex arrays need not be rearranged when the program
  // changes.
  for (unsigned a = 0; a < 5; a++) gl_->BindAttribLocation(program, a, kAttributes[a]);
  gl_->LinkProgram(program);
  // GL only marks an attached shader for deletion; it goes away together with the program.
  gl_->DeleteShader(fs);
  int linked = 0;
  gl_->GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    x_log_warn("Lumavis: failed to link shader program %08x %08x:\n%s\n", key.word0(),
               key.word1(), info_log(gl_, program, true).c_str());
    gl_->DeleteProgram(program);
    return nullptr;
  }

  auto *s = new GLShader;
  s->key = key;
  s->program = program;
  // Uniform1i writes to the program in use, so the new one is bound before its samplers are set.
  gl_->UseProgram(program);
  for (int n = 0; n < texture_count && n < 6; n++) {
    char name[16];
    snprintf(name, sizeof name, "texture%d", n);
    int const loc = gl_->GetUniformLocation(program, name);
    // Sampler textureN reads unit N. A sampler that is not active in the linked program has
    // location -1 and is skipped.
    if (loc >= 0) gl_->Uniform1i(loc, n);
  }
  if (key.uses_lookup_table) {
    s->color_lut = gl_->GetUniformLocation(program, "color_lut");
    s->lut_unit = int(state_texture_count(*state));
    if (s->color_lut >= 0) gl_->Uniform1i(s->color_lut, s->lut_unit);
  }
  s->vertex_matrix = gl_->GetUniformLocation(program, "vertex_matrix");
  for (unsigned i = 0; i < 3; i++) {
    char name[16];
    snprintf(name, sizeof name, "texscale%u", i);
    s->texscale[i] = gl_->GetUniformLocation(program, name);
    if (key.parameter_count[i]) {
      snprintf(name, sizeof name, "color%u", i);
      s->color[i] = gl_->GetUniformLocation(program, name);
    }
  }
  if (is_blur(key.function)) {
    static char const *const kBlurUniforms[5] = {"offset0", "offset1", "offset2", "offset3",
                                                 "weight"};
    // This order defines the indices that shader_uniform accepts for a blur: 0 to 3 are the
    // offsets, 4 is the weight. Other functions have just index 0, function_arg.
    for (unsigned i = 0; i < 5; i++) s->arg_location[i] = gl_->GetUniformLocation(program, kBlurUniforms[i]);
  } else {
    s->arg_location[0] = gl_->GetUniformLocation(program, "function_arg");
    s->has_function_arg = s->arg_location[0] >= 0;
  }
  gl_->UseProgram(0);
  // No program is in use now, and the mirror has to agree: update_shader then finds the new
  // program different from the current one and binds it.
  current_shader_ = nullptr;
  return s;
}

// Works in two stages. The program is looked up again only if the state that selects it, or a
// texture, has changed; the matrix, scales and color parameters are checked on every call, since
// they can change while the program stays the same.
void GLContext::update_shader(bool bind_textures) {
  ContextState &p = pending_state();
  auto *c = const_cast<ContextState *>(committed_state());
  bool const same = !(flags_ & kTexturesChanged) && p.function == c->function &&
                    memcmp(p.image_kind, c->image_kind, 3) == 0 &&
                    memcmp(p.texcoord_mode, c->texcoord_mode, 3) == 0 &&
                    p.function_arg == c->function_arg &&
                    memcmp(p.color_program, c->color_program, sizeof p.color_program) == 0;
  if (!same) {
    GLShader *s = get_shader(&p);
    int previous_lut = -1;
    if (s != current_shader_) {
      if (current_shader_) previous_lut = current_shader_->lut_unit;
      gl_->UseProgram(s ? s->program : 0);
      current_shader_ = s;
    }
    // GL keeps uniform values per program, so the comparison is with what this program last
    // received, not with the committed state, which may have been drawn with another program.
    if (s && s->has_function_arg && p.function_arg != s->function_arg) {
      gl_->Uniform1f(s->arg_location[0], p.function_arg);
      s->function_arg = p.function_arg;
    }
    if (s && s->lut_unit >= 0 && color_program_cache() && color_program_cache()->lut_cache())
      bind_table_image(unsigned(s->lut_unit), color_program_cache()->lut_cache()->image());
    // Records what is now in force, so that an identical next draw skips the lookup.
    c->function = p.function;
    memcpy(c->image_kind, p.image_kind, 3);
    memcpy(c->texcoord_mode, p.texcoord_mode, 3);
    c->function_arg = p.function_arg;
    memcpy(c->color_program, p.color_program, sizeof p.color_program);
    if (bind_textures) {
      // The lookup table is bound on the unit after the program's textures.
      if (s && s->lut_unit >= 0) update_texture(unsigned(s->lut_unit));
      if (previous_lut >= 0) update_texture(unsigned(previous_lut));
    }
    flags_ &= uint8_t(~kTexturesChanged);
  }

  GLShader *s = current_shader_;
  if (!s) return;
  // The generation is kept per program: one that was idle while the matrices changed still holds
  // the old matrix and is updated when it is next used. generation_valid covers a new program,
  // which has received none.
  if (!s->generation_valid || s->generation_sent != state_generation_) {
    float m[16];
    if (LVTransform3D const *t = vertex_transform_) {
      double const *d = &t->m11;
      float tf[16];
      for (int i = 0; i < 16; i++) tf[i] = float(d[i]);
      // Vertices go through the vertex transform first and the matrix in force second, hence this
      // operand order; the product goes to a separate array because the multiply must not write
      // over its inputs.
      gl_matrix_multiply(matrix_, tf, m);
    } else {
      memcpy(m, matrix_, sizeof m);
    }
    if (s->vertex_matrix >= 0) gl_->UniformMatrix4fv(s->vertex_matrix, 1, 0, m);
    s->generation_sent = state_generation_;
    s->generation_valid = true;
  }
  for (unsigned i = 0; i < 3; i++) {
    float const *scale = p.texcoord_scale[i];
    if (s->texscale[i] >= 0 &&
        (scale[0] != s->texscale_sent[i][0] || scale[1] != s->texscale_sent[i][1])) {
      gl_->Uniform2fv(s->texscale[i], 1, scale);
      s->texscale_sent[i][0] = scale[0];
      s->texscale_sent[i][1] = scale[1];
    }
    if (s->color[i] >= 0) {
      auto const *program = slot_program(p, i);
      // Color programs with equal code share one GL program but may carry different parameters, so
      // the sequence number tells whose parameters were sent last.
      if (program && program->parameters &&
          (!s->sequence_valid[i] || program->sequence != s->sequence_sent[i])) {
        gl_->Uniform3fv(s->color[i], int(program->parameter_count), program->parameters);
        s->sequence_sent[i] = program->sequence;
        s->sequence_valid[i] = true;
      }
    }
  }
}

// Writes to the program in use and silently ignores a missing program, a uniform the program lacks
// and component counts outside 1 to 4.
void GLContext::shader_uniform(unsigned index, unsigned long components, float const *values) {
  GLShader *s = current_shader_;
  // Indices 5 and 6 name no uniform of any program.
  if (!s || index >= 5) return;
  int const loc = s->arg_location[index];
  if (loc < 0) return;
  switch (components) {
    case 1: gl_->Uniform1fv(loc, 1, values); break;
    case 2: gl_->Uniform2fv(loc, 1, values); break;
    case 3: gl_->Uniform3fv(loc, 1, values); break;
    case 4: gl_->Uniform4fv(loc, 1, values); break;
    default: break;
  }
}

void GLContext::function_uniform(unsigned index, unsigned long components, float const *values) {
  update_shader(false);
  shader_uniform(index, components, values);
}

// Outside a frame there is no pending state to inspect, so the blur functions 8 to 11 are reported
// as supported; within one the answer depends on the image in slot 0. Numbers above 12 are
// refused.
bool GLContext::shader_function_supported(unsigned f) {
  if (f <= 7 || f == kFunctionFixed) return true;
  // Blur programs sample slot 0 as a plain image.
  if (f <= 11) return !in_frame() || pending_state().image_kind[0] == kImagePlain;
  return false;
}

void GLContext::purge_shaders() {
  if (current_shader_) {
    // The pending state is touched only within a frame. Clearing the lookup table's unit there
    // makes the state name no texture on it.
    if (current_shader_->lut_unit >= 0 && in_frame()) {
      pending_state().texture_target[current_shader_->lut_unit] = 0;
      pending_state().texture_name[current_shader_->lut_unit] = 0;
    }
    // GL defers deleting a program that is in use, so it is unbound first.
    gl_->UseProgram(0);
    current_shader_ = nullptr;
  }
  if (shaders_) {
    for (auto &e : shaders_->entries)
      if (e.second) gl_->DeleteProgram(e.second->program);
    shaders_.reset();
  }
  for (unsigned &v : vertex_shaders_) {
    if (v) gl_->DeleteShader(v);
    // A zero slot makes create_shader compile the vertex shader again when a program next needs
    // it.
    v = 0;
  }
}

}  // namespace LV::OGL
