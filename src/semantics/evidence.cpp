// The evidence store: interning evidence values and reading them back by id.
#include "semantics/evidence.h"

#include <utility>

namespace tavrel::semantics::evidence {

using typing::term::Term;

EvidenceStore::EvidenceStore(Evidence first, Evidence second) {
  intern(std::move(first));
  intern(std::move(second));
}

Evidence EvidenceStore::none() { return Evidence{Term::top(), {}}; }

Evidence EvidenceStore::empty_type() {
  return Evidence{Term::leaf(typing::pattern::Pattern{regex::Regex::empty()}), {}};
}

}  // namespace tavrel::semantics::evidence
