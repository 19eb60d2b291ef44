enable_testing()
include(GoogleTest)

# Every unit-test binary, for builds that need only those (scripts/test --sanitize).
add_custom_target(vx8_unit_tests)

# vx8_add_test(<name> LABEL <unit|integration|e2e|faults> SOURCES ... LIBS ... [RESOURCE_LOCK <name>])
# One GoogleTest binary per area; every test case becomes a CTest test with the label.
function(vx8_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "vx8_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VX8_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VX8_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(VX8_FUZZ)
    # The fuzzing build's tests are there for the sanitizers: the code under
    # test keeps its optimisation and coverage, the test files themselves
    # build without either, in well under half the time.
    target_compile_options(${name} PRIVATE -O0
      -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
  endif()
  set(properties LABELS ${ARG_LABEL})
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
  if(ARG_LABEL STREQUAL "unit")
    add_dependencies(vx8_unit_tests ${name})
  endif()
endfunction()
