// The hash of an evidence record, from the cached hashes of its terms.
#include "typing/evidence.h"

#include "support/hash.h"

namespace tavrel::typing::term {

using support::hash::mix;
using support::hash::str_hash;

size_t Evidence::hash() const {
  size_t h = mix(0, eqs.size());
  for (const auto& [name, t] : eqs) h = mix(mix(h, str_hash(name)), t.hash());
  return mix(h, ty.hash());
}

}  // namespace tavrel::typing::term
