// Contexts as shared sorted vectors: lookups are binary searches, shadowing
// copies the entry list once (entries hold shared term nodes), and the hash
// is computed when the list is built.
#include "typing/context.h"

#include <algorithm>
#include <functional>

namespace tavrel::typing::context {

namespace {

inline size_t mix(size_t h, uint64_t v) {
  uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  return static_cast<size_t>(x);
}

size_t entries_hash(const std::vector<Context::Entry>& entries) {
  size_t h = mix(0, entries.size());
  for (const auto& [name, t] : entries) h = mix(mix(h, std::hash<std::string_view>{}(name)), t.hash());
  return h;
}

const std::vector<Context::Entry>& no_entries() {
  static const auto* v = new std::vector<Context::Entry>();
  return *v;
}

bool name_less(const Context::Entry& e, std::string_view name) { return std::string_view(e.first) < name; }

}  // namespace

size_t Context::empty_hash() {
  static const size_t h = entries_hash({});
  return h;
}

Context Context::make(std::vector<Entry> sorted) {
  Context c;
  if (sorted.empty()) return c;
  auto rep = std::make_shared<Rep>();
  rep->hash = entries_hash(sorted);
  rep->entries = std::move(sorted);
  c.rep_ = std::move(rep);
  return c;
}

Context Context::from(std::vector<Entry> entries) {
  // Stable sort, then keep the last entry of each name.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return std::string_view(a.first) < std::string_view(b.first); });
  std::vector<Entry> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    if (!out.empty() && out.back().first == e.first) out.back() = std::move(e);
    else out.push_back(std::move(e));
  }
  return make(std::move(out));
}

const std::vector<Context::Entry>& Context::entries() const { return rep_ ? rep_->entries : no_entries(); }

const term::Term* Context::lookup(std::string_view name) const {
  const auto& es = entries();
  auto it = std::lower_bound(es.begin(), es.end(), name, name_less);
  if (it == es.end() || it->first != name) return nullptr;
  return &it->second;
}

const term::Term* Context::lookup_starts_with(std::string_view prefix) const {
  const auto& es = entries();
  auto it = std::lower_bound(es.begin(), es.end(), prefix, name_less);
  if (it == es.end() || !std::string_view(it->first).starts_with(prefix)) return nullptr;
  return &it->second;
}

Context Context::shadow(std::string name, term::Term t) const {
  const auto& es = entries();
  auto it = std::lower_bound(es.begin(), es.end(), std::string_view(name), name_less);
  std::vector<Entry> out;
  out.reserve(es.size() + 1);
  out.insert(out.end(), es.begin(), it);
  bool replace = it != es.end() && it->first == name;
  out.emplace_back(std::move(name), std::move(t));
  out.insert(out.end(), replace ? it + 1 : it, es.end());
  return make(std::move(out));
}

bool Context::operator==(const Context& o) const {
  if (rep_ == o.rep_) return true;
  if (hash() != o.hash()) return false;
  return entries() == o.entries();
}

std::string Context::to_string() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, t] : entries()) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += t.to_string();
  }
  out += "}";
  return out;
}

Context ContextTransition::apply_to(const Context& ctx) const {
  Context out = ctx;
  for (const auto& [name, t] : bindings) out = out.shadow(name, t);
  return out;
}

size_t ContextTransition::hash() const {
  size_t h = mix(1, bindings.size());
  for (const auto& [name, t] : bindings) h = mix(mix(h, std::hash<std::string_view>{}(name)), t.hash());
  return h;
}

}  // namespace tavrel::typing::context
