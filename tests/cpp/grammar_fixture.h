// Grammars from specification text for the C++ tests: a text that does not
// load fails the test and yields an empty grammar, so the test goes on and
// reports what else differs. Also the grammar texts the Python tests share
// (tests/data/grammars/, examples/).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "engine/grammar/spg.h"

namespace tavrel::testing {

inline engine::grammar::SPG must_load(std::string_view text) {
  auto g = engine::grammar::SPG::load(text);
  if (!g) ADD_FAILURE() << g.error();
  return g ? std::move(g).value() : engine::grammar::SPG();
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The let/lambda example: annotated binders, a type fragment, one rewrite.
inline std::string let_lang_text() { return file_text(std::string(TAVREL_EXAMPLES_DIR) + "/let_lang.tav"); }

// A grammar text from tests/data/grammars/, shared with the Python tests.
inline std::string grammar_file(std::string_view name) {
  return file_text(std::string(TAVREL_TESTDATA_DIR) + "/grammars/" + std::string(name));
}

}  // namespace tavrel::testing
