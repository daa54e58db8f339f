// Where appended text stops mattering to the tokenizer: the leading segments
// of an input that the cut of the input with any text appended begins with.
// A mask appends each candidate to one shared input, so everything before
// that boundary is common to all of its trials.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/grammar/tokenizer.h"

namespace tavrel::engine::synth {

// The number k of leading segments of `segments` (the tokenizer's cut of
// `input`) that tokenize(input + more) begins with for every text `more`,
// equal in text, offsets and index. The segments after them are those of
// tokenize(input[b..] + more), shifted by b = segments[k - 1].end (0 when
// k is 0) in offsets and by k in index: the scan keeps no state across a
// segment boundary.
//
// The scan decides each segment from the text ahead of it, and only the
// last bytes of the input can change those decisions: a position is
// unsettled when the input's rest from there begins a longer special, or is
// a whole special ending in an ASCII word character (a word character
// appended would reject it). A special segment is settled when it starts
// before the first unsettled position, a word segment when it ends before
// it (a word ending at the input's end may still grow).
size_t settled_segment_count(const grammar::Tokenizer& tokenizer, std::string_view input,
                             const std::vector<grammar::Segment>& segments);

// The first unsettled position of `input` (its length when there is none).
size_t first_unsettled_position(const grammar::Tokenizer& tokenizer, std::string_view input);
// The same by a Z-function pass per special, linear in the input and the
// specials however long they are: the plain twin, and the way taken when
// the specials are long (first_unsettled_position asks the tokenizer's
// buckets about each of the last few positions only while
// short_specials holds).
size_t first_unsettled_position_plain(const grammar::Tokenizer& tokenizer, std::string_view input);
// Whether the tokenizer is built and its specials are short enough that
// trying each of the input's last positions against them is cheap.
bool short_specials(const grammar::Tokenizer& tokenizer);

}  // namespace tavrel::engine::synth
