// WordSeqMap against std::map over generated keys: short sequences of
// small words (many sharing prefixes, the empty one included), and texts
// that differ only in trailing zero bytes or length.
#include "engine/parse/word_seq_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using engine::parse::WordSeqMap;

TEST(WordSeqMap, MatchesAnOrderedMap) {
  std::mt19937 rng(9);
  WordSeqMap map;
  std::map<std::vector<uint64_t>, size_t> model;
  for (int step = 0; step < 20000; ++step) {
    std::vector<uint64_t> key(rng() % 5);
    for (auto& w : key) w = rng() % 4;
    const size_t* got = map.find(key);
    auto it = model.find(key);
    ASSERT_EQ(got != nullptr, it != model.end()) << "step " << step;
    if (got) {
      ASSERT_EQ(*got, it->second);
    } else {
      map.insert_new(key, static_cast<size_t>(step));
      model.emplace(key, static_cast<size_t>(step));
    }
  }
}

TEST(WordSeqMap, TextKeysKeepLengthAndZeroBytes) {
  WordSeqMap map;
  const std::vector<std::string> texts = {
      "",         std::string(1, '\0'),         std::string(2, '\0'), "a", std::string("a\0", 2),
      "12345678", std::string("12345678\0", 9), "123456789"};
  std::vector<uint64_t> key;
  for (size_t i = 0; i < texts.size(); ++i) {
    WordSeqMap::text_key(texts[i], key);
    ASSERT_EQ(map.find(key), nullptr) << i;
    map.insert_new(key, i);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    WordSeqMap::text_key(texts[i], key);
    const size_t* got = map.find(key);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, i);
  }
  map.clear();
  WordSeqMap::text_key("a", key);
  EXPECT_EQ(map.find(key), nullptr);
}

}  // namespace
}  // namespace tavrel
