// The Python class Synthesizer: the engine's incremental synthesizer plus a
// Python-side typing context. The context methods work on that copy only;
// it is copied into the engine synthesizer by the calls that parse the
// current input (feed, parse, ast, status, is_complete, root_type), so
// try_feed and mask see the context as last copied in.
#pragma once

#include <memory>

#include "engine/synth/synthesizer.h"
#include "engine/synth/vocabulary.h"
#include "ffi/python/binding/binding.h"
#include "typing/context.h"

namespace tavrel::ffi::python::typing {

struct PySynthesizer {
  TAVREL_PY_CLASS("Synthesizer");
  engine::synth::Synthesizer inner;
  tavrel::typing::context::Context ctx;  // the Python-side context
  // The items of the last list or tuple given to mask, in a tuple that
  // holds them so that their identities stay theirs, and their texts: a
  // decoder passes the same items at every step, and the synthesizer keeps
  // an index of them.
  binding::Object vocab_items;
  std::shared_ptr<const engine::synth::Vocabulary> vocab;
};

}  // namespace tavrel::ffi::python::typing
