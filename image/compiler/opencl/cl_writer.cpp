/*
 * Builds the source text of one kernel by streaming it front to back: signature, declarations,
 * optional vertex part, body and image write. The outer entry checks indices, names the program,
 * tests the limits and owns the stream; the inner one refuses what cannot be written and then
 * prints. One index summary, taken over both programs, sizes the declarations and is handed to the
 * statement emitters, so both use the same variable names. A nonzero pixels_per_vector selects the
 * row loop over the per-pixel shape.
 */
#include "image/compiler/opencl/cl_writer.h"

#include <cstring>
#include <vector>

#include "image/compiler/assembly/named_program.h"
#include "image/compiler/opencl/cl_statements.h"
#include "image/compiler/opencl/cl_value_print.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/target.h"
#include "toolkit/list.h"
#include "image/compiler/ir/value_print.h"
#include "toolkit/stream.h"

namespace {

bool gpu_device(const sl_program_struct *p) { return (p->target & SL_FAMILY_MASK) == SL_FAMILY_OPENCL_GPU; }

bool has_uint4_binding(const sl_program_values *b) {
  for (x_list_struct *l = b ? b->params : nullptr; l; l = l->next)
    if (sl_value_kind_of(static_cast<const sl_value_struct *>(l->data)) == SL_VALUE_UINT4) return true;
  return false;
}

// The summary of both programs, or false when it has no room for them.
bool summarise(const sl_program_struct *vertex, const sl_program_struct *program, sl_cl_index_summary *s) {
  *s = sl_cl_index_summary{};
  if (vertex) {
    sl_max_program_indices(vertex, s);
    // Taken before the second call adds the main program's registers to the same summary, so this
    // count covers the vertex part alone.
    s->vertex_reg_count = s->reg_count + 1;
  }
  sl_max_program_indices(program, s);
  // The summary holds highest indices up to here; adding one makes them counts. A highest index of
  // 3 becomes 4, and an untouched 0 becomes 1, which is why a kernel declares at least one local.
  s->texcoord_count += 1;
  s->local_count += 1;
  s->reg_count += 1;
  if (!sl_cl_collect_textures(program, s)) return false;
  // Every work-group read starts from a coordinate that the vertex part
  // interpolates.
  for (int k = 0; k < s->group_read_count; k++)
    if (sl_cl_group_read_attribute(s->group_reads[k]) >= static_cast<uint32_t>(s->texcoord_count)) return false;
  return true;
}

// Register numbers that some instruction's destination names.
std::vector<bool> written_registers(const sl_program_struct *p, int32_t count) {
  std::vector<bool> written(static_cast<size_t>(count), false);
  for (x_list_struct *l = p->insns; l; l = l->next) {
    // The base is looked up through a mask or scalar wrapper, so writing a single lane marks the
    // whole register as written.
    const sl_value_struct *base = sl_value_base(static_cast<const sl_insn_struct *>(l->data)->dest);
    if (base && sl_value_kind_of(base) == SL_VALUE_REG && base->num >= 0 && base->num < count)
      written[static_cast<size_t>(base->num)] = true;
  }
  return written;
}

// Maps the centre of pixel loc to source coordinates through a 2x2 matrix held in st_delta. With
// origin (0, 0) and st_delta (0.1, 0, 0, 0.1), pixel (2, 0) lands on (0.25, 0.05).
const char pixel_centre[] =
    "(float4)( st_origin.x + ((float)loc.x + 0.5f) * st_delta.x + ((float)loc.y + 0.5f) * st_delta.z, "
    "st_origin.y + ((float)loc.x + 0.5f) * st_delta.y + ((float)loc.y + 0.5f) * st_delta.w, 0.0f, 0.0f )";

// The order here fixes the argument numbers for whoever launches the kernel. Five fixed arguments
// come first, then the locals, then an image and a sampler for each texture unit: with two locals,
// l0 is argument 5, l1 is 6, t0 is 7 and its sampler 8.
void print_signature(x_stream_struct *s, const sl_cl_index_summary &sum) {
  x_stream_printf(s, "__kernel void program(write_only image2d_t dest, int flipped, int4 dim, float2 st_origin, "
                     "float4 st_delta");
  for (int l = 0; l < sum.local_count; l++) x_stream_printf(s, ", float4 l%d", l);
  for (int t = 0; t < sum.texture_unit_count; t++)
    x_stream_printf(s, ", read_only image%dd_t t%d, sampler_t t_sampler%d", sum.texture_dimension[t], t, t);
  x_stream_printf(s, ")\n{\n");
}

void print_constants(x_stream_struct *s, const sl_program_values *b) {
  int n = 0;
  // n advances over entries of other kinds too, because the body names a constant by its place in
  // the list: float4 entries at places 0 and 2 become p0 and p2.
  for (x_list_struct *l = b ? b->params : nullptr; l; l = l->next, n++) {
    auto *v = static_cast<const sl_value_struct *>(l->data);
    if (sl_value_kind_of(v) != SL_VALUE_FLOAT4) continue;
    x_stream_printf(s, "    const float4 p%d  = (float4)( ", n);
    for (int k = 0; k < 4; k++) {
      if (k) x_stream_printf(s, ", ");
      sl_stream_print_cl_float(s, v->f4[k]);
    }
    x_stream_printf(s, " );\n");
  }
}

void print_vertex_part(x_stream_struct *s, const sl_program_struct *vertex, const sl_cl_index_summary &sum) {
  x_stream_printf(s, "    float4       loc_start = %s;\n", pixel_centre);
  // The end point lies a full dest_width steps from the first pixel centre, one step past the last
  // pixel, so the division by dest_width further down yields exactly one pixel's step.
  x_stream_printf(s, "    float4       loc_end = loc_start + (float4)( (float)dest_width * st_delta.x, "
                     "(float)dest_width * st_delta.y, 0.0f, 0.0f );\n");
  for (int r = 0; r < sum.vertex_reg_count; r++) x_stream_printf(s, "    r%d = (float4) 0.0f;\n", r);
  x_stream_printf(s, "\n    // vertex start\n");
  // The same instructions are emitted twice; only the mode differs, which switches the inputs to
  // loc_start or loc_end and the outputs to the _start or _end variables.
  sl_emit_instructions(s, vertex, &sum, "    ", true, SL_CL_MODE_ROW_START);
  x_stream_printf(s, "\n    // vertex end\n");
  sl_emit_instructions(s, vertex, &sum, "    ", true, SL_CL_MODE_ROW_END);
  x_stream_printf(s, "\n");
  for (int f = 0; f < sum.texcoord_count; f++) {
    x_stream_printf(s, "    f%d_delta = (f%d_end - f%d_start) / (float)(dest_width);\n", f, f, f);
    for (int c = 0; c < 4; c++) {
      x_stream_printf(s, "    tf%d_delta[%d] = (float4) f%d_delta.s%d;\n", f, c, f, c);
      // Component c is laid out for four neighbouring pixels: a start of 10 with a delta of 2
      // gives (10, 12, 14, 16).
      x_stream_printf(s,
                      "    tf%d_start[%d] = (float4) ( f%d_start.s%d, f%d_start.s%d + f%d_delta.s%d, f%d_start.s%d + "
                      "2.0*f%d_delta.s%d, f%d_start.s%d + 3.0*f%d_delta.s%d );\n",
                      f, c, f, c, f, c, f, c, f, c, f, c, f, c, f, c);
    }
  }
  x_stream_printf(s, "\n");
}

// The call is split in two so that the pixel count can go between the position and the channel
// buffers. When flipped, rows count from the bottom: in an image 100 high with dim.w 0, row 0 goes
// to row 99.
const char stream_write_head[] =
    "(void)__async_work_group_stream_to_image(dest, (size_t)(dim.z + write_offset), (size_t)(flipped ? "
    "get_image_height(dest) - (loc.y+dim.w+1): loc.y+dim.w), ";
const char stream_write_tail[] =
    ", (const float4 *)o_r, (const float4 *)o_g, (const float4 *)o_b, (const float4 *)o_a);\n";

}  // namespace

int sl_program_assemble_cl_1(x_stream_struct *s, const sl_program_struct *vertex, const sl_program_struct *p,
                             const sl_program_values *b, const char *notice) {
  if (!p) return 0;
  const bool row_loop = p->pixels_per_vector != 0;
  // The per-pixel kernel has no row ends to evaluate a vertex part at.
  if (vertex && !row_loop) return 0;
  // The four-pixel form reads attributes as the vertex part's option says.
  if (row_loop && ((p->options & SL_OPTION_CL_VERTEX_PART) != 0) != (vertex != nullptr)) return 0;
  // Integer constants have no declaration that the OpenCL C compiler reads.
  if (has_uint4_binding(b)) return 0;
  // This test and the summary below are the last points of refusal; both stand before the first
  // print, so returning 0 leaves the stream untouched.
  if (!sl_cl_program_writable_p(p, row_loop, vertex != nullptr, true) ||
      !sl_cl_program_writable_p(vertex, false, false, true))
    return 0;
  sl_cl_index_summary sum;
  if (!summarise(vertex, p, &sum)) return 0;

  const char *body = row_loop ? "        " : "    ";
  x_stream_printf(s, "// %s\n", sl_target_name(p->target));
  if (notice)
    sl_stream_print_notice(s, "//", notice);
  else
    x_stream_printf(s, "\n");
  print_signature(s, sum);
  if (row_loop)
    for (int f = 0; f < sum.texcoord_count; f++)
      x_stream_printf(s, "    float4       f%d_start, f%d_end, f%d_delta, tf%d_start[4], tf%d_delta[4];\n", f, f, f, f,
                      f);
  if (p->options & SL_OPTION_CL_GROUP_READ)
    for (int k = 0; k < sum.group_read_count; k++) {
      int unit = static_cast<int>(sl_cl_group_read_unit(sum.group_reads[k]));
      int f = static_cast<int>(sl_cl_group_read_attribute(sum.group_reads[k]));
      // Each pair of unit and attribute gets four arrays told apart by the last number: unit 1
      // with attribute 0 declares gr1_0_0 to gr1_0_3.
      x_stream_printf(s, "    float4       gr%d_%d_%d[%d], gr%d_%d_%d[%d], gr%d_%d_%d[%d], gr%d_%d_%d[%d];\n", unit, f,
                      0, SL_CL_ROW_VECTORS, unit, f, 1, SL_CL_ROW_VECTORS, unit, f, 2, SL_CL_ROW_VECTORS, unit, f, 3,
                      SL_CL_ROW_VECTORS);
    }
  print_constants(s, b);
  if (row_loop) {
    x_stream_printf(s, "    int          index = 0;\n    int          total_index = 0;\n");
    x_stream_printf(s, "    int          write_amount = 0;\n    int          read_amount = %d;\n", SL_CL_ROW_PIXELS);
    x_stream_printf(s, "    int          write_offset = 0;\n");
    x_stream_printf(s, "    float4       o_r[%d], o_g[%d], o_b[%d], o_a[%d];\n", SL_CL_ROW_VECTORS, SL_CL_ROW_VECTORS,
                    SL_CL_ROW_VECTORS, SL_CL_ROW_VECTORS);
  }
  x_stream_printf(s, "    int          dest_width = dim.x;\n    int          dest_height = dim.y;\n");
  x_stream_printf(s, "    float4       o0");
  for (int r = 0; r < sum.reg_count; r++) x_stream_printf(s, ", r%d", r);
  x_stream_printf(s, ";\n");
  // A local variable in OpenCL C starts undefined, so registers that no instruction of the main
  // program writes are set to zero before anything can read them.
  std::vector<bool> written = written_registers(p, sum.reg_count);
  for (int r = 0; r < sum.reg_count; r++)
    if (!written[static_cast<size_t>(r)]) x_stream_printf(s, "    r%d = (float4) 0.0f;\n", r);
  x_stream_printf(s, "    float4       false_vector = (float4) 0.0f;\n    float4       true_vector = (float4) 1.0f;\n");
  x_stream_printf(s, "    float        unused_float1;\n    float2       unused_float2;\n");
  x_stream_printf(s, "    __float3_SPI       unused_float3;\n    float4       unused_float4;\n");
  if (row_loop) {
    // One work item handles a whole row: the global id is the row number and loc.x starts at 0 for
    // the loop to advance.
    x_stream_printf(s, "    float16      scratch16;\n    int2         loc = (int2)( 0, get_global_id(0) );\n\n");
  } else {
    x_stream_printf(s, "    int2         loc = (int2)( get_global_id(0), get_global_id(1) );\n");
    // On the graphics device, work items beyond the destination size leave at once, so the global
    // range may be larger than the image.
    if (gpu_device(p)) x_stream_printf(s, "    if ((loc.x >= dim.x) || loc.y >= dim.y) return;\n");
  }
  if (vertex) print_vertex_part(s, vertex, sum);
  // Has to follow the vertex part, since the group reads start from the coordinates interpolated
  // there.
  if (p->options & SL_OPTION_CL_VERTEX_PART) sl_emit_group_read(s, vertex, p, &sum, true, "    ");
  // The last step may reach past the row: a width of 10 runs at 0, 4 and 8, and the final vector
  // also covers pixels 10 and 11. The closing write counts pixels from dest_width, so these two
  // are not written.
  if (row_loop) x_stream_printf(s, "    for(; loc.x<dest_width ; loc.x+=%d)\n    {\n", 4);
  if (!vertex) x_stream_printf(s, "%sfloat4 f0 = %s;\n", body, pixel_centre);
  sl_emit_instructions(s, p, &sum, body, vertex != nullptr, SL_CL_MODE_PROGRAM);
  if (row_loop) {
    // Vectors still waiting in the buffers after the loop are written here. With a width of 1000
    // and a write_offset of 960, the count is 40 pixels.
    x_stream_printf(s, "    }\n    if (index > 0)\n    {\n");
    x_stream_printf(s, "        %s(size_t)(dest_width - write_offset)%s", stream_write_head, stream_write_tail);
    x_stream_printf(s, "    }\n");
  } else {
    x_stream_printf(s, "%swrite_imagef(dest, (int2)( loc.x + dim.z , flipped ? get_image_height(dest) - "
                       "(loc.y + dim.w + 1) : loc.y + dim.w ), o0);\n",
                    body);
  }
  x_stream_printf(s, "}\n");
  return 1;
}

int32_t sl_cl_kernel_local_count(const char *text) {
  if (text == nullptr) return 0;
  const char *start = std::strstr(text, "__kernel void program(");
  if (start == nullptr) return 0;
  // No parameter type contains a parenthesis, so the first closing one ends the signature, and
  // matches in the kernel body are not counted.
  const char *end = std::strchr(start, ')');
  int32_t count = 0;
  for (const char *at = std::strstr(start, ", float4 l"); at != nullptr && (end == nullptr || at < end);
       at = std::strstr(at + 1, ", float4 l"))
    count++;
  return count;
}

char *sl_program_assemble_cl(const sl_program_struct *vertex, const sl_program_struct *program,
                             const int32_t *limits, const char *notice) {
  if (!program || (program->flags & SL_FLAG_NAMES_ALLOCATED)) return nullptr;
  if (!sl_program_check_indices(program, nullptr) || !sl_program_check_indices(vertex, nullptr)) return nullptr;
  sl_named_program named(program);
  // The bindings belong to the named program, so it must outlive the writing below.
  const sl_program_values &bindings = *named.bindings();
  // Without a limits array everything fits. Attributes and parameters are counted from the
  // bindings, as these lists exist only once the program is named.
  bool fits = !limits || (sl_program_check_limits(named.program(), limits) &&
                          x_list_length(bindings.attribs) <= limits[SL_LIMIT_ATTRIBS] &&
                          x_list_length(bindings.params) <= limits[SL_LIMIT_PARAMS]);
  char *text = nullptr;
  if (fits) {
    x_stream_struct stream;
    x_stream_init(&stream);
    // The stream is ended once on either path: finished into the text the caller will own, or
    // freed when the program was refused.
    if (sl_program_assemble_cl_1(&stream, vertex, named.program(), &bindings, notice))
      text = x_stream_finish(&stream);
    else
      x_stream_free(&stream);
  }
  return text;
}
