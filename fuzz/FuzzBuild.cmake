# The fuzz build tree (TAVIK_FUZZ=ON): every library of the project carries libFuzzer's coverage
# hooks and AddressSanitizer and UndefinedBehaviorSanitizer, so that the harnesses in fuzz/ see
# the code they drive. Included before the project's folders; libFuzzer itself is linked into
# the harnesses only (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TAVIK_FUZZ braucht clang: CC=clang CXX=clang++ cmake -DTAVIK_FUZZ=ON ...")
endif()
# Every finding stops the run, undefined behaviour included.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
