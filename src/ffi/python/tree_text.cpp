// Tree text straight into a Python str.
#include "ffi/python/tree_text.h"

#include <Python.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavrel::ffi::python::tree_text {

using binding::Object;
using engine::structure::ast::FusionAST;
using engine::structure::ast::TextPieces;

namespace {

constexpr uint32_t kBar = 0x2502;  // "│" of the indentation

// One UTF-8 sequence at p (before end): its code point and length, or
// length 0 when it is not valid UTF-8.
struct Decoded {
  uint32_t c;
  size_t len;
};
Decoded decode(const unsigned char* p, const unsigned char* end) {
  const uint32_t b = p[0];
  if (b < 0x80) return {b, 1};
  size_t len;
  uint32_t c, min;
  if (b >= 0xC2 && b < 0xE0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (static_cast<size_t>(end - p) < len) return {0, 0};
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {0, 0};
  return {c, len};
}

// How many bytes at the start of [p, p + n) are ASCII, eight at a time.
size_t ascii_run(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Bytes, code points and the widest code point; stops past the budget or
// at text that is not UTF-8.
struct Measure final : TextPieces {
  size_t budget;
  size_t bytes = 0;
  size_t chars = 0;
  uint32_t max_char = 0;
  bool valid = true;

  explicit Measure(size_t b) : budget(b) {}
  bool indent(const engine::structure::ast::Indent& in) override {
    if (!piece(in.text.substr(0, in.base))) return false;
    const size_t rest = in.text.size() - in.base;
    if (rest > budget - bytes) return false;
    bytes += rest;
    chars += 3 * in.bars.size();
    if (max_char < kBar && std::find(in.bars.begin(), in.bars.end(), 1) != in.bars.end()) max_char = kBar;
    return true;
  }
  bool line(const engine::structure::ast::Indent& in, std::string_view connector, std::string_view label,
            std::string_view suffix) override {
    return indent(in) && piece(connector) && piece(label) && piece(suffix) && piece("\n");
  }
  bool piece(std::string_view text) override {
    if (text.size() > budget - bytes) return false;
    bytes += text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
      if (*p < 0x80) {
        const size_t run = ascii_run(p, static_cast<size_t>(end - p));
        p += run;
        chars += run;
        continue;
      }
      const Decoded d = decode(p, end);
      if (d.len == 0) return valid = false;
      if (d.c > max_char) max_char = d.c;
      p += d.len;
      ++chars;
    }
    return true;
  }
};

// Writes the measured pieces into the str's buffer of `Unit`s.
template <class Unit>
struct Writer final : TextPieces {
  Unit* out;
  // The indentation of the last line, and it expanded to three units per
  // level: lines in a row share most of theirs, so each line expands only
  // the levels that changed and copies the rest as one block.
  std::vector<uint8_t> bars;
  std::vector<Unit> expanded;

  bool indent(const engine::structure::ast::Indent& in) override {
    piece(in.text.substr(0, in.base));
    const size_t n = in.bars.size();
    size_t same = 0;
    const size_t common = std::min(n, bars.size());
    while (same + 8 <= common && std::memcmp(bars.data() + same, in.bars.data() + same, 8) == 0) same += 8;
    while (same < common && bars[same] == in.bars[same]) ++same;
    bars.resize(n);
    expanded.resize(3 * n);
    for (size_t i = same; i < n; ++i) {
      bars[i] = in.bars[i];
      expanded[3 * i] = static_cast<Unit>(in.bars[i] ? kBar : ' ');
      expanded[3 * i + 1] = expanded[3 * i + 2] = ' ';
    }
    if (n) std::memcpy(out, expanded.data(), 3 * n * sizeof(Unit));
    out += 3 * n;
    return true;
  }
  bool line(const engine::structure::ast::Indent& in, std::string_view connector, std::string_view label,
            std::string_view suffix) override {
    indent(in);
    piece(connector);
    piece(label);
    piece(suffix);
    *out++ = static_cast<Unit>('\n');
    return true;
  }
  bool piece(std::string_view text) override {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
      if (*p < 0x80) {
        const size_t run = ascii_run(p, static_cast<size_t>(end - p));
        if constexpr (sizeof(Unit) == 1) {
          std::memcpy(out, p, run);
        } else {
          for (size_t i = 0; i < run; ++i) out[i] = static_cast<Unit>(p[i]);
        }
        out += run;
        p += run;
        continue;
      }
      const Decoded d = decode(p, end);  // valid: measured first
      *out++ = static_cast<Unit>(d.c);
      p += d.len;
    }
    return true;
  }
};

// A large text's buffer is fresh memory: taking its pages in one call
// (huge ones where the system allows) costs less than a fault per page
// while the text is written. Advice only; a refusal changes nothing.
void prefault(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr size_t kMin = size_t{4} << 20;
  if (bytes < kMin) return;
  const size_t page = 4096;
  char* const p = static_cast<char*>(data);
  const size_t lead = (page - reinterpret_cast<uintptr_t>(p) % page) % page;
  if (bytes <= lead + page) return;
  const size_t len = (bytes - lead) & ~(page - 1);
  (void)madvise(p + lead, len, MADV_HUGEPAGE);
  (void)madvise(p + lead, len, MADV_POPULATE_WRITE);
#else
  (void)data, (void)bytes;
#endif
}

}  // namespace

Object to_py(const FusionAST& forest, size_t budget) {
  Measure m(budget);
  if (!engine::structure::ast::walk_forest_text(forest, m)) {
    if (m.valid) throw binding::RuntimeError(engine::structure::ast::tree_text_too_large(budget));
    // Not UTF-8: the plain path raises what converting such text raises.
    auto text = engine::structure::ast::forest_tree_text(forest, budget);
    if (!text) throw binding::RuntimeError(text.take_error());
    return binding::str_to_py(text.value());
  }
  Object str = binding::checked(PyUnicode_New(static_cast<Py_ssize_t>(m.chars), m.max_char));
  void* data = PyUnicode_DATA(str.get());
  prefault(data, m.chars * static_cast<size_t>(PyUnicode_KIND(str.get())));
  switch (PyUnicode_KIND(str.get())) {
    case PyUnicode_1BYTE_KIND: {
      Writer<Py_UCS1> w;
      w.out = static_cast<Py_UCS1*>(data);
      engine::structure::ast::walk_forest_text(forest, w);
      break;
    }
    case PyUnicode_2BYTE_KIND: {
      Writer<Py_UCS2> w;
      w.out = static_cast<Py_UCS2*>(data);
      engine::structure::ast::walk_forest_text(forest, w);
      break;
    }
    default: {
      Writer<Py_UCS4> w;
      w.out = static_cast<Py_UCS4*>(data);
      engine::structure::ast::walk_forest_text(forest, w);
      break;
    }
  }
  return str;
}

}  // namespace tavrel::ffi::python::tree_text
