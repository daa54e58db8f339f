// Syntax tree to intermediate form under the pattern's flags (Unicode on,
// UTF-8 only, everything else off at the start). Rejects what the UTF-8
// mode forbids (anything that could match bytes that are not UTF-8) and
// Unicode classes that do not exist or are used with Unicode off.
#pragma once

#include "regex/parse/ast.h"
#include "regex/parse/hir.h"
#include "result.h"

namespace tavrel::regex::parse {

Result<Hir> translate(const ast::Ast& tree);

}  // namespace tavrel::regex::parse
