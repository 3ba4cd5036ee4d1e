// The colour-program cache: look-up by source space and flags, program
// making through the output transform's code fragments, and keeping the
// lookup-table rows of cached programs filled.

#include "compositor/color/color_program_cache.h"

#include <atomic>

#include "platform/dizuzi/color_code_fragment.h"
#include "render/images/image_texture.h"

namespace LV::ColorProgram {

namespace {

// Sequences are counted for the whole process: the shader side sends a
// program's parameters again only when the sequence changes, and a cache
// made after another (a new output space) must not give its programs the
// numbers of the old cache's programs, whose parameters may still be the
// ones sent.
uint32_t next_sequence() {
  static std::atomic<uint32_t> counter{0};
  return ++counter;
}

}  // namespace

Cache::Cache(DXColorTransform *transform) : transform_(transform) {}

Cache::~Cache() { flush(); }

void Cache::set_use_luts(bool use_luts) {
  if (use_luts == use_luts_) return;
  use_luts_ = use_luts;
  flush();
}

void Cache::set_cube_size(uint32_t size) {
  if (size == cube_size_) return;
  cube_size_ = size;
  flush();
}

void Cache::set_color_transform(DXColorTransform *transform) {
  if (transform == transform_.get()) return;
  transform_ = Ref<DXColorTransform>(transform);
  flush();
}

void Cache::flush() {
  while (Program *program = programs_) {
    programs_ = program->next;
    Program::destroy(program);
  }
}

Program *Cache::make_program(DXColorSpace *source, bool cube, DXColorRenderingIntent intent) {
  DXColorTransform *transform = transform_.get();
  if (!DXColorTransformConvertRequired(transform, source, nullptr)) return Program::null_program();
  Program *program = nullptr;
  if (!cube)
    program = Program::parametric_program(
        DXColorTransformCreateCodeFragment(transform, source, nullptr, true, nullptr, 0, intent), use_luts_);
  if (!program && cube_size_ != 0)
    program = Program::cube_program(
        DXColorTransformCreateCodeFragment(transform, source, nullptr, false, nullptr, int(cube_size_), intent));
  return program;
}

void Cache::refresh_lookups(Program *program) {
  if (!luts_) luts_ = std::make_unique<LUTCache>(LUTCache::kRowLength);
  for (uint32_t i = 0; i < program->lookup_count; i++) {
    LookupEntry &entry = program->lookup_entries[i];
    if (entry.generation != 0) {
      luts_->touch(entry.row);
      // The row went to another curve since: look this one up again.
      if (luts_->row_generation(entry.row) != entry.generation) entry.generation = 0;
    }
    if (entry.generation == 0) {
      entry.row = luts_->lookup(entry.curve, entry.generation, entry.parameters);
      program->sequence = next_sequence();
    }
  }
}

Program *Cache::lookup(DXColorSpace *source, bool opaque, bool force_cube, DXColorRenderingIntent intent) {
  if (LV::Render::LV_DXColorSpaceIsDevice(source)) return nullptr;
  bool const cube = force_cube || always_cube_;
  Program *program = nullptr;
  for (Program **link = &programs_; *link; link = &(*link)->next) {
    Program *p = *link;
    if (p->intent != uint32_t(intent) || p->opaque != opaque || p->cube_flag != cube) continue;
    if (p->color_space != source && !LV::Render::LV_DXColorSpaceEqualToColorSpace(p->color_space, source)) continue;
    *link = p->next;
    p->next = programs_;
    programs_ = p;
    program = p;
    break;
  }
  if (!program) {
    if (!transform_) return nullptr;
    program = make_program(source, cube, intent);
    if (!program) return nullptr;
    program->sequence = next_sequence();
    source->retain();
    program->color_space = source;
    program->opaque = opaque;
    program->cube_flag = cube;
    program->intent = uint32_t(intent);
    if (program->code != 0 && opaque) program->code |= kCodeOpaque;
    program->next = programs_;
    programs_ = program;
  }
  if (program->lookup_count) refresh_lookups(program);
  return program->code != 0 ? program : nullptr;
}

}  // namespace LV::ColorProgram
