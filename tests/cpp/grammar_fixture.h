// Grammars from specification text for the C++ tests: a text that does not
// load fails the test and yields an empty grammar, so the test goes on and
// reports what else differs.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::testing {

inline engine::grammar::SPG must_load(std::string_view text) {
  auto g = engine::grammar::SPG::load(text);
  if (!g) ADD_FAILURE() << g.error();
  return g ? std::move(g).value() : engine::grammar::SPG();
}

}  // namespace tavrel::testing
