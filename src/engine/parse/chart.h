// The chart of one parse: items, tasks, and the tables that remember which
// items were queued, which spans completed into which nodes, and who waits
// for a nonterminal. Private to the parser; only the parser and its tests
// read it.
//
// The tables are keyed by small integers (nonterminal, alternative, dot,
// positions, context ids), so they pack their keys into machine words and
// keep them inline in open-addressing slots: no allocation per item, and a
// few dozen bytes per entry even for the n^2/2 spans of a right-recursive
// list.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "engine/parse/chart_item.h"
#include "engine/parse/completions.h"
#include "engine/parse/item_key_set.h"
#include "engine/parse/item_variants.h"
#include "engine/parse/task_queue.h"
#include "engine/parse/waiters.h"

namespace tavrel::engine::parse::parser {

// What the end phase keeps while it finishes the items at the end of the
// input: plain hash sets (the per-position tables of ItemKeySet would cost
// a slot per segment, and the end phase sees few items). Kept between
// parses with their storage: a mask runs an end phase at every trial.
struct EndPhaseTables {
  std::deque<Item> queue;
  KeySet<6> finished_items;
  // Under typing rules, the readings of one key are finished in turn until
  // one makes a node.
  ItemVariants finished_states{/*few_ends=*/true};
  KeySet<6> made_node;
  KeySet<4> nodes;

  void clear() {
    queue.clear();
    finished_items.clear();
    finished_states.clear();
    made_node.clear();
    nodes.clear();
  }
};

// The chart of one parse. Only inserted into and looked up, never iterated.
struct Tables {
  TaskQueue tasks;
  ItemKeySet seen;
  ItemVariants variants;  // under a grammar with typing rules
  Completions completed;
  Waiters waiters;
  std::vector<Item> frontier;
  EndPhaseTables end;

  // What the chart counts against a parse's byte bound (parser::Limits):
  // each table's entries of this parse at a fixed cost, and what was
  // allocated for them, never the room earlier parses left, so the same
  // parse counts the same bytes at every step whatever came before.
  size_t bytes() const {
    return seen.bytes() + completed.bytes() + tasks.bytes() + waiters.bytes() + frontier.size() * sizeof(Item);
  }
  // Makes room for a parse of `n` segments.
  void set_positions(size_t n) {
    seen.set_positions(n);
    completed.set_positions(n);
    waiters.set_positions(n);
  }
  // Empties the chart for the next parse; every table keeps its storage,
  // so a parse of a similar input allocates little.
  void clear() {
    tasks.clear();
    seen.clear();
    variants.clear();
    completed.clear();
    waiters.clear();
    frontier.clear();
    end.clear();
  }
};

}  // namespace tavrel::engine::parse::parser
