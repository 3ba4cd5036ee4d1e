#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_PROFILE_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_PROFILE_H

#include <cstdint>
#include <string>

#include "image/engine/context.h"
#include "toolkit/hash_table.h"

// Per-kernel render statistics of a context: runs of quads (begin to end),
// the area they covered and the time they took, gathered while the context
// has a profile table and printed as a table on the standard error stream.

// One kernel's entry; the name is stored at the end of the same allocation.
struct fe_profile_entry {
  const char *name;
  uint32_t count;
  double area;
  double time;
};

// False when the context profiles already (the table is then the caller's
// still). Otherwise the table, or a new empty one, becomes the context's;
// the first start in the process registers the printer run at exit.
bool fe_context_start_profiling(fe_context_struct *context, x_hash_table *table);
// The context's table (the caller owns it), or null; profiling stops.
x_hash_table *fe_context_stop_profiling(fe_context_struct *context);
// Prints the table under the context's header; nothing for an empty table.
void print_profile(fe_context_struct *context, x_hash_table *table);
// Stops, prints and frees the table of every context that profiles.
void print_all_profiles();
// The printout of print_profile as text, built in memory.
std::string fe_profile_text(fe_context_struct *context, x_hash_table *table);

// The measurement inside the context's begin, quad and end operations.
void fe_profile_begin(fe_context_struct *context);
void fe_profile_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]);
void fe_profile_end(fe_context_struct *context);
// At finalisation: prints and frees the table of a context that profiles.
void fe_profile_finalize(fe_context_struct *context);

#endif
