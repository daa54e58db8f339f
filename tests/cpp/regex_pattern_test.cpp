#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "regex/regex.h"
#include "regex/to_pattern.h"
#include "regex/utf8.h"

using tavrel::regex::Kind;
using tavrel::regex::Regex;
using tavrel::regex::ops::to_pattern;

namespace {

// One line of the vectors file: string fields and booleans only.
struct Line {
  std::map<std::string, std::string> strings;
  std::map<std::string, bool> flags;
};

bool parse_json_string(const std::string& s, size_t& i, std::string& out) {
  if (s[i] != '"') return false;
  ++i;
  while (i < s.size() && s[i] != '"') {
    char c = s[i++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    char e = s[i++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'u': {
        uint32_t v = std::stoul(s.substr(i, 4), nullptr, 16);
        i += 4;
        if (v >= 0xD800 && v <= 0xDBFF && s.compare(i, 2, "\\u") == 0) {
          uint32_t lo = std::stoul(s.substr(i + 2, 4), nullptr, 16);
          i += 6;
          v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        }
        tavrel::regex::utf8::append(out, v);
        break;
      }
      default: out.push_back(e); break;
    }
  }
  ++i;
  return true;
}

Line parse_line(const std::string& s) {
  Line line;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '{' || s[i] == '}' || s[i] == ':')) ++i;
  };
  while (true) {
    skip();
    if (i >= s.size()) break;
    std::string key;
    if (!parse_json_string(s, i, key)) break;
    skip();
    if (s[i] == '"') {
      std::string value;
      parse_json_string(s, i, value);
      line.strings[key] = value;
    } else if (s.compare(i, 4, "true") == 0) {
      line.flags[key] = true;
      i += 4;
    } else if (s.compare(i, 5, "false") == 0) {
      line.flags[key] = false;
      i += 5;
    } else {
      break;
    }
  }
  return line;
}

std::vector<Line> load_vectors() {
  std::ifstream in(std::string(TAVREL_TESTDATA_DIR) + "/regex/patterns.jsonl", std::ios::binary);
  std::vector<Line> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty()) lines.push_back(parse_line(text));
  }
  return lines;
}

std::string hex(char32_t c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(c));
  return buf;
}

// The tree in the vectors' notation, written without recursion.
std::string notation(const Regex& r) {
  struct Step {
    const Regex* node;
    const char* text;
  };
  std::string out;
  std::vector<Step> stack{{&r, nullptr}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    if (!s.node) {
      out += s.text;
      continue;
    }
    const Regex& n = *s.node;
    switch (n.kind()) {
      case Kind::Empty: out += "E"; break;
      case Kind::Epsilon: out += "e"; break;
      case Kind::Char: out += "c" + hex(n.ch()); break;
      case Kind::Range: out += "r" + hex(n.lo()) + "-" + hex(n.hi()); break;
      case Kind::Concat:
      case Kind::Union:
        out += n.is(Kind::Concat) ? "(. " : "(| ";
        stack.push_back({nullptr, ")"});
        stack.push_back({&n.right(), nullptr});
        stack.push_back({nullptr, " "});
        stack.push_back({&n.left(), nullptr});
        break;
      case Kind::Star:
        out += "(* ";
        stack.push_back({nullptr, ")"});
        stack.push_back({&n.child(), nullptr});
        break;
    }
  }
  return out;
}

std::string tree_of(std::string_view pattern) {
  auto r = Regex::from_str(pattern);
  if (!r) return "ERROR: " + r.error();
  return notation(*r);
}

}  // namespace

TEST(RegexPattern, EveryVectorAgrees) {
  std::vector<Line> lines = load_vectors();
  ASSERT_EQ(lines.size(), 662u);
  size_t accepted = 0, rejected = 0;
  for (const Line& line : lines) {
    ASSERT_TRUE(line.strings.count("pattern"));
    const std::string& pattern = line.strings.at("pattern");
    auto r = Regex::from_str(pattern);
    if (line.flags.count("error")) {
      ++rejected;
      EXPECT_FALSE(r.ok()) << "accepted: " << pattern;
      if (!r.ok()) EXPECT_FALSE(r.error().empty());
      continue;
    }
    ++accepted;
    if (!r.ok()) {
      ADD_FAILURE() << "rejected: " << pattern << ": " << r.error();
      continue;
    }
    EXPECT_EQ(notation(*r), line.strings.at("tree")) << "pattern: " << pattern;
    EXPECT_EQ(to_pattern(*r), line.strings.at("to_pattern")) << "pattern: " << pattern;
  }
  EXPECT_EQ(accepted, 532u);
  EXPECT_EQ(rejected, 130u);
}
