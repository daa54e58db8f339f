// The pattern writer walks the tree with an explicit stack of pending nodes
// and text pieces, so a literal of a million characters writes fine, and
// writes the text of a shared node once.
#include "regex/to_pattern.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/measure.h"
#include "regex/utf8.h"

namespace tavrel::regex::ops {

namespace {

void append_char(std::string& out, char32_t c) {
  static constexpr std::string_view kSpecial = ".*+?|()[]{}\\^$";
  if (c < 0x80 && kSpecial.find(static_cast<char>(c)) != std::string_view::npos) out.push_back('\\');
  utf8::append(out, c);
}

}  // namespace

PatternTooLong::PatternTooLong(uint64_t bytes)
    : std::length_error("pattern text too large: " + std::to_string(bytes) + " bytes, more than " +
                        std::to_string(kMaxPatternBytes)) {}

std::string to_pattern(const Regex& r) {
  // A value with shared subtrees can spell a text far beyond memory; it is
  // sized on its distinct nodes first and refused before anything is written.
  const uint64_t bytes = measure::pattern_bytes(r);
  if (bytes > kMaxPatternBytes) throw PatternTooLong(bytes);
  struct Step {
    const Regex* node;  // nullptr: write text, or close a shared node
    const char* text;   // nullptr with no node: the shared node `shared` ends here
    const void* shared = nullptr;
    size_t start = 0;
  };
  std::string out;
  out.reserve(bytes);
  // A shared node's text is written once and copied where it recurs; the
  // copy stays inside the reserved buffer, which never moves.
  std::unordered_map<const void*, std::pair<size_t, size_t>> written;
  std::vector<Step> stack{{&r, nullptr}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (!step.node) {
      if (step.text) {
        out += step.text;
      } else {
        written.emplace(step.shared, std::make_pair(step.start, out.size() - step.start));
      }
      continue;
    }
    const Regex& n = *step.node;
    const bool inner = n.is(Kind::Concat) || n.is(Kind::Union) || n.is(Kind::Star);
    if (inner && n.use_count() > 1) {
      if (auto it = written.find(n.node_id()); it != written.end()) {
        out.append(out, it->second.first, it->second.second);
        continue;
      }
      stack.push_back({nullptr, nullptr, n.node_id(), out.size()});
    }
    switch (n.kind()) {
      case Kind::Empty: out += "(?!)"; break;
      case Kind::Epsilon: break;
      case Kind::Char: append_char(out, n.ch()); break;
      case Kind::Range:
        if (n.lo() == n.hi()) {
          append_char(out, n.lo());
        } else {
          out.push_back('[');
          utf8::append(out, n.lo());
          out.push_back('-');
          utf8::append(out, n.hi());
          out.push_back(']');
        }
        break;
      case Kind::Concat:
        stack.push_back({&n.right(), nullptr});
        stack.push_back({&n.left(), nullptr});
        break;
      case Kind::Union:
        out.push_back('(');
        stack.push_back({nullptr, ")"});
        stack.push_back({&n.right(), nullptr});
        stack.push_back({nullptr, "|"});
        stack.push_back({&n.left(), nullptr});
        break;
      case Kind::Star:
        if (n.child().is(Kind::Char) || n.child().is(Kind::Range)) {
          stack.push_back({nullptr, "*"});
        } else {
          out.push_back('(');
          stack.push_back({nullptr, ")*"});
        }
        stack.push_back({&n.child(), nullptr});
        break;
    }
  }
  return out;
}

}  // namespace tavrel::regex::ops
