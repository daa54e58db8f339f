// The text of a token span and a node's binding records.
#include "engine/parse/node_values.h"

#include <stdexcept>

namespace tavrel::engine::parse::arena {

std::optional<std::string> Lexeme::value(const std::vector<grammar::Segment>& segments) const {
  if (end > segments.size()) return std::nullopt;
  std::string out;
  for (uint32_t i = start; i < end; ++i) {
    if (i > start) out += ' ';
    out += segments[i].text;
  }
  return out;
}

BindingList::BindingList(const BindingList& o) {
  if (!o.block_) return;
  const size_t bytes = block_bytes(o.size(), o.header().chars);
  block_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
  std::memcpy(block_.get(), o.block_.get(), bytes);
}

BindingList& BindingList::operator=(const BindingList& o) {
  if (this != &o) *this = BindingList(o);
  return *this;
}

std::string_view BindingList::name(size_t i) const {
  const Slot& s = slots()[i];
  return {chars() + s.name_at, s.name_size};
}

const BindingStatus* BindingList::find(std::string_view wanted) const {
  for (size_t i = 0; i < size(); ++i)
    if (name(i) == wanted) return &slots()[i].status;
  return nullptr;
}

void BindingList::set(std::string_view new_name, const BindingStatus& value) {
  const size_t count = size();
  for (size_t i = 0; i < count; ++i) {
    if (name(i) == new_name) {
      // Slots are plain bytes in the block; writing one in place is a copy.
      Slot s = slots()[i];
      s.status = value;
      std::memcpy(block_.get() + sizeof(Header) + i * sizeof(Slot), &s, sizeof(Slot));
      return;
    }
  }
  // A new block with room for one more entry and its name.
  const size_t old_chars = block_ ? header().chars : 0;
  if (count + 1 > UINT32_MAX || old_chars + new_name.size() > UINT32_MAX)
    throw std::length_error("binding list too long");
  const Header h{static_cast<uint32_t>(count + 1), static_cast<uint32_t>(old_chars + new_name.size())};
  auto next = std::make_unique_for_overwrite<std::byte[]>(block_bytes(h.count, h.chars));
  std::byte* out = next.get();
  std::memcpy(out, &h, sizeof(Header));
  if (count) std::memcpy(out + sizeof(Header), block_.get() + sizeof(Header), count * sizeof(Slot));
  const Slot added{value, static_cast<uint32_t>(old_chars), static_cast<uint32_t>(new_name.size())};
  std::memcpy(out + sizeof(Header) + count * sizeof(Slot), &added, sizeof(Slot));
  std::byte* text = out + sizeof(Header) + h.count * sizeof(Slot);
  if (old_chars) std::memcpy(text, chars(), old_chars);
  if (!new_name.empty()) std::memcpy(text + old_chars, new_name.data(), new_name.size());
  block_ = std::move(next);
}

BindingList BindingList::of(std::span<const Named> entries) {
  BindingList out;
  if (entries.empty()) return out;
  size_t chars = 0;
  for (const Named& e : entries) chars += e.name.size();
  if (entries.size() > UINT32_MAX || chars > UINT32_MAX) throw std::length_error("binding list too long");
  const Header h{static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(chars)};
  out.block_ = std::make_unique_for_overwrite<std::byte[]>(block_bytes(h.count, h.chars));
  std::byte* at = out.block_.get();
  std::memcpy(at, &h, sizeof(Header));
  std::byte* text = at + sizeof(Header) + h.count * sizeof(Slot);
  uint32_t name_at = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Named& e = entries[i];
    const Slot slot{e.status, name_at, static_cast<uint32_t>(e.name.size())};
    std::memcpy(at + sizeof(Header) + i * sizeof(Slot), &slot, sizeof(Slot));
    if (!e.name.empty()) std::memcpy(text + name_at, e.name.data(), e.name.size());
    name_at += static_cast<uint32_t>(e.name.size());
  }
  return out;
}

bool BindingList::operator==(const BindingList& o) const {
  if (size() != o.size()) return false;
  for (size_t i = 0; i < size(); ++i)
    if (name(i) != o.name(i) || status(i) != o.status(i)) return false;
  return true;
}

}  // namespace tavrel::engine::parse::arena
