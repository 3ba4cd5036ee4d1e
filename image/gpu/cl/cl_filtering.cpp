// Linear filtering done by the kernels themselves. The CPU device's
// read_imagef with a linear sampler costs several times its nearest read
// with integer coordinates, and most samples of the filters lie on the
// texel grid in one direction (separable blurs) or step by whole texels
// along a row. A unit filtered by the kernel gets a nearest sampler; the
// program reads the texels it needs with integer coordinates (one where
// the sample lies on a texel centre, two where it lies between two texels
// of a row or column, four otherwise) and weights them itself; a row of
// samples one texel apart reads each texel once.
//
// The program text is routed per unit: the calls the writer emits
// (read_imagef, read_transposed_imagef and the row stream, each naming the
// unit's sampler t_samplerN, or src_sampler in the pass-through kernel)
// become calls of the kernel's own filtering where bit N of JX_OWN_FILTER
// (a build option) is set, and of the sampler's filtering otherwise.

#include "image/gpu/cl/cl_filtering.h"

#include <cstdio>
#include <cstring>

namespace {

const char kOwnFiltering[] = R"CL(
// Linear filtering by the kernel over a nearest sampler.
float4 jx_lerp4(float4 a, float4 b, float f) { return a + (b - a) * f; }

// The texel at c, or the texels at c and c + (0, 1) weighted by fy.
float4 jx_column(read_only image2d_t t, sampler_t s, int2 c, float fy)
{
    float4 a = read_imagef(t, s, c);
    return fy != 0.0f ? jx_lerp4(a, read_imagef(t, s, c + (int2)(0, 1)), fy) : a;
}

// The first texel of the sample at p and the weights of the next ones
// (coordinates kept within reach of int arithmetic).
int2 jx_split(float2 p, float2 *f)
{
    float2 q = p - 0.5f;
    float2 i = floor(q);
    *f = q - i;
    return convert_int2(fmax(fmin(i, (float2)16777216.0f), (float2)-16777216.0f));
}

float4 jx_read_linear(read_only image2d_t t, sampler_t s, float2 p)
{
    float2 f;
    int2 c = jx_split(p, &f);
    float4 a = jx_column(t, s, c, f.y);
    return f.x != 0.0f ? jx_lerp4(a, jx_column(t, s, c + (int2)(1, 0), f.y), f.x) : a;
}

void jx_transposed_linear(read_only image2d_t t, sampler_t s, float4 x, float4 y,
                          float4 *r, float4 *g, float4 *b, float4 *a)
{
    float4 c0 = jx_read_linear(t, s, (float2)(x.s0, y.s0));
    float4 c1 = jx_read_linear(t, s, (float2)(x.s1, y.s1));
    float4 c2 = jx_read_linear(t, s, (float2)(x.s2, y.s2));
    float4 c3 = jx_read_linear(t, s, (float2)(x.s3, y.s3));
    *r = (float4)(c0.x, c1.x, c2.x, c3.x);
    *g = (float4)(c0.y, c1.y, c2.y, c3.y);
    *b = (float4)(c0.z, c1.z, c2.z, c3.z);
    *a = (float4)(c0.w, c1.w, c2.w, c3.w);
}

// The row stream: samples one texel apart along a row share their texels
// (each read once); other steps read every sample.
void jx_stream_linear(read_only image2d_t t, sampler_t s, float2 start, float2 delta,
                      int count, float4 *r, float4 *g, float4 *b, float4 *a)
{
    count = min(count, 256);
    const bool along_row = delta.x == 1.0f && delta.y == 0.0f;
    float2 f;
    int2 c = jx_split(start, &f);
    float4 previous = along_row ? jx_column(t, s, c, f.y) : (float4)0.0f;
    for (int i = 0; i < count; i += 4) {
        float4 v[4];
        for (int k = 0; k < 4; k++) {
            if (i + k >= count) {
                v[k] = (float4)0.0f;
            } else if (!along_row) {
                v[k] = jx_read_linear(t, s, start + (float)(i + k) * delta);
            } else if (f.x != 0.0f) {
                float4 next = jx_column(t, s, c + (int2)(i + k + 1, 0), f.y);
                v[k] = jx_lerp4(previous, next, f.x);
                previous = next;
            } else {
                v[k] = i + k == 0 ? previous : jx_column(t, s, c + (int2)(i + k, 0), f.y);
            }
        }
        r[i / 4] = (float4)(v[0].x, v[1].x, v[2].x, v[3].x);
        g[i / 4] = (float4)(v[0].y, v[1].y, v[2].y, v[3].y);
        b[i / 4] = (float4)(v[0].z, v[1].z, v[2].z, v[3].z);
        a[i / 4] = (float4)(v[0].w, v[1].w, v[2].w, v[3].w);
    }
}

// The sampler's own filtering, under names the routing can reach.
float4 jx_read_sampled(read_only image2d_t t, sampler_t s, float2 p) { return read_imagef(t, s, p); }
float4 jx_read_sampled_3d(read_only image3d_t t, sampler_t s, float4 p) { return read_imagef(t, s, p); }
void jx_transposed_sampled(read_only image2d_t t, sampler_t s, float4 x, float4 y,
                           float4 *r, float4 *g, float4 *b, float4 *a)
{
    read_transposed_imagef(t, s, x, y, r, g, b, a);
}
void jx_stream_sampled(read_only image2d_t t, sampler_t s, float2 start, float2 delta,
                       int count, float4 *r, float4 *g, float4 *b, float4 *a)
{
    __async_work_group_stream_from_image(t, s, start, delta, count, r, g, b, a);
}

#ifndef JX_OWN_FILTER
#define JX_OWN_FILTER 0
#endif
// (The compiler may define read_imagef as a macro of its own; the
// functions above were written with it.)
#undef read_imagef
#define read_imagef(t, s, ...) JX_READ_##s(t, s, __VA_ARGS__)
#define read_transposed_imagef(t, s, ...) JX_TRANSPOSED_##s(t, s, __VA_ARGS__)
#define __async_work_group_stream_from_image(t, s, ...) JX_STREAM_##s(t, s, __VA_ARGS__)
)CL";

// The routing of one sampler name to the filtering of its unit.
void append_unit(std::string *text, const char *sampler, int unit, bool two_d) {
  char line[512];
  if (two_d) {
    std::snprintf(line, sizeof line,
                  "#if (JX_OWN_FILTER >> %d) & 1\n"
                  "#define JX_READ_%s jx_read_linear\n#define JX_TRANSPOSED_%s jx_transposed_linear\n"
                  "#define JX_STREAM_%s jx_stream_linear\n#else\n"
                  "#define JX_READ_%s jx_read_sampled\n#define JX_TRANSPOSED_%s jx_transposed_sampled\n"
                  "#define JX_STREAM_%s jx_stream_sampled\n#endif\n",
                  unit, sampler, sampler, sampler, sampler, sampler, sampler);
  } else {
    // Other images (3-D) always take the sampler's filtering.
    std::snprintf(line, sizeof line, "#define JX_READ_%s jx_read_sampled_3d\n", sampler);
  }
  text->append(line);
}

// The declaration of unit N's image in the signature, or null.
const char *image_declaration(const char *signature, const char *end, int unit, bool *two_d) {
  char name[32];
  std::snprintf(name, sizeof name, "_t t%d,", unit);
  const char *at = std::strstr(signature, name);
  if (at == nullptr || at > end || at - signature < 7) return nullptr;
  *two_d = std::strncmp(at - 7, "image2d", 7) == 0;
  return at;
}

}  // namespace

uint32_t fe_cl_own_filter_units(const char *text) {
  if (text == nullptr) return 0;
  const char *signature = std::strstr(text, "__kernel void ");
  if (signature == nullptr) return 0;
  const char *end = std::strchr(signature, ')');
  if (end == nullptr) return 0;
  if (std::strstr(signature, "image2d_t src, sampler_t src_sampler") != nullptr) return 1;
  uint32_t units = 0;
  for (int unit = 0; unit < 32; unit++) {
    bool two_d = false;
    if (image_declaration(signature, end, unit, &two_d) != nullptr && two_d) units |= 1u << unit;
  }
  return units;
}

std::string fe_cl_own_filter_source(const char *text) {
  std::string out(kOwnFiltering);
  const char *signature = text != nullptr ? std::strstr(text, "__kernel void ") : nullptr;
  const char *end = signature != nullptr ? std::strchr(signature, ')') : nullptr;
  append_unit(&out, "src_sampler", 0, true);
  for (int unit = 0; unit < 32 && end != nullptr; unit++) {
    bool two_d = false;
    if (image_declaration(signature, end, unit, &two_d) == nullptr) continue;
    char sampler[32];
    std::snprintf(sampler, sizeof sampler, "t_sampler%d", unit);
    append_unit(&out, sampler, unit, two_d);
  }
  out.append(text != nullptr ? text : "");
  return out;
}

bool fe_cl_own_filter_eligible(bool normalized, int wrap, int filter) {
  // Integer reads take clamped addressing of unnormalised coordinates
  // only; nearest samplers filter nothing.
  return !normalized && (wrap == 1 || wrap == 2) && (filter == 1 || filter == 2);
}
