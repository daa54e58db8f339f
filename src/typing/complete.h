// Completeness analysis: from the grammar alone, how far a "live" verdict
// of the synthesizer can be trusted. Reads productions and typing rules,
// never fails, keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::engine::grammar {
class SPG;
}

namespace tavrel::typing::complete {

struct RealizabilityClass {
  enum class Kind : uint8_t { Syntactic, Inhabited, Sound };
  Kind kind = Kind::Syntactic;
  // Sound only: the sorts that may stay uninhabited, ascending by bytes.
  std::vector<std::string> uninhabited;

  bool operator==(const RealizabilityClass&) const = default;
};

RealizabilityClass completeness(const engine::grammar::SPG& grammar);

}  // namespace tavrel::typing::complete
