// Stepping through the subsets of a value's automaton, made on demand.
#include "regex/stepper.h"

#include "regex/dfa.h"
#include "regex/nfa.h"

namespace tavrel::regex {

struct Stepper::Impl {
  explicit Impl(const Regex& r) : nfa(nfa::NFA::from(r)), subsets(nfa) {}
  nfa::NFA nfa;
  dfa::Powerset subsets;  // refers to `nfa`, so it comes after it
};

std::unique_ptr<Stepper> Stepper::build(const Regex& r) {
  if (!r.compiled()) return nullptr;
  return std::unique_ptr<Stepper>(new Stepper(std::make_unique<Impl>(r)));
}

Stepper::Stepper(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Stepper::~Stepper() = default;

uint32_t Stepper::start() {
  const uint32_t s = impl_->subsets.start();
  return impl_->subsets.dead(s) ? kDead : s;
}

uint32_t Stepper::step(uint32_t s, char32_t c) {
  if (s == kDead) return kDead;
  const dfa::StateId next = impl_->subsets.step(s, c);
  return next == dfa::Powerset::kNone || impl_->subsets.dead(next) ? kDead : next;
}

size_t Stepper::states() const { return impl_->subsets.size(); }

}  // namespace tavrel::regex
