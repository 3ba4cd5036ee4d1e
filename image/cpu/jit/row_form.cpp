// Transposes that cancel: lane-wise operations on transposed rows, written
// in row form.
#include "image/cpu/jit/row_form.h"

#include <array>
#include <cstring>
#include <vector>

#include "image/compiler/passes/pass_support.h"

namespace {

// Trees larger than this, and rows farther back than kReach instructions,
// are left as they are.
constexpr size_t kMaxNodes = 96;
constexpr int kReach = 4096;

using Defs = std::array<int, 4>;

int reg_of(const sl_value_struct *v) { return sl_pass_plain_reg_p(v) ? v->num : -1; }

// Operations that work lane by lane, each lane by itself.
bool lane_wise_p(uint32_t op) {
  switch (op) {
    case SL_OP_ADD: case SL_OP_SUB: case SL_OP_MUL: case SL_OP_MIN: case SL_OP_MAX: case SL_OP_AND:
    case SL_OP_ANDC: case SL_OP_OR: case SL_OP_XOR: case SL_OP_CMPGT: case SL_OP_CMPGE: case SL_OP_CMPEQ:
    case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_CTS: case SL_OP_CTF: case SL_OP_SLWI:
    case SL_OP_SRWI:
      return true;
    default:
      return false;
  }
}

// The 32-bit word of a constant whose four lanes hold the same word.
bool uniform_word(const sl_value_struct *v, uint32_t *word) {
  if (!v) return false;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
      std::memcpy(word, &v->f, 4);
      return true;
    case SL_VALUE_FLOAT4: {
      uint32_t w[4];
      std::memcpy(w, v->f4, 16);
      *word = w[0];
      return w[1] == w[0] && w[2] == w[0] && w[3] == w[0];
    }
    case SL_VALUE_UINT4:
      *word = v->u4[0];
      return v->u4[1] == v->u4[0] && v->u4[2] == v->u4[0] && v->u4[3] == v->u4[0];
    default:
      return false;
  }
}

// A transpose of four rows a0..a3 (emitted as eight merges), and what
// reads its outputs.
struct Net {
  int start;
  std::array<int, 4> in_reg;   // a0..a3
  std::array<int, 4> in_def;   // their definitions, or -1
  bool alive = true;           // still a transpose (not rewritten)
};

struct Node {
  enum Kind { kLeaf, kSame, kLocal, kWords, kOp } kind;
  int net = -1;                 // kLeaf
  int def = -1;                 // kSame: the one definition of every lane
  uint32_t words[4] = {};       // kWords
  uint8_t local = 0;            // kLocal
  const sl_insn_struct *op = nullptr;  // kOp: the operation of component 0
  int children[3] = {-1, -1, -1};
  int arity = 0;
  sl_value_struct *made = nullptr;  // a uniform's register once written
};

class Pass {
 public:
  explicit Pass(sl_program_struct *four) : four_(four), insns_(sl_pass_load(four)) {}

  int run();

 private:
  void analyse();
  bool network_at(int i, Net *n) const;
  int match(const Defs &d, int uses);
  bool rows_reach(const Net &n, int at) const;
  sl_value_struct *emit(int node, int pixel, std::vector<sl_insn_struct *> &out);

  sl_program_struct *four_;
  sl_insn_vector insns_;
  std::vector<std::array<int, 3>> def_of_;
  std::vector<int> uses_;
  std::vector<Net> nets_;
  std::vector<int> output_of_;  // per instruction: 4 net + k for a transpose output, else -1
  std::vector<Node> nodes_;
  bool has_leaf_ = false;
};

void Pass::analyse() {
  const int n = static_cast<int>(insns_.size());
  std::vector<int> last(static_cast<size_t>(sl_pass_reg_span(four_, insns_)), -1);
  def_of_.assign(insns_.size(), {-1, -1, -1});
  uses_.assign(insns_.size(), 0);
  for (int i = 0; i < n; i++) {
    const sl_insn_struct *insn = insns_[static_cast<size_t>(i)];
    for (int s = 0; s < 3; s++) {
      int r = reg_of(insn->src[s]);
      if (r < 0 || static_cast<size_t>(r) >= last.size()) continue;
      int d = last[static_cast<size_t>(r)];
      def_of_[static_cast<size_t>(i)][static_cast<size_t>(s)] = d;
      if (d >= 0) uses_[static_cast<size_t>(d)]++;
    }
    int r = reg_of(insn->dest);
    if (r >= 0 && static_cast<size_t>(r) < last.size()) last[static_cast<size_t>(r)] = i;
  }
  output_of_.assign(insns_.size(), -1);
  for (int i = 0; i + 8 <= n; i++) {
    Net net;
    if (!network_at(i, &net)) continue;
    const int id = static_cast<int>(nets_.size());
    nets_.push_back(net);
    // Outputs x, y, z, w are the last four merges, in reverse.
    for (int k = 0; k < 4; k++) output_of_[static_cast<size_t>(i + 7 - k)] = 4 * id + k;
    i += 7;
  }
}

// t0 = MRGH a1 a3; t2 = MRGH a0 a2; t1 = MRGL a1 a3; t3 = MRGL a0 a2;
// w = MRGH t2 t0; z = MRGL t2 t0; y = MRGH t3 t1; x = MRGL t3 t1; each
// temporary read by its two merges only.
bool Pass::network_at(int i, Net *n) const {
  static const uint32_t ops[8] = {SL_OP_MRGH, SL_OP_MRGH, SL_OP_MRGL, SL_OP_MRGL,
                                  SL_OP_MRGH, SL_OP_MRGL, SL_OP_MRGH, SL_OP_MRGL};
  auto at = [&](int k) { return insns_[static_cast<size_t>(i + k)]; };
  for (int k = 0; k < 8; k++)
    if (at(k)->opcode != ops[k] || reg_of(at(k)->dest) < 0 || reg_of(at(k)->src[0]) < 0 || reg_of(at(k)->src[1]) < 0)
      return false;
  auto def = [&](int k, int s) { return def_of_[static_cast<size_t>(i + k)][static_cast<size_t>(s)]; };
  auto same_sources = [&](int a, int b) {
    return def(a, 0) == def(b, 0) && def(a, 1) == def(b, 1) && reg_of(at(a)->src[0]) == reg_of(at(b)->src[0]) &&
           reg_of(at(a)->src[1]) == reg_of(at(b)->src[1]);
  };
  if (!same_sources(0, 2) || !same_sources(1, 3)) return false;
  const int pairs[4][2] = {{1, 0}, {1, 0}, {3, 2}, {3, 2}};
  for (int k = 0; k < 4; k++)
    if (def(4 + k, 0) != i + pairs[k][0] || def(4 + k, 1) != i + pairs[k][1]) return false;
  for (int k = 0; k < 4; k++)
    if (uses_[static_cast<size_t>(i + k)] != 2) return false;
  n->start = i;
  n->in_reg = {reg_of(at(1)->src[0]), reg_of(at(0)->src[0]), reg_of(at(1)->src[1]), reg_of(at(0)->src[1])};
  n->in_def = {def(1, 0), def(0, 0), def(1, 1), def(0, 1)};
  return true;
}

// The node computing component k of a value from definitions d[k], or -1;
// uses is how often each d[k] may be read (by its parent only).
int Pass::match(const Defs &d, int uses) {
  if (nodes_.size() >= kMaxNodes) return -1;
  for (int k = 0; k < 4; k++)
    if (d[k] < 0) return -1;
  auto insn = [&](int k) { return insns_[static_cast<size_t>(d[k])]; };
  Node node{};
  // Component k of one transpose's output, for every k.
  const int leaf = output_of_[static_cast<size_t>(d[0])];
  if (leaf >= 0 && leaf % 4 == 0 && nets_[static_cast<size_t>(leaf / 4)].alive) {
    bool all = true;
    for (int k = 1; k < 4; k++) all = all && output_of_[static_cast<size_t>(d[k])] == leaf + k;
    if (all) {
      node.kind = Node::kLeaf;
      node.net = leaf / 4;
      has_leaf_ = true;
      nodes_.push_back(node);
      return static_cast<int>(nodes_.size()) - 1;
    }
  }
  // One lane-uniform value for every component: zero, a constant, a lane
  // of a kernel argument.
  if (d[1] == d[0] && d[2] == d[0] && d[3] == d[0]) {
    const sl_insn_struct *i = insn(0);
    uint32_t w;
    const int src = def_of_[static_cast<size_t>(d[0])][0];
    const bool splat_of_local = i->opcode == SL_OP_SPLAT && src >= 0 && insns_[static_cast<size_t>(src)]->opcode == SL_OP_LOCAL;
    if (i->opcode == SL_OP_ZERO || (i->opcode == SL_OP_CONST && uniform_word(i->src[0], &w)) || splat_of_local) {
      node.kind = Node::kSame;
      node.def = d[0];
      nodes_.push_back(node);
      return static_cast<int>(nodes_.size()) - 1;
    }
  }
  // Lane k of one kernel argument in component k: the argument itself.
  {
    bool all = true;
    int local = -1;
    for (int k = 0; k < 4 && all; k++) {
      const sl_insn_struct *i = insn(k);
      const int src = def_of_[static_cast<size_t>(d[k])][0];
      all = i->opcode == SL_OP_SPLAT && i->imm[0] == k && src >= 0 &&
            insns_[static_cast<size_t>(src)]->opcode == SL_OP_LOCAL &&
            (local < 0 || insns_[static_cast<size_t>(src)]->imm[0] == local);
      if (all) local = insns_[static_cast<size_t>(src)]->imm[0];
    }
    if (all) {
      node.kind = Node::kLocal;
      node.local = static_cast<uint8_t>(local);
      nodes_.push_back(node);
      return static_cast<int>(nodes_.size()) - 1;
    }
  }
  // A lane-uniform constant (or zero) in each component: one constant with
  // those words in its lanes.
  {
    bool all = true;
    uint32_t words[4] = {};
    for (int k = 0; k < 4 && all; k++) {
      const sl_insn_struct *i = insn(k);
      if (i->opcode == SL_OP_ZERO)
        words[k] = 0;
      else
        all = i->opcode == SL_OP_CONST && uniform_word(i->src[0], &words[k]);
    }
    if (all) {
      node.kind = Node::kWords;
      std::memcpy(node.words, words, sizeof words);
      nodes_.push_back(node);
      return static_cast<int>(nodes_.size()) - 1;
    }
  }
  // The same lane-wise operation in every component, on four definitions
  // read by it alone.
  const sl_insn_struct *first = insn(0);
  if (!lane_wise_p(first->opcode)) return -1;
  const int arity = sl_insn_source_count(first);
  if (arity < 1 || arity > 2) return -1;
  for (int k = 0; k < 4; k++) {
    const sl_insn_struct *i = insn(k);
    if (i->opcode != first->opcode || sl_insn_source_count(i) != arity || std::memcmp(i->imm, first->imm, 4) != 0 ||
        uses_[static_cast<size_t>(d[k])] != uses || !sl_pass_plain_reg_p(i->dest))
      return -1;
    for (int m = 0; m < k; m++)
      if (d[m] == d[k]) return -1;
    for (int s = 0; s < arity; s++)
      if (!sl_pass_plain_reg_p(i->src[s])) return -1;
  }
  node.kind = Node::kOp;
  node.op = first;
  node.arity = arity;
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back(node);
  for (int s = 0; s < arity; s++) {
    Defs c;
    for (int k = 0; k < 4; k++) c[k] = def_of_[static_cast<size_t>(d[k])][static_cast<size_t>(s)];
    const int child = match(c, 1);
    if (child < 0) return -1;
    nodes_[static_cast<size_t>(id)].children[s] = child;
  }
  return id;
}

// Whether the rows a transpose read still hold the same values at an
// instruction: no instruction between writes their registers.
bool Pass::rows_reach(const Net &n, int at) const {
  if (at - n.start > kReach) return false;
  for (int i = n.start; i < at; i++) {
    const int r = reg_of(insns_[static_cast<size_t>(i)]->dest);
    for (int k = 0; k < 4; k++)
      if (r == n.in_reg[static_cast<size_t>(k)]) return false;
  }
  return true;
}

sl_value_struct *Pass::emit(int id, int pixel, std::vector<sl_insn_struct *> &out) {
  Node &node = nodes_[static_cast<size_t>(id)];
  if (node.made) return node.made;
  auto add = [&](uint32_t opcode, sl_value_struct *a = nullptr, sl_value_struct *b = nullptr) {
    sl_value_struct *r = sl_pass_new_reg(four_);
    out.push_back(sl_pass_insn(opcode, r, a, b));
    return r;
  };
  switch (node.kind) {
    case Node::kLeaf: {
      const Net &n = nets_[static_cast<size_t>(node.net)];
      // Row p is the operand the transpose read for it.
      static const int where[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
      return insns_[static_cast<size_t>(n.start + where[pixel][0])]->src[where[pixel][1]];
    }
    case Node::kSame: {
      const sl_insn_struct *i = insns_[static_cast<size_t>(node.def)];
      if (i->opcode == SL_OP_ZERO) {
        node.made = add(SL_OP_ZERO);
      } else if (i->opcode == SL_OP_CONST) {
        node.made = add(SL_OP_CONST, sl_value_ref(i->src[0]));
      } else {
        const sl_insn_struct *local = insns_[static_cast<size_t>(def_of_[static_cast<size_t>(node.def)][0])];
        sl_value_struct *a = add(SL_OP_LOCAL);
        out.back()->imm[0] = local->imm[0];
        node.made = add(SL_OP_SPLAT, sl_value_ref(a));
        out.back()->imm[0] = i->imm[0];
      }
      return node.made;
    }
    case Node::kLocal:
      node.made = add(SL_OP_LOCAL);
      out.back()->imm[0] = node.local;
      return node.made;
    case Node::kWords:
      node.made = add(SL_OP_CONST, sl_value_new_uint4(node.words[0], node.words[1], node.words[2], node.words[3]));
      return node.made;
    case Node::kOp: {
      sl_value_struct *a = emit(node.children[0], pixel, out);
      sl_value_struct *b = node.arity > 1 ? emit(node.children[1], pixel, out) : nullptr;
      sl_value_struct *r = add(node.op->opcode, sl_value_ref(a), b ? sl_value_ref(b) : nullptr);
      std::memcpy(out.back()->imm, node.op->imm, 4);
      return r;
    }
  }
  return nullptr;
}

int Pass::run() {
  analyse();
  int rewritten = 0;
  std::vector<std::vector<sl_insn_struct *>> before(insns_.size());
  for (size_t id = 0; id < nets_.size(); id++) {
    Net &n2 = nets_[id];
    nodes_.clear();
    has_leaf_ = false;
    // The components the transpose reads, each read by its two merges.
    const int root = match(n2.in_def, 2);
    if (root < 0 || !has_leaf_ || nodes_[static_cast<size_t>(root)].kind != Node::kOp) continue;
    bool reach = true;
    for (const Node &node : nodes_)
      if (node.kind == Node::kLeaf) reach = reach && rows_reach(nets_[static_cast<size_t>(node.net)], n2.start);
    if (!reach) continue;
    std::vector<sl_insn_struct *> &out = before[static_cast<size_t>(n2.start)];
    sl_value_struct *rows[4];
    // Uniform values are written once; operations once per pixel.
    for (int p = 0; p < 4; p++) rows[p] = emit(root, p, out);
    // The transpose's outputs x, y, z, w become the rows of pixels 0 to 3.
    for (int k = 0; k < 4; k++) {
      sl_insn_struct *m = insns_[static_cast<size_t>(n2.start + 7 - k)];
      sl_pass_rewrite(m, SL_OP_MOV, sl_value_ref(m->dest), sl_value_ref(rows[k]));
    }
    for (int k = 0; k < 4; k++) sl_insn_set_nop(insns_[static_cast<size_t>(n2.start + k)]);
    n2.alive = false;
    rewritten++;
  }
  if (!rewritten) return 0;
  sl_insn_vector all;
  all.reserve(insns_.size() * 2);
  for (size_t i = 0; i < insns_.size(); i++) {
    for (sl_insn_struct *x : before[i]) all.push_back(x);
    all.push_back(insns_[i]);
  }
  sl_pass_store(four_, all);
  return rewritten;
}

}  // namespace

int fe_jit_cancel_transposes(sl_program_struct *four) {
  if (!four) return 0;
  Pass pass(four);
  return pass.run();
}

void fe_jit_sink_attribute_reads(sl_program_struct *four) {
  if (!four) return;
  sl_insn_vector insns = sl_pass_load(four);
  const size_t n = insns.size();
  // Where each moved read goes: before instruction `to`.
  std::vector<std::vector<sl_insn_struct *>> before(n + 1);
  std::vector<bool> moved(n, false);
  for (size_t i = 0; i < n; i++) {
    const sl_insn_struct *a = insns[i];
    const int d = reg_of(a->dest);
    if (a->opcode != SL_OP_ATTR || d < 0) continue;
    size_t to = i + 1;
    bool read = false;
    for (; to < n; to++) {
      const sl_insn_struct *u = insns[to];
      if (sl_pass_reads_reg(u, d)) {
        read = true;
        break;
      }
      if (reg_of(u->dest) == d) break;
    }
    // Readers in a texture group keep the read where it is, so that the
    // group stays whole.
    if (!read || to == i + 1 || insns[to]->opcode == SL_OP_TEX_T) continue;
    moved[i] = true;
    before[to].push_back(insns[i]);
  }
  sl_insn_vector out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    for (sl_insn_struct *x : before[i]) out.push_back(x);
    if (!moved[i]) out.push_back(insns[i]);
  }
  sl_pass_store(four, out);
}
