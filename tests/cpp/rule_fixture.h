// Typing rules for the typing tests, from premise and conclusion texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "typing/rule.h"

namespace tavrel::testing {

// The rule the texts make; a failure is reported and gives the empty rule.
inline typing::rule::TypingRule make_rule(std::string premises, std::string conclusion, std::string name = "r") {
  auto r = typing::rule::TypingRule::new_(std::move(premises), std::move(conclusion), name);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : typing::rule::TypingRule{};
}

}  // namespace tavrel::testing
