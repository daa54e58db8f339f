// The lookups of a watched segment's text.
#include "semantics/text_reads.h"

namespace tavrel::semantics {

void TextReads::looked_up(const typing::context::Context& ctx, bool starting, const typing::term::Term* found) {
  if (opaque_) return;
  // Comparing a long log would cost what a trial costs.
  if (reads_.size() == kMaxReads) {
    make_opaque();
    return;
  }
  Read r{ctx, starting, std::nullopt};
  if (found) r.found = *found;
  reads_.push_back(std::move(r));
}

bool TextReads::answered_alike(std::string_view text) const {
  if (opaque_) return false;
  for (const Read& r : reads_) {
    const typing::term::Term* found = r.starting ? r.ctx.lookup_starts_with(text) : r.ctx.lookup(text);
    if (static_cast<bool>(found) != r.found.has_value() || (found && !(*found == *r.found))) return false;
  }
  return true;
}

}  // namespace tavrel::semantics
