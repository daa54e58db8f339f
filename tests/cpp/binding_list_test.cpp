// A node's binding list, which keeps its count and entries in one block:
// growth past the room reserved, copies and moves, long names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/parse/node_values.h"

namespace tavrel::engine::parse::arena {
namespace {

// The list against a vector of the same entries, through every way of
// filling and copying it.
TEST(BindingList, HoldsWhatAVectorHolds) {
  for (size_t reserved : {0, 1, 3}) {
    for (size_t n : {0, 1, 2, 3, 9}) {
      BindingList list;
      list.reserve(reserved);
      std::vector<BindingList::Entry> want;
      for (size_t i = 0; i < n; ++i) {
        // Every other name is past the short-string size.
        std::string name = i % 2 ? "a_long_binding_name_" + std::to_string(i) : "b" + std::to_string(i);
        const BindingStatus s =
            i % 3 ? BindingStatus::resolved(Lexeme{uint32_t(i), uint32_t(i + 1), 0, 1}, i) : BindingStatus::pending(i);
        want.emplace_back(name, s);
        list.emplace_back(std::move(name), s);
      }
      const std::string what = "reserved " + std::to_string(reserved) + ", " + std::to_string(n) + " entries";
      ASSERT_EQ(list.size(), n) << what;
      EXPECT_EQ(std::vector<BindingList::Entry>(list.begin(), list.end()), want) << what;
      BindingList copy(list);
      EXPECT_EQ(copy, list) << what;
      BindingList assigned;
      assigned.emplace_back("old", BindingStatus::pending(0));
      assigned = copy;
      EXPECT_EQ(assigned, list) << what;
      BindingList moved(std::move(copy));
      EXPECT_EQ(moved, list) << what;
      EXPECT_TRUE(copy.empty()) << what;  // NOLINT(bugprone-use-after-move)
      assigned = std::move(moved);
      EXPECT_EQ(assigned, list) << what;
      if (n > 0) {
        EXPECT_EQ(list[n - 1], want.back()) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::engine::parse::arena
