// Display and debug texts of the shared error values.
#include "engine/error.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "support/utf8.h"

namespace tavrel::engine::error {

// The length is written in decimal, e.g. message "expected term" and length 7 give "expected term
// at input length 7".
std::string PrefixError::to_string() const { return message + " at input length " + std::to_string(length); }

// Only Type maps to "type"; every other value maps to "value", and debug_name on the next line
// follows the same rule.
std::string_view display(UnresolvedKind kind) { return kind == UnresolvedKind::Type ? "type" : "value"; }
std::string_view debug_name(UnresolvedKind kind) { return kind == UnresolvedKind::Type ? "Type" : "Value"; }

// A default-constructed value: tag Rejected, empty strings and kind Value. Because of that, every
// rejected error compares equal under the defaulted operator==.
TransitionError TransitionError::rejected() { return TransitionError{}; }

TransitionError TransitionError::unresolved(std::string rule, std::string binding, std::string setting,
                                            UnresolvedKind kind) {
  TransitionError e;
  e.tag = Tag::Unresolved;
  e.rule = std::move(rule);
  e.binding = std::move(binding);
  e.setting = std::move(setting);
  e.kind = kind;
  return e;
}

std::string TransitionError::to_string() const {
  // A Rejected error ignores rule, binding, setting and kind.
  if (tag == Tag::Rejected) return "transition rejected";
  // For example, rule "App", binding "f", setting "x" and kind Type give "in rule 'App',
  // descending into 'f': setting extension 'x' has no resolvable type".
  std::string out = "in rule '" + rule + "', descending into '" + binding + "': setting extension '" + setting +
                    "' has no resolvable ";
  out += display(kind);
  return out;
}

std::string TransitionError::debug() const {
  if (tag == Tag::Rejected) return "Rejected";
  std::string out = "Unresolved { rule: ";
  // Each text field goes through debug_quote, so quotes or newlines inside a name are escaped and
  // cannot break the debug form.
  out += debug_quote(rule);
  out += ", binding: ";
  out += debug_quote(binding);
  out += ", setting: ";
  out += debug_quote(setting);
  out += ", kind: ";
  out += debug_name(kind);
  out += " }";
  return out;
}

namespace {

// Printable in the sense of the debug form: everything except control,
// format, surrogate, private-use and unassigned characters and the line,
// paragraph and space separators other than the plain space.
bool is_printable(char32_t c) {
  // The plain space is checked first because its category is U_SPACE_SEPARATOR, which the switch
  // below would otherwise escape.
  if (c == U' ') return true;
  // u_charType gives the character's general category; only the listed categories count as not
  // printable.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

void append_unicode_escape(std::string& out, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out += buf;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  support::utf8::for_each(text, [&](char32_t c, size_t, size_t) {
    switch (c) {
      case U'\0': out += "\\0"; return;
      case U'\t': out += "\\t"; return;
      case U'\r': out += "\\r"; return;
      case U'\n': out += "\\n"; return;
      case U'\\': out += "\\\\"; return;
      case U'"': out += "\\\""; return;
      default: break;
    }
    // Printable ASCII is copied as one byte; the quote and the backslash never reach this test
    // because the switch above already escaped them.
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
      append_unicode_escape(out, c);
    } else {
      // Any other printable character is written back in UTF-8 unchanged.
      support::utf8::append(out, c);
    }
  });
  out += '"';
  return out;
}

}  // namespace tavrel::engine::error
