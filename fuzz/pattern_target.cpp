// Pattern text: parse, match, differentiate, classify and print back.
// Input: a pattern (up to the first NUL byte) and a text (the rest).
//
// Relations checked, all on one text: whole-text matching agrees with the
// nullability of the derivative, with the prefix classification and with
// the intersection against the text as a literal; match_len is the longest
// matching prefix found one prefix at a time; a structurally empty
// expression matches nothing and meets nothing; the derivative prints, or
// past the bound is refused with its size; the printed pattern, when it
// reads back and its classes print plainly, matches the same prefixes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "regex/measure.h"
#include "regex/ops.h"
#include "regex/regex.h"
#include "regex/to_pattern.h"
#include "regex/utf8.h"

using namespace tavrel;
using regex::Regex;
namespace ops = regex::ops;

namespace {

std::string show(const std::string& pattern, const std::string& text) {
  return "pattern: " + pattern + "\ntext: " + text;
}

// The text's prefixes, shortest first, cut at character boundaries.
std::vector<std::string> prefixes(const std::string& text) {
  std::vector<std::string> out{""};
  regex::utf8::for_each(text, [&](char32_t, size_t pos, size_t len) { out.push_back(text.substr(0, pos + len)); });
  return out;
}

// Whether every class range prints as a class that reads back as itself:
// bounds are written unescaped, so a bound that means something inside
// brackets ("]", "-", "^", ...) changes the class.
bool ranges_print_plainly(const Regex& r) {
  constexpr std::u32string_view kClassSpecial = U"\\[]-^&~";
  std::vector<const Regex*> stack{&r};
  while (!stack.empty()) {
    const Regex* n = stack.back();
    stack.pop_back();
    switch (n->kind()) {
      case regex::Kind::Range:
        if (n->lo() != n->hi() &&
            (kClassSpecial.find(n->lo()) != std::u32string_view::npos ||
             kClassSpecial.find(n->hi()) != std::u32string_view::npos))
          return false;
        break;
      case regex::Kind::Concat:
      case regex::Kind::Union:
        stack.push_back(&n->right());
        stack.push_back(&n->left());
        break;
      case regex::Kind::Star:
        stack.push_back(&n->child());
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = bytes.find('\0');
  const std::string pattern = tavrel::fuzz::as_text(bytes.substr(0, cut), 64);
  const std::string text = cut == std::string_view::npos ? "" : tavrel::fuzz::as_text(bytes.substr(cut + 1), 12);

  auto parsed = Regex::from_str(pattern);
  if (!parsed) {
    CHECK(!parsed.error().empty(), show(pattern, text));
    return 0;
  }
  const Regex& r = parsed.value();
  const std::string where = show(pattern, text);

  const bool m = ops::matches(r, text);
  CHECK(ops::is_nullable(ops::derivative(r, text)) == m, where);
  const auto status = ops::prefix_match(r, text);
  using Kind = ops::PrefixStatus::Kind;
  const bool classified_match = status.kind == Kind::Complete || status.kind == Kind::Extensible;
  CHECK(classified_match == m, where);
  if (status.kind == Kind::Prefix) CHECK(!ops::is_nullable(status.rest) && !ops::is_empty(status.rest), where);
  if (status.kind == Kind::Extensible) CHECK(ops::is_nullable(status.rest), where);
  CHECK(r.has_intersection(Regex::literal(text)) == m, where);

  if (ops::is_empty(r)) {
    CHECK(!m, where);
    CHECK(!r.has_intersection(r), where);
  }

  // match_len against the prefixes one at a time.
  const auto pre = prefixes(text);
  std::vector<bool> matched(pre.size());
  std::optional<size_t> longest;
  for (size_t k = 0; k < pre.size(); ++k) {
    matched[k] = ops::matches(r, pre[k]);
    if (matched[k]) longest = k;
  }
  CHECK(ops::match_len(r, text) == longest, where);

  // Printing a derivative, which shares its subtrees, either writes the
  // text it sized or refuses with that size, past the bound only. (Texts
  // between 1 MiB and the bound are sized, not written: too slow here.)
  {
    const Regex d = ops::derivative(r, text);
    const uint64_t bytes = regex::measure::pattern_bytes(d);
    try {
      if (bytes <= (uint64_t{1} << 20)) CHECK(ops::to_pattern(d).size() == bytes, where);
      if (bytes > ops::kMaxPatternBytes) {
        ops::to_pattern(d);
        CHECK(false, where + "\nprinted past the bound");
      }
    } catch (const ops::PatternTooLong& e) {
      CHECK(bytes > ops::kMaxPatternBytes, where);
      CHECK(std::string(e.what()) == "pattern text too large: " + std::to_string(bytes) + " bytes, more than " +
                                         std::to_string(ops::kMaxPatternBytes),
            where + "\n" + e.what());
    }
  }

  // Printed back: the empty language does not read again, and bare range
  // bounds may read as other classes; any other text that reads denotes
  // the same language.
  // Nested repetitions share subtrees, so a short pattern can print as
  // megabytes, whose reading costs ~300 bytes a character: such texts are
  // not read back here.
  if (regex::measure::pattern_bytes(r) > 4096) return 0;
  const std::string printed = ops::to_pattern(r);
  auto back = Regex::from_str(printed);
  if (back && ranges_print_plainly(r)) {
    for (size_t k = 0; k < pre.size(); ++k)
      CHECK(ops::matches(back.value(), pre[k]) == matched[k], where + "\nprinted: " + printed + "\nprefix: " + pre[k]);
  }
  return 0;
}
