// The thread-local spare of chart tables (see spare_tables.h).
#include "engine/parse/spare_tables.h"

#include <memory>
#include <utility>

namespace tavrel::engine::parse::parser {

namespace {

// Set once the thread's spare is destroyed (at thread exit): a parser
// destroyed later frees its own tables.
thread_local bool gone = false;

// The spare lives on the heap: thread-local storage of a loaded module is
// scarce.
struct Spare {
  std::unique_ptr<SpareTables> tables;
  size_t limit = size_t{64} << 20;
  ~Spare() { gone = true; }
};
thread_local Spare spare;

}  // namespace

std::optional<SpareTables> take_spare_tables() {
  if (gone) return std::nullopt;
  if (!spare.tables) return std::nullopt;
  std::optional<SpareTables> out(std::move(*spare.tables));
  spare.tables.reset();
  return out;
}

void offer_spare_tables(SpareTables&& offered) noexcept {
  const size_t bytes = offered.bytes();
  if (gone || offered.table_bytes == 0 || bytes > spare.limit || (spare.tables && spare.tables->bytes() >= bytes))
    return;
  try {
    offered.tables.clear();
    offered.leaf_evidence.clear_keeping_room();
    offered.con_evidence.clear_keeping_room();
    if (!spare.tables) spare.tables = std::make_unique<SpareTables>();
    *spare.tables = std::move(offered);
  } catch (...) {
    spare.tables.reset();
  }
}

size_t spare_tables_bytes() { return !gone && spare.tables ? spare.tables->bytes() : 0; }

size_t spare_tables_limit() { return gone ? 0 : spare.limit; }

void set_spare_tables_limit(size_t bytes) {
  if (gone) return;
  spare.limit = bytes;
  if (spare.tables && spare.tables->bytes() > bytes) spare.tables.reset();
}

}  // namespace tavrel::engine::parse::parser
