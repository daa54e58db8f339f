// Finishing runs remembered within one parse. A run reads its program, the
// start context id, the node status, the evidence of the item's node
// children (whose equations it imports), the rule instance it names its
// variables by when the item has one, and, of each obligation, the name,
// the evidence id, whether and how it is resolved and (for programs that
// look at token text) the texts it reads; equal inputs give an equal
// verdict whenever the verdict does not depend on the run's own id
// (Verdict::reusable). A long
// list finishes the same rule over the same evidence many times: the
// parser keeps what each such run led to, so that it runs once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/grammar/tokenizer.h"
#include "engine/parse/node_values.h"
#include "semantics/obligation.h"
#include "typing/ir.h"

namespace tavrel::semantics::verdict {

// What the parser made of one finishing run: the verdict's kind, the ids
// it interned (none where that outcome interns nothing), and the rule
// instances it drew (a run that reuses the outcome stands for as many).
struct Outcome {
  uint8_t kind = 0;  // typing::domain::Verdict::Kind
  std::optional<size_t> evidence;
  std::optional<size_t> effect;
  uint64_t rule_instances = 0;
};

class VerdictCache {
 public:
  // The outcome remembered for a run over these inputs, or null. Keeps the
  // inputs' key for a following `remember`.
  const Outcome* find(const typing::ir::Program& program, size_t ctx, engine::parse::arena::NodeStatus status,
                      const obligation::Obligations& obl, std::span<const size_t> child_evidence,
                      std::optional<uint64_t> rid, const std::vector<engine::grammar::Segment>& segments);
  // Remembers the outcome of the run last looked up.
  void remember(Outcome outcome);
  // Forgets every outcome: ids from the stores may since have been reused.
  void clear();
  size_t size() const { return outcomes_.size(); }

 private:
  // A program's number in this cache, and the bindings whose token text it
  // reads (context lookups, membership, context extension, effect keys);
  // only those texts go into a key, as others may span most of the input.
  struct ProgramInfo {
    size_t id = 0;
    std::vector<std::string> text_names;
  };
  const ProgramInfo& program_info(const typing::ir::Program& program);

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const noexcept { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, Outcome, KeyHash, std::equal_to<>> outcomes_;
  std::unordered_map<const typing::ir::Program*, ProgramInfo> programs_;
  std::string key_;
};

}  // namespace tavrel::semantics::verdict
