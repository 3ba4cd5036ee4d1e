/*
 * Gathers render statistics per kernel in a hash table hung on the context and turns them into a
 * printed report. The profile_table pointer is the switch: while it is null, the begin, quad and
 * end steps return at once. A run starts by noting the time and clearing pass_area, each quad adds
 * its area, and the end step books the run on the entry for the kernel's name. The printers that
 * end profiling detach the table first, then print it, then free it.
 */
#include "image/engine/context_profile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "image/engine/context_internal.h"
#include "platform/libsystem/log.h"
#include "toolkit/allocator.h"

namespace {

std::once_flag g_exit_printer;

// Keys are the names inside the entries: the table frees entries, never keys.
x_hash_table *new_profile_table() {
  return x_hash_table_new_(x_string_hash, x_string_compare, nullptr, x_free, nullptr, nullptr);
}

x_hash_table *table_of(const fe_context_struct *context) {
  return static_cast<x_hash_table *>(context->profile_table);
}

// The signed area of the quad's polygon.
double quad_area(const fe_vertex_struct v[4]) {
  // Shoelace formula: the cross products of neighbouring corners sum to twice the area. Corners
  // (0,0), (4,0), (4,3), (0,3) give 0 + 12 + 12 + 0 = 24, so 12; the same corners in reverse order
  // give -12.
  double sum = 0;
  for (int i = 0; i < 4; i++) {
    const float *a = v[i].position, *b = v[(i + 1) & 3].position;
    sum += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return sum / 2;
}

fe_profile_entry *entry_for(x_hash_table *table, const char *name) {
  auto *entry = static_cast<fe_profile_entry *>(x_hash_table_lookup(table, name, nullptr));
  if (entry != nullptr) return entry;
  const size_t length = strlen(name);
  // One zeroed block holds the entry and, behind it, its own copy of the name, so a single x_free
  // releases both and the caller's string need not outlive the call.
  entry = static_cast<fe_profile_entry *>(x_calloc(1, sizeof(fe_profile_entry) + length + 1));
  if (entry == nullptr) return nullptr;
  char *copy = reinterpret_cast<char *>(entry + 1);
  memcpy(copy, name, length + 1);
  entry->name = copy;
  if (!x_hash_table_insert(table, copy, entry)) {
    x_free(entry);
    return nullptr;
  }
  return entry;
}

void collect_entry(void *, void *value, void *context) {
  static_cast<std::vector<fe_profile_entry *> *>(context)->push_back(static_cast<fe_profile_entry *>(value));
}

// Longest time first.
int profile_sort(const fe_profile_entry *a, const fe_profile_entry *b) {
  // Compared rather than subtracted, because a difference such as 0.25 s would truncate to 0 in
  // the int result.
  if (b->time > a->time) return 1;
  if (b->time < a->time) return -1;
  return 0;
}

void append(std::string *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string *text, const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length without the terminator, so a text of 511 characters fits and
  // one of 512 takes the second pass.
  if (static_cast<size_t>(n) < sizeof buffer) {
    text->append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be restarted.
  va_start(args, format);
  vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  text->append(big.data(), static_cast<size_t>(n));
}

}  // namespace

bool fe_context_start_profiling(fe_context_struct *context, x_hash_table *table) {
  if (context->profile_table != nullptr) return false;
  if (table == nullptr) table = new_profile_table();
  if (table == nullptr) return false;
  context->profile_table = table;
  std::call_once(g_exit_printer, [] { atexit(print_all_profiles); });
  return true;
}

x_hash_table *fe_context_stop_profiling(fe_context_struct *context) {
  x_hash_table *table = table_of(context);
  context->profile_table = nullptr;
  return table;
}

std::string fe_profile_text(fe_context_struct *context, x_hash_table *table) {
  std::string text;
  if (table == nullptr || x_hash_table_size(table) == 0) return text;
  char header[256];
  const double megapixels = context->total_output_area * 1e-6;
  snprintf(header, sizeof header, "** Context %p (output %.4g MP; total %.4g s; %.4g MP/s) **",
           static_cast<void *>(context->user_info), megapixels, context->total_time,
           megapixels / context->total_time);
  append(&text, "\n\n%75s\n\n", header);
  append(&text, "%44s %6s %5s %8s %8s\n", "Kernel", "Time", "Quads", "MP", "MP/s");
  std::vector<fe_profile_entry *> entries;
  x_hash_table_foreach(table, collect_entry, &entries);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const fe_profile_entry *a, const fe_profile_entry *b) { return profile_sort(a, b) < 0; });
  for (const fe_profile_entry *entry : entries) {
    // A longer name gets a line of its own, and 44 blanks on the next line keep the number columns
    // aligned.
    if (strlen(entry->name) <= 44)
      append(&text, "%44s ", entry->name);
    else
      append(&text, "%s\n%44s ", entry->name, "");
    const double area = entry->area * 1e-6;
    append(&text, "%6.2g %5u %8.4g %8.4g\n", entry->time, entry->count, area, area / entry->time);
  }
  return text;
}

void print_profile(fe_context_struct *context, x_hash_table *table) {
  std::string text = fe_profile_text(context, table);
  // The text goes in as an argument, since a percent sign in a kernel name would otherwise be read
  // as a format.
  if (!text.empty()) x_log("%s", text.c_str());
}

void print_all_profiles() {
  // Held for the whole walk, so nothing called in the loop may lock this mutex again: std::mutex
  // is not recursive.
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  for (x_list *cell = fe_context_list(); cell != nullptr; cell = cell->next) {
    auto *context = static_cast<fe_context_struct *>(cell->data);
    x_hash_table *table = fe_context_stop_profiling(context);
    if (table == nullptr) continue;
    print_profile(context, table);
    x_hash_table_free(table);
  }
}

void fe_profile_begin(fe_context_struct *context) {
  if (context->profile_table == nullptr) return;
  context->pass_start_time = fe_read_timer();
  context->pass_area = 0;
}

void fe_profile_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  if (context->profile_table == nullptr) return;
  const double area = quad_area(vertices);
  context->pass_area += area;
  // Only quads drawn without a current buffer count as output. Quads drawn into a buffer still
  // count for their kernel, so the rows can add up to more than the header's total.
  if (context->current_buffer == nullptr) context->total_output_area += area;
}

void fe_profile_end(fe_context_struct *context) {
  x_hash_table *table = table_of(context);
  if (table == nullptr) return;
  const fe_context_class_struct *ops = fe_context_class(context);
  // The time of a run includes the completion of its drawing.
  if (ops != nullptr && ops->finish != nullptr) ops->finish(context);
  const double elapsed = fe_read_timer() - context->pass_start_time;
  const char *name = context->current_kernel_name != nullptr ? context->current_kernel_name : "<identity>";
  // If no entry can be made, the run is missing from the rows but its time still enters the total.
  if (fe_profile_entry *entry = entry_for(table, name)) {
    entry->count++;
    entry->area += context->pass_area;
    entry->time += elapsed;
  }
  context->total_time += elapsed;
}

void fe_profile_finalize(fe_context_struct *context) {
  x_hash_table *table = fe_context_stop_profiling(context);
  if (table == nullptr) return;
  print_profile(context, table);
  x_hash_table_free(table);
}
