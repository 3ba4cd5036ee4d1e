// The texts of the generated shaders: the three vertex shaders, the blur
// programs, the assembled fragment shaders of the combining functions and
// the inlined colour programs.

#include <cstdarg>
#include <cstdio>

#include "compositor/color/color_program.h"
#include "compositor/ogl/gl_context.h"
#include "compositor/ogl/gl_names.h"
#include "compositor/ogl/gl_shader.h"

namespace LV::OGL {

namespace {

void appendf(std::string &out, char const *format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a fixed 512-byte buffer and appends the result. vsnprintf returns the length before
// truncation, so a longer piece is cut to its first 511 characters, and a negative return appends
// nothing. The long constant texts are joined with += and so do not meet this limit.
void appendf(std::string &out, char const *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int const n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

// The fragment templates: vertex-colour flag 0x1, function_arg flag 0x2.
struct Template {
  // Also decides how many texcoord varyings and colour conversions assemble_fragment_shader emits.
  uint8_t images;
  uint8_t flags;
  // Assigned to gl_FragColor as it stands; s0 to s2 are the slot values after their colour
  // conversion.
  char const *expression;  // null: no assembled text
};

// Indexed by function number, so the order of the rows matters. Rows 8 to 11 have no expression
// because blur_fragment_shader writes their text, but function_image_count still needs their image
// count.
constexpr Template kTemplates[13] = {
    {0, 0x1, "color"},
    {1, 0, "s0"},
    {1, 0x1, "color * s0"},
    {2, 0x1, "color * s0 * s1.a"},
    {2, 0x1, "color * s0 * (1.0 - s1.a)"},
    {2, 0x2, "mix (s1, s0, function_arg)"},
    {3, 0, "mix (s1, s0, s2.a)"},
    {1, 0x1, "color * s0.a"},
    {1, 0, nullptr},
    {1, 0, nullptr},
    {1, 0, nullptr},
    {1, 0, nullptr},
    {0, 0, nullptr},
};

// Serves functions 0 to 7 whatever their image count: it writes all three coordinates, and the
// fragment text declares just those of the slots it reads. The varying names must match the ones
// assemble_fragment_shader declares.
constexpr char kVertexShader0[] =
    "uniform highp mat4 vertex_matrix;\n"
    "uniform mediump vec2 texscale0, texscale1, texscale2;\n"
    "attribute highp vec4 vertex_position;\n"
    "attribute lowp vec4 vertex_color;\n"
    "attribute highp vec2 vertex_texcoord0, vertex_texcoord1, vertex_texcoord2;\n"
    "varying lowp vec4 color;\n"
    "varying highp vec2 texcoord0, texcoord1, texcoord2;\n"
    "void main () {\n"
    "  gl_Position = vertex_matrix * vertex_position;\n"
    "  color = vertex_color;\n"
    "  texcoord0 = vertex_texcoord0 * texscale0;\n"
    "  texcoord1 = vertex_texcoord1 * texscale1;\n"
    "  texcoord2 = vertex_texcoord2 * texscale2;\n"
    "}\n";

// Seven taps around the centre, offsets 1 to 3 on either side.
constexpr char kVertexShader1[] =
    "uniform highp mat4 vertex_matrix;\n"
    "uniform mediump vec2 texscale0, texscale1, texscale2;\n"
    "uniform mediump vec2 offset1, offset2, offset3;\n"
    "attribute highp vec4 vertex_position;\n"
    "attribute lowp vec4 vertex_color;\n"
    "attribute highp vec2 vertex_texcoord0, vertex_texcoord1, vertex_texcoord2;\n"
    "varying highp vec2 texcoord0, texcoord1, texcoord2, texcoord3, texcoord4, texcoord5, "
    "texcoord6;\n"
    "void main () {\n"
    "  gl_Position = vertex_matrix * vertex_position;\n"
    "  highp vec2 t0 = vertex_texcoord0 * texscale0;\n"
    "  texcoord0 = t0 - offset3 * texscale0;\n"
    "  texcoord1 = t0 - offset2 * texscale0;\n"
    "  texcoord2 = t0 - offset1 * texscale0;\n"
    "  texcoord3 = t0;\n"
    "  texcoord4 = t0 + offset1 * texscale0;\n"
    "  texcoord5 = t0 + offset2 * texscale0;\n"
    "  texcoord6 = t0 + offset3 * texscale0;\n"
    "}\n";

// Eight taps, offsets 0 to 3 on either side of the centre.
constexpr char kVertexShader2[] =
    "uniform highp mat4 vertex_matrix;\n"
    "uniform mediump vec2 texscale0, texscale1, texscale2;\n"
    "uniform mediump vec2 offset0, offset1, offset2, offset3;\n"
    "attribute highp vec4 vertex_position;\n"
    "attribute lowp vec4 vertex_color;\n"
    "attribute highp vec2 vertex_texcoord0, vertex_texcoord1, vertex_texcoord2;\n"
    "varying highp vec2 texcoord0, texcoord1, texcoord2, texcoord3, texcoord4, texcoord5, "
    "texcoord6, texcoord7;\n"
    "void main () {\n"
    "  gl_Position = vertex_matrix * vertex_position;\n"
    "  highp vec2 t0 = vertex_texcoord0 * texscale0;\n"
    "  texcoord0 = t0 - offset3 * texscale0;\n"
    "  texcoord1 = t0 - offset2 * texscale0;\n"
    "  texcoord2 = t0 - offset1 * texscale0;\n"
    "  texcoord3 = t0 - offset0 * texscale0;\n"
    "  texcoord4 = t0 + offset0 * texscale0;\n"
    "  texcoord5 = t0 + offset1 * texscale0;\n"
    "  texcoord6 = t0 + offset2 * texscale0;\n"
    "  texcoord7 = t0 + offset3 * texscale0;\n"
    "}\n";

// Coverage of the square from -1 to 1 on both axes, with a ramp one pixel wide centred on each
// edge. With w = 0.1, abs (uv) = 0.95 gives 1, 1.0 gives 0.5 and 1.05 gives 0. The product of the
// two axes handles the corners. The 1e-6 floor is for a constant uv, where fwidth is zero and w is
// a divisor.
constexpr char kSquareImage[] =
    "\nlowp vec4 square_image (mediump vec2 uv) {\n  mediump vec2 d, w, s;\n  w = max (fwidth "
    "(uv), 1e-6);\n  s = clamp ((w * .5 + (1. - abs (uv))) / w, 0., 1.);\n  mediump float l = "
    "s.x * s.y;\n  return vec4 (l);\n}\n";

// The same one-pixel ramp on the distance from the centre, for a circle of radius 1. The distance
// is computed as d * inversesqrt (d) from the squared length, which needs the floor because
// inversesqrt of zero is undefined. The larger of the two derivatives serves as the pixel width.
constexpr char kCircleImage[] =
    "\nlowp vec4 circle_image (mediump vec2 uv) {\n  mediump vec2 dudv; mediump float d, w, s;\n "
    " d = max (dot (uv, uv), 1e-6);\n  d = d * inversesqrt (d);\n  dudv = max (fwidth (uv), "
    "1e-6);\n  w = max (dudv.x, dudv.y);\n  mediump float l = clamp ((w * .5 + (1. - d)) / w, "
    "0., 1.);\n  return vec4 (l);\n}\n";

// Signed area of the shape within one pixel. The curves form a linked list in a texture: ca.xy is
// the next entry, with x = 0 ending the list, and ca[2] to ca[3] is the curve's y range. The texel
// index[2] further along holds x as a quadratic in y, plus a weight. For each curve, a0 is the
// area under its slanted part in the pixel and a1 the full strip to its right. Outside the y range
// yd is 0 and nothing is added, so the branch only saves work. The text opens inside a function
// whose signature the assembler writes.
constexpr char kShapeBody[] =
    "  vec2 fw = fwidth (uv);\n  float fw2r = 1. / (fw.x * fw.y);\n  vec2 px = vec2 (uv.x) + "
    "vec2 (-fw.x, fw.x) * .5;\n  vec2 py = vec2 (uv.y) + vec2 (-fw.y, fw.y) * .5;\n  vec2 ip = "
    "index.xy;\n  float winding = index[3];\n  while (ip.x > 0.) {\n    vec2 ip_ = ip; ip_.x += "
    "index[2];\n    vec4 ca = texture2D (curves, ip);\n    vec4 cb = texture2D (curves, ip_);\n "
    "   vec2 y = clamp (py, ca[2], ca[3]);\n#ifndef SLOW_BRANCHES\n    if (y[1] > y[0]) "
    "{\n#endif\n      y = y - ca[2];\n      vec2 x_y = (cb[0] * y + cb[1]) * y + cb[2];\n      "
    "vec2 x = vec2 (min (x_y[0], x_y[1]), max (x_y[0], x_y[1]));\n      vec2 fx = clamp (x, "
    "px[0], px[1]);\n      float yd = y[1] - y[0];\n      float m = yd / max (1e-4, x[1] - "
    "x[0]);\n      float a0 = (fx[1] - fx[0]) * m * ((fx[0] + fx[1]) * .5 - x[0]);\n      float "
    "a1 = yd * (px[1] - fx[1]);\n      winding += (a0 + a1) * fw2r * cb[3];\n#ifndef "
    "SLOW_BRANCHES\n    }\n#endif\n    ip = ca.xy;\n  }\n";

// Closes the function kShapeBody leaves open. Any winding of 1 or more, in either direction, is
// full coverage: -2 gives 1 and 0.3 stays 0.3.
constexpr char kShapeNonZeroEnd[] = "  return vec4 (min (abs (winding), 1.));\n}\n";
// Folds the winding into a triangle wave, so odd counts are inside, even counts outside, and
// fractions stay smooth: 1 gives 1, 1.25 gives 0.75, 2 gives 0 and 2.25 gives 0.25.
constexpr char kShapeEvenOddEnd[] =
    "  winding = abs (winding);\n  float floor_winding = floor (winding);\n  winding = winding - "
    "floor_winding;\n  return vec4 (mod (floor_winding, 2.) > .5 ? 1. - winding : winding);\n}\n";

// One suffix serves both the sampler type and the sampling call, which keeps the two in agreement.
// A target that is neither 2D nor 3D, zero included, is treated as a rectangle texture.
char const *sampler_suffix(uint16_t target) {
  if (target == GL_TEXTURE_2D) return "2D";
  if (target == GL_TEXTURE_3D) return "3D";
  return "2DRect";
}

}  // namespace

unsigned function_image_count(unsigned f) { return f < 13 ? kTemplates[f].images : 0; }

// The result must pair with the fragment text: 8 reads the seven varyings of shader 1, and 9 to 11
// the eight of shader 2.
int function_vertex_shader(unsigned f) {
  if (f <= 7) return 0;
  if (f == 8) return 1;
  if (f <= 11) return 2;
  return -1;
}

char const *vertex_shader_text(unsigned n) {
  switch (n) {
    case 0: return kVertexShader0;
    case 1: return kVertexShader1;
    case 2: return kVertexShader2;
    default: return nullptr;
  }
}

// Weights are applied as given, without normalising. To keep a flat colour unchanged, the caller's
// values must satisfy x + 2 * (y + z + w) = 1 for function 8 and 2 * (x + y) = 1 for function 9.
std::string blur_fragment_shader(unsigned f, bool two_d) {
  if (f < 8 || f > 11) return {};
  // All varyings of the paired vertex shader are declared, even those that functions 9 and 10
  // leave unread.
  unsigned const taps = f == 8 ? 7 : 8;
  std::string s = "uniform lowp sampler2DRect texture0;\nuniform mediump vec4 weight;\n";
  s += "varying highp vec2 ";
  for (unsigned i = 0; i < taps; i++) appendf(s, "%stexcoord%u", i ? ", " : "", i);
  s += ";\n\nvoid main (void) {\n";
  // The taps each function reads: 7-tap all, else 2..5, 1..6 or 0..7.
  unsigned lo = 0, hi = taps - 1;
  if (f == 9) lo = 2, hi = 5;
  if (f == 10) lo = 1, hi = 6;
  for (unsigned i = lo; i <= hi; i++)
    appendf(s, "  lowp vec4 q%u = texture2DRect (texture0, texcoord%u);\n", i, i);
  // Here q3 is the centre tap and stands alone, so weight.x counts once; each other weight covers
  // the pair at the same offset on both sides.
  if (f == 8) {
    s += "  mediump vec4 sum = q3 * weight.x + (q2 + q4) * weight.y + (q1 + q5) * weight.z"
         " + (q0 + q6) * weight.w;\n";
  } else {
    // With eight taps there is no centre: q3 and q4 lie at minus and plus offset0, so weight.x
    // belongs to offset0, weight.y to offset1, and so on outwards.
    s += "  mediump vec4 sum = (q3 + q4) * weight.x + (q2 + q5) * weight.y";
    if (f >= 10) s += " + (q1 + q6) * weight.z";
    if (f == 11) s += " + (q0 + q7) * weight.w";
    s += ";\n";
  }
  s += "  gl_FragColor = sum;\n}\n";
  if (two_d) {
    // Every "2DRect " becomes "2D     ": the sampler and the sampling calls.
    for (size_t at = s.find("2DRect "); at != std::string::npos; at = s.find("2DRect ", at))
      s.replace(at + 2, 4, "    ");
  }
  return s;
}

void inline_color_shader(std::string &out, uint64_t code, unsigned slot, int cube_texture,
                         unsigned cube_size) {
  unsigned const i = slot;
  // The braces give c and t a scope of their own, so several slots can be converted in one main
  // without redeclaring them.
  out += "  {\n";
  appendf(out, "    lowp vec3 c = s%u.rgb, t;\n", i);
  bool const opaque = (code & LV::ColorProgram::kCodeOpaque) != 0;
  // Colours are premultiplied, while curves and matrices need the plain colour. The floor keeps a
  // zero alpha from being a divisor; the final multiplication by that alpha brings the result back
  // to zero.
  if (!opaque) appendf(out, "    c = c / max (s%u.a, 1e-5);\n", i);
  if (code & LV::ColorProgram::kCodeCube) {
    // Maps 0 and 1 to the centres of the first and last texel, so that filtering does not reach
    // past the cube's edge. For n = 16 the scale is 0.9375 and the bias 0.03125, giving 0.03125 to
    // 0.96875. An edge of 0 counts as 1 to avoid the division.
    double const n = cube_size ? cube_size : 1;
    appendf(out, "    c = c * vec3 (%g) + vec3 (%g);\n", (n - 1) / n, 0.5 / n);
    appendf(out, "    c = texture3D (texture%d, c).bgr;\n", cube_texture);
  } else {
    // Index of the current operation's first entry in the slot's colorN uniform array.
    unsigned p = 0;
    // Operations are packed four bits each, the first in the lowest bits, and a zero nibble ends
    // the list. The code 0x31 runs operation 1 and then 3. The top two bits are masked off so they
    // cannot be read as part of an operation.
    for (uint64_t ops = code & ((uint64_t(1) << 62) - 1); ops & 0xf; ops >>= 4) {
      unsigned const op = unsigned(ops & 0xf);
      // The base of a power is never negative: pow of a negative number is
      // undefined in GLSL, so the base is clamped at zero. Curves are
      // mirrored at zero; an input of exactly zero takes the positive side,
      // since sign (0.) would zero a curve whose value at 0 is not 0.
      switch (op) {
        // A 3x3 matrix whose columns are three consecutive entries; operation 2 adds a fourth as
        // an offset.
        case 1:
          appendf(out, "    c = c.r * color%u[%u] + c.g * color%u[%u] + c.b * color%u[%u];\n", i, p,
                  i, p + 1, i, p + 2);
          break;
        case 2:
          appendf(out,
                  "    c = c.r * color%u[%u] + c.g * color%u[%u] + c.b * color%u[%u] + "
                  "color%u[%u];\n",
                  i, p, i, p + 1, i, p + 2, i, p + 3);
          break;
        // sign () is enough here, because a plain power with a positive exponent is 0 at 0.
        case 3:
          appendf(out, "    t = abs (c); c = sign (c) * pow (t, color%u[%u]);\n", i, p);
          break;
        // With g, a and b at p, p + 1 and p + 2, this is (a * t + b) ^ g from t = -b / a upwards
        // and 0 below. a is a divisor, so it must not be zero. Operation 5 adds the entry at p + 3
        // on both sides of the threshold.
        case 4:
          appendf(out,
                  "    t = abs (c); c = (vec3 (greaterThanEqual (c, vec3 (0.))) * 2. - 1.) * (vec3 (greaterThanEqual (t, -color%u[%u] / "
                  "color%u[%u])) * pow (max (color%u[%u] * t + color%u[%u], 0.), color%u[%u]));\n",
                  i, p + 2, i, p + 1, i, p + 1, i, p + 2, i, p);
          break;
        case 5:
          appendf(out,
                  "    t = abs (c); c = (vec3 (greaterThanEqual (c, vec3 (0.))) * 2. - 1.) * (vec3 (greaterThanEqual (t, -color%u[%u] / "
                  "color%u[%u])) * pow (max (color%u[%u] * t + color%u[%u], 0.), color%u[%u]) + "
                  "color%u[%u]);\n",
                  i, p + 2, i, p + 1, i, p + 1, i, p + 2, i, p, i, p + 3);
          break;
        // Linear below the threshold at p + 4, a power from there on. With the sRGB decoding
        // values (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045), an input of 0.02 takes the
        // linear part and gives about 0.00155. mix evaluates both parts and the 0 or 1 from
        // lessThan picks one per channel.
        case 6:
          appendf(out,
                  "    t = abs (c); c = (vec3 (greaterThanEqual (c, vec3 (0.))) * 2. - 1.) * mix (pow (max (color%u[%u] * t + color%u[%u], "
                  "0.), color%u[%u]), t * color%u[%u], vec3 (lessThan (t, color%u[%u])));\n",
                  i, p + 1, i, p + 2, i, p, i, p + 3, i, p + 4);
          break;
        // Operation 6 with an offset for each part: p + 5 is added to the power and p + 6 to the
        // linear part.
        case 7:
          appendf(out,
                  "    t = abs (c); c = (vec3 (greaterThanEqual (c, vec3 (0.))) * 2. - 1.) * mix (pow (max (color%u[%u] * t + color%u[%u], "
                  "0.), color%u[%u]) + color%u[%u], t * color%u[%u] + color%u[%u], vec3 "
                  "(lessThan (t, color%u[%u])));\n",
                  i, p + 1, i, p + 2, i, p, i, p + 5, i, p + 3, i, p + 6, i, p + 4);
          break;
        // Scales and biases the colour into table positions, then looks up each channel in the row
        // named by the matching component of entry p + 2. The text needs the color_lut sampler,
        // which is declared only when the key has uses_lookup_table set.
        case 8:
          appendf(out, "    c = c * color%u[%u] + color%u[%u];\n", i, p, i, p + 1);
          appendf(out, "    c.r = texture2D (color_lut, vec2 (c.r, color%u[%u].r)).r;\n", i, p + 2);
          appendf(out, "    c.g = texture2D (color_lut, vec2 (c.g, color%u[%u].g)).g;\n", i, p + 2);
          appendf(out, "    c.b = texture2D (color_lut, vec2 (c.b, color%u[%u].b)).b;\n", i, p + 2);
          break;
        default: break;  // opcodes without text consume nothing
      }
      // The table must agree with the entries the cases read, for instance seven for operation 7
      // (p to p + 6); otherwise every later operation reads the wrong parameters.
      p += LV::ColorProgram::kOpcodeParamCount[op];
    }
  }
  // Opaque colours were never divided by alpha, so they just get alpha 1. Others are premultiplied
  // again, with the slot's own alpha left untouched.
  if (opaque)
    appendf(out, "    s%u = vec4 (c, 1.);\n", i);
  else
    appendf(out, "    s%u.rgb = c * s%u.a;\n", i, i);
  out += "  }\n";
}

// Builds declarations, helper functions and main in that order, since GLSL needs names declared
// before use. On false, neither output is written.
bool assemble_fragment_shader(GLShaderKey const &k, unsigned cube_size, std::string *out,
                              int *texture_count) {
  if (k.function > 7 || !kTemplates[k.function].expression) return false;
  Template const &t = kTemplates[k.function];
  std::string s;
  if (t.flags & 0x2) s += "uniform mediump float function_arg;\n";

  // Textures of each slot: the kind's, then the colour cube.
  unsigned first[3] = {0, 0, 0}, images[3] = {0, 0, 0}, cube[3] = {0, 0, 0};
  // Units are handed out slot by slot. With one image texture in each of three slots and a cube in
  // slot 1, first becomes 0, 1, 3, the cube sits at unit 2 and n ends at 4. k.target must follow
  // the same numbering, with a 3D target at a cube's unit.
  unsigned n = 0;
  for (unsigned i = 0; i < t.images; i++) {
    first[i] = n;
    images[i] = kind_texture_count(k.image_kind[i]);
    cube[i] = (k.code[i] & LV::ColorProgram::kCodeCube) ? 1 : 0;
    n += images[i] + cube[i];
  }
  // k.target has six entries, so at most six samplers are declared; *texture_count receives n
  // before this cap.
  unsigned const textures = n < 6 ? n : 6;
  for (unsigned u = 0; u < textures; u++)
    appendf(s, "uniform lowp sampler%s texture%u;\n", sampler_suffix(k.target[u]), u);
  // A slot without parameters gets no array, because GLSL does not allow arrays of size zero.
  for (unsigned i = 0; i < t.images; i++)
    if (k.parameter_count[i]) appendf(s, "uniform mediump vec3 color%u[%u];\n", i, k.parameter_count[i]);
  if (k.uses_lookup_table) s += "uniform mediump sampler2D color_lut;\n";
  if (t.flags & 0x1) s += "varying lowp vec4 color;\n";
  for (unsigned i = 0; i < t.images; i++) appendf(s, "varying highp vec2 texcoord%u;\n", i);

  bool square = false, circle = false, nz = false, eo = false;
  for (unsigned i = 0; i < t.images; i++) {
    square |= k.image_kind[i] == 3;
    circle |= k.image_kind[i] == 4;
    nz |= k.image_kind[i] == 8;
    eo |= k.image_kind[i] == 9;
  }
  // Emitted once however many slots use it, as a second definition would not compile.
  if (square) s += kSquareImage;
  if (circle) s += kCircleImage;
  if (nz || eo) {
    appendf(s,
            "\nlowp vec4 shape_image_%s (mediump vec2 uv, highp vec4 index, highp sampler2D "
            "curves) {\n",
            nz ? "nz" : "eo");
    s += kShapeBody;
    s += nz ? kShapeNonZeroEnd : kShapeEvenOddEnd;
  }

  s += "\nvoid main (void) {\n";
  char const *coord[3];
  for (unsigned i = 0; i < t.images; i++) {
    coord[i] = "texcoord";
    // Mode 1 replaces the coordinate by its distance from the origin, for lookups along a strip:
    // (0.3, 0.4) becomes (0.5, 0.5).
    if (k.texcoord_mode[i] == 1) {
      coord[i] = "tc";
      appendf(s, "  mediump vec2 tc%u = vec2 (sqrt (dot (texcoord%u, texcoord%u)), .5);\n", i, i, i);
    }
    unsigned const kind = k.image_kind[i];
    // Shape kinds sample only their first texture here; the second holds the curves and is passed
    // to the shape function as a sampler. The sampled value is highp because it carries
    // coordinates into that texture.
    unsigned const sampled = (kind == 8 || kind == 9) ? (images[i] ? 1 : 0) : images[i];
    for (unsigned j = 0; j < sampled; j++) {
      unsigned const u = first[i] + j;
      if (u >= 6) break;
      appendf(s, "  %s vec4 %c%u = texture%s (texture%u, %s%u);\n",
              (kind == 8 || kind == 9) ? "highp" : "lowp", kind == 0 ? 's' : 't', i,
              sampler_suffix(k.target[u]), u, coord[i], i);
    }
  }
  for (unsigned i = 0; i < t.images; i++) {
    // Kind 0 was sampled straight into its s variable, so it has no case. The others build s from
    // t or from the coordinate: a texel alpha of 0.5 gives (0, 0, 0, 0.5) for kind 1 and 0.5 in
    // all four channels for kind 7.
    switch (k.image_kind[i]) {
      case 1: appendf(s, "  lowp vec4 s%u = vec4 (0., 0., 0., t%u.a);\n", i, i); break;
      case 2: appendf(s, "  lowp vec4 s%u = vec4 (t%u.rgb, 1.);\n", i, i); break;
      case 3: appendf(s, "  lowp vec4 s%u = square_image (%s%u);\n", i, coord[i], i); break;
      case 4: appendf(s, "  lowp vec4 s%u = circle_image (%s%u);\n", i, coord[i], i); break;
      case 5: appendf(s, "  lowp vec4 s%u = vec4 (0.);\n", i); break;
      case 6: appendf(s, "  lowp vec4 s%u = vec4 (t%u.r);\n", i, i); break;
      case 7: appendf(s, "  lowp vec4 s%u = vec4 (t%u.a);\n", i, i); break;
      case 8:
      case 9:
        appendf(s, "  lowp vec4 s%u = shape_image_%s (%s%u, t%u, texture%u);\n", i,
                k.image_kind[i] == 8 ? "nz" : "eo", coord[i], i, i, first[i] + 1);
        break;
      default: break;
    }
    // Runs before the combining expression, so slots are combined in converted colours. The cube
    // follows the slot's image textures, hence first + images.
    if (k.code[i])
      inline_color_shader(s, k.code[i], i, int(first[i] + images[i]), cube_size);
  }
  appendf(s, "  gl_FragColor = %s;\n}\n", t.expression);
  *out = std::move(s);
  *texture_count = int(n);
  return true;
}

}  // namespace LV::OGL
