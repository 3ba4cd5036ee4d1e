// Reader of assembly program text in the style of the ARB fragment-program
// language ("!!ARBfp1.0" ... "END") into a program of the intermediate code,
// and of stored kernel description texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/compiler/ir/program.h"

struct x_hash_table_struct;
struct x_list_struct;

// Reads a program text of the given length. The error text, when one is
// produced ("%d: syntax error" or "%d: memory exhausted"), is handed out
// through error (the caller frees it) or released when error is none.
sl_program_struct *sl_aa_parse_program(const char *text, size_t length, char **error);

// Reads a kernel description text (plain or scrambled) into a new kernel
// record, or none when the text holds no program or the program does not
// read. The error text is handled as above.
sl_kernel_struct *sl_aa_parse_kernel(const char *text, char **error);

// ---- Reader internals, shared by the scanner and the grammar.

constexpr uint32_t SL_AA_OPTION_POSITION_INVARIANT = 1;

struct sl_aa_state_struct {
  uint32_t target;
  int32_t line;                   // current line, from 1
  x_hash_table_struct *names;     // name text -> value; owns both
  x_list_struct *insns;           // instructions, newest first while reading
  x_list_struct *texts;           // texts of the scanner, released at the end
  int32_t reg_count;              // names declared by TEMP
  char *error;                    // owned error text or none
  const char *input;
  size_t length;
  size_t pos;
  uint32_t options;
};

// Tokens of the scanner: single characters stand for themselves.
enum sl_aa_token : int {
  SL_AA_EOF = -1,
  SL_AA_IDENT = 258,
  SL_AA_INTEGER,
  SL_AA_FLOAT,
  SL_AA_HEADER,
  SL_AA_OPCODE,
  SL_AA_SWZOP,
  SL_AA_ATTRIB,
  SL_AA_END,
  SL_AA_OPTION,
  SL_AA_OUTPUT,
  SL_AA_PARAM,
  SL_AA_TEMP,
};

struct sl_aa_token_value {
  const char *text;  // IDENT and HEADER (owned by the state's text list)
  long integer;      // INTEGER
  bool minus;        // INTEGER: written with a leading "-"
  float number;      // FLOAT
  uint32_t opcode;   // OPCODE and SWZOP
};

int sl_aa_getc(sl_aa_state_struct *state);
void sl_aa_ungetc(sl_aa_state_struct *state, int c);
void sl_aa_next_line(sl_aa_state_struct *state);
int sl_aa_yylex(sl_aa_state_struct *state, sl_aa_token_value *value);

// Component letters x, y, z, w and r, g, b, a in either case.
bool is_component(int c);
int component_value(int c);

// Declares a register under name (the next register number).
void aa_note_reg(sl_aa_state_struct *state, const char *name);
// Puts a new instruction (references handed over) at the front of the list.
sl_insn_struct *aa_note_insn(sl_aa_state_struct *state, uint32_t opcode, sl_value_struct *dest,
                             sl_value_struct *a, sl_value_struct *b, sl_value_struct *c);
