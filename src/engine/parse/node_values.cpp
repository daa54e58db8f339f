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
  size_t at = 0;
  for (size_t j = 0; j < i; ++j) at += name_size(j);
  return {chars() + at, name_size(i)};
}

const BindingStatus* BindingList::find(std::string_view wanted) const {
  const char* text = size() ? chars() : nullptr;
  for (size_t i = 0, at = 0; i < size(); ++i) {
    const uint32_t n = name_size(i);
    if (std::string_view(text + at, n) == wanted) return &statuses()[i];
    at += n;
  }
  return nullptr;
}

void BindingList::set(std::string_view new_name, const BindingStatus& value) {
  std::vector<Named> all;
  all.reserve(size() + 1);
  for (size_t i = 0; i < size(); ++i) all.push_back({name(i), status(i)});
  all.push_back({new_name, value});
  // The new block copies the names before the old one is freed.
  *this = of(all);
}

BindingList BindingList::of(std::span<const Named> entries) {
  // Lists are short and names rarely repeat: an entry counts where its name
  // first stands, with the status of the name's last entry.
  auto first_at = [&](size_t i) {
    for (size_t j = 0; j < i; ++j)
      if (entries[j].name == entries[i].name) return false;
    return true;
  };
  auto last_status = [&](size_t i) -> const BindingStatus& {
    for (size_t j = entries.size(); --j > i;)
      if (entries[j].name == entries[i].name) return entries[j].status;
    return entries[i].status;
  };
  size_t count = 0;
  size_t chars = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!first_at(i)) continue;
    ++count;
    chars += entries[i].name.size();
  }
  BindingList out;
  if (count == 0) return out;
  if (count > UINT32_MAX || chars > UINT32_MAX) throw std::length_error("binding list too long");
  const Header h{static_cast<uint32_t>(count), static_cast<uint32_t>(chars)};
  out.block_ = std::make_unique_for_overwrite<std::byte[]>(block_bytes(h.count, h.chars));
  std::byte* at = out.block_.get();
  std::memcpy(at, &h, sizeof(Header));
  std::byte* status_at = at + sizeof(Header);
  std::byte* size_at = status_at + h.count * sizeof(BindingStatus);
  std::byte* text = size_at + h.count * sizeof(uint32_t);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!first_at(i)) continue;
    const std::string_view name = entries[i].name;
    const BindingStatus& status = last_status(i);
    const auto n = static_cast<uint32_t>(name.size());
    std::memcpy(status_at, &status, sizeof(BindingStatus));
    std::memcpy(size_at, &n, sizeof(n));
    if (n) std::memcpy(text, name.data(), n);
    status_at += sizeof(BindingStatus);
    size_at += sizeof(n);
    text += n;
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
