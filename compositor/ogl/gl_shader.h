#ifndef HELVIN_COMPOSITOR_OGL_GL_SHADER_H
#define HELVIN_COMPOSITOR_OGL_GL_SHADER_H

// Generated shader programs: the cache key made from a drawing state, the
// cached program with its uniform locations and last-sent values, and the
// text generators (vertex shaders, blur programs, assembled fragment
// shaders, inlined colour programs).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "compositor/context/image.h"
#include "compositor/context/vertex.h"

namespace LV::OGL {

// The facts of a state a program depends on.
struct GLShaderKey {
  uint8_t function = 0;
  uint8_t image_kind[3] = {0, 0, 0};
  uint8_t reserved = 0;
  uint8_t texcoord_mode[3] = {0, 0, 0};
  uint16_t target[6] = {0, 0, 0, 0, 0, 0};
  uint64_t code[3] = {0, 0, 0};
  uint32_t parameter_count[3] = {0, 0, 0};
  uint8_t uses_lookup_table = 0;

  uint32_t word0() const;  // function and kinds
  uint32_t word1() const;  // reserved and modes
};

uint64_t gl_shader_hash(GLShaderKey const &k);
bool gl_shader_compare(GLShaderKey const &a, GLShaderKey const &b);

struct GLShader {
  GLShaderKey key;
  unsigned program = 0;
  float function_arg = 0;
  bool has_function_arg = false;
  // function_arg, or offset0..offset3 and weight for blur programs.
  int arg_location[5] = {-1, -1, -1, -1, -1};
  int vertex_matrix = -1;
  int texscale[3] = {-1, -1, -1};
  int color[3] = {-1, -1, -1};
  int color_lut = -1;
  int lut_unit = -1;
  float texscale_sent[3][2];
  uint32_t sequence_sent[3] = {0, 0, 0};
  bool sequence_valid[3] = {false, false, false};  // whether any was sent
  uint32_t generation_sent = 0;
  bool generation_valid = false;

  GLShader();
};

struct GLShaderKeyHash {
  size_t operator()(GLShaderKey const &k) const { return size_t(gl_shader_hash(k)); }
};
struct GLShaderKeyEqual {
  bool operator()(GLShaderKey const &a, GLShaderKey const &b) const {
    return gl_shader_compare(a, b);
  }
};

// A renderer's programs, by key. A null entry records a state that has no
// program.
class GLShaderTable {
 public:
  std::unordered_map<GLShaderKey, std::unique_ptr<GLShader>, GLShaderKeyHash, GLShaderKeyEqual>
      entries;
};

// The image slots function f reads.
unsigned function_image_count(unsigned f);
// The GL units the state's slots use: their kinds' textures plus one per
// colour-cube program.
unsigned state_texture_count(ContextState const &s);

// Vertex shader n (0, 1 or 2) of the functions; null for others.
char const *vertex_shader_text(unsigned n);
// Which vertex shader function f uses (-1: none).
int function_vertex_shader(unsigned f);
// The blur program of function f (8 to 11), two-dimensional when the texture
// of unit 0 is a GL_TEXTURE_2D; empty for other functions.
std::string blur_fragment_shader(unsigned f, bool two_d);
// The fragment text of functions 0 to 7 for key k; false (and no text) for
// functions without a template. *texture_count receives the textures used;
// cube_size is the edge of the colour cubes.
bool assemble_fragment_shader(GLShaderKey const &k, unsigned cube_size, std::string *out,
                              int *texture_count);
// Appends the colour conversion of slot i (colour program code `code`,
// its cube at texture `cube_texture`, a colour cube of edge `cube_size`).
void inline_color_shader(std::string &out, uint64_t code, unsigned slot, int cube_texture,
                         unsigned cube_size);

}  // namespace LV::OGL

#endif
