// The completion table against a plain model: spans registered in random
// orders (ends mostly increasing, as a right-recursive list registers them,
// then out of order, repeated, dense and sparse) read back the same groups,
// spans and node ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "engine/parse/chart_key.h"
#include "engine/parse/completions.h"

using tavrel::engine::parse::parser::Completions;
using tavrel::engine::parse::parser::Key;

namespace {

// (nt, start, ctx) -> the ends in the order first met, each with its node ids.
using Model = std::map<std::tuple<size_t, size_t, size_t>, std::vector<std::pair<uint32_t, std::vector<size_t>>>>;

void expect_same(const Completions& c, const Model& model, size_t positions) {
  for (const auto& [k, ends] : model) {
    const auto [nt, start, ctx] = k;
    const auto group = c.group(nt, start, ctx);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->size(), ends.size());
    for (size_t i = 0; i < ends.size(); ++i) {
      ASSERT_EQ((*group)[i].end, ends[i].first);
      std::vector<size_t> ids;
      c.for_each_node((*group)[i], [&](size_t id) { ids.push_back(id); });
      ASSERT_EQ(ids, ends[i].second);
      ASSERT_EQ(c.node_count((*group)[i]), ids.size());
    }
    for (size_t end = start; end <= positions + 1; ++end) {
      const auto* e = c.find(Key<4>{{nt, start, end, ctx}});
      const auto it = std::find_if(ends.begin(), ends.end(), [&](const auto& x) { return x.first == end; });
      ASSERT_EQ(e != nullptr, it != ends.end()) << nt << " " << start << " " << end;
      if (e) {
        ASSERT_EQ(e->node & 0x7FFFFFFFu, it->second.front());
      }
    }
  }
}

}  // namespace

// `reused` is emptied before each round and keeps the storage of the rounds
// before: it must answer, and count its bytes, as the fresh table does.
TEST(ChartCompletions, AgreesWithAPlainModel) {
  std::mt19937 rng(7);
  Completions reused;
  for (int round = 0; round < 60; ++round) {
    const size_t positions = 5 + rng() % 120;
    Completions c;
    reused.clear();
    if (round % 5 != 4) {  // without it every group is hashed
      c.set_positions(positions);
      reused.set_positions(positions);
    }
    Model model;
    size_t node = 0;
    const int shuffled = round % 4;  // 0: in order; else the share of out-of-order ends
    for (size_t end = 0; end <= positions; ++end) {
      for (size_t start = 0; start <= end; ++start) {
        // Up to six groups per start: past the first ones they are hashed,
        // as is any key past 32 bits.
        for (size_t nt : {size_t{0}, size_t{1}, size_t{5'000'000'000}}) {
          if (rng() % 3 == 0) continue;
          size_t e = end;
          if (shuffled && rng() % 10 < static_cast<unsigned>(shuffled)) e = start + rng() % (positions - start + 1);
          const size_t ctx = rng() % 5 == 0 ? 1 : 0;
          const size_t copies = rng() % 7 == 0 ? 2 : 1;
          for (size_t k = 0; k < copies; ++k) {
            auto& ends = model[{nt, start, ctx}];
            auto it = std::find_if(ends.begin(), ends.end(), [&](const auto& x) { return x.first == e; });
            const bool fresh = it == ends.end();
            if (fresh) ends.push_back({static_cast<uint32_t>(e), {node}});
            else it->second.push_back(node);
            ASSERT_EQ(c.add(nt, start, e, ctx, node), fresh);
            ASSERT_EQ(reused.add(nt, start, e, ctx, node), fresh);
            ASSERT_EQ(reused.bytes(), c.bytes());
            ++node;
          }
        }
      }
    }
    expect_same(c, model, positions);
    expect_same(reused, model, positions);
    EXPECT_FALSE(c.group(9, 0, 0));
    EXPECT_FALSE(reused.group(9, 0, 0));
    // A copy owns its entries and counts what the original did; the
    // original emptied counts nothing, and written over leaves the copy
    // as it was.
    const Completions copy = reused;
    EXPECT_EQ(copy.bytes(), reused.bytes());
    reused.clear();
    EXPECT_EQ(reused.bytes(), 0u);
    for (size_t start = 0; start <= positions; ++start)
      for (size_t end = start; end <= positions; ++end) reused.add(0, start, end, 0, 7);
    expect_same(copy, model, positions);
  }
}
