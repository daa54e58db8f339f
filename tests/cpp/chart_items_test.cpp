// The parser's items and waiters: children kept as 32-bit codes read back
// as the children that went in, the refusal of children that have no code,
// and the pooled waiter lists answering as plain per-key lists, through
// marks and rewinds, the task queue answering as the plain array it
// stands for, and the typing states per key, kept by position or in a
// short list of ends, admitting as a plain map of sets does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/parse/chart_item.h"
#include "engine/parse/item_variants.h"
#include "engine/parse/task_queue.h"
#include "engine/parse/waiters.h"

namespace tavrel::engine::parse {
namespace {

using arena::ArenaChild;
using arena::Lexeme;
using parser::ItemChildren;

ArenaChild terminal(uint32_t start, bool extensible, bool complete) {
  return ArenaChild::of_terminal(Lexeme{start, start + 1, uint8_t{extensible}, uint8_t{complete}});
}

// Lists of every length up to past two heap growths, each child a node or
// a terminal at the edges of its code, kept through copies and moves.
TEST(ChartItems, ChildrenReadBackAsWritten) {
  std::mt19937 rng(7);
  const uint32_t edges[] = {0, 1, 0x0FFFFFFE, 0x0FFFFFFF};
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<ArenaChild> want;
    ItemChildren got;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t pick = edges[rng() % 4];
      const ArenaChild c =
          rng() % 2 ? ArenaChild::of_node(rng() % 2 ? pick : 0x7FFFFFFF) : terminal(pick, rng() % 2, rng() % 2);
      want.push_back(c);
      got.push_back(c);
    }
    ItemChildren copy = got;
    ItemChildren assigned;
    assigned.push_back(ArenaChild::of_node(5));
    assigned = copy;
    copy.push_back(ArenaChild::of_node(1));  // the original stays as it was
    ItemChildren moved = std::move(assigned);
    for (const ItemChildren* list : {&got, &moved}) {
      ASSERT_EQ(list->size(), n);
      EXPECT_EQ(std::vector<ArenaChild>(list->begin(), list->end()), want) << n;
      for (size_t i = 0; i < n; ++i) EXPECT_EQ((*list)[i], want[i]);
    }
    ASSERT_EQ(copy.size(), n + 1);
    EXPECT_EQ(copy[n], ArenaChild::of_node(1));
  }
}

TEST(ChartItems, ChildrenWithoutACodeAreRefused) {
  ItemChildren list;
  EXPECT_THROW(list.push_back(ArenaChild::of_node(0x80000000u)), std::length_error);
  EXPECT_THROW(list.push_back(terminal(0x10000000u, false, true)), std::length_error);
  EXPECT_THROW(list.push_back(ArenaChild::of_terminal(Lexeme{3, 5, 0, 1})), std::length_error);
  EXPECT_TRUE(list.empty());
}

// Random adds, marks and rewinds against a plain map of vectors: every
// list in the order added, the ones of a rewind back as at its mark, and
// the bytes counted back with them.
TEST(ChartItems, WaitersAnswerAsPlainLists) {
  using Plain = std::map<std::pair<size_t, size_t>, std::vector<uint32_t>>;
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    parser::Waiters waiters;
    Plain plain;
    const size_t keys = 1 + rng() % 40;
    auto add = [&](size_t count) {
      for (size_t i = 0; i < count; ++i) {
        const size_t nt = rng() % keys, pos = rng() % 30;
        parser::Item item;
        item.nt = static_cast<uint32_t>(nt);
        item.dot = static_cast<uint32_t>(rng());
        waiters.add(nt, pos, item, item.dot);
        plain[{nt, pos}].push_back(item.dot);
      }
    };
    auto check = [&] {
      size_t total = 0;
      for (size_t nt = 0; nt < keys; ++nt) {
        for (size_t pos = 0; pos < 30; ++pos) {
          std::vector<uint32_t> got;
          for (uint32_t w = waiters.first(nt, pos); w != parser::Waiters::npos; w = waiters.next(w)) {
            EXPECT_EQ(waiters.at(w).item.nt, nt);
            got.push_back(waiters.at(w).child_ctx);
          }
          const auto it = plain.find({nt, pos});
          ASSERT_EQ(got, it == plain.end() ? std::vector<uint32_t>{} : it->second) << nt << " " << pos;
          total += got.size();
        }
      }
      EXPECT_EQ(waiters.size(), total);
    };
    add(rng() % 200);
    auto mark = waiters.mark();
    const Plain at_mark = plain;
    const size_t bytes_at_mark = waiters.bytes();
    for (int trial = 0; trial < 4; ++trial) {
      add(rng() % (trial == 2 ? 2000 : 50));  // once past a growth of the key table
      check();
      waiters.rewind(mark);
      plain = at_mark;
      check();
      EXPECT_EQ(waiters.bytes(), bytes_at_mark);
    }
    waiters.clear();
    plain.clear();
    check();
    EXPECT_EQ(waiters.bytes(), 0u);
    add(30);
    check();
  }
}

// The plain queue the ring stands for, and the most tasks it held at once.
struct PlainQueue {
  std::deque<std::pair<parser::Task::Kind, uint32_t>> buf;
  size_t peak = 0;
  void push(parser::Task::Kind k, uint32_t v) {
    buf.emplace_back(k, v);
    peak = std::max(peak, buf.size());
  }
  std::pair<parser::Task::Kind, uint32_t> pop() {
    const auto front = buf.front();
    buf.pop_front();
    return front;
  }
};

// Runs of pushes and pops of every rhythm, past ring growths and wraps, on
// one queue emptied between rounds: tasks come out in order with what went
// in (a reused slot keeps nothing of its last task), and the bytes are a
// slot for each of the most tasks queued at once in the round, whatever
// room the rounds before left.
TEST(ChartItems, TaskQueueAnswersAsAPlainArray) {
  std::mt19937 rng(11);
  parser::TaskQueue q;
  for (int round = 0; round < 30; ++round) {
    PlainQueue plain;
    q.clear();
    EXPECT_EQ(q.bytes(), 0u);
    uint32_t next = 0;
    const size_t steps = 100 + rng() % (round % 3 == 0 ? 20'000 : 3'000);
    for (size_t step = 0; step < steps; ++step) {
      const bool grow = rng() % 100 < (step < steps / 2 ? 60u : 45u);
      if (grow || q.empty()) {
        const uint32_t v = next++;
        if (v % 3 == 0) {
          q.push_complete(v, v + 1, v + 2, v + 3, v + 4);
          plain.push(parser::Task::Kind::Complete, v);
        } else {
          parser::Item& item = q.push_process();
          EXPECT_TRUE(item.children.empty());
          EXPECT_EQ(item.nt, 0u);
          item.nt = v;
          if (v % 5 == 0)
            for (uint32_t c = 0; c < v % 11; ++c) item.children.push_back(ArenaChild::of_node(c));
          plain.push(parser::Task::Kind::Process, v);
        }
      } else {
        const auto [kind, v] = plain.pop();
        parser::Task& t = q.front();
        ASSERT_EQ(t.kind, kind);
        ASSERT_EQ(t.item.nt, v);
        if (kind == parser::Task::Kind::Complete) {
          EXPECT_EQ(t.item.start_ctx, v + 4);
          EXPECT_EQ(t.node, v + 3);
        } else {
          EXPECT_EQ(t.item.children.size(), v % 5 == 0 ? v % 11 : 0u);
          parser::Item taken = std::move(t.item);  // as the task loop does
        }
        q.pop_front();
      }
      ASSERT_EQ(q.size(), plain.buf.size());
      ASSERT_EQ(q.bytes(), plain.peak * sizeof(parser::Task)) << round << " " << step;
    }
  }
}

// A key is admitted the first time it comes, then once per state it has
// not had, up to kMaxVariants states; both ways of keeping the ends answer
// so, whatever the ends.
TEST(ChartItems, ItemVariantsAdmitAsPlainSets) {
  std::mt19937 rng(5);
  parser::ItemVariants by_position;
  parser::ItemVariants few(/*few_ends=*/true);
  for (const bool far_ends : {false, true}) {
    for (int round = 0; round < 20; ++round) {
      // Cleared, each starts again as new.
      by_position.clear();
      few.clear();
      std::map<std::vector<size_t>, std::set<uint32_t>> plain;
      for (int i = 0; i < 2000; ++i) {
        const size_t end = far_ends ? 100000 + rng() % 3 : rng() % 6;
        const parser::ItemKey k{{rng() % 3, rng() % 2, rng() % 3, rng() % 4, end, rng() % 2}};
        const uint32_t sig = rng() % 24;
        std::set<uint32_t>& states = plain[{k.v.begin(), k.v.end()}];
        const bool fresh = states.empty();
        const bool want = fresh || (!states.count(sig) && states.size() < parser::ItemVariants::kMaxVariants);
        if (want) states.insert(sig);
        ASSERT_EQ(by_position.admit(k, sig, fresh), want) << round << " " << i;
        ASSERT_EQ(few.admit(k, sig, fresh), want) << round << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::engine::parse
