# The engine's layers as static libraries whose include roots expose only
# the layers below them.
#
# All headers live under src/, so giving a layer src/ as include root would
# let it include anything. Instead each layer gets a root in the build tree,
# build/layers/<layer>/, holding symbolic links to the folders and headers it
# may use (its own and those of the layers it uses); an include of anything
# else fails with "No such file or directory". The links point into src/, so
# edits need no reconfigure; a new folder or an edge up does.

# The project's top folder (holding src/), whichever project includes this.
get_filename_component(TAVREL_PROJECT_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TAVREL_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# Fills `root` with links to the given paths (relative to src/). A path under
# another given folder is already reachable through that folder's link.
function(_tavrel_link_root root)
  # rm never follows the links, so src/ is safe.
  execute_process(COMMAND rm -rf ${root})
  foreach(path IN LISTS ARGN)
    set(nested FALSE)
    foreach(other IN LISTS ARGN)
      string(FIND "${path}" "${other}/" at)
      if(at EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    if(nested)
      continue()
    endif()
    if(NOT EXISTS ${TAVREL_PROJECT_DIR}/src/${path})
      message(FATAL_ERROR "layer root ${root}: src/${path} does not exist")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${TAVREL_PROJECT_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endforeach()
endfunction()

# tavrel_layer(name [USES lower] FILES paths... SOURCES globs...)
# Defines the static library tavrel_<name> over the sources matched by the
# globs (relative to the project) that no lower layer has claimed, with an
# include root of FILES plus everything `lower` may see, linked against
# tavrel_<lower>.
function(tavrel_layer name)
  cmake_parse_arguments(L "" "USES" "FILES;SOURCES" ${ARGN})
  set(entries ${L_FILES})
  if(L_USES)
    get_property(below GLOBAL PROPERTY TAVREL_LAYER_${L_USES}_FILES)
    list(PREPEND entries ${below})
  endif()
  set_property(GLOBAL PROPERTY TAVREL_LAYER_${name}_FILES ${entries})
  _tavrel_link_root(${TAVREL_LAYER_ROOTS}/${name} ${entries})

  list(TRANSFORM L_SOURCES PREPEND ${TAVREL_PROJECT_DIR}/)
  file(GLOB sources CONFIGURE_DEPENDS ${L_SOURCES})
  get_property(claimed GLOBAL PROPERTY TAVREL_LAYER_SOURCES)
  if(claimed)
    list(REMOVE_ITEM sources ${claimed})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVREL_LAYER_SOURCES ${sources})

  add_library(tavrel_${name} STATIC ${sources})
  target_include_directories(tavrel_${name} PRIVATE ${TAVREL_LAYER_ROOTS}/${name})
  if(L_USES)
    target_link_libraries(tavrel_${name} PUBLIC tavrel_${L_USES})
  else()
    target_link_libraries(tavrel_${name} PUBLIC ICU::uc ICU::i18n)
  endif()
endfunction()

# tavrel_layer_edge(layer SOURCES files... (FILES paths... | LAYER higher) LINKS higher)
# An admitted edge up: only the named sources of `layer` also see FILES
# (headers of a higher layer, relative to src/) or the whole include root of
# LAYER, and the layer links against tavrel_<LINKS>. The static libraries
# then depend on each other; CMake repeats them on the link line.
function(tavrel_layer_edge layer)
  cmake_parse_arguments(E "" "LAYER;LINKS" "SOURCES;FILES" ${ARGN})
  if(E_LAYER)
    set(root ${TAVREL_LAYER_ROOTS}/${E_LAYER})
  else()
    set(root ${TAVREL_LAYER_ROOTS}/${layer}-to-${E_LINKS})
    _tavrel_link_root(${root} ${E_FILES})
  endif()
  list(TRANSFORM E_SOURCES PREPEND ${TAVREL_PROJECT_DIR}/)
  foreach(source IN LISTS E_SOURCES)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "layer edge from ${layer}: ${source} does not exist")
    endif()
  endforeach()
  set_property(SOURCE ${E_SOURCES} APPEND PROPERTY INCLUDE_DIRECTORIES ${root})
  target_link_libraries(tavrel_${layer} PUBLIC tavrel_${E_LINKS})
  set_property(TARGET tavrel_${layer} APPEND PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endfunction()

# Every engine source (all of src/ but the binding) belongs to a layer.
function(tavrel_layers_check_sources)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${TAVREL_PROJECT_DIR}/src/*.cpp)
  list(FILTER all EXCLUDE REGEX "/src/ffi/")
  get_property(claimed GLOBAL PROPERTY TAVREL_LAYER_SOURCES)
  list(REMOVE_ITEM all ${claimed})
  if(all)
    list(JOIN all "\n  " missing)
    message(FATAL_ERROR "sources in no layer (add them to a tavrel_layer in CMakeLists.txt):\n  ${missing}")
  endif()
endfunction()
