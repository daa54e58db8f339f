# The engine's layers: the folders each layer holds, the edges up, and
# tavrel_core (every layer, with src/ as include root) for what sits on top.
# Included by the main build and by the fuzz build, so both compile the
# engine as the same per-layer libraries.
#
# One static library per layer (ARCHITECTURE.md). Every header lives under
# src/, so a layer's sources do not get src/ as include root: each gets a root
# in the build tree holding links to only the folders and headers it may use,
# and an include of a higher layer fails with "No such file or directory".
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

tavrel_layer(support
  FILES result.h support engine/debug.h engine/error.h
  SOURCES src/support/*.cpp src/engine/debug.cpp src/engine/error.cpp)
tavrel_layer(regex
  USES support
  FILES regex
  SOURCES src/regex/*.cpp src/regex/parse/*.cpp)
# Edge up: an SPG holds its inference rules, so spg.h sees the rule values.
tavrel_layer(grammar
  USES regex
  FILES engine/grammar engine/binding.h engine/path.h typing/rule.h typing/types.h
  SOURCES src/engine/grammar/*.cpp src/engine/binding.cpp)
tavrel_layer(typing
  USES grammar
  FILES typing semantics engine/parse/node_values.h
  SOURCES src/typing/*.cpp src/semantics/*.cpp src/engine/parse/node_values.cpp)
tavrel_layer(parse
  USES typing
  FILES engine/parse engine/structure engine/synth
  SOURCES src/engine/parse/*.cpp src/engine/structure/*.cpp src/engine/synth/*.cpp)

# Edge up: loading or writing a specification hands its rules section to the
# typing layer's reader and writer.
tavrel_layer_edge(grammar
  SOURCES src/engine/grammar/load.cpp src/engine/grammar/save.cpp
  FILES typing/loader.h
  LINKS typing)
# Edge up: type text is read by running a synthesizer over the grammar.
tavrel_layer_edge(typing
  SOURCES src/typing/syntax.cpp
  LAYER parse
  LINKS parse)

tavrel_layers_check_sources()

# Everything below the binding, for the module and the tests: the top layer
# sees all of src/.
add_library(tavrel_core INTERFACE)
target_include_directories(tavrel_core INTERFACE ${TAVREL_PROJECT_DIR}/src)
target_link_libraries(tavrel_core INTERFACE tavrel_parse tavrel_typing tavrel_grammar tavrel_regex tavrel_support)
