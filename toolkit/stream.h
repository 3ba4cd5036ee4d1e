// x_stream: growable text built with a small printf of the toolkit's own,
// so that numbers print the same way whatever the C library's locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct x_stream_struct {
  char *start;     // the buffer (system allocator), or null
  char *position;  // the write position
  char *end;       // the end of the buffer
};
typedef struct x_stream_struct x_stream;

// Zero-fills the stream: empty, owning no buffer.
void x_stream_init(x_stream *stream);
// Appends bytes; text that cannot be stored for want of memory is dropped.
void x_stream_write(x_stream *stream, const void *bytes, size_t length);
// Doubles the capacity (1024 for an empty stream) until at least needed
// bytes are free; false with the stream unchanged on failure.
bool x_stream_grow(x_stream *stream, size_t needed);
// Appends formatted text. Directives: %% %c %d %u %x %ld %lu %lx %s %p %a,
// %f and %g (shortest decimal within 1e-6), %F and %G (the same, with NaN
// and infinities written as 0). No widths, precisions or flags; a % before
// any other character drops both characters and takes no argument.
void x_stream_printf(x_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void x_stream_vprintf(x_stream *stream, const char *format, va_list args);
// level / 4 tabs, then (2 × level) mod 8 spaces.
void x_stream_indent(x_stream *stream, int32_t level);
// The text, zero-terminated, in a buffer the caller frees with free(); the
// stream is empty afterwards. Null when the final shrink fails.
char *x_stream_finish(x_stream *stream);
// Frees the buffer and empties the stream.
void x_stream_free(x_stream *stream);
