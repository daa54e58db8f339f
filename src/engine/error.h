// Error values shared by the parser, the typing runtime and the
// synthesizer: the parser's PrefixError and the typing TransitionError,
// with their display texts and the debug form that parser messages embed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::engine::error {

// The failure of a parse: a message and the position where it gave up.
struct PrefixError {
  std::string message;
  size_t length = 0;
  // "{message} at input length {length}"
  std::string to_string() const;
};

// Why a setting extension had no value: no token text, or an empty type.
enum class UnresolvedKind : uint8_t { Value = 0, Type = 1 };

// "value" / "type".
std::string_view display(UnresolvedKind kind);
// "Value" / "Type".
std::string_view debug_name(UnresolvedKind kind);

struct TransitionError {
  enum class Tag : uint8_t { Rejected, Unresolved };
  Tag tag = Tag::Rejected;
  // Unresolved only: the parent's rule, the child's binding, the name the
  // setting extension was to bind, and what was missing.
  std::string rule, binding, setting;
  UnresolvedKind kind = UnresolvedKind::Value;

  static TransitionError rejected();
  static TransitionError unresolved(std::string rule, std::string binding, std::string setting, UnresolvedKind kind);

  // Display: "transition rejected", or "in rule '{}', descending into '{}':
  // setting extension '{}' has no resolvable {}".
  std::string to_string() const;
  // Debug: "Rejected", or
  // `Unresolved { rule: "..", binding: "..", setting: "..", kind: Type }`.
  std::string debug() const;

  bool operator==(const TransitionError&) const = default;
};

// A text in debug quoting: between double quotes, with backslash escapes
// for quotes, backslashes and control characters, and \u{..} for every
// character that is not printable or extends a grapheme.
std::string debug_quote(std::string_view text);

}  // namespace tavrel::engine::error
