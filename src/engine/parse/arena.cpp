// Parse arena storage and the text of a token span.
#include "engine/parse/arena.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/debug.h"

namespace tavrel::engine::parse::arena {

namespace {

using child_code::kEscape;
using child_code::kStartMask;
using child_code::kTerminal;
// Chunk sizes start at kFirstChunkWords and double up to this cap; a larger single request gets a
// chunk of exactly its size.
constexpr size_t kChunkWords = size_t{1} << 16;
constexpr size_t kFirstChunkWords = 256;

// A terminal fits in one code only when it spans exactly one token, its start is at most
// kStartMask and both flags are 0 or 1. Any other terminal needs an escape.
bool inline_terminal(const Lexeme& l) {
  return l.end == l.start + 1 && l.start <= kStartMask && l.extensible <= 1 && l.complete <= 1;
}

// Words one alternative takes: a code per child, three more per escape.
size_t words_for(const ArenaChild* children, size_t count) {
  // For example, three children where one terminal needs an escape take 3 + 3 = 6 words.
  size_t w = count;
  for (size_t i = 0; i < count; ++i)
    if (!children[i].is_node() && !inline_terminal(children[i].lexeme)) w += 3;
  return w;
}

// Child codes fill out[0..count), and escape records are appended after them. Each escape code
// stores its record's offset from out, which decode_escaped adds back. out must hold
// words_for(children, count) words.
void encode(const ArenaChild* children, size_t count, uint32_t* out) {
  size_t extra = count;
  for (size_t i = 0; i < count; ++i) {
    const ArenaChild& c = children[i];
    if (c.is_node()) {
      // A node id at or above kTerminal would set the terminal flag bit and decode as a terminal.
      if (c.node >= kTerminal) throw std::length_error("parse arena: node id past 31 bits");
      out[i] = static_cast<uint32_t>(c.node);
    } else if (inline_terminal(c.lexeme)) {
      out[i] = child_code::of_terminal(c.lexeme);
    } else {
      out[i] = kTerminal | kEscape | static_cast<uint32_t>(extra);
      out[extra] = c.lexeme.start;
      out[extra + 1] = c.lexeme.end;
      // The byte layout here must match decode_escaped: extensible in the low byte and complete in
      // the next.
      out[extra + 2] = uint32_t{c.lexeme.extensible} | (uint32_t{c.lexeme.complete} << 8);
      extra += 3;
    }
  }
}

}  // namespace

// The address goes in the low 48 bits and the count in the bits above. Counts of kLongCount or
// more are saved as kLongCount; store then keeps the real count in the word just before codes.
ChildList::ChildList(const uint32_t* codes, size_t size) {
  const auto address = reinterpret_cast<uint64_t>(codes);
  if (address > kAddressMask) throw std::logic_error("parse arena: child address past 48 bits");
  word_ = address | (uint64_t{std::min(size, kLongCount)} << kAddressBits);
}

ArenaChild ChildList::decode_escaped(const uint32_t* codes, uint32_t c) {
  // The offset is relative to the first child code, so the leading count word of a long list does
  // not shift it.
  const uint32_t* e = codes + (c & ~(kTerminal | kEscape));
  return ArenaChild::of_terminal(
      Lexeme{e[0], e[1], static_cast<uint8_t>(e[2] & 0xFF), static_cast<uint8_t>((e[2] >> 8) & 0xFF)});
}

uint32_t* ParseArena::Pools::reserve_words(size_t words) {
  // An empty alternative gets a null pointer. store then skips encode, and ChildList accepts
  // address 0.
  if (words == 0) return nullptr;
  if (chunks.empty() || chunk_used + words > chunk_size) {
    // Chunks grow from small to kChunkWords, so a small parse does not pay
    // for a large block; nothing is read before it is written, so no zeroing.
    const size_t next = chunks.empty() ? kFirstChunkWords : std::min(kChunkWords, chunk_size * 2);
    // If chunk_size is 256 with 200 words used, a request for 100 opens a 512-word chunk. The 56
    // words left in the old chunk stay unused.
    chunk_size = std::max(next, words);
    chunks.push_back(std::make_unique_for_overwrite<uint32_t[]>(chunk_size));
    chunk_used = 0;
    bytes += chunk_size * sizeof(uint32_t);
  }
  uint32_t* out = chunks.back().get() + chunk_used;
  chunk_used += words;
  return out;
}

ChildList ParseArena::Pools::store(const ArenaChild* children, size_t count) {
  // Lists of kLongCount or more children get one extra leading word that holds the exact count.
  const bool long_count = count >= ChildList::kLongCount;
  if (long_count && count > UINT32_MAX) throw std::length_error("parse arena: too many children");
  uint32_t* out = reserve_words(words_for(children, count) + (long_count ? 1 : 0));
  if (long_count) *out++ = static_cast<uint32_t>(count);
  if (out) encode(children, count, out);
  return ChildList(out, count);
}

ChildList ParseArena::Pools::store_codes(const uint32_t* codes, size_t count) {
  const bool long_count = count >= ChildList::kLongCount;
  if (long_count && count > UINT32_MAX) throw std::length_error("parse arena: too many children");
  uint32_t* out = reserve_words(count + (long_count ? 1 : 0));
  if (long_count) *out++ = static_cast<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    // Escape offsets point at records that are not copied here, so only plain codes are accepted.
    if ((codes[i] & (kTerminal | kEscape)) == (kTerminal | kEscape))
      throw std::logic_error("parse arena: an escape among plain child codes");
    out[i] = codes[i];
  }
  return ChildList(out, count);
}

// Child lists point into the source's chunks. Each alternative is therefore decoded and stored
// again in this copy's own chunks, and bytes is recounted from what it stores.
ParseArena::Pools::Pools(const Pools& o) : nodes(o.nodes), bytes(0) {
  bytes = nodes.size() * sizeof(ArenaNode);
  for (size_t i = 0; i < o.alts.size(); ++i) {
    const StoredAlt& a = o.alts[i];
    const std::vector<ArenaChild> plain = a.children.to_vector();
    StoredAlt copy = a;
    copy.children = store(plain.data(), plain.size());
    alts.push_back(copy);
  }
  bytes += alts.size() * sizeof(StoredAlt);
}

// Copy-on-write: pools are created on the first write and copied when another arena still shares
// them, for example after snapshot. Otherwise they are written in place.
ParseArena::Pools& ParseArena::own() {
  if (!pools_) {
    pools_ = std::make_shared<Pools>();
  } else if (pools_.use_count() > 1) {
    pools_ = std::make_shared<Pools>(*pools_);
  } else {
    // Pairs with the release of the other holders' last decrement, so their
    // reads happen before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return const_cast<Pools&>(*pools_);
}

size_t ParseArena::push_node(ArenaNode node, std::vector<PackedAlt> alts) {
  Pools& p = own();
  // alt_count is 16 bits and first_alt is 32 bits, so these limits keep the casts below from
  // truncating.
  if (alts.size() > UINT16_MAX || p.alts.size() + alts.size() > UINT32_MAX)
    throw std::length_error("parse arena: too many alternatives");
  // A node's alternatives sit next to each other in alts, starting at first_alt.
  node.first_alt = static_cast<uint32_t>(p.alts.size());
  node.alt_count = static_cast<uint16_t>(alts.size());
  for (const auto& a : alts)
    p.alts.push_back(StoredAlt{p.store(a.children.data(), a.children.size()), static_cast<uint32_t>(a.nt),
                               static_cast<uint32_t>(a.alt)});
  p.bytes += sizeof(ArenaNode) + alts.size() * sizeof(StoredAlt);
  p.nodes.push_back(node);
  return p.nodes.size() - 1;
}

template <class Store>
size_t ParseArena::push_single(ArenaNode node, uint32_t nt, uint32_t alt, Store store) {
  Pools& p = own();
  if (p.alts.size() >= UINT32_MAX) throw std::length_error("parse arena: too many alternatives");
  node.first_alt = static_cast<uint32_t>(p.alts.size());
  node.alt_count = 1;
  p.alts.push_back(StoredAlt{store(p), nt, alt});
  p.bytes += sizeof(ArenaNode) + sizeof(StoredAlt);
  p.nodes.push_back(node);
  return p.nodes.size() - 1;
}

size_t ParseArena::push_node(ArenaNode node, uint32_t nt, uint32_t alt, const ArenaChild* children, size_t count) {
  return push_single(node, nt, alt, [&](Pools& p) { return p.store(children, count); });
}

size_t ParseArena::push_node_codes(ArenaNode node, uint32_t nt, uint32_t alt, const uint32_t* codes, size_t count) {
  return push_single(node, nt, alt, [&](Pools& p) { return p.store_codes(codes, count); });
}

// Shares the pools instead of copying them. The next write by either arena copies them through
// own().
ParseArena ParseArena::snapshot(std::string_view file, uint32_t line) const {
  using debug::DebugLevel;
  if (debug::is_debug_enabled(DebugLevel::TRACE, "fusion_memory"))
    debug::write_trace("fusion_memory",
                       "parse_arena_snapshot file=" + std::string(file) + " line=" + std::to_string(line));
  ParseArena copy;
  copy.pools_ = pools_;
  return copy;
}

void ParseArena::clear() { pools_.reset(); }

// Besides the counts, the mark records the chunk fill state, so rewind can also reclaim words
// reserved after it.
ParseArena::Mark ParseArena::mark() const {
  if (!pools_) return Mark{};
  const Pools& p = *pools_;
  return Mark{p.nodes.size(), p.alts.size(), p.chunks.size(), p.chunk_used, p.chunk_size, p.bytes};
}

void ParseArena::rewind(const Mark& m) {
  // Nothing added since the mark, including after clear: nothing to do.
  if (node_count() <= m.nodes && alt_count() <= m.alts && (!pools_ || pools_->chunks.size() <= m.chunks)) return;
  // A mark taken on an empty arena releases the pools entirely, even when they are shared.
  if (m.nodes == 0 && m.alts == 0 && m.chunks == 0) {
    clear();
    return;
  }
  // A copy made for a sharer lays its children out anew, so a mark only
  // holds for pools nobody else shares.
  if (pools_.use_count() > 1) throw std::logic_error("parse arena: rewind of shared pools");
  Pools& p = own();
  p.nodes.truncate(m.nodes);
  p.alts.truncate(m.alts);
  // Drops the chunks allocated after the mark. Restoring chunk_used lets later stores reuse the
  // tail of the last chunk kept.
  p.chunks.resize(m.chunks);
  p.chunk_used = m.chunk_used;
  p.chunk_size = m.chunk_size;
  p.bytes = m.bytes;
}

const StoredAlt* ParseArena::first_alt_of(const ArenaNode& n) const {
  const size_t total = alt_count();
  // Returns null for a node with no alternatives or whose range runs past the stored ones. The
  // subtraction avoids overflowing first_alt + alt_count.
  if (n.alt_count == 0 || n.first_alt >= total || n.alt_count > total - n.first_alt) return nullptr;
  return &pools_->alts[n.first_alt];
}

}  // namespace tavrel::engine::parse::arena
