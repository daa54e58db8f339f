// Helpers shared by the regex operation tests: short constructors and a
// generator of small random expressions over the letters a, b, c.
#pragma once

#include <ostream>
#include <random>
#include <string>

#include "regex/regex.h"

namespace tavrel::regex {
// GoogleTest shows expressions in their readable form.
inline void PrintTo(const Regex& r, std::ostream* os) { *os << r.to_string(); }
}  // namespace tavrel::regex

namespace tavrel::regex::testing_util {

inline Regex E() { return Regex::empty(); }
inline Regex Eps() { return Regex::epsilon(); }
inline Regex C(char32_t c) { return Regex::chr(c); }
inline Regex R(char32_t lo, char32_t hi) { return Regex::range(lo, hi); }
inline Regex Cat(Regex a, Regex b) { return Regex::cat(std::move(a), std::move(b)); }
inline Regex Or(Regex a, Regex b) { return Regex::or_(std::move(a), std::move(b)); }
inline Regex S(Regex a) { return Regex::star(std::move(a)); }
inline Regex Lit(std::string_view t) { return Regex::literal(t); }

// Small random trees, including Empty, Epsilon, reversed ranges and shared
// subtrees (the same node used twice).
class RandomRegex {
 public:
  explicit RandomRegex(uint32_t seed) : rng_(seed) {}

  Regex make(int depth) {
    int pick = pick_int(0, depth <= 0 ? 3 : 9);
    switch (pick) {
      case 0: return pick_int(0, 5) == 0 ? Regex::empty() : Regex::epsilon();
      case 1:
      case 2: return Regex::chr(letter());
      case 3: {
        char32_t lo = letter(), hi = letter();  // sometimes reversed
        return Regex::range(lo, hi);
      }
      case 4:
      case 5: return Regex::cat(make(depth - 1), make(depth - 1));
      case 6:
      case 7: return Regex::or_(make(depth - 1), make(depth - 1));
      case 8: return Regex::star(make(depth - 1));
      default: {
        Regex shared = make(depth - 1);
        return pick_int(0, 1) ? Regex::cat(shared, Regex::star(shared)) : Regex::or_(shared, Regex::cat(shared, make(depth - 1)));
      }
    }
  }

  std::string text(int max_len) {
    std::string t;
    int n = pick_int(0, max_len);
    for (int i = 0; i < n; ++i) t += static_cast<char>(letter());
    return t;
  }

 private:
  int pick_int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  char32_t letter() { return U'a' + pick_int(0, 2); }
  std::mt19937 rng_;
};

}  // namespace tavrel::regex::testing_util
