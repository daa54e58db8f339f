// The pattern parser: a loop over the text with an explicit stack of open
// groups (and alternations) and a second one for open bracket classes,
// mirroring how regex-syntax builds its tree, so that concatenations,
// alternations and class operations take exactly the same shape.
#include "regex/parse/parser.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "regex/parse/from_hir.h"
#include "regex/parse/unicode_data.h"
#include "regex/utf8.h"

namespace tavrel::regex::parse {

namespace {

using ast::AsciiKind;
using ast::AssertionKind;
using ast::Ast;
using ast::ClassAscii;
using ast::ClassBracketed;
using ast::ClassOp;
using ast::ClassPerl;
using ast::ClassSetItem;
using ast::ClassUnicode;
using ast::Flag;
using ast::Flags;
using ast::GroupKind;
using ast::kNestLimit;
using ast::Literal;
using ast::LiteralKind;
using ast::PerlKind;
using ast::RepKind;
using ClassSet = ast::ClassSet;

// Thrown by fail, charge and check_size from anywhere in the parse, and turned into an Err only by
// parse_pattern.
struct Failure {
  std::string message;
};

// One atom or escape as read, before it becomes an Ast node or a class item; only the field of its
// kind is set.
struct Primitive {
  enum class Kind : uint8_t { Literal, Assertion, Dot, Unicode, Perl } kind = Kind::Literal;
  Literal lit;
  AssertionKind assertion{};
  ClassUnicode unicode;
  ClassPerl perl{};
};

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters an escape turns into themselves, as \. or \-, both in and out of classes.
bool is_meta_character(char32_t c) {
  switch (c) {
    case '\\':
    case '.':
    case '+':
    case '*':
    case '?':
    case '(':
    case ')':
    case '|':
    case '[':
    case ']':
    case '{':
    case '}':
    case '^':
    case '$':
    case '#':
    case '&':
    case '-':
    case '~': return true;
    default: return false;
  }
}

// Besides the meta characters, any ASCII character that is not a letter, a digit, '<' or '>' may
// be escaped to itself, as \@ or \%. Letters, digits, \< and \> are left to the escape switch, and
// non-ASCII characters cannot be escaped.
bool is_escapeable_character(char32_t c) {
  if (is_meta_character(c)) return true;
  if (c > 0x7F) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  return c != '<' && c != '>';
}

// The first character must be '_' or alphabetic; later ones may also be alphanumeric, '.', '[' or
// ']': "a.b[0]" is a name, "1a" is not.
bool is_capture_char(char32_t c, bool first) {
  if (first) return c == '_' || unicode::is_alphabetic(c);
  return c == '_' || c == '.' || c == '[' || c == ']' || unicode::is_alphanumeric(c);
}

// An exact, case-sensitive lookup of the names allowed in [:name:].
std::optional<AsciiKind> ascii_kind(std::string_view name) {
  static const std::pair<const char*, AsciiKind> kinds[] = {
      {"alnum", AsciiKind::Alnum}, {"alpha", AsciiKind::Alpha},   {"ascii", AsciiKind::Ascii},
      {"blank", AsciiKind::Blank}, {"cntrl", AsciiKind::Cntrl},   {"digit", AsciiKind::Digit},
      {"graph", AsciiKind::Graph}, {"lower", AsciiKind::Lower},   {"print", AsciiKind::Print},
      {"punct", AsciiKind::Punct}, {"space", AsciiKind::Space},   {"upper", AsciiKind::Upper},
      {"word", AsciiKind::Word},   {"xdigit", AsciiKind::Xdigit},
  };
  for (auto& [n, k] : kinds) {
    if (name == n) return k;
  }
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(std::string_view p) : p_(p) {}

  // Each turn reads one construct at pos_ and updates concat, the concatenation of the innermost
  // open level, while enclosing levels wait in groups_. After each step check_size may refuse the
  // pattern; at the end pop_group_end closes the outermost level.
  Ast run() {
    std::vector<Ast> concat;
    while (true) {
      bump_space();
      if (eof()) break;
      switch (ch()) {
        case '(': concat = push_group(std::move(concat)); break;
        case ')': concat = pop_group(std::move(concat)); break;
        case '|': concat = push_alternate(std::move(concat)); break;
        case '[': {
          Ast a;
          a.kind = Ast::Kind::ClassBracketed;
          a.bracketed = parse_set_class();
          // A bracket class sits one level above its set; it weighs 1, as a class counts one
          // automaton node, and charges nothing, as it may have no range.
          const uint32_t h = 1 + a.bracketed->kind->height;
          check_height(h);
          a.height = static_cast<uint8_t>(h);
          a.weight = 1;
          concat.push_back(std::move(a));
          break;
        }
        case '?': concat = parse_uncounted_repetition(std::move(concat), RepKind::ZeroOrOne); break;
        case '*': concat = parse_uncounted_repetition(std::move(concat), RepKind::ZeroOrMore); break;
        case '+': concat = parse_uncounted_repetition(std::move(concat), RepKind::OneOrMore); break;
        case '{': concat = parse_counted_repetition(std::move(concat)); break;
        // Anything else is a literal, '.', '^', '$' or an escape; plain literals gather into runs.
        default: push_item(concat, primitive_to_ast(parse_primitive())); break;
      }
      check_size(concat);
    }
    return pop_group_end(std::move(concat));
  }

 private:
  // An entry of groups_ is either an open group, holding the concatenation it sits in, its header
  // and the verbose mode to restore, or the alternation open at some level with its finished
  // branches. An alternation sits right above the group it belongs to, or alone at the bottom for
  // the top level.
  struct GroupState {
    bool is_alternation = false;
    std::vector<Ast> concat;  // Group: the concatenation the group sits in
    Ast group;                // Group: its header
    bool old_ignore_ws = false;
    std::vector<Ast> alts;  // Alternation: the branches so far
  };
  // An entry of classes_ is either an open bracket, holding the items of the enclosing class and
  // its own negation, or a pending operator with its left operand, right above the bracket it
  // belongs to.
  struct ClassState {
    bool is_op = false;
    std::vector<ClassSetItem> parent_union;  // Open
    bool negated = false;                    // Open
    ClassOp op = ClassOp::Intersection;      // Op
    ClassSet lhs;                            // Op
  };

  // ---- size -------------------------------------------------------------
  // The pattern is refused as soon as it is certain to be refused once
  // read: when its translation will charge more than the tree bound, or
  // when the weight of what is already final passes the automaton bound.
  // Reading then costs memory in proportion to what the bounds let through.
  void charge(uint64_t n) {
    // The total runs over the whole pattern and is never lowered; once past kMaxTreeNodes the
    // parse stops at once.
    charged_ += n;
    if (charged_ > kMaxTreeNodes) throw Failure{too_large_message()};
  }

  // A concatenation: each item that cannot vanish
  // adds its weight and, after the first, one join.
  static uint32_t concat_weight(const std::vector<Ast>& items) {
    // Every item that cannot vanish adds its weight and one join, and the surplus join is taken
    // off at the end: weights 1, 0 and 3 give 2 + 0 + 4 - 1 = 5.
    uint64_t sum = 0;
    for (const Ast& x : items) sum += x.weight + (x.weight > 0 ? 1 : 0);
    return static_cast<uint32_t>(std::min<uint64_t>(sum > 0 ? sum - 1 : 0, UINT32_MAX));
  }
  // An alternation keeps at least its heaviest branch: merging single
  // characters or classes, or lifting a common prefix, never takes more.
  // An empty branch is neither a character, nor a class, nor a
  // concatenation, so then nothing merges: every branch stays, with a join.
  static uint32_t alternation_weight(const std::vector<Ast>& items) {
    // Weights 3 and 5 give 5. With an empty branch, every branch counts at least 1 plus a join,
    // less one: Empty and 3 give 2 + 4 - 1 = 5.
    uint64_t heaviest = 0, all = 0;
    bool empty = false;
    for (const Ast& x : items) {
      heaviest = std::max<uint64_t>(heaviest, x.weight);
      all += std::max<uint64_t>(x.weight, 1) + 1;
      empty = empty || x.kind == Ast::Kind::Empty;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(empty ? all - 1 : heaviest, UINT32_MAX));
  }

  // After each step. Only the outermost concatenation is final: inside an
  // open group everything may still vanish under a {0}, and at the top the
  // last item may still. Its items only change at the end, so their
  // running sums are kept and extended.
  void check_size(const std::vector<Ast>& current) {
    // A top-level alternation lies at groups_[0]; past it, a further entry is the first open
    // group, whose saved concatenation is the outermost one. With no open group the outermost
    // concatenation is current itself.
    const size_t at = !groups_.empty() && groups_[0].is_alternation ? 1 : 0;
    const bool in_group = at < groups_.size();
    const std::vector<Ast>& top = in_group ? groups_[at].concat : current;
    const size_t n = top.size();
    // Summed items that are final keep their sums: every saved item while a group is open, since a
    // repetition after the group takes the group, but at the top all but the last, which a
    // repetition may still take. Sums beyond that are dropped and recomputed.
    size_t keep = std::min(top_sums_.size() - 1, in_group || n == 0 ? n : n - 1);
    top_sums_.resize(keep + 1);
    for (; keep < n; ++keep) {
      const uint64_t w = top[keep].weight;
      top_sums_.push_back(top_sums_.back() + w + (w > 0 ? 1 : 0));
    }
    // The sum over the final items, as top_sums_[i] covers the items before i.
    uint64_t final_sum = top_sums_[in_group ? n : (n == 0 ? 0 : n - 1)];
    // Of a run at the end, only the last character may still be taken.
    if (!in_group && n > 0 && top[n - 1].kind == Ast::Kind::Literals) {
      // Each final character weighs 1 plus a join: a trailing run "abcd" adds 6 for a, b and c.
      final_sum += 2 * (std::as_const(top[n - 1]).x().chars.size() - 1);
    }
    // A finished top-level branch is a lower bound too, as an alternation keeps its heaviest
    // branch. Top items weighing 1, 1 and 1: the first two are final, summing 4, so the weight is
    // 3.
    uint64_t weight = std::max<uint64_t>(best_branch_, final_sum > 0 ? final_sum - 1 : 0);
    if (empty_branch_) weight = std::max(weight, branch_sum_ - 1);  // as alternation_weight
    if (weight > kMaxAutomatonWeight) throw Failure{automaton_too_large_message()};
  }

  // A top-level branch is complete.
  void close_top_branch(const Ast& branch) {
    // Folds a finished branch into the figures alternation_weight would use, and starts the prefix
    // sums afresh for the next branch.
    best_branch_ = std::max(best_branch_, branch.weight);
    branch_sum_ += std::max<uint64_t>(branch.weight, 1) + 1;
    empty_branch_ = empty_branch_ || branch.kind == Ast::Kind::Empty;
    top_sums_.assign(1, 0);
  }

  [[noreturn]] void fail(const std::string& what) const {
    // pos_ is the byte offset where reading stopped.
    throw Failure{"regex parse error at offset " + std::to_string(pos_) + ": " + what};
  }

  void check_height(uint32_t h) const {
    if (h > kNestLimit) fail("pattern nests too deeply (the limit is " + std::to_string(kNestLimit) + " levels)");
  }

  // ---- cursor ---------------------------------------------------------
  bool eof() const { return pos_ >= p_.size(); }
  char32_t char_at(size_t at, size_t* len = nullptr) const {
    size_t l = 0;
    // Offsets are in bytes; parse_pattern has already checked that the text is well-formed UTF-8,
    // so each decode gives a real character and its length.
    char32_t c = utf8::decode(p_, at, l);
    if (len) *len = l;
    return c;
  }
  // Past the end ch gives 0x110000, above every scalar value, so it equals no character a caller
  // compares it with.
  char32_t ch() const { return eof() ? char32_t{0x110000} : char_at(pos_); }
  // Gives whether text remains after the step, so callers can advance and test for the end at
  // once.
  bool bump() {
    if (eof()) return false;
    size_t len = 0;
    char_at(pos_, &len);
    pos_ += len;
    return !eof();
  }
  bool bump_if(std::string_view prefix) {
    // Compared byte by byte, which suffices for the ASCII prefixes passed here.
    if (p_.substr(pos_).substr(0, prefix.size()) == prefix) {
      pos_ += prefix.size();
      return true;
    }
    return false;
  }
  bool is_prefix(std::string_view prefix) const { return p_.substr(pos_).substr(0, prefix.size()) == prefix; }
  std::optional<char32_t> peek() const {
    if (eof()) return std::nullopt;
    size_t len = 0;
    char_at(pos_, &len);
    // None when the current character is the last one.
    if (pos_ + len >= p_.size()) return std::nullopt;
    return char_at(pos_ + len);
  }
  // The next character after the current one, looking past whitespace in
  // verbose mode. As in regex-syntax, a comment is not skipped whole: the
  // first character after '#' that is not whitespace is what it gives, and
  // when only whitespace follows it gives the very next character.
  std::optional<char32_t> peek_space() const {
    if (!ignore_ws_) return peek();
    if (eof()) return std::nullopt;
    size_t len = 0;
    char_at(pos_, &len);
    size_t start = pos_ + len;
    bool in_comment = false;
    size_t at = start;
    while (at < p_.size()) {
      size_t l = 0;
      char32_t c = char_at(at, &l);
      if (unicode::is_white_space(c)) {
        at += l;
      } else if (!in_comment && c == '#') {
        in_comment = true;
        at += l;
      } else {
        start = at;
        break;
      }
    }
    if (start >= p_.size()) return std::nullopt;
    return char_at(start);
  }
  void bump_space() {
    if (!ignore_ws_) return;
    while (!eof()) {
      char32_t c = ch();
      if (unicode::is_white_space(c)) {
        bump();
      } else if (c == '#') {
        bump();
        while (!eof()) {
          char32_t d = ch();
          bump();
          if (d == '\n') break;
        }
      } else {
        break;
      }
    }
  }
  // Advances, skips verbose-mode space, and gives whether any text remains.
  bool bump_and_bump_space() {
    if (!bump()) return false;
    bump_space();
    return !eof();
  }

  // ---- nodes ----------------------------------------------------------
  // One level above the highest of `items`, within the nesting limit.
  template <class Node>
  uint32_t height_above(const std::vector<Node>& items) const {
    // Items of heights 2 and 5 give 6, which is refused when above kNestLimit.
    uint32_t h = 0;
    for (const Node& x : items) h = std::max<uint32_t>(h, x.height);
    check_height(h + 1);
    return h + 1;
  }
  // The node of `kind` over `items`; no node for none, the item itself for one.
  Ast join_into_ast(Ast::Kind kind, std::vector<Ast> items) {
    // No items give an Empty node of weight 0, which alternation_weight recognizes as an empty
    // branch.
    if (items.empty()) return Ast{};
    if (items.size() == 1) return std::move(items[0]);
    Ast a;
    a.kind = kind;
    a.height = static_cast<uint8_t>(height_above(items));
    a.weight = kind == Ast::Kind::Concat ? concat_weight(items) : alternation_weight(items);
    a.children = std::move(items);
    return a;
  }
  Ast concat_into_ast(std::vector<Ast> items) {
    // A run is never alone: it stands for a concatenation of its characters.
    if (items.size() == 1 && items[0].kind == Ast::Kind::Literals) {
      Ast a;
      a.kind = Ast::Kind::Concat;
      a.height = static_cast<uint8_t>(height_above(items));
      // The wrapper weighs what the run weighs, as the run already counts its joins.
      a.weight = items[0].weight;
      a.children = std::move(items);
      return a;
    }
    return join_into_ast(Ast::Kind::Concat, std::move(items));
  }

  static bool plain_literal(const Ast& a) {
    // A fixed \xNN escape may stand for a byte, so it stays its own Literal and never joins a run.
    return a.kind == Ast::Kind::Literal && a.lit.kind != LiteralKind::HexFixedX;
  }

  // Plain characters in a row gather into one Literals item.
  void push_item(std::vector<Ast>& concat, Ast item) {
    // The first plain character after another turns that Literal into a Literals run: "ab" becomes
    // one run weighing 3, "abc" one weighing 5, a character each and a join between neighbours.
    if (plain_literal(item) && !concat.empty() &&
        (plain_literal(concat.back()) || concat.back().kind == Ast::Kind::Literals)) {
      Ast& run = concat.back();
      if (run.kind == Ast::Kind::Literal) {
        const char32_t first = run.lit.c;
        // The Literal is rebuilt from a fresh node, so none of its fields carry over into the run.
        run = Ast{};
        run.kind = Ast::Kind::Literals;
        run.x().chars.push_back(first);
      }
      std::u32string& chars = run.x().chars;
      chars.push_back(item.lit.c);
      run.weight = static_cast<uint32_t>(std::min<uint64_t>(2 * chars.size() - 1, UINT32_MAX));
      return;
    }
    concat.push_back(std::move(item));
  }
  Ast alternation_into_ast(std::vector<Ast> items) { return join_into_ast(Ast::Kind::Alternation, std::move(items)); }
  Ast primitive_to_ast(Primitive prim) {
    Ast a;
    // Every primitive weighs 1: an assertion, a character, a dot or one class node.
    a.weight = 1;
    // What translating it charges against the tree bound: literals, "."
    // and Perl classes at least one node each (a Unicode class may have no
    // range at all).
    if (prim.kind != Primitive::Kind::Assertion && prim.kind != Primitive::Kind::Unicode) charge(1);
    switch (prim.kind) {
      case Primitive::Kind::Literal:
        a.kind = Ast::Kind::Literal;
        a.lit = prim.lit;
        break;
      case Primitive::Kind::Assertion:
        a.kind = Ast::Kind::Assertion;
        a.assertion = prim.assertion;
        break;
      case Primitive::Kind::Dot: a.kind = Ast::Kind::Dot; break;
      case Primitive::Kind::Unicode:
        a.kind = Ast::Kind::ClassUnicode;
        a.x().unicode = std::make_unique<ClassUnicode>(std::move(prim.unicode));
        break;
      case Primitive::Kind::Perl:
        a.kind = Ast::Kind::ClassPerl;
        a.perl = prim.perl;
        break;
    }
    return a;
  }

  // ---- groups and alternation -------------------------------------------
  std::vector<Ast> push_alternate(std::vector<Ast> concat) {
    // A branch is top-level when no group is open, with or without a top-level alternation.
    const bool top = groups_.empty() || (groups_.size() == 1 && groups_[0].is_alternation);
    Ast branch = concat_into_ast(std::move(concat));
    if (top) close_top_branch(branch);
    // A '|' joins the alternation already open at this level or opens one there.
    if (!groups_.empty() && groups_.back().is_alternation) {
      groups_.back().alts.push_back(std::move(branch));
    } else {
      GroupState s;
      s.is_alternation = true;
      s.alts.push_back(std::move(branch));
      groups_.push_back(std::move(s));
    }
    bump();
    // After '|' the next branch starts empty.
    return {};
  }

  std::vector<Ast> push_group(std::vector<Ast> concat) {
    Ast g = parse_group();
    if (g.kind == Ast::Kind::Flags) {
      // A bare flag group such as (?x) changes the mode for the rest of the enclosing group, which
      // restores its own saved mode at ')'; the node stays in the concatenation, weighing nothing.
      if (auto v = flag_state(std::as_const(g).x().flags, Flag::IgnoreWhitespace)) ignore_ws_ = *v;
      concat.push_back(std::move(g));
      return concat;
    }
    bool old = ignore_ws_;
    bool new_ws = old;
    if (g.group == GroupKind::NonCapturing) {
      // Only (?x:...) or (?-x:...) changes verbose mode inside a group; as_const reads the flags
      // without allocating extra for a group that has none.
      if (auto v = flag_state(std::as_const(g).x().flags, Flag::IgnoreWhitespace)) new_ws = *v;
    }
    GroupState s;
    s.concat = std::move(concat);
    s.group = std::move(g);
    s.old_ignore_ws = old;
    groups_.push_back(std::move(s));
    ++open_groups_;
    // Open groups count against the nesting limit as they open, before any height is known.
    check_height(open_groups_);
    // Set only after the old mode has been saved.
    ignore_ws_ = new_ws;
    return {};
  }

  std::vector<Ast> pop_group(std::vector<Ast> group_concat) {
    if (groups_.empty()) fail("unopened group: ')' without a matching '('");
    std::optional<std::vector<Ast>> alts;
    if (groups_.back().is_alternation) {
      alts = std::move(groups_.back().alts);
      groups_.pop_back();
      // The entry below an alternation must be its group; if there is none, or it is another
      // alternation, the ')' has no '('.
      if (groups_.empty() || groups_.back().is_alternation) fail("unopened group: ')' without a matching '('");
    }
    GroupState s = std::move(groups_.back());
    groups_.pop_back();
    --open_groups_;
    // Restored before stepping past ')', so what follows is read in the outer mode.
    ignore_ws_ = s.old_ignore_ws;
    bump();
    Ast child;
    if (alts) {
      alts->push_back(concat_into_ast(std::move(group_concat)));
      child = alternation_into_ast(std::move(*alts));
    } else {
      child = concat_into_ast(std::move(group_concat));
    }
    Ast g = std::move(s.group);
    const uint32_t h = child.height + 1;
    check_height(h);
    g.height = static_cast<uint8_t>(h);
    // A capture group stays even around nothing.
    g.weight = g.group == GroupKind::NonCapturing ? child.weight : std::max<uint32_t>(child.weight, 1);
    g.children.push_back(std::move(child));
    // The closed group joins the saved outer concatenation, which becomes current again.
    s.concat.push_back(std::move(g));
    return std::move(s.concat);
  }

  Ast pop_group_end(std::vector<Ast> concat) {
    Ast result;
    if (groups_.empty()) {
      // With no group or alternation open, the whole pattern is one concatenation.
      result = concat_into_ast(std::move(concat));
    } else if (groups_.back().is_alternation) {
      std::vector<Ast> alts = std::move(groups_.back().alts);
      groups_.pop_back();
      alts.push_back(concat_into_ast(std::move(concat)));
      result = alternation_into_ast(std::move(alts));
    } else {
      fail("unclosed group: '(' without a matching ')'");
    }
    // Anything left under the top-level alternation is a group never closed.
    if (!groups_.empty()) fail("unclosed group: '(' without a matching ')'");
    return result;
  }

  static std::optional<bool> flag_state(const Flags& flags, Flag f) {
    for (auto& [flag, on] : flags.items) {
      // The first entry wins; parse_flags refuses duplicates anyway.
      if (flag == f) return on;
    }
    return std::nullopt;
  }

  uint32_t next_capture_index() {
    // Indexes start at 1 and rise with each capture group in the order of its '('.
    if (capture_count_ == UINT32_MAX) fail("too many capture groups");
    return ++capture_count_;
  }

  // At '('. Gives a Flags node for "(?flags)" or a Group header otherwise.
  Ast parse_group() {
    bump();
    bump_space();
    // Look-around is refused first, since "?<=" and "?<!" also begin with the "?<" of a named
    // group.
    if (is_prefix("?=") || is_prefix("?!") || is_prefix("?<=") || is_prefix("?<!")) {
      fail("look-around assertions are not supported");
    }
    Ast g;
    g.kind = Ast::Kind::Group;
    if (bump_if("?P<") || bump_if("?<")) {
      g.group = GroupKind::CaptureName;
      g.capture_index = next_capture_index();
      g.x().name = parse_capture_name();
      return g;
    }
    if (bump_if("?")) {
      if (eof()) fail("unclosed group: '(' without a matching ')'");
      Flags flags = parse_flags();
      // parse_flags stops only at ':' or ')', so end is one of the two.
      char32_t end = ch();
      bump();
      if (end == ')') {
        // "(?)" sets no flag and is refused.
        if (flags.items.empty()) fail("repetition operator '?' without an operand");
        Ast f;
        f.kind = Ast::Kind::Flags;
        f.x().flags = std::move(flags);
        return f;
      }
      g.group = GroupKind::NonCapturing;
      // (?:...) without flags allocates no extra.
      if (!flags.items.empty()) g.x().flags = std::move(flags);
      return g;
    }
    g.group = GroupKind::CaptureIndex;
    g.capture_index = next_capture_index();
    return g;
  }

  std::string parse_capture_name() {
    if (eof()) fail("unexpected end of pattern in a group name");
    size_t start = pos_;
    // Reads up to '>'; pos_ == start marks the first character, which has the stricter rule.
    while (true) {
      char32_t c = ch();
      if (c == '>') break;
      if (!is_capture_char(c, pos_ == start)) fail("invalid character in a capture group name");
      if (!bump()) break;
    }
    size_t end = pos_;
    if (eof()) fail("unexpected end of pattern in a group name");
    bump();
    std::string name(p_.substr(start, end - start));
    if (name.empty()) fail("empty capture group name");
    // names_ holds every name seen so far in the pattern.
    if (!names_.insert(name).second) fail("duplicate capture group name '" + name + "'");
    return name;
  }

  Flags parse_flags() {
    Flags flags;
    bool negated = false;
    bool seen_negation = false;
    bool last_was_negation = false;
    std::vector<Flag> seen;
    // "i-sx" sets i on and s and x off: every flag after the single '-' is off. A second '-', a
    // repeated flag as in "i-i", or a '-' at the end is refused.
    while (ch() != ':' && ch() != ')') {
      char32_t c = ch();
      if (c == '-') {
        if (seen_negation) fail("repeated negation in a flag group");
        seen_negation = true;
        negated = true;
        last_was_negation = true;
      } else {
        last_was_negation = false;
        Flag f;
        switch (c) {
          case 'i': f = Flag::CaseInsensitive; break;
          case 'm': f = Flag::MultiLine; break;
          case 's': f = Flag::DotMatchesNewLine; break;
          case 'U': f = Flag::SwapGreed; break;
          case 'u': f = Flag::Unicode; break;
          case 'R': f = Flag::Crlf; break;
          case 'x': f = Flag::IgnoreWhitespace; break;
          default: fail("unrecognized flag");
        }
        if (std::find(seen.begin(), seen.end(), f) != seen.end()) fail("duplicate flag");
        seen.push_back(f);
        flags.items.push_back({f, !negated});
      }
      if (!bump()) fail("unexpected end of pattern in a flag group");
    }
    if (last_was_negation) fail("dangling '-' in a flag group");
    return flags;
  }

  // ---- repetition -------------------------------------------------------
  Ast take_operand(std::vector<Ast>& concat) {
    if (concat.empty()) fail("repetition operator without an operand");
    // A repetition after a run takes only its last character: with "abc*" the run becomes "ab",
    // weighing 3, and c is the operand; a run of two falls back to a single Literal. Runs keep no
    // literal kinds, so both are Verbatim.
    if (concat.back().kind == Ast::Kind::Literals) {
      // The operator takes the last character alone.
      Ast& run = concat.back();
      std::u32string& chars = run.x().chars;
      Ast a;
      a.kind = Ast::Kind::Literal;
      a.weight = 1;
      a.lit = Literal{chars.back(), LiteralKind::Verbatim};
      chars.pop_back();
      if (chars.size() == 1) {
        const char32_t only = chars[0];
        run = Ast{};
        run.kind = Ast::Kind::Literal;
        run.weight = 1;
        run.lit = Literal{only, LiteralKind::Verbatim};
      } else {
        run.weight = static_cast<uint32_t>(2 * chars.size() - 1);
      }
      return a;
    }
    Ast a = std::move(concat.back());
    concat.pop_back();
    // Nothing to repeat: a repetition right after a flag group such as (?i)*, or after an empty
    // node.
    if (a.kind == Ast::Kind::Empty || a.kind == Ast::Kind::Flags) fail("repetition operator without an operand");
    return a;
  }

  // For ?, * and + the counts are 0 and unused.
  Ast make_repetition(Ast child, RepKind kind, uint32_t min, uint32_t max, bool greedy) {
    Ast r;
    r.kind = Ast::Kind::Repetition;
    r.rep = kind;
    r.min = min;
    r.max = max;
    r.greedy = greedy;
    const uint32_t h = child.height + 1;
    check_height(h);
    r.height = static_cast<uint8_t>(h);
    // {0} and {0,0} vanish; any other count keeps at least one copy.
    const bool none = (kind == RepKind::Exactly || kind == RepKind::Bounded) && max == 0;
    r.weight = none ? 0 : child.weight;
    r.children.push_back(std::move(child));
    return r;
  }

  std::vector<Ast> parse_uncounted_repetition(std::vector<Ast> concat, RepKind kind) {
    Ast operand = take_operand(concat);
    bool greedy = true;
    // A '?' right after the operator makes it lazy; at the end of the pattern there is none to
    // read.
    if (bump() && ch() == '?') {
      greedy = false;
      bump();
    }
    concat.push_back(make_repetition(std::move(operand), kind, 0, 0, greedy));
    return concat;
  }

  uint32_t parse_decimal() {
    while (!eof() && unicode::is_white_space(ch())) bump();
    std::string digits;
    while (!eof() && ch() >= '0' && ch() <= '9') {
      digits.push_back(static_cast<char>(ch()));
      bump_and_bump_space();
    }
    while (!eof() && unicode::is_white_space(ch())) bump_and_bump_space();
    if (digits.empty()) fail("expected a decimal number in a repetition count");
    uint64_t v = 0;
    for (char d : digits) {
      // Checked digit by digit in 64 bits, so 4294967296 fails on its last digit and no value
      // wraps.
      v = v * 10 + static_cast<uint64_t>(d - '0');
      if (v > UINT32_MAX) fail("repetition count too large (at most 4294967295)");
    }
    return static_cast<uint32_t>(v);
  }

  std::vector<Ast> parse_counted_repetition(std::vector<Ast> concat) {
    Ast operand = take_operand(concat);
    // Steps past '{'; one of {n}, {n,} and {n,m} follows.
    if (!bump_and_bump_space()) fail("unclosed counted repetition");
    uint32_t lo = parse_decimal();
    uint32_t hi = lo;
    RepKind kind = RepKind::Exactly;
    if (eof()) fail("unclosed counted repetition");
    if (ch() == ',') {
      if (!bump_and_bump_space()) fail("unclosed counted repetition");
      // "{n,}" has no upper bound, so it is AtLeast.
      if (ch() != '}') {
        hi = parse_decimal();
        kind = RepKind::Bounded;
      } else {
        kind = RepKind::AtLeast;
      }
    }
    if (eof() || ch() != '}') fail("unclosed counted repetition");
    bool greedy = true;
    if (bump_and_bump_space() && ch() == '?') {
      greedy = false;
      bump();
    }
    // {3,2} is refused; for {n} both bounds are equal.
    if (kind == RepKind::Bounded && lo > hi) fail("invalid repetition range: the minimum exceeds the maximum");
    concat.push_back(make_repetition(std::move(operand), kind, lo, hi, greedy));
    return concat;
  }

  // ---- primitives and escapes -------------------------------------------
  Primitive parse_primitive() {
    Primitive prim;
    char32_t c = ch();
    switch (c) {
      case '\\': return parse_escape();
      case '.':
        prim.kind = Primitive::Kind::Dot;
        bump();
        return prim;
      case '^':
        prim.kind = Primitive::Kind::Assertion;
        prim.assertion = AssertionKind::StartLine;
        bump();
        return prim;
      case '$':
        prim.kind = Primitive::Kind::Assertion;
        prim.assertion = AssertionKind::EndLine;
        bump();
        return prim;
      default:
        prim.lit = Literal{c, LiteralKind::Verbatim};
        bump();
        return prim;
    }
  }

  Primitive parse_escape() {
    if (!bump()) fail("incomplete escape sequence at the end of the pattern");
    char32_t c = ch();
    Primitive prim;
    // Digits never start an escape here, so \1 or \0 is refused.
    if (c >= '0' && c <= '9') fail("backreferences and octal escapes are not supported");
    if (c == 'x' || c == 'u' || c == 'U') {
      prim.lit = parse_hex();
      return prim;
    }
    if (c == 'p' || c == 'P') {
      prim.kind = Primitive::Kind::Unicode;
      prim.unicode = parse_unicode_class();
      return prim;
    }
    if (c == 'd' || c == 's' || c == 'w' || c == 'D' || c == 'S' || c == 'W') {
      bump();
      prim.kind = Primitive::Kind::Perl;
      prim.perl.negated = c == 'D' || c == 'S' || c == 'W';
      prim.perl.kind = (c == 'd' || c == 'D')   ? PerlKind::Digit
                       : (c == 's' || c == 'S') ? PerlKind::Space
                                                : PerlKind::Word;
      return prim;
    }
    // Steps past the escaped character for every remaining case.
    bump();
    if (is_escapeable_character(c)) {
      prim.lit = Literal{c, LiteralKind::Escaped};
      return prim;
    }
    auto special = [&](char32_t v) {
      prim.lit = Literal{v, LiteralKind::Escaped};
      return prim;
    };
    auto assertion = [&](AssertionKind k) {
      prim.kind = Primitive::Kind::Assertion;
      prim.assertion = k;
      return prim;
    };
    switch (c) {
      case 'a': return special(0x07);
      case 'f': return special(0x0C);
      case 't': return special('\t');
      case 'n': return special('\n');
      case 'r': return special('\r');
      case 'v': return special(0x0B);
      case 'A': return assertion(AssertionKind::StartText);
      case 'z': return assertion(AssertionKind::EndText);
      case 'b': {
        AssertionKind k = AssertionKind::WordBoundary;
        // \b{ is a special word boundary only when a letter or '-' follows; otherwise \b stands
        // alone and '{' then starts a counted repetition of it.
        if (!eof() && ch() == '{') {
          if (auto special_kind = maybe_parse_special_word_boundary()) k = *special_kind;
        }
        return assertion(k);
      }
      case 'B': return assertion(AssertionKind::NotWordBoundary);
      case '<': return assertion(AssertionKind::WordStartAngle);
      case '>': return assertion(AssertionKind::WordEndAngle);
      default: fail("unrecognized escape sequence");
    }
  }

  std::optional<AssertionKind> maybe_parse_special_word_boundary() {
    auto valid = [](char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; };
    // start is the '{', to return to when no name follows.
    size_t start = pos_;
    if (!bump_and_bump_space()) fail("unexpected end of pattern after '\\b{'");
    if (!valid(ch())) {
      pos_ = start;
      return std::nullopt;
    }
    std::string name;
    while (!eof() && valid(ch())) {
      name.push_back(static_cast<char>(ch()));
      bump_and_bump_space();
    }
    if (eof() || ch() != '}') fail("unclosed special word boundary");
    bump();
    if (name == "start") return AssertionKind::WordStart;
    if (name == "end") return AssertionKind::WordEnd;
    if (name == "start-half") return AssertionKind::WordStartHalf;
    if (name == "end-half") return AssertionKind::WordEndHalf;
    fail("unrecognized special word boundary '" + name + "'");
  }

  Literal parse_hex() {
    char32_t which = ch();
    int digits = which == 'x' ? 2 : which == 'u' ? 4 : 8;
    if (!bump_and_bump_space()) fail("incomplete hexadecimal escape");
    std::string hex;
    bool brace = ch() == '{';
    if (brace) {
      // In verbose mode space between digits is skipped.
      while (bump_and_bump_space() && ch() != '}') {
        if (!is_hex(ch())) fail("invalid hexadecimal digit");
        hex.push_back(static_cast<char>(ch()));
      }
      if (eof()) fail("incomplete hexadecimal escape");
      bump_and_bump_space();
      if (hex.empty()) fail("empty hexadecimal escape");
    } else {
      for (int i = 0; i < digits; ++i) {
        if (i > 0 && !bump_and_bump_space()) fail("incomplete hexadecimal escape");
        if (!is_hex(ch())) fail("invalid hexadecimal digit");
        hex.push_back(static_cast<char>(ch()));
      }
      bump_and_bump_space();
    }
    uint64_t v = 0;
    for (char d : hex) {
      // d | 0x20 lowers A..F, so 'B' and 'b' both give 11.
      v = v * 16 + static_cast<uint64_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
      if (v > UINT32_MAX) fail("hexadecimal escape is not a Unicode scalar value");
    }
    // Surrogates and values above U+10FFFF are refused.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) fail("hexadecimal escape is not a Unicode scalar value");
    Literal lit{static_cast<char32_t>(v), LiteralKind::HexOther};
    // Only the braceless \xNN is HexFixedX, the form Literal::byte may read as a byte: \x41 is
    // HexFixedX, \x{41} is HexOther.
    if (which == 'x' && !brace) lit.kind = LiteralKind::HexFixedX;
    return lit;
  }

  ClassUnicode parse_unicode_class() {
    ClassUnicode cls;
    cls.negated = ch() == 'P';
    if (!bump_and_bump_space()) fail("incomplete Unicode class escape");
    if (ch() == '{') {
      std::string name;
      while (bump_and_bump_space() && ch() != '}') utf8::append(name, ch());
      if (eof()) fail("unclosed Unicode class name");
      bump();
      size_t i;
      // "!=" is tried before '=' because a name holding "!=" also holds '=': \p{sc!=Grek} gives
      // name sc, value Grek and not_equal. ':' and '=' both separate a name from its value.
      if ((i = name.find("!=")) != std::string::npos) {
        cls.has_value = true;
        cls.not_equal = true;
        cls.name = name.substr(0, i);
        cls.value = name.substr(i + 2);
      } else if ((i = name.find(':')) != std::string::npos) {
        cls.has_value = true;
        cls.name = name.substr(0, i);
        cls.value = name.substr(i + 1);
      } else if ((i = name.find('=')) != std::string::npos) {
        cls.has_value = true;
        cls.name = name.substr(0, i);
        cls.value = name.substr(i + 1);
      } else {
        cls.name = std::move(name);
      }
      return cls;
    }
    // A one-letter form such as \pL names the class by that letter.
    char32_t c = ch();
    if (c == '\\') fail("invalid Unicode class name");
    bump_and_bump_space();
    utf8::append(cls.name, c);
    return cls;
  }

  // ---- bracket classes --------------------------------------------------
  ClassSetItem union_into_item(std::vector<ClassSetItem> items) {
    // No items give an Empty item, as for the empty side of [a&&].
    if (items.empty()) return ClassSetItem{};
    if (items.size() == 1) return std::move(items[0]);
    ClassSetItem u;
    u.kind = ClassSetItem::Kind::Union;
    u.height = height_above(items);
    u.items = std::move(items);
    return u;
  }

  ClassSet set_of(ClassSetItem item) {
    ClassSet s;
    s.height = item.height;
    s.item = std::move(item);
    return s;
  }

  std::unique_ptr<ClassBracketed> parse_set_class() {
    std::vector<ClassSetItem> current;
    while (true) {
      bump_space();
      if (eof()) fail("unclosed character class");
      char32_t c = ch();
      if (c == '[') {
        // A '[' inside an open class may start [:name:]; the first '[' always opens the outermost
        // class.
        if (!classes_.empty()) {
          if (auto a = maybe_parse_ascii_class()) {
            ClassSetItem item;
            item.kind = ClassSetItem::Kind::Ascii;
            item.ascii = *a;
            current.push_back(std::move(item));
            continue;
          }
        }
        current = push_class_open(std::move(current));
      } else if (c == ']') {
        std::unique_ptr<ClassBracketed> done;
        current = pop_class(std::move(current), done);
        if (done) return done;
      } else if (c == '&' && peek() == U'&') {
        pos_ += 2;
        current = push_class_op(ClassOp::Intersection, std::move(current));
      } else if (c == '-' && peek() == U'-') {
        pos_ += 2;
        current = push_class_op(ClassOp::Difference, std::move(current));
      } else if (c == '~' && peek() == U'~') {
        pos_ += 2;
        current = push_class_op(ClassOp::SymmetricDifference, std::move(current));
      } else {
        // Anything else is a single item or a range.
        current.push_back(parse_set_class_range());
      }
    }
  }

  std::vector<ClassSetItem> push_class_open(std::vector<ClassSetItem> parent) {
    if (!bump_and_bump_space()) fail("unclosed character class");
    bool negated = false;
    if (ch() == '^') {
      negated = true;
      if (!bump_and_bump_space()) fail("unclosed character class");
    }
    std::vector<ClassSetItem> nested;
    // Leading '-' characters are literals: [-a] holds '-' and 'a'.
    while (ch() == '-') {
      ClassSetItem item;
      item.kind = ClassSetItem::Kind::Literal;
      item.lit = Literal{'-', LiteralKind::Verbatim};
      nested.push_back(std::move(item));
      if (!bump_and_bump_space()) fail("unclosed character class");
    }
    // A ']' first, with no leading '-', is a literal too: []a] holds ']' and 'a'.
    if (nested.empty() && ch() == ']') {
      ClassSetItem item;
      item.kind = ClassSetItem::Kind::Literal;
      item.lit = Literal{']', LiteralKind::Verbatim};
      nested.push_back(std::move(item));
      if (!bump_and_bump_space()) fail("unclosed character class");
    }
    ClassState s;
    s.parent_union = std::move(parent);
    s.negated = negated;
    classes_.push_back(std::move(s));
    ++open_classes_;
    // Open classes count against the nesting limit as they open.
    check_height(open_classes_);
    // The new class's items start with those literals, while the parent's items wait in the
    // ClassState.
    return nested;
  }

  ClassSet pop_class_op(ClassSet rhs) {
    // A pending operator takes rhs as its right operand, so operators bind left to right with
    // equal rank: [a-z&&b-y--c] is ((a-z && b-y) -- c).
    if (classes_.empty() || !classes_.back().is_op) return rhs;
    ClassState s = std::move(classes_.back());
    classes_.pop_back();
    ClassSet op;
    op.is_op = true;
    op.op = s.op;
    op.height = std::max(s.lhs.height, rhs.height) + 1;
    check_height(op.height);
    op.lhs = std::make_unique<ClassSet>(std::move(s.lhs));
    op.rhs = std::make_unique<ClassSet>(std::move(rhs));
    return op;
  }

  std::vector<ClassSetItem> push_class_op(ClassOp kind, std::vector<ClassSetItem> current) {
    ClassSet lhs = pop_class_op(set_of(union_into_item(std::move(current))));
    ClassState s;
    s.is_op = true;
    s.op = kind;
    s.lhs = std::move(lhs);
    classes_.push_back(std::move(s));
    return {};
  }

  std::vector<ClassSetItem> pop_class(std::vector<ClassSetItem> current, std::unique_ptr<ClassBracketed>& done) {
    ClassSet set = pop_class_op(set_of(union_into_item(std::move(current))));
    // Once the pending operator is resolved, the top entry is the bracket being closed.
    ClassState s = std::move(classes_.back());
    classes_.pop_back();
    --open_classes_;
    bump();
    auto br = std::make_unique<ClassBracketed>();
    br->negated = s.negated;
    uint32_t h = set.height + 1;
    check_height(h);
    br->kind = std::make_unique<ClassSet>(std::move(set));
    // The outermost class is done; a nested one becomes a Bracketed item of its parent, whose
    // items become current again.
    if (classes_.empty()) {
      done = std::move(br);
      return {};
    }
    ClassSetItem item;
    item.kind = ClassSetItem::Kind::Bracketed;
    item.height = h;
    item.bracketed = std::move(br);
    s.parent_union.push_back(std::move(item));
    return std::move(s.parent_union);
  }

  std::optional<ClassAscii> maybe_parse_ascii_class() {
    size_t start = pos_;
    // Any mismatch rewinds to the '[', which then opens a nested class: [[:foo:]] reads as a
    // nested class of its characters.
    auto back = [&]() -> std::optional<ClassAscii> {
      pos_ = start;
      return std::nullopt;
    };
    if (!bump() || ch() != ':') return back();
    if (!bump()) return back();
    bool negated = false;
    if (ch() == '^') {
      negated = true;
      if (!bump()) return back();
    }
    size_t name_start = pos_;
    // Scans to the next ':'; reaching the end first means no ASCII class.
    while (ch() != ':' && bump()) {
    }
    if (eof()) return back();
    std::string_view name = p_.substr(name_start, pos_ - name_start);
    if (!bump_if(":]")) return back();
    auto kind = ascii_kind(name);
    if (!kind) return back();
    return ClassAscii{*kind, negated};
  }

  ClassSetItem parse_set_class_range() {
    Primitive prim1 = parse_set_class_item();
    bump_space();
    if (eof()) fail("unclosed character class");
    // A '-' followed, after verbose-mode space, by ']' or '-' starts no range: [a-] holds 'a' and
    // '-', and in [a--b] the "--" is a difference.
    if (ch() != '-' || peek_space() == U']' || peek_space() == U'-') return into_class_set_item(std::move(prim1));
    if (!bump_and_bump_space()) fail("unclosed character class");
    Primitive prim2 = parse_set_class_item();
    ClassSetItem item;
    item.kind = ClassSetItem::Kind::Range;
    item.lit = into_class_literal(prim1);
    item.lit_end = into_class_literal(prim2);
    // Ends are compared as code points, so [z-a] is refused.
    if (item.lit.c > item.lit_end.c) fail("invalid class range: the start exceeds the end");
    return item;
  }

  Primitive parse_set_class_item() {
    // Escapes in a class use the same escape reader; any other character is itself.
    if (ch() == '\\') return parse_escape();
    Primitive prim;
    prim.lit = Literal{ch(), LiteralKind::Verbatim};
    bump();
    return prim;
  }

  ClassSetItem into_class_set_item(Primitive prim) {
    ClassSetItem item;
    switch (prim.kind) {
      case Primitive::Kind::Literal:
        item.kind = ClassSetItem::Kind::Literal;
        item.lit = prim.lit;
        return item;
      case Primitive::Kind::Unicode:
        item.kind = ClassSetItem::Kind::Unicode;
        item.unicode = std::make_unique<ClassUnicode>(std::move(prim.unicode));
        return item;
      case Primitive::Kind::Perl:
        item.kind = ClassSetItem::Kind::Perl;
        item.perl = prim.perl;
        return item;
      // Assertions such as \b or \A cannot stand in a class.
      default: fail("this escape is not allowed in a character class");
    }
  }

  Literal into_class_literal(const Primitive& prim) {
    // Both ends must be characters, so [a-\d] is refused.
    if (prim.kind != Primitive::Kind::Literal) fail("invalid class range: both ends must be single characters");
    return prim.lit;
  }

  // A view, so the pattern's text must outlive the parser.
  std::string_view p_;
  size_t pos_ = 0;
  bool ignore_ws_ = false;
  // The last capture index given out.
  uint32_t capture_count_ = 0;
  std::unordered_set<std::string> names_;
  std::vector<GroupState> groups_;
  uint32_t open_groups_ = 0;
  std::vector<ClassState> classes_;
  uint32_t open_classes_ = 0;
  uint64_t charged_ = 0;
  uint32_t best_branch_ = 0;
  uint64_t branch_sum_ = 0;  // complete top-level branches: weight (at least 1) and a join each
  bool empty_branch_ = false;
  std::vector<uint64_t> top_sums_{0};  // [i]: weight and joins of the top-level items before i
};

// The offset of the first byte that does not start well-formed UTF-8.
std::optional<size_t> invalid_utf8_at(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    char32_t c = utf8::decode(s, pos, len);
    // The decoder gives U+FFFD for malformed input; only a U+FFFD actually written as its
    // three-byte encoding is accepted.
    if (c == 0xFFFD && s.substr(pos, 3) != "\xEF\xBF\xBD") return pos;
    pos += len;
  }
  return std::nullopt;
}

}  // namespace

Result<ast::Ast> parse_pattern(std::string_view pattern) {
  // Checked first, so the parser never decodes malformed text.
  if (auto at = invalid_utf8_at(pattern)) {
    return Err{"regex parse error at offset " + std::to_string(*at) + ": the pattern is not valid UTF-8"};
  }
  // Every failure during reading is a thrown Failure, turned into an Err here.
  try {
    Parser parser(pattern);
    ast::Ast tree = parser.run();
    // Read whole, the last item is final too.
    if (tree.weight > kMaxAutomatonWeight) return Err{automaton_too_large_message()};
    return tree;
  } catch (const Failure& f) {
    return Err{f.message};
  }
}

}  // namespace tavrel::regex::parse
