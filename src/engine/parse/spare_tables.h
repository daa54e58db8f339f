// A thread's spare chart tables: a parser that goes away leaves its
// emptied tables here, with their storage, and the next parser made on
// the thread starts from them, so a fresh parser's first parse allocates
// as little as a later one. At most one set is kept, and none that holds
// more than a fixed number of bytes.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/parse/chart.h"
#include "engine/parse/word_seq_map.h"

namespace tavrel::engine::parse::parser {

struct SpareTables {
  Tables tables;  // empty
  // What the tables hold, roughly: the most they counted in any parse
  // since they were made.
  size_t table_bytes = 0;
  // The parser's per-parse evidence caches, empty, with their room.
  WordSeqMap leaf_evidence;
  WordSeqMap con_evidence;
  size_t bytes() const { return table_bytes + leaf_evidence.bytes() + con_evidence.bytes(); }
};

// The thread's spare, which it no longer holds; none when it has none.
std::optional<SpareTables> take_spare_tables();
// Keeps `spare` (emptied here) as the thread's spare when it holds no
// more than the bound and more than the spare kept now; frees it
// otherwise.
void offer_spare_tables(SpareTables&& spare) noexcept;
// The bytes of the spare kept now, 0 when there is none.
size_t spare_tables_bytes();
// The bound, 64 MiB unless set (tests set a small one).
size_t spare_tables_limit();
void set_spare_tables_limit(size_t bytes);

}  // namespace tavrel::engine::parse::parser
