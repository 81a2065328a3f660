# Fails when a folder reaches one it must not, directly or through any header it includes:
# interaction/ and overlay/ never reach engine/ nor host/ (the dispatcher calls them, never the
# other way); suites/ stands on hostapi/ alone; engine/ reaches no parameter, host or renderer
# folder, and of hostapi/ includes only the pixel layouts and the per-pixel callback shape.
# Run as: cmake -DCOMPILER=<c++> -DSOURCE_DIR=<repo> -P CheckIncludeArrows.cmake
cmake_minimum_required(VERSION 3.20)

set(failures "")

# Every header a file reaches, as paths relative to SOURCE_DIR (system headers left out).
function(reached_headers file out)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -x c++ -I${SOURCE_DIR} -MM ${SOURCE_DIR}/${file}
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE deps ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list the includes of ${file}:\n${err}")
  endif()
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
  separate_arguments(deps UNIX_COMMAND "${deps}")
  set(result "")
  foreach(d IN LISTS deps)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${d})
    list(APPEND result ${rel})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(forbid folder pattern why)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  set(found "")
  foreach(f IN LISTS files)
    reached_headers(${f} headers)
    foreach(h IN LISTS headers)
      if(h MATCHES "${pattern}")
        string(APPEND found "\n  ${f} reaches ${h}: ${why}")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}${found}" PARENT_SCOPE)
endfunction()

forbid(interaction "^engine/" "interaction never reaches the engine")
forbid(overlay "^engine/" "the overlay never reaches the engine")
forbid(interaction "^host/" "interaction never reaches back into the dispatcher")
forbid(overlay "^host/" "the overlay never reaches back into the dispatcher")
forbid(suites "^(params|engine|host|interaction|overlay|embedded_host|renderer)/"
       "suite access stands on the host interface alone")
forbid(engine "^(params|host|embedded_host|interaction|overlay|renderer)/"
       "the engine knows nothing of parameters or hosts")

# engine/'s own includes of hostapi/: the pixel layouts and the per-pixel callback shape only.
file(GLOB_RECURSE engine_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp)
foreach(f IN LISTS engine_files)
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"hostapi/")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"hostapi/(pf_types|pf_world|pf_suites)\\.h\"")
      set(failures "${failures}\n  ${f}: ${line}: the engine uses the pixel layouts only")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "include arrows broken:${failures}")
endif()
