// Inference-rule blocks of a specification: a premise line, a bar of
// dashes and a conclusion line, with the rule's name in parentheses at the
// end of the bar or of the conclusion. Cuts a block into its three texts;
// the texts themselves are read by the typing-rule parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace tavrel::engine::grammar::inference_rule {

struct InferenceRuleText {
  std::string premise;  // empty for an axiom
  std::string conclusion;
  std::string name;  // never empty
};

// The block's lines to (premise, conclusion, name). Fails with
// "Empty rule block" or "Typing rule has no name".
Result<InferenceRuleText> parse_inference_rule(const std::vector<std::string>& lines);

// A "(name)" at the end of a line, optionally followed by dashes ("-", "—",
// "―"): (name, text before the "(" without trailing white space).
std::optional<std::pair<std::string, std::string>> extract_name_at_end(std::string_view line);

}  // namespace tavrel::engine::grammar::inference_rule
