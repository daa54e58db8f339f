/*
 * Checks the regex pattern reader and writer against a JSONL vectors file and against single
 * pinned cases. A small hand-written parser turns each vectors line into string and boolean
 * fields. Each pattern is read with Regex::from_str, printed in a compact prefix notation, and
 * compared with the expected tree and with the text to_pattern writes back. Further tests cover
 * set negation around U+D7FF and U+E000, Unicode property names, writer escaping, size and nesting
 * limits with their exact messages, the reader's running weight against the translated size, and
 * random input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <random>

#include "regex/parse/from_hir.h"
#include "regex/parse/parser.h"
#include "regex/parse/translate.h"
#include "regex/regex.h"
#include "regex/to_pattern.h"
#include "regex/utf8.h"

using tavrel::regex::Kind;
using tavrel::regex::Regex;
using tavrel::regex::ops::to_pattern;

namespace {

// One line of the vectors file: string fields and booleans only.
struct Line {
  // Fields whose value is a JSON string, keyed by field name; a key that appears twice keeps the
  // later value.
  std::map<std::string, std::string> strings;
  // Fields whose value is true or false; the tests only ask whether a key such as "error" is
  // present, never its value.
  std::map<std::string, bool> flags;
};

// Reads the JSON string whose opening quote is at s[i] and appends its decoded text to out,
// leaving i just past the closing quote. It returns false with i unchanged when s[i] is not a
// quote, and i must index a character of s.
bool parse_json_string(const std::string& s, size_t& i, std::string& out) {
  if (s[i] != '"') return false;
  ++i;
  // Only an unescaped quote or the end of s ends the string; an escaped quote is consumed by the
  // switch below.
  while (i < s.size() && s[i] != '"') {
    char c = s[i++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    char e = s[i++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'u': {
        uint32_t v = std::stoul(s.substr(i, 4), nullptr, 16);
        i += 4;
        if (v >= 0xD800 && v <= 0xDBFF && s.compare(i, 2, "\\u") == 0) {
          uint32_t lo = std::stoul(s.substr(i + 2, 4), nullptr, 16);
          i += 6;
          v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        }
        // The resulting code point is written to out as UTF-8.
        tavrel::regex::utf8::append(out, v);
        break;
      }
      default: out.push_back(e); break;
    }
  }
  // Steps over the closing quote.
  ++i;
  return true;
}

// Reads one line of the form {"key": value, ...} into a Line. Braces, commas, colons and spaces
// are skipped rather than checked. A value that is neither a string nor true or false stops the
// reading and keeps the fields read so far.
Line parse_line(const std::string& s) {
  Line line;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '{' || s[i] == '}' || s[i] == ':')) ++i;
  };
  while (true) {
    skip();
    if (i >= s.size()) break;
    std::string key;
    if (!parse_json_string(s, i, key)) break;
    skip();
    // After a key, a quote starts a string value; otherwise the bare literal true or false is
    // expected.
    if (s[i] == '"') {
      std::string value;
      parse_json_string(s, i, value);
      line.strings[key] = value;
    } else if (s.compare(i, 4, "true") == 0) {
      line.flags[key] = true;
      i += 4;
    } else if (s.compare(i, 5, "false") == 0) {
      line.flags[key] = false;
      i += 5;
    } else {
      break;
    }
  }
  return line;
}

// The directory comes from the TAVREL_TESTDATA_DIR macro, which the build has to define.
const std::string kVectorPath = std::string(TAVREL_TESTDATA_DIR) + "/regex/patterns.jsonl";

std::vector<Line> load_vectors() {
  // Binary mode hands each line to the parser byte for byte. Blank lines are skipped, so a
  // trailing newline adds no empty Line. If the file cannot be opened, the result is an empty
  // vector.
  std::ifstream in(kVectorPath, std::ios::binary);
  std::vector<Line> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty()) lines.push_back(parse_line(text));
  }
  return lines;
}

// Lowercase hex with no prefix or leading zeros: 'a' gives "61" and U+10FFFF gives "10ffff".
std::string hex(char32_t c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(c));
  return buf;
}

// The tree in the vectors' notation, written without recursion.
std::string notation(const Regex& r) {
  // Each stack entry is either a node still to print or, when node is null, fixed text to append.
  // Children and text are pushed in reverse so that they pop in reading order. Concat(a, b) pushes
  // ")", b, " ", a, and the output is "(. c61 c62)". Because the walk uses no recursion, very deep
  // trees cannot overflow the call stack.
  struct Step {
    const Regex* node;
    const char* text;
  };
  std::string out;
  std::vector<Step> stack{{&r, nullptr}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    if (!s.node) {
      out += s.text;
      continue;
    }
    const Regex& n = *s.node;
    // Leaves print as E for the empty language, e for epsilon, c<hex> for a character and
    // r<lo>-<hi> for a range. Inner nodes print as "(. l r)", "(| l r)" and "(* child)".
    switch (n.kind()) {
      case Kind::Empty: out += "E"; break;
      case Kind::Epsilon: out += "e"; break;
      case Kind::Char: out += "c" + hex(n.ch()); break;
      case Kind::Range: out += "r" + hex(n.lo()) + "-" + hex(n.hi()); break;
      case Kind::Concat:
      case Kind::Union:
        out += n.is(Kind::Concat) ? "(. " : "(| ";
        stack.push_back({nullptr, ")"});
        stack.push_back({&n.right(), nullptr});
        stack.push_back({nullptr, " "});
        stack.push_back({&n.left(), nullptr});
        break;
      case Kind::Star:
        out += "(* ";
        stack.push_back({nullptr, ")"});
        stack.push_back({&n.child(), nullptr});
        break;
    }
  }
  return out;
}

// A parse failure comes back as text starting with "ERROR: ", so a comparison against an expected
// tree fails and shows the parser's message.
std::string tree_of(std::string_view pattern) {
  auto r = Regex::from_str(pattern);
  if (!r) return "ERROR: " + r.error();
  return notation(*r);
}

}  // namespace

TEST(RegexPattern, EveryVectorAgrees) {
  // Checking readability first makes a missing file fail with its path, instead of as a line count
  // of zero.
  ASSERT_TRUE(std::ifstream(kVectorPath).good()) << "cannot read the test vectors: " << kVectorPath;
  std::vector<Line> lines = load_vectors();
  // The counts 662, 532 and 130 pin the vectors file's content, so adding or removing a line means
  // changing them.
  ASSERT_EQ(lines.size(), 662u) << kVectorPath;
  size_t accepted = 0, rejected = 0;
  for (const Line& line : lines) {
    ASSERT_TRUE(line.strings.count("pattern"));
    const std::string& pattern = line.strings.at("pattern");
    auto r = Regex::from_str(pattern);
    // A line carrying "error", true or false, must be refused with a non-empty message; its other
    // fields are not read.
    if (line.flags.count("error")) {
      ++rejected;
      EXPECT_FALSE(r.ok()) << "accepted: " << pattern;
      if (!r.ok()) {
        EXPECT_FALSE(r.error().empty());
      }
      continue;
    }
    ++accepted;
    // Accepted lines must carry both "tree" and "to_pattern"; at() throws if either is absent.
    if (!r.ok()) {
      ADD_FAILURE() << "rejected: " << pattern << ": " << r.error();
      continue;
    }
    EXPECT_EQ(notation(*r), line.strings.at("tree")) << "pattern: " << pattern;
    EXPECT_EQ(to_pattern(*r), line.strings.at("to_pattern")) << "pattern: " << pattern;
  }
  EXPECT_EQ(accepted, 532u);
  EXPECT_EQ(rejected, 130u);
}

// Where regex-syntax 0.8.4 itself goes wrong, the sound result is built.
TEST(RegexPattern, SoundResultsWhereTheReferenceErrs) {
  // Each pair is a pattern and the exact notation it must produce; every expected range keeps lo
  // no greater than hi.
  const std::pair<const char*, const char*> cases[] = {
      // Negating a set with a range ending at U+D7FF and one starting at
      // U+E000 must not invent the reversed range D7FF-E000.
      {"[^\\x{D7FF}\\x{E000}]", "(| r0-d7fe re001-10ffff)"},
      {"[^\\x{0}-\\x{D7FF}\\x{E000}-\\x{10FFFF}]", "E"},
      {"(?i)[^\\x{D7FF}\\x{E000}]", "(| r0-d7fe re001-10ffff)"},
      {"[[^\\x{D7FF}\\x{E000}]a]", "(| r0-d7fe re001-10ffff)"},
      {"[[^\\x{D7FF}\\x{E000}]&&\\x{D7FF}]", "E"},
      // Back to the two characters: one range whose only scalar values
      // are U+D7FF and U+E000.
      {"[^[^\\x{D7FF}\\x{E000}]]", "rd7ff-e000"},
      {"[^\\x{D7FF}\\p{Co}]", "(| (| (| r0-d7fe rf900-effff) rffffe-fffff) r10fffe-10ffff)"},
      // != negates.
      {"\\p{gc!=Zs}",
       "(| (| (| (| (| (| (| r0-1f r21-9f) ra1-167f) r1681-1fff) r200b-202e) r2030-205e) r2060-2fff) r3001-10ffff)"},
      {"\\p{sc!=Ogham}", "(| r0-167f r169d-10ffff)"},
      {"\\P{sc!=Ogham}", "r1680-169c"},
      // Already sound in the reference; kept as a guard.
      {"[\\x{0}-\\x{10FFFF}--\\x{D7FF}\\x{E000}]", "(| r0-d7fe re001-10ffff)"},
      {"[\\x{0}-\\x{10FFFF}~~\\x{D7FF}\\x{E000}]", "(| r0-d7fe re001-10ffff)"},
      {"[^\\x{D7FF}-\\x{E000}]", "(| r0-d7fe re001-10ffff)"},
  };
  // A refused pattern shows up here as ERROR text that differs from the expected tree.
  for (auto [pattern, tree] : cases) EXPECT_EQ(tree_of(pattern), tree) << pattern;
  // Unassigned ends at U+D7FF and Private_Use starts at U+E000.
  std::string complement = tree_of("[^\\p{Cn}\\p{Co}]");
  // The complement must not hold a single range that bridges those two ends across the surrogate
  // block.
  EXPECT_EQ(complement.find("rd7ff-e000"), std::string::npos);
  // Negating a union and subtracting from a negation must give the identical tree, not only the
  // same set.
  EXPECT_EQ(complement, tree_of("[\\P{Cn}--\\p{Co}]"));
}

TEST(RegexPattern, ReaderEdgeCases) {
  // These trees show how the reader builds its expressions. Literals nest to the left. Counted
  // repetition starts from e and appends copies, so a{3} is ((e a) a) a. The optional copies in
  // a{1,3} each become (e|a). Anchors become e, groups leave no node, and a lazy a*? gives the
  // same tree as a*.
  const std::pair<const char*, const char*> cases[] = {
      {"", "e"},
      {"abc", "(. (. c61 c62) c63)"},
      {"ab|cd", "(| (. c61 c62) (. c63 c64))"},
      {"[a-z]", "r61-7a"},
      {".", "(| r0-9 rb-10ffff)"},
      {"a*", "(* c61)"},
      {"a*?", "(* c61)"},
      {"a+", "(. c61 (* c61))"},
      {"a?", "(| e c61)"},
      {"a{2,}", "(. (. (. e c61) c61) (* c61))"},
      {"a{3}", "(. (. (. e c61) c61) c61)"},
      {"a{1,3}", "(. (. e c61) (. (. e (| e c61)) (| e c61)))"},
      {"(a)", "c61"},
      {"^a$", "(. (. e c61) e)"},
      // Beyond the vectors: verbose digits, flags scoped to groups.
      {"(?x)a{1 2}", "(. (. (. (. (. (. (. (. (. (. (. (. e c61) c61) c61) c61) c61) c61) c61) c61) c61) c61) c61) c61)"},
      {"(?x:a b)c d", "(. (. (. (. c61 c62) c63) c20) c64)"},
      {"(?x)[a- ]", "(| c2d c61)"},
      {"(?i:a)|(?i:b)", "(| r41-42 r61-62)"},
      {"a(?i)|b", "(| c61 (| c42 c62))"},
      {"\\p{Other_Alphabetic}", nullptr},
  };
  for (auto [pattern, tree] : cases) {
    // Entries with no expected tree are skipped; \p{Other_Alphabetic} is checked in
    // UnicodePropertiesByLooseName.
    if (!tree) continue;
    EXPECT_EQ(tree_of(pattern), tree) << pattern;
  }
  // Every pattern here must be refused with a message that starts with "regex parse error", which
  // rfind at position 0 tests. The list covers unbalanced groups, reversed bounds, unsupported
  // properties, non-Unicode escapes and invalid UTF-8 bytes in the pattern itself.
  for (const char* bad : {"(a", "a)", "(?!)", "a{2,1}", "\\p{gc=Cs}", "\\p{isc}", "\\p{Age}", "\\p{Bidi_Class=L}",
                          "\\p{gcb=Other}", "\\p{Hrkt}",
                          // Looking for a range end, verbose mode peeks into a comment.
                          "(?x)[a-#x\n]", "(?-u)\\xe9", "(?-u)[\\x{e9}]", "\xff", "a\xc3"}) {
    auto r = Regex::from_str(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().rfind("regex parse error", 0), 0u) << r.error();
  }
}

TEST(RegexPattern, UnicodePropertiesByLooseName) {
  // Every binary property the syntax knows exists and is not empty.
  for (const char* name :
       {"ASCII_Hex_Digit", "Alphabetic", "Bidi_Control", "Bidi_Mirrored", "Case_Ignorable", "Cased",
        "Changes_When_Casefolded", "Changes_When_Casemapped", "Changes_When_Lowercased", "Changes_When_Titlecased",
        "Changes_When_Uppercased", "Dash", "Default_Ignorable_Code_Point", "Deprecated", "Diacritic", "Emoji",
        "Emoji_Component", "Emoji_Modifier", "Emoji_Modifier_Base", "Emoji_Presentation", "Extended_Pictographic",
        "Extender", "Grapheme_Base", "Grapheme_Extend", "Grapheme_Link", "Hex_Digit", "Hyphen", "IDS_Binary_Operator",
        "IDS_Trinary_Operator", "ID_Continue", "ID_Start", "Ideographic", "Join_Control", "Logical_Order_Exception",
        "Lowercase", "Math", "Noncharacter_Code_Point", "Other_Alphabetic", "Other_Default_Ignorable_Code_Point",
        "Other_Grapheme_Extend", "Other_ID_Continue", "Other_ID_Start", "Other_Lowercase", "Other_Math",
        "Other_Uppercase", "Pattern_Syntax", "Pattern_White_Space", "Prepended_Concatenation_Mark", "Quotation_Mark",
        "Radical", "Regional_Indicator", "Sentence_Terminal", "Soft_Dotted", "Terminal_Punctuation",
        "Unified_Ideograph", "Uppercase", "Variation_Selector", "White_Space", "XID_Continue", "XID_Start"}) {
    // Each property must parse, with no ERROR prefix, and must not be the empty language E.
    std::string tree = tree_of(std::string("\\p{") + name + "}");
    EXPECT_NE(tree.rfind("ERROR", 0), 0u) << name << ": " << tree;
    EXPECT_NE(tree, "E") << name;
  }
  // Each pair is two spellings that must produce the identical tree. They differ in short names,
  // case, spaces, hyphens, an "is" prefix, age values, and a lone sc, lc or cf read as a general
  // category.
  const std::pair<const char*, const char*> same[] = {
      {"\\p{OAlpha}", "\\p{Other_Alphabetic}"},
      {"\\p{IS other-alphabetic}", "\\p{Other_Alphabetic}"},
      {"\\p{age=V1_1}", "\\p{Age=1.1}"},
      {"\\p{Assigned}", "\\P{Cn}"},
      {"\\p{sc=greek}", "\\p{Greek}"},
      {"\\p{Script_Extensions:Greek}", "\\p{scx=Grek}"},
      {"\\p{cf}", "\\p{gc=Format}"},
      {"\\p{lc}", "\\p{Cased_Letter}"},
      {"\\p{sc}", "\\p{Currency_Symbol}"},
      {"\\p{word_break=ALetter}", "\\p{WB=LE}"},
  };
  for (auto [a, b] : same) EXPECT_EQ(tree_of(a), tree_of(b)) << a << " vs " << b;
  // Script extensions are a superset of the script.
  EXPECT_NE(tree_of("\\p{scx=Greek}"), tree_of("\\p{sc=Greek}"));
}

TEST(RegexPattern, WriterEdgeCases) {
  // to_pattern parenthesizes a starred concatenation or star but not a starred range. It escapes
  // metacharacters and writes a one-character range as that character. Empty is written as (?!),
  // which the reader refuses, so Empty does not survive a round trip.
  Regex a = Regex::chr('a'), b = Regex::chr('b');
  EXPECT_EQ(to_pattern(Regex::star(Regex::cat(a, b))), "(ab)*");
  EXPECT_EQ(to_pattern(Regex::star(Regex::range('a', 'z'))), "[a-z]*");
  EXPECT_EQ(to_pattern(Regex::star(Regex::star(a))), "(a*)*");
  EXPECT_EQ(to_pattern(Regex::or_(Regex::epsilon(), a)), "(|a)");
  EXPECT_EQ(to_pattern(Regex::chr('.')), "\\.");
  EXPECT_EQ(to_pattern(Regex::range('x', 'x')), "x");
  EXPECT_EQ(to_pattern(Regex::range('$', '$')), "\\$");
  // Inside brackets, '(' and ']' are written without escapes.
  EXPECT_EQ(to_pattern(Regex::range('(', ']')), "[(-]]");
  // Tab and é are written raw, not escaped.
  EXPECT_EQ(to_pattern(Regex::literal("/ \té")), "/ \té");
  EXPECT_EQ(to_pattern(Regex::empty()), "(?!)");
  EXPECT_FALSE(Regex::from_str(to_pattern(Regex::empty())).ok());
  // Each metacharacter gets exactly one backslash, and reading the escaped text back yields the
  // same literal tree.
  std::string all = ".*+?|()[]{}\\^$";
  std::string escaped;
  for (char c : all) escaped += std::string("\\") + c;
  EXPECT_EQ(to_pattern(Regex::literal(all)), escaped);
  EXPECT_EQ(*Regex::from_str(escaped), Regex::literal(all));
}

TEST(RegexPattern, DeepAndLargeInputs) {
  const std::string limit_message = "pattern too large: its expression would exceed 16777216 nodes";
  // a{n} translates to 2n + 1 nodes: n characters, n concatenations and one e. So a{8388607} is
  // 16777215 nodes and a{8388608} is 16777217, one past the 16777216 bound.
  for (const char* huge : {"a{4294967295}", "((a{1000}){1000}){1000}", "a{8388608}", "\\w{100000}",
                           "(?:a{65535}){65535}{65535}"}) {
    auto r = Regex::from_str(huge);
    ASSERT_FALSE(r.ok()) << huge;
    EXPECT_EQ(r.error(), limit_message);
  }
  // Here only refusal is required; the message is not compared.
  EXPECT_FALSE(Regex::from_str("a{4294967296}").ok());
  // Many large classes are refused before they take memory.
  std::string classes;
  // Under {0} the group would vanish, yet its 40000 classes are already over the bound.
  for (int i = 0; i < 40000; ++i) classes += "\\w";
  auto many = Regex::from_str("(?:" + classes + "){0}");
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error(), limit_message);

  // The bound is inclusive: a{8388607} is exactly 16777215 nodes.
  auto tree = tavrel::regex::parse::parse_pattern("a{8388607}");
  ASSERT_TRUE(tree.ok());
  auto hir = tavrel::regex::parse::translate(*tree);
  ASSERT_TRUE(hir.ok());
  EXPECT_EQ(tavrel::regex::parse::translated_size(*hir), 16777215u);

  auto million = Regex::from_str("a{1000000}");
  ASSERT_TRUE(million.ok());
  // 2 × 1000000 + 1 nodes, matching the 2n + 1 count for a{n}.
  EXPECT_EQ(million->tree_size(), 2000001u);

  std::string text(1000000, 'x');
  auto literal = Regex::from_str(text);
  ASSERT_TRUE(literal.ok());
  EXPECT_EQ(to_pattern(*literal), text);

  // Nesting far past the limit is refused without deep recursion.
  const size_t n = 10000;
  auto repeat = [](const std::string& s, size_t k) {
    std::string out;
    for (size_t i = 0; i < k; ++i) out += s;
    return out;
  };
  // Each pattern nests n levels through a different construct: capturing, unclosed, non-capturing
  // and flag groups, stacked stars, nested classes, class intersections and differences,
  // alternation and concatenation inside groups.
  const std::string deep[] = {
      repeat("(", n) + "a" + repeat(")", n),
      repeat("(", n),
      repeat("(?:", n) + "a" + repeat(")", n),
      repeat("(?i:", n) + repeat(")", n),
      "a" + repeat("*", n),
      repeat("[", n) + "a" + repeat("]", n),
      "[a" + repeat("&&a", n) + "]",
      "[a" + repeat("--b", n) + "]",
      repeat("(a|", n) + "a" + repeat(")", n),
      repeat("(ab", n) + repeat(")", n),
  };
  for (const std::string& pattern : deep) {
    auto r = Regex::from_str(pattern);
    ASSERT_FALSE(r.ok()) << pattern.substr(0, 20);
    // Only the phrase "nests too deeply" must appear in the message.
    EXPECT_NE(r.error().find("nests too deeply"), std::string::npos) << r.error();
  }
  // A long flat pattern is not deep.
  auto wide = Regex::from_str(repeat("a|", n) + "b");
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(tree_of(repeat("(?:a)", 250) + "b").substr(0, 3), "(. ");
}

// The weight the reader adds up to refuse a pattern early never exceeds
// the weight of the translation it stands for, or it would refuse
// patterns that fit.
TEST(RegexPattern, ReadingWeightIsALowerBound) {
  namespace parse = tavrel::regex::parse;
  // Patterns that the reader or the translator refuses are skipped. For the rest, the weight
  // counted while reading must not exceed translated_size with its second argument set to true.
  auto check = [](const std::string& pattern) {
    auto tree = parse::parse_pattern(pattern);
    if (!tree) return;
    auto hir = parse::translate(*tree);
    if (!hir) return;
    ASSERT_LE(tree->weight, parse::translated_size(*hir, true)) << pattern;
  };
  // The vectors come first, then 30000 random joins of 0 to 13 pieces from a fixed seed, so any
  // failure can be reproduced.
  for (const Line& line : load_vectors()) check(line.strings.at("pattern"));
  std::mt19937 rng(4321);
  const std::string pieces[] = {"(", ")", "|", "|", "*", "?", "{0}", "{1}", "{0,1}", "{2}", "a", "a", "b", "ab",
                                "[ab]", "[a]", "\\w", "^", "$", "\\b", "(?:", "(?i)", "(?i:", "(?x)", " ", "(?-u)",
                                "\\xff", "\\x{e9}", "\\pL", "\\P{Any}", "[^\\x00-\\x{10FFFF}]", "é", "."};
  for (int i = 0; i < 30000; ++i) {
    std::string pattern;
    const int len = static_cast<int>(rng() % 14);
    for (int j = 0; j < len; ++j) pattern += pieces[rng() % std::size(pieces)];
    check(pattern);
  }
}

// Refused once the bound is certain to be passed, and only then.
TEST(RegexPattern, LongPatternsAreRefusedWhileRead) {
  // The automaton bound is 4194304 nodes and the expression bound 16777216.
  const std::string automaton = "pattern too large: its automaton would exceed 4194304 nodes";
  const std::string expression = "pattern too large: its expression would exceed 16777216 nodes";
  // At two per character, 2100000 characters weigh 4200000, past the automaton bound.
  const std::string a(2100000, 'a');
  std::string alternatives;
  // Each of the 270000 nine-byte branches ends in '|', so the pattern ends with an empty branch.
  for (int i = 0; i < 270000; ++i) alternatives += "abcdefgh|";
  const std::pair<std::string, std::string> refused[] = {
      {a, automaton},                                           // 2 per character
      {a + "{0}", automaton},                                   // {0} takes the last one only
      {alternatives, automaton},                                // an empty branch keeps every branch
      {"(" + std::string(16777217, 'a') + "){0}", expression},  // charged before it vanishes
  };
  for (const auto& [pattern, message] : refused) {
    auto r = Regex::from_str(pattern);
    ASSERT_FALSE(r.ok()) << pattern.substr(0, 20);
    EXPECT_EQ(r.error(), message) << pattern.substr(0, 20);
  }
  // What may still vanish is read to the end.
  EXPECT_EQ(*Regex::from_str("(?:" + a + "){0}x"), Regex::chr(U'x'));
  // The starred-away capturing group leaves a tree of one node.
  EXPECT_EQ(Regex::from_str("(" + a + "){0}")->tree_size(), 1u);
}

// Each pattern holds up to 15 pieces, each a listed fragment or, one time in eight, a random byte.
// Accepted results must also print through to_pattern. Refusals must give a non-empty message on a
// single line.
TEST(RegexPattern, ArbitraryInputNeverCrashes) {
  std::mt19937 rng(12345);
  const std::string pieces[] = {"(", ")", "[", "]", "{", "}", "|", "*", "+", "?", "\\", "^", "$", ".", "-", "&&",
                                "--", "~~", ":", "a", "k", "é", "0", "9", ",", " ", "#", "\n", "(?", "(?i)", "(?x)",
                                "(?-u)", "(?P<n>", "\\p{", "\\P", "\\x{", "\\b{", "[:", ":]", "=", "!=", "L",
                                "Greek", "}", "\\d", "\\w", "\\s", "{2}", "{1,3}", "u", "s", "R", "\xff", "\xc3"};
  size_t accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string pattern;
    int len = static_cast<int>(rng() % 16);
    for (int j = 0; j < len; ++j) {
      if (rng() % 8 == 0) pattern.push_back(static_cast<char>(rng() % 256));
      else pattern += pieces[rng() % std::size(pieces)];
    }
    auto r = Regex::from_str(pattern);
    if (r.ok()) {
      ++accepted;
      to_pattern(*r);
    } else {
      EXPECT_FALSE(r.error().empty());
      EXPECT_EQ(r.error().find('\n'), std::string::npos);
    }
  }
  // At least one accepted pattern shows that the random input also reaches the writer, not only
  // the error path.
  EXPECT_GT(accepted, 0u);
}
