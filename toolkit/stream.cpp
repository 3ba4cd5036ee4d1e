/*
 * Builds text in a growable heap buffer described by three pointers: start, position and end. The
 * printf-style formatter copies literal runs and turns each directive into text in a small stack
 * buffer, and all of it reaches the heap through x_stream_write, which calls x_stream_grow when
 * room runs short. A stream must be initialised before its first write; finishing hands the text
 * to the caller, while freeing discards it, and both leave the stream ready for reuse.
 */
#include "toolkit/stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/number_text.h"

namespace {

void write_text(x_stream *stream, const char *text) { x_stream_write(stream, text, strlen(text)); }

template <typename T>
void write_decimal(x_stream *stream, T value) {
  // Digits come out lowest first, so they are collected here and reversed below. A 64-bit value
  // needs at most 20 characters, sign included.
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Work in the unsigned type so that the most negative value prints.
  using U = std::make_unsigned_t<T>;
  U u = negative ? U(0) - U(value) : U(value);
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (negative) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  x_stream_write(stream, text, size_t(n));
}

template <typename T>
void write_hex(x_stream *stream, T value) {
  char text[16];
  int n = 0;
  do {
    // Fills from the back, so no reversal is needed: 0x1f puts 'f' at 15 and '1' at 14, and two
    // characters are written from text + 14.
    text[15 - n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  x_stream_write(stream, text + 16 - n, size_t(n));
}

void write_double(x_stream *stream, double value, bool finite_only) {
  if (finite_only && !std::isfinite(value)) value = 0;
  char text[64];
  if (char *end = x_dtostr_(text, sizeof text, 0, value, 1e-6)) x_stream_write(stream, text, size_t(end - text));
}

void write_formatted(x_stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void write_formatted(x_stream *stream, const char *format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length, so a longer result is cut to the 63 characters that
  // text really holds.
  if (n > 0) x_stream_write(stream, text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

}  // namespace

// Null pointers give capacity 0, which makes the first growth allocate. A buffer still held by the
// stream is not freed here.
void x_stream_init(x_stream *stream) { memset(stream, 0, sizeof *stream); }

// Makes room for needed bytes beyond those used, by doubling: with 1000 of 1024 used and 2000
// needed, the capacity becomes 4096. On failure the stream keeps its old buffer and contents.
bool x_stream_grow(x_stream *stream, size_t needed) {
  const size_t capacity = size_t(stream->end - stream->start);
  const size_t used = size_t(stream->position - stream->start);
  // Bounding the total to a quarter of the address range keeps the doubling below from wrapping.
  if (needed > (SIZE_MAX >> 2) - used) return false;
  size_t grown = capacity ? capacity * 2 : 1024;
  while (grown - used < needed) grown *= 2;
  char *buffer = static_cast<char *>(realloc(stream->start, grown));
  if (!buffer) return false;
  stream->start = buffer;
  stream->position = buffer + used;
  stream->end = buffer + grown;
  return true;
}

void x_stream_write(x_stream *stream, const void *bytes, size_t length) {
  if (length == 0) return;
  // The <= keeps one byte spare after the text: a fresh 1024-byte buffer takes 1023 bytes, but
  // 1024 make it grow. When growth fails, the whole write is dropped silently.
  if (size_t(stream->end - stream->position) <= length && !x_stream_grow(stream, length + 1)) return;
  memcpy(stream->position, bytes, length);
  stream->position += length;
}

// run marks the start of literal text not yet written, f the read point. Flags, widths and
// precisions are not parsed.
void x_stream_vprintf(x_stream *stream, const char *format, va_list args) {
  const char *run = format;
  const char *f = format;
  while (*f) {
    if (*f != '%') {
      ++f;
      continue;
    }
    x_stream_write(stream, run, size_t(f - run));
    ++f;  // past '%'
    const char c = *f;
    if (c == 0) {  // a '%' that ends the format is dropped
      run = f;
      break;
    }
    ++f;
    switch (c) {
      case '%':
        x_stream_write(stream, "%", 1);
        break;
      case 'c': {
        const char byte = char(va_arg(args, int));
        x_stream_write(stream, &byte, 1);
        break;
      }
      case 'd':
        write_decimal(stream, va_arg(args, int));
        break;
      case 'u':
        write_decimal(stream, va_arg(args, unsigned int));
        break;
      case 'x':
        write_hex(stream, va_arg(args, unsigned int));
        break;
      case 's': {
        const char *text = va_arg(args, const char *);
        write_text(stream, text ? text : "(null)");
        break;
      }
      case 'p':
        write_formatted(stream, "%p", va_arg(args, void *));
        break;
      case 'a':
        write_formatted(stream, "%a", va_arg(args, double));
        break;
      case 'f':
      case 'g':
        write_double(stream, va_arg(args, double), false);
        break;
      case 'F':
      case 'G':
        write_double(stream, va_arg(args, double), true);
        break;
      case 'l': {
        const char d = *f;
        if (d == 'd') {
          write_decimal(stream, va_arg(args, long));
        } else if (d == 'u') {
          write_decimal(stream, va_arg(args, unsigned long));
        } else if (d == 'x') {
          write_hex(stream, va_arg(args, unsigned long));
        } else {
          break;  // %l before anything else: the two characters are dropped
        }
        ++f;
        break;
      }
      default:
        break;  // unknown directive: both characters dropped, no argument
    }
    run = f;
  }
  x_stream_write(stream, run, size_t(f - run));
}

void x_stream_printf(x_stream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  x_stream_vprintf(stream, format, args);
  va_end(args);
}

void x_stream_indent(x_stream *stream, int32_t level) {
  if (level <= 0) return;
  static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  // Four levels make one tab and each remaining level two spaces: level 70 gives 17 tabs, written
  // as 16 and 1, then 4 spaces.
  for (int32_t t = level / 4; t > 0; t -= 16) x_stream_write(stream, tabs, size_t(t < 16 ? t : 16));
  x_stream_write(stream, "      ", size_t((2 * level) % 8));
}

// Trims the block to the text plus its terminator and passes ownership to the caller, who releases
// it with free. An untouched stream yields an empty string; on failure the text is freed and null
// returned.
char *x_stream_finish(x_stream *stream) {
  const size_t length = size_t(stream->position - stream->start);
  char *text = static_cast<char *>(realloc(stream->start, length + 1));
  if (!text) {
    free(stream->start);
    x_stream_init(stream);
    return nullptr;
  }
  text[length] = 0;
  x_stream_init(stream);
  return text;
}

void x_stream_free(x_stream *stream) {
  free(stream->start);
  x_stream_init(stream);
}
