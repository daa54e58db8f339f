// The pattern writer walks the tree with an explicit stack of pending nodes
// and text pieces, so a literal of a million characters writes fine.
#include "regex/to_pattern.h"

#include <new>
#include <string_view>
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

std::string to_pattern(const Regex& r) {
  // A value with shared subtrees can spell a text far beyond memory; such
  // a text is refused up front instead of exhausting the process.
  const uint64_t bytes = measure::pattern_bytes(r);
  if (bytes > kMaxPatternBytes) throw std::bad_alloc();
  struct Step {
    const Regex* node;  // nullptr: write text
    const char* text;
  };
  std::string out;
  out.reserve(bytes);
  std::vector<Step> stack{{&r, nullptr}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (!step.node) {
      out += step.text;
      continue;
    }
    const Regex& n = *step.node;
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
