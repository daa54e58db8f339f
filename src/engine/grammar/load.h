// Reading specification text: blocks, comments, production blocks with
// continuation lines, and the rule blocks handed on to the rules section.
// SPG::load and SPG::assemble (declared with SPG) finish the grammar.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grammar/spg.h"
#include "result.h"

namespace tavrel::engine::grammar::load {

// The grammar of the production blocks (productions, rule bindings, start,
// type fragment, tokenizer specials; no typing rules, rewrites or binding
// cache) and the texts of the rule blocks, in text order.
Result<std::pair<SPG, std::vector<std::string>>> load_ebnf(std::string_view text);

}  // namespace tavrel::engine::grammar::load
