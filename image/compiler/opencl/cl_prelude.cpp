// The prelude is plain OpenCL C 1.2. A row-loop kernel runs one work item
// per row, so every stream call here serves one work item: loops over
// read_imagef and write_imagef do what the row needs.
#include "image/compiler/opencl/cl_prelude.h"

#include <cstdlib>
#include <cstring>

namespace {

// An array rather than a pointer, so that sizeof gives its length at compile time. The raw string
// keeps the line breaks and the backslash that continues the macro. The two stream functions share
// one layout, where sample i sits in element i / 4, lane i % 4: sample 6 is lane s2 of element 1.
// Reading 6 samples fills elements 0 and 1 and sets the last two lanes of element 1 to zero. Both
// finish their loops before returning, so a caller has no event to wait for. The text ends in a
// newline, so the kernel text starts on a line of its own.
const char prelude[] = R"CL(// Functions that the generated kernels call.
typedef float3 __float3_SPI;

// Three channels of four pixels raised to three exponents, in the first
// three quarters of the result (a macro: a function returning a float16
// would take a vector return that not every processor passes the same way).
#define __jx_gamma_SPI(r, g, b, e) \
    ((float16)(powr((r), (float4)((e).x)), powr((g), (float4)((e).y)), powr((b), (float4)((e).z)), (float4)0.0f))

// Four pixels at (x.sk, y.sk), returned channel by channel.
void read_transposed_imagef(read_only image2d_t t, sampler_t s, float4 x, float4 y,
                            float4 *r, float4 *g, float4 *b, float4 *a)
{
    float4 c0 = read_imagef(t, s, (float2)(x.s0, y.s0));
    float4 c1 = read_imagef(t, s, (float2)(x.s1, y.s1));
    float4 c2 = read_imagef(t, s, (float2)(x.s2, y.s2));
    float4 c3 = read_imagef(t, s, (float2)(x.s3, y.s3));
    *r = (float4)(c0.x, c1.x, c2.x, c3.x);
    *g = (float4)(c0.y, c1.y, c2.y, c3.y);
    *b = (float4)(c0.z, c1.z, c2.z, c3.z);
    *a = (float4)(c0.w, c1.w, c2.w, c3.w);
}

// count samples along a row, from start in steps of delta, into four
// channel arrays of four samples per element (at most 256 samples: the
// arrays of the kernels hold 64 elements).
void __async_work_group_stream_from_image(read_only image2d_t t, sampler_t s, float2 start, float2 delta,
                                          int count, float4 *r, float4 *g, float4 *b, float4 *a)
{
    count = min(count, 256);
    for (int i = 0; i < count; i += 4) {
        float4 c[4];
        for (int k = 0; k < 4; k++)
            c[k] = i + k < count ? read_imagef(t, s, start + (float)(i + k) * delta) : (float4) 0.0f;
        r[i / 4] = (float4)(c[0].x, c[1].x, c[2].x, c[3].x);
        g[i / 4] = (float4)(c[0].y, c[1].y, c[2].y, c[3].y);
        b[i / 4] = (float4)(c[0].z, c[1].z, c[2].z, c[3].z);
        a[i / 4] = (float4)(c[0].w, c[1].w, c[2].w, c[3].w);
    }
}

// count pixels from four channel arrays into the row y of dest from x on
// (at most 256; pixels outside the image are not written).
void __async_work_group_stream_to_image(write_only image2d_t dest, size_t x, size_t y, size_t count,
                                        const float4 *r, const float4 *g, const float4 *b, const float4 *a)
{
    size_t width = (size_t)get_image_width(dest), height = (size_t)get_image_height(dest);
    if (y >= height) return;
    count = min(count, (size_t)256);
    for (size_t i = 0; i < count && x + i < width; i++) {
        size_t e = i / 4;
        float4 c;
        switch (i % 4) {
        case 0: c = (float4)(r[e].s0, g[e].s0, b[e].s0, a[e].s0); break;
        case 1: c = (float4)(r[e].s1, g[e].s1, b[e].s1, a[e].s1); break;
        case 2: c = (float4)(r[e].s2, g[e].s2, b[e].s2, a[e].s2); break;
        default: c = (float4)(r[e].s3, g[e].s3, b[e].s3, a[e].s3); break;
        }
        write_imagef(dest, (int2)((int)(x + i), (int)y), c);
    }
}

)CL";

}  // namespace

// The text has static storage: it stays valid for the whole run and must not be freed.
const char *sl_cl_prelude() { return prelude; }

char *sl_cl_program_source(const char *kernel_text) {
  // The array's size counts its terminating zero, which is taken off here so that the kernel text
  // follows directly; otherwise the source would end, as a C string, after the prelude. A null
  // kernel text counts as length 0 and yields the prelude alone.
  size_t a = sizeof prelude - 1, b = kernel_text ? strlen(kernel_text) : 0;
  char *source = static_cast<char *>(malloc(a + b + 1));
  if (!source) return nullptr;
  memcpy(source, prelude, a);
  // The test keeps a null pointer away from memcpy, which does not accept one even for zero bytes.
  if (b) memcpy(source + a, kernel_text, b);
  source[a + b] = 0;
  return source;
}
