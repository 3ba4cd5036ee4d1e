// Scanner of assembly program text.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/compiler/assembly/aa_reader.h"
#include "toolkit/list.h"
#include "toolkit/number_text.h"

namespace {

// Longer tokens are cut at these limits, not refused, and the rest is scanned as the next token:
// 300 digits in a row give two integers. The number and name limits also size stack buffers of
// limit + 1 bytes.
constexpr size_t max_header = 255;
constexpr size_t max_number = 253;
constexpr size_t max_name = 254;

struct keyword {
  // Holds seven characters and the terminator. scan_name only looks up names of up to seven
  // characters, so a longer keyword needs both places changed.
  char name[8];
  int token;
  uint32_t value;
};

// The 6 counts the words listed in make_keywords. A word added there without raising it would be
// written past the end of the table.
constexpr size_t keyword_count = SL_OPCODE_COUNT + 6;

std::array<keyword, keyword_count> make_keywords() {
  std::array<keyword, keyword_count> table{};
  size_t n = 0;
  for (uint32_t op = 0; op < SL_OPCODE_COUNT; op++, n++) {
    strncpy(table[n].name, sl_insn_type_name(op), sizeof table[n].name - 1);
    table[n].token = (op == SL_OP_SWZ || op == SL_OP_SWZ_SAT) ? SL_AA_SWZOP : SL_AA_OPCODE;
    table[n].value = op;
  }
  const struct {
    const char *name;
    int token;
  } words[] = {{"ATTRIB", SL_AA_ATTRIB}, {"END", SL_AA_END},     {"OPTION", SL_AA_OPTION},
               {"OUTPUT", SL_AA_OUTPUT}, {"PARAM", SL_AA_PARAM}, {"TEMP", SL_AA_TEMP}};
  for (const auto &w : words) {
    strncpy(table[n].name, w.name, sizeof table[n].name - 1);
    table[n].token = w.token;
    table[n++].value = 0;
  }
  // find_keyword searches by strcmp, so the table has to be sorted by that same comparison.
  std::sort(table.begin(), table.end(),
            [](const keyword &a, const keyword &b) { return strcmp(a.name, b.name) < 0; });
  return table;
}

// The sorted keyword table, made once per process on first use.
const keyword *find_keyword(const char *name) {
  static const std::array<keyword, keyword_count> table = make_keywords();
  size_t lo = 0, hi = table.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = strcmp(table[mid].name, name);
    if (c == 0) return &table[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// Rounds to single precision; magnitudes beyond its range become infinite.
float to_single(double d) {
  // Converting a double outside the range of float is undefined in C++, so the range is tested
  // before the cast: 1e39 gives infinity. A NaN fails both tests and goes on to the cast.
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
inline bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\n'; }

// Looks ahead without moving. Bytes come back as 0 to 255, so no input byte can be taken for
// SL_AA_EOF, which is -1.
int peek(sl_aa_state_struct *s, size_t ahead = 0) {
  size_t p = s->pos + ahead;
  if (p >= s->length) return SL_AA_EOF;
  return static_cast<unsigned char>(s->input[p]);
}

// The copy belongs to the state's text list, so whoever receives the token does not free it. When
// malloc fails the result is none and the token goes out without a text.
const char *keep_text(sl_aa_state_struct *s, const char *start, size_t n) {
  char *t = static_cast<char *>(malloc(n + 1));
  if (!t) return nullptr;
  memcpy(t, start, n);
  t[n] = 0;
  s->texts = x_list_prepend_(s->texts, t, nullptr);
  return t;
}

// Accepts a digit as the first character as well, which is what lets scan_number hand over a name
// such as "2D".
int scan_name(sl_aa_state_struct *s, sl_aa_token_value *value) {
  size_t start = s->pos;
  while (s->pos - start < max_name && is_name_char(peek(s))) s->pos++;
  size_t n = s->pos - start;
  char buf[max_name + 1];
  memcpy(buf, s->input + start, n);
  buf[n] = 0;
  if (n <= 7) {
    if (const keyword *k = find_keyword(buf)) {
      value->opcode = k->value;
      return k->token;
    }
  }
  value->text = keep_text(s, buf, n);
  return SL_AA_IDENT;
}

// A number, or a name that begins with digits ("2D").
int scan_number(sl_aa_state_struct *s, sl_aa_token_value *value) {
  size_t start = s->pos;
  bool sign = false;
  if (peek(s) == '+' || peek(s) == '-') {
    sign = true;
    s->pos++;
  }
  auto room = [&] { return s->pos - start < max_number; };
  size_t digits_start = s->pos;
  while (room() && is_digit(peek(s))) s->pos++;
  bool is_float = false;
  if (s->pos > digits_start && peek(s) != 'e' && peek(s) != 'E' && (is_letter(peek(s)) || peek(s) == '_')) {
    // Digits directly followed by a letter begin a name; a sign before them
    // is a token of its own.
    if (sign) {
      // Gives back all but the sign: "-2D" returns '-' now, and the next call reads "2D" as a
      // name.
      s->pos = start + 1;
      return static_cast<unsigned char>(s->input[start]);
    }
    s->pos = digits_start;
    return scan_name(s, value);
  }
  // Digits are optional on either side of the dot, so ".5" and "1." both arrive here and become
  // floats.
  if (room() && peek(s) == '.') {
    is_float = true;
    s->pos++;
    while (room() && is_digit(peek(s))) s->pos++;
  }
  if (room() && (peek(s) == 'e' || peek(s) == 'E')) {
    // Distance from the "e" to the first exponent digit: 2 in "1e+5", 1 in "1e5". Nothing is
    // consumed until a digit is seen there, so "1.5e" yields the float 1.5 and leaves "e" for the
    // next token.
    size_t ahead = (peek(s, 1) == '+' || peek(s, 1) == '-') ? 2 : 1;
    if (is_digit(peek(s, ahead)) && s->pos + ahead - start < max_number) {
      is_float = true;
      s->pos += ahead;
      while (room() && is_digit(peek(s))) s->pos++;
    } else if (!is_float) {
      // "1e" and the like: digits followed by a letter begin a name.
      if (sign) {
        s->pos = start + 1;
        return static_cast<unsigned char>(s->input[start]);
      }
      s->pos = digits_start;
      return scan_name(s, value);
    }
  }
  char buf[max_number + 1];
  size_t n = s->pos - start;
  memcpy(buf, s->input + start, n);
  buf[n] = 0;
  if (is_float) {
    // Locale-free conversion: the text is always written with ".".
    value->number = to_single(x_strtod(buf, static_cast<const char **>(nullptr)));
    return SL_AA_FLOAT;
  }
  value->integer = strtol(buf, nullptr, 0);
  // Kept apart from the value because "-0" converts to plain 0, which no longer shows the sign.
  value->minus = buf[0] == '-';
  return SL_AA_INTEGER;
}

}  // namespace

int sl_aa_getc(sl_aa_state_struct *state) {
  if (state->pos >= state->length) return SL_AA_EOF;
  return static_cast<unsigned char>(state->input[state->pos++]);
}

// Only the position moves back; c is not stored, so it must be the character sl_aa_getc returned
// last. Reading the end did not advance, hence no step back for it.
void sl_aa_ungetc(sl_aa_state_struct *state, int c) {
  if (c != SL_AA_EOF && state->pos > 0) state->pos--;
}

void sl_aa_next_line(sl_aa_state_struct *state) { state->line++; }

int sl_aa_yylex(sl_aa_state_struct *s, sl_aa_token_value *value) {
  *value = sl_aa_token_value{};
  for (;;) {
    int c = sl_aa_getc(s);
    if (c == SL_AA_EOF) return SL_AA_EOF;
    // Has to come before the is_space test, which accepts '\n' too and would skip it without
    // counting the line.
    if (c == '\n') {
      sl_aa_next_line(s);
      continue;
    }
    if (is_space(c)) continue;
    if (c == '#') {
      while ((c = sl_aa_getc(s)) != SL_AA_EOF && c != '\n') {
      }
      if (c == '\n') sl_aa_next_line(s);
      continue;
    }
    if (c == '!') {
      if (peek(s) != '!') return '!';
      s->pos++;
      size_t start = s->pos;
      while (s->pos - start < max_header && peek(s) != SL_AA_EOF && !is_space(peek(s))) s->pos++;
      value->text = keep_text(s, s->input + start, s->pos - start);
      return SL_AA_HEADER;
    }
    // A sign or dot starts a number only when a digit follows directly. "-.5" therefore gives '-'
    // and then 0.5, and the dot in "a.x" stays a token of its own.
    if (is_digit(c) || ((c == '+' || c == '-' || c == '.') && is_digit(peek(s)))) {
      sl_aa_ungetc(s, c);
      return scan_number(s, value);
    }
    if (is_letter(c) || c == '_') {
      sl_aa_ungetc(s, c);
      return scan_name(s, value);
    }
    return c;
  }
}

bool is_component(int c) {
  switch (c) {
    case 'x': case 'y': case 'z': case 'w': case 'r': case 'g': case 'b': case 'a':
    case 'X': case 'Y': case 'Z': case 'W': case 'R': case 'G': case 'B': case 'A':
      return true;
    default:
      return false;
  }
}

// The result 0 means x or r, but also any character that is no component; is_component has to be
// asked first to tell them apart.
int component_value(int c) {
  switch (c) {
    case 'y': case 'g': case 'Y': case 'G': return 1;
    case 'z': case 'b': case 'Z': case 'B': return 2;
    case 'w': case 'a': case 'W': case 'A': return 3;
    default: return 0;
  }
}
