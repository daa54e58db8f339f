// Substitutions (variable name to term) and syntactic unification; leaves
// unify when their languages share a word.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "typing/term.h"

namespace tavrel::typing::term {

using Substitution = std::unordered_map<std::string, Term>;

Term walk(const Term& t, const Substitution& s);
Term apply(const Term& t, const Substitution& s);
bool occurs(std::string_view name, const Term& t, const Substitution& s);
bool unify(const Term& a, const Term& b, Substitution& s, bool occurs_check);
bool contains_var(const Term& t);
// Simultaneous one-step substitution: every variable bound in `m` is
// replaced by its term, which is not looked at again (so names shared
// between the map's keys and its terms never chain).
Term substitute(const Term& t, const Substitution& m);

}  // namespace tavrel::typing::term
