// Grammar of assembly program text, read by recursive descent with one token
// of look-ahead:
//
//   program      : header options statements "END"
//   options      : (empty) | options "OPTION" IDENT ";"
//   statements   : (empty) | statements (declaration | instruction) ";"
//   declaration  : "PARAM" name "=" param_value ("," name "=" param_value)*
//                | "ATTRIB" name "=" name | "OUTPUT" name "=" name
//                | "TEMP" IDENT ("," IDENT)*
//   name         : IDENT ("." IDENT | "[" INTEGER "]")*   (indices bounded)
//   instruction  : OPCODE [destination ("," source){0,3}]
//                | SWZOP destination "," source ("," selector){4}
//   source       : name | constant | "-" source
//   param_value  : name | constant
//   constant     : number | "{" number ("," number){0,3} "}"
//   selector     : component | "-" component
//   component    : IDENT | INTEGER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/target.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"

namespace {

// Deepest nesting of the parser's stack (a run of "-" before a source is
// the only construct that nests).
constexpr int max_stack_depth = 10000;
// Stack entries below the innermost source of an instruction.
constexpr int base_stack_depth = 12;

struct parser {
  sl_aa_state_struct *s;
  int tok = SL_AA_EOF;
  sl_aa_token_value val{};

  void advance() { tok = sl_aa_yylex(s, &val); }

  bool fail(const char *message) {
    if (!s->error) {
      char buf[64];
      snprintf(buf, sizeof buf, "%d: %s", s->line, message);
      s->error = strdup(buf);
    }
    return false;
  }
  bool syntax_error() { return fail("syntax error"); }

  bool expect(int t) {
    if (tok != t) return syntax_error();
    advance();
    return true;
  }

  // The index token after "table[" must name an entry of that table: the
  // tables of locals, environment values, texture units and texture
  // coordinates have their bounds, and any other index must fit a 32-bit
  // signed number. A later stage indexes its tables with these numbers.
  bool index_in_range(const std::string &table) {
    const int32_t *limits = sl_program_index_limits(s->target);
    int64_t limit = INT32_MAX;
    const char *message = "index out of range";
    if (table == "program.local") {
      limit = limits[SL_LIMIT_LOCALS];
      message = "local index out of range";
    } else if (table == "program.env") {
      limit = SL_PROGRAM_ENV_LIMIT;
      message = "environment index out of range";
    } else if (table == "texture") {
      limit = limits[SL_LIMIT_TEXUNITS];
      message = "texture unit out of range";
    } else if (table == "vertex.texcoord" || table == "fragment.texcoord" || table == "result.texcoord") {
      limit = limits[SL_LIMIT_TEXCOORDS];
      message = "texture coordinate out of range";
    }
    if (val.minus || val.integer < 0 || val.integer >= limit) return fail(message);
    return true;
  }

  bool parse_name(std::string &out) {
    if (tok != SL_AA_IDENT) return syntax_error();
    out = val.text ? val.text : "";
    advance();
    for (;;) {
      if (tok == '.') {
        advance();
        if (tok != SL_AA_IDENT) return syntax_error();
        out += '.';
        out += val.text ? val.text : "";
        advance();
      } else if (tok == '[') {
        advance();
        if (tok != SL_AA_INTEGER) return syntax_error();
        if (!index_in_range(out)) return false;
        out += '[';
        out += std::to_string(static_cast<int>(val.integer));
        advance();
        if (!expect(']')) return false;
        out += ']';
      } else {
        return true;
      }
    }
  }

  static bool parse_number_token(int tok, const sl_aa_token_value &v, float &out) {
    if (tok == SL_AA_INTEGER) {
      out = static_cast<float>(v.integer);
      return true;
    }
    if (tok == SL_AA_FLOAT) {
      out = v.number;
      return true;
    }
    return false;
  }

  // A constant at the current token (a number or braces), or none.
  bool parse_constant(sl_value_struct **out) {
    float f[4] = {0, 0, 0, 0};
    if (parse_number_token(tok, val, f[0])) {
      advance();
      *out = sl_value_new_float(f[0]);
      return true;
    }
    if (!expect('{')) return false;
    int n = 0;
    for (;;) {
      if (!parse_number_token(tok, val, f[n])) return syntax_error();
      advance();
      n++;
      if (tok == '}' ) break;
      if (n == 4 || tok != ',') return syntax_error();
      advance();
    }
    advance();
    *out = sl_value_new_float4(f[0], f[1], f[2], f[3]);
    return true;
  }

  bool constant_start() const {
    return tok == SL_AA_INTEGER || tok == SL_AA_FLOAT || tok == '{';
  }

  sl_value_struct *lookup(const std::string &name);
  sl_value_struct *source_value(const std::string &name);
  sl_value_struct *destination_value(const std::string &name);

  bool parse_source(sl_value_struct **out, int operand) {
    int negations = 0;
    while (tok == '-') {
      negations++;
      if (base_stack_depth + 2 * operand + negations > max_stack_depth)
        return fail("memory exhausted");
      advance();
    }
    sl_value_struct *v = nullptr;
    if (constant_start()) {
      if (!parse_constant(&v)) return false;
    } else {
      std::string name;
      if (!parse_name(name)) return false;
      v = source_value(name);
    }
    for (int i = 0; i < negations; i++) {
      sl_value_struct *neg = sl_value_new_negate(v);
      sl_value_unref(v);
      v = neg;
    }
    *out = v;
    return true;
  }

  bool parse_selector(uint8_t *out) {
    uint8_t negate = 0;
    if (tok == '-') {
      negate = SL_SWZ_NEGATE;
      advance();
    }
    if (tok == SL_AA_IDENT) {
      const char *t = val.text ? val.text : "";
      if (!(t[0] && !t[1] && is_component(t[0]))) return syntax_error();
      *out = static_cast<uint8_t>(component_value(t[0]) | negate);
    } else if (tok == SL_AA_INTEGER) {
      // The scanner takes a minus sign directly before a digit into the
      // number: "-1" and "-0" are the negated constants.
      long n = val.integer;
      if (val.minus) {
        if (negate) return syntax_error();
        negate = SL_SWZ_NEGATE;
        // The number may be as low as LONG_MIN, which has no negation.
        if (n != 0 && n != -1) return syntax_error();
        n = -n;
      }
      if (n != 0 && n != 1) return syntax_error();
      *out = static_cast<uint8_t>((n == 0 ? SL_SWZ_ZERO : SL_SWZ_ONE) | negate);
    } else {
      return syntax_error();
    }
    advance();
    return true;
  }

  bool parse_instruction() {
    uint32_t opcode = val.opcode;
    bool swz = tok == SL_AA_SWZOP;
    advance();
    sl_value_struct *ops[4] = {nullptr, nullptr, nullptr, nullptr};
    auto release = [&] {
      for (sl_value_struct *v : ops) sl_value_unref(v);
    };
    int count = 0;
    if (opcode == SL_OP_KIL && tok != ';') {
      // KIL has no destination: its operand is a source.
      if (!parse_source(&ops[1], 1)) return false;
      count = 2;
    } else if (swz || tok != ';') {
      std::string name;
      if (!parse_name(name)) return false;
      ops[count++] = destination_value(name);
      while (count < (swz ? 2 : 4) && tok == ',') {
        advance();
        if (!parse_source(&ops[count], count)) {
          release();
          return false;
        }
        count++;
      }
      if (swz && count < 2) {
        release();
        return syntax_error();
      }
    }
    uint8_t sel[4] = {0, 0, 0, 0};
    if (swz) {
      for (uint8_t &s : sel) {
        if (!expect(',') || !parse_selector(&s)) {
          release();
          return false;
        }
      }
    }
    sl_insn_struct *insn = aa_note_insn(s, opcode, ops[0], ops[1], ops[2], ops[3]);
    if (insn && swz) memcpy(insn->imm, sel, sizeof sel);
    return true;
  }

  void bind(const std::string &name, sl_value_struct *v) {
    char *key = strdup(name.c_str());
    if (!key) {
      sl_value_unref(v);
      return;
    }
    x_hash_table_insert(s->names, key, v);
  }

  bool parse_declaration() {
    int kind = tok;
    advance();
    if (kind == SL_AA_TEMP) {
      for (;;) {
        if (tok != SL_AA_IDENT) return syntax_error();
        aa_note_reg(s, val.text ? val.text : "");
        advance();
        if (tok != ',') return true;
        advance();
      }
    }
    if (kind == SL_AA_PARAM) {
      for (;;) {
        std::string name;
        if (!parse_name(name) || !expect('=')) return false;
        sl_value_struct *v = nullptr;
        if (constant_start()) {
          if (!parse_constant(&v)) return false;
        } else {
          std::string other;
          if (!parse_name(other)) return false;
          v = lookup(other);
        }
        bind(name, v);
        if (tok != ',') return true;
        advance();
      }
    }
    // ATTRIB and OUTPUT.
    std::string name, other;
    if (!parse_name(name) || !expect('=') || !parse_name(other)) return false;
    sl_value_struct *v = kind == SL_AA_ATTRIB ? sl_value_new_attrib_by_name(other.c_str())
                                              : sl_value_new_output_by_name(other.c_str());
    // An unknown register name stays as its text, for later stages to judge.
    if (!v) v = sl_value_new_literal(other.c_str());
    bind(name, v);
    return true;
  }

  bool parse_program() {
    advance();
    if (tok != SL_AA_HEADER) return syntax_error();
    s->target = sl_target_parse(val.text);
    if (!s->target) return false;  // an unknown target gives no error text
    advance();
    while (tok == SL_AA_OPTION) {
      advance();
      if (tok != SL_AA_IDENT) return syntax_error();
      if (val.text && strcmp(val.text, "ARB_position_invariant") == 0)
        s->options |= SL_AA_OPTION_POSITION_INVARIANT;
      advance();
      if (!expect(';')) return false;
    }
    while (tok != SL_AA_END) {
      switch (tok) {
        case SL_AA_PARAM:
        case SL_AA_ATTRIB:
        case SL_AA_OUTPUT:
        case SL_AA_TEMP:
          if (!parse_declaration()) return false;
          break;
        case SL_AA_OPCODE:
        case SL_AA_SWZOP:
          if (!parse_instruction()) return false;
          break;
        default:
          return syntax_error();
      }
      if (!expect(';')) return false;
    }
    advance();
    return tok == SL_AA_EOF || syntax_error();
  }
};

bool has_prefix(const std::string &s, const char *prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

int index_after(const std::string &s, size_t at) { return atoi(s.c_str() + at); }

sl_value_struct *parser::lookup(const std::string &name) {
  if (auto *v = static_cast<sl_value_struct *>(x_hash_table_lookup(s->names, name.c_str(), nullptr)))
    return sl_value_ref(v);
  sl_value_struct *v = nullptr;
  if (has_prefix(name, "result."))
    v = sl_value_new_output_by_name(name.c_str());
  else if (has_prefix(name, "vertex.") || has_prefix(name, "fragment."))
    v = sl_value_new_attrib_by_name(name.c_str());
  else if (has_prefix(name, "program.local["))
    v = sl_value_new_local(index_after(name, strlen("program.local[")));
  else if (has_prefix(name, "program.env["))
    v = sl_value_new_env(index_after(name, strlen("program.env[")));
  else if (has_prefix(name, "state.") || has_prefix(name, "program."))
    v = sl_value_new_param_by_name(name.c_str());
  else if (has_prefix(name, "texture["))
    v = sl_value_new_texture(static_cast<uint32_t>(index_after(name, strlen("texture["))), 0);
  // Anything else, and register names that no table knows, is a literal of
  // its text (such as the texture targets "2D", "RECT", "3D").
  if (!v) v = sl_value_new_literal(name.c_str());
  return v;
}

// The component letters after the name's last ".", when there are one to
// four of them and nothing else; 0 otherwise.
size_t component_suffix(const std::string &name, size_t *dot) {
  size_t d = name.rfind('.');
  if (d == std::string::npos) return 0;
  size_t n = name.size() - d - 1;
  if (n < 1 || n > 4) return 0;
  for (size_t i = d + 1; i < name.size(); i++)
    if (!is_component(static_cast<unsigned char>(name[i]))) return 0;
  *dot = d;
  return n;
}

sl_value_struct *parser::destination_value(const std::string &name) {
  size_t dot = 0;
  size_t n = component_suffix(name, &dot);
  if (!n) return lookup(name);
  uint32_t mask = 0;
  for (size_t i = dot + 1; i < name.size(); i++)
    mask |= 1u << component_value(static_cast<unsigned char>(name[i]));
  sl_value_struct *base = lookup(name.substr(0, dot));
  sl_value_struct *v = sl_value_new_mask(base, mask);
  sl_value_unref(base);
  return v;
}

sl_value_struct *parser::source_value(const std::string &name) {
  size_t dot = 0;
  size_t n = component_suffix(name, &dot);
  if (!n) return lookup(name);
  // Fewer than four letters: the last letter fills the remaining positions.
  uint32_t sel[4];
  for (size_t i = 0; i < 4; i++)
    sel[i] = static_cast<uint32_t>(component_value(static_cast<unsigned char>(name[dot + 1 + (i < n ? i : n - 1)])));
  sl_value_struct *base = lookup(name.substr(0, dot));
  sl_value_struct *v = sl_value_new_swizzle(base, sel[0], sel[1], sel[2], sel[3]);
  sl_value_unref(base);
  return v;
}

void release_name_value(void *value) { sl_value_unref(static_cast<sl_value_struct *>(value)); }

}  // namespace

void aa_note_reg(sl_aa_state_struct *state, const char *name) {
  char *key = strdup(name);
  sl_value_struct *reg = sl_value_new_reg(state->reg_count++);
  if (!key) {
    sl_value_unref(reg);
    return;
  }
  x_hash_table_insert(state->names, key, reg);
}

sl_insn_struct *aa_note_insn(sl_aa_state_struct *state, uint32_t opcode, sl_value_struct *dest,
                             sl_value_struct *a, sl_value_struct *b, sl_value_struct *c) {
  sl_insn_struct *insn = sl_insn_new(opcode);
  if (!insn) {
    sl_value_unref(dest);
    sl_value_unref(a);
    sl_value_unref(b);
    sl_value_unref(c);
    return nullptr;
  }
  insn->dest = dest;
  insn->src[0] = a;
  insn->src[1] = b;
  insn->src[2] = c;
  state->insns = x_list_prepend_(state->insns, insn, nullptr);
  return insn;
}

sl_program_struct *sl_aa_parse_program(const char *text, size_t length, char **error) {
  if (error) *error = nullptr;
  sl_aa_state_struct state{};
  state.line = 1;
  state.input = text ? text : "";
  state.length = text ? length : 0;
  state.names = x_hash_table_new_(x_string_hash, x_string_compare, free, release_name_value, nullptr, nullptr);
  sl_program_struct *program = nullptr;
  if (state.names) {
    parser p{&state};
    bool ok = p.parse_program();
    if (ok && state.insns && !state.error) {
      program = sl_program_new();
      if (program) {
        program->target = state.target;
        program->insns = x_list_reverse(state.insns);
        state.insns = nullptr;
        program->reg_count = state.reg_count;
        if (state.options & SL_AA_OPTION_POSITION_INVARIANT) program->flags |= SL_FLAG_POSITION_INVARIANT;
      }
    }
    x_hash_table_free(state.names);
  }
  sl_insn_list_free(state.insns);
  for (x_list_struct *l = state.texts; l; l = l->next) free(l->data);
  x_list_free_(state.texts, nullptr);
  if (error)
    *error = state.error;
  else
    free(state.error);
  return program;
}
