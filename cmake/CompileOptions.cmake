# Flags for every target of the project. The pixels depend on exact IEEE rounding: no
# contraction into fused multiply-adds, no fast-math, and the plain x86-64 baseline.
function(rodaveda_target_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wnull-dereference
    -ffp-contract=off -fno-fast-math -fno-finite-math-only)
  if(RODAVEDA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(RODAVEDA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -fsanitize=float-cast-overflow)
  add_link_options(-fsanitize=address,undefined)
endif()

if(RODAVEDA_FUZZ)
  # Coverage for libFuzzer everywhere; only the fuzz targets link the fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(RODAVEDA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Applies to everything, third-party code built here included.
add_compile_options(-ffp-contract=off)
