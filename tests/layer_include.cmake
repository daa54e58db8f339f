# Compiles a file that includes HEADER against a layer's include root ROOT
# and checks the outcome: EXPECT=found (the layer may use the header) or
# EXPECT=missing (it is a higher layer's, and the include must fail).
#   cmake -DCXX=... -DROOT=... -DHEADER=... -DEXPECT=found|missing -DWORK=dir -P layer_include.cmake
string(MAKE_C_IDENTIFIER "${HEADER}" stem)
set(source ${WORK}/${stem}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} ${source}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
string(FIND "${err}" "${HEADER}: No such file" at)
if(EXPECT STREQUAL "found" AND NOT rc EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile with ${ROOT}:\n${err}")
elseif(EXPECT STREQUAL "missing" AND (rc EQUAL 0 OR at EQUAL -1))
  message(FATAL_ERROR "${HEADER} should be out of reach of ${ROOT} (exit ${rc}):\n${err}")
endif()
