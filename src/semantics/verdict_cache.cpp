// The verdict cache: keying a finishing run by everything it reads.
#include "semantics/verdict_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "semantics/text_reads.h"

namespace tavrel::semantics::verdict {

namespace {

// Appends v's object bytes in the machine's own width and order; keys are only compared with keys
// this cache built.
template <class T>
void put(std::string& key, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  key.append(bytes, sizeof(T));
}

// The length prefix keeps neighbouring texts apart: "ab" then "c" and "a" then "bc" give different
// keys, since their sizes 2,1 and 1,2 come first.
void put_text(std::string& key, std::string_view text) {
  put(key, text.size());
  key.append(text);
}

// The binding names whose text the expression looks up in the context.
void text_names_of(const typing::types::TyExpr& root, std::vector<std::string>& out) {
  // Walks the tree with an explicit stack rather than recursion; a name may be pushed more than
  // once, and callers only test membership.
  std::vector<const typing::types::TyExpr*> stack{&root};
  while (!stack.empty()) {
    const typing::types::TyExpr* e = stack.back();
    stack.pop_back();
    using Kind = typing::types::TyExpr::Kind;
    if (e->kind == Kind::Ctx || e->kind == Kind::Inst) out.push_back(e->text);
    for (const auto& a : e->args) stack.push_back(&a);
  }
}

}  // namespace

const VerdictCache::ProgramInfo& VerdictCache::program_info(const typing::ir::Program& program) {
  // The id is the map's size before insertion, so programs get 0, 1, 2 in the order first seen;
  // entries are keyed by the program's address.
  auto [it, fresh] = programs_.try_emplace(&program, ProgramInfo{programs_.size(), {}});
  if (!fresh) return it->second;
  std::vector<std::string>& names = it->second.text_names;
  for (const typing::ir::Instr& instr : program.instrs) {
    if (const auto* load = std::get_if<typing::ir::Load>(&instr)) text_names_of(load->ty, names);
    if (const auto* m = std::get_if<typing::ir::Member>(&instr)) names.push_back(m->name);
    if (const auto* x = std::get_if<typing::ir::Extend>(&instr)) names.push_back(x->name);
    if (const auto* f = std::get_if<typing::ir::Effect>(&instr)) names.push_back(f->name);
  }
  return it->second;
}

const Outcome* VerdictCache::find(const typing::ir::Program& program, size_t ctx,
                                  engine::parse::arena::NodeStatus status, const obligation::Obligations& obl,
                                  std::span<const size_t> child_evidence, std::optional<uint64_t> rid,
                                  runtime::TypingRuntime& rt) {
  const std::vector<engine::grammar::Segment>& segments = rt.segments;
  const ProgramInfo& info = program_info(program);
  // The ids a later trial may give other values, kept for `remember`:
  // only while the cache serves trials.
  key_ctx_ = ctx;
  key_evidence_.clear();
  if (trial_sizes_) key_evidence_.assign(child_evidence.begin(), child_evidence.end());
  auto read = [&](const std::string& name) {
    return std::find(info.text_names.begin(), info.text_names.end(), name) != info.text_names.end();
  };
  key_.clear();
  // The key's parts, in a fixed order: program, context, status, instance, child evidence with its
  // count, then each obligation.
  put(key_, info.id);
  put(key_, ctx);
  put(key_, static_cast<uint8_t>(status));
  // Shifted by one so that no instance (0) differs from instance 0 (1); obligation evidence below
  // is shifted the same way.
  put(key_, rid.has_value() ? *rid + 1 : uint64_t{0});
  put(key_, child_evidence.size());
  for (size_t id : child_evidence) put(key_, id);
  put(key_, obl.size());
  bool holds_watched = false;
  for (const obligation::ObligationRef o : obl) {
    put_text(key_, o.name);
    put(key_, o.evidence.has_value() ? *o.evidence + 1 : size_t{0});
    if (trial_sizes_ && o.evidence) key_evidence_.push_back(*o.evidence);
    // Bit 1 marks a resolved lexeme, 2 extensible, 4 complete, 8 deep; a resolved, complete, deep
    // one gives 1|4|8 = 13, an unresolved one 0.
    const uint8_t flags =
        o.lexeme
            ? static_cast<uint8_t>(1 | (o.lexeme->extensible ? 2 : 0) | (o.lexeme->complete ? 4 : 0) | (o.deep ? 8 : 0))
            : uint8_t{0};
    put(key_, flags);
    if (o.lexeme && !info.text_names.empty() && read(o.name)) {
      // A span past the segments reads as no text at all.
      const std::optional<std::string> value = o.lexeme->value(segments);
      holds_watched = holds_watched || (rt.text_reads && rt.text_reads->watches(*o.lexeme));
      // The presence byte tells a span past the segments apart from an empty text.
      put(key_, static_cast<uint8_t>(value.has_value()));
      if (value) put_text(key_, *value);
    }
  }
  auto it = outcomes_.find(std::string_view(key_));
  if (it == outcomes_.end()) return nullptr;
  Entry& e = it->second;
  // Outside trials, or for an entry already taken in this trial, the outcome is returned as is.
  if (!trial_sizes_ || e.trial == trial_) return &e.outcome;
  // A run of an earlier trial read the watched text where no one logged
  // it: this one runs again, so that its reads are seen.
  if (holds_watched) return nullptr;
  if (!holds(e, rt)) return nullptr;
  // Interned in the order the run interns them: its evidence, then its effect.
  if (e.made) e.outcome.evidence = rt.evidence->intern(*e.made);
  if (e.effect) e.outcome.effect = rt.intern_effect(*e.effect);
  // Marks the entry as this trial's, so later finds in the trial skip the check and the
  // re-interning.
  e.trial = trial_;
  return &e.outcome;
}

// Compares the current values of the ids the entry captured with the values they had then; it uses
// key_ctx_, so it only fits inside find after the key is built.
bool VerdictCache::holds(const Entry& e, const runtime::TypingRuntime& rt) const {
  if (e.ctx) {
    const typing::context::Context* now = rt.contexts->at(key_ctx_);
    if (!now || !(*now == *e.ctx)) return false;
  }
  for (const auto& [id, then] : e.evidence) {
    const typing::term::Evidence* now = rt.evidence->at(id);
    if (!now || !(*now == then)) return false;
  }
  return true;
}

// Must follow the find of the same run, as it takes key_, key_ctx_ and key_evidence_ from it. Ids
// below the trial's starting sizes are not captured, since every trial starts from the same
// stores; if any captured id names no value, nothing is remembered. An equal key overwrites the
// entry.
void VerdictCache::remember(Outcome outcome, const runtime::TypingRuntime& rt) {
  Entry e;
  e.outcome = outcome;
  e.trial = trial_;
  if (trial_sizes_) {
    const Sizes& at_start = *trial_sizes_;
    if (key_ctx_ >= at_start.contexts) {
      const typing::context::Context* c = rt.contexts->at(key_ctx_);
      if (!c) return;
      e.ctx = *c;
    }
    for (const size_t id : key_evidence_) {
      if (id < at_start.evidence) continue;
      const typing::term::Evidence* v = rt.evidence->at(id);
      if (!v) return;
      e.evidence.emplace_back(id, *v);
    }
    if (outcome.evidence && *outcome.evidence >= at_start.evidence) {
      const typing::term::Evidence* v = rt.evidence->at(*outcome.evidence);
      if (!v) return;
      e.made = *v;
    }
    if (outcome.effect && *outcome.effect >= at_start.transitions) {
      const typing::context::ContextTransition* t = rt.transitions->at(*outcome.effect);
      if (!t) return;
      e.effect = *t;
    }
  }
  outcomes_.insert_or_assign(key_, std::move(e));
}

void VerdictCache::begin_trial(const Sizes& at_start) {
  // Different sizes mean different stores, so every entry is dropped; raising trial_ makes the
  // entries that stay pass through holds before reuse.
  if (trial_sizes_ != at_start) {
    outcomes_.clear();
    trial_sizes_ = at_start;
  }
  ++trial_;
}

void VerdictCache::clear() {
  outcomes_.clear();
  programs_.clear();
  key_.clear();
  // With trial_sizes_ reset, find returns matches directly and remember captures no values until
  // the next begin_trial.
  trial_sizes_.reset();
  ++trial_;
}

}  // namespace tavrel::semantics::verdict
