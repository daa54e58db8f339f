// Pattern text to syntax tree, in the regex-syntax 0.8 dialect with its
// default settings (octal escapes off, whitespace significant until (?x),
// nesting limit 250). The parser keeps its own stacks for open groups and
// open bracket classes and checks nesting as each node is built, so no
// input can make it, or any later walk of its tree, recurse deeply.
#pragma once

#include <string_view>

#include "regex/parse/ast.h"
#include "result.h"

namespace tavrel::regex::parse {

// The syntax tree of a pattern, or one human-readable message.
Result<ast::Ast> parse_pattern(std::string_view pattern);

}  // namespace tavrel::regex::parse
