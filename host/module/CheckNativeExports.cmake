# Fails unless the native module's dynamic symbol table defines exactly the two entry points.
# usage: cmake -DMODULE=path -DNM=nm -P CheckNativeExports.cmake
execute_process(COMMAND ${NM} -D --defined-only --extern-only ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "EffectMain;PluginDataEntryFunction2")
  message(FATAL_ERROR "${MODULE} exports [${names}], expected exactly [EffectMain;PluginDataEntryFunction2]")
endif()
message(STATUS "exports: ${names}")
