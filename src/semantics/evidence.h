// The evidence store: interned typing evidence of parse nodes. Ids 0 and 1
// are fixed when a runtime is built (no information; the empty type).
#pragma once

#include <cstddef>

#include "semantics/interner.h"
#include "typing/evidence.h"
#include "typing/term.h"

namespace tavrel::semantics::evidence {

using typing::term::Evidence;

class EvidenceStore : public runtime::Interner<Evidence, typing::term::EvidenceHash> {
 public:
  // A store holding `first` as id 0 and `second` as id 1 (when distinct).
  EvidenceStore(Evidence first, Evidence second);
  // The store of a new runtime: id 0 has type "⊤", id 1 the empty-language leaf.
  static Evidence none();
  static Evidence empty_type();
};

}  // namespace tavrel::semantics::evidence
