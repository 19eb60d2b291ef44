# Sanitizer and fuzzing builds, each in a build folder of its own:
#
#   -DVX8_SANITIZE=ON   every target built with AddressSanitizer and
#                       UndefinedBehaviorSanitizer (g++ or clang); the first
#                       report ends the process with a failure
#   -DVX8_FUZZ=ON       the same plus libFuzzer's coverage, and the fuzz
#                       targets of fuzz/ (clang only; scripts/fuzz); the unit
#                       tests of this build are the sanitized ones that
#                       scripts/test --sanitize runs
#
# Neither changes anything when off.
option(VX8_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VX8_FUZZ "Build the libFuzzer targets of fuzz/ (clang only), everything sanitized" OFF)

# libstdc++'s <expected> needs constrained special members, which clang has
# only from version 16 on; older clangs get a stand-in of the header.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/fuzz/compat)
endif()
# libbson declares bson_t 128-byte aligned, which none of its own allocations
# keep either; clang would warn at every call that passes one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-align-mismatch)
endif()

if(VX8_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX8_FUZZ needs clang and its libFuzzer: configure a build folder of its own with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (scripts/fuzz does)")
  endif()
  # Coverage for libFuzzer in every library; only the fuzz targets link libFuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VX8_SANITIZE OR VX8_FUZZ)
  set(VX8_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With these g++ 12 no longer takes a function's address compared with
    # null as a constant expression, which the backup record tables are
    # built from; AddressSanitizer still reports a null dereference.
    list(APPEND VX8_SANITIZER_FLAGS -fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute)
  endif()
  add_compile_options(${VX8_SANITIZER_FLAGS})
  add_link_options(${VX8_SANITIZER_FLAGS})
  # Bounds checks of the standard library's operator[], front() and the like,
  # which AddressSanitizer misses inside a larger buffer (a string_view's).
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(VX8_FUZZ)
  add_subdirectory(fuzz)
endif()
