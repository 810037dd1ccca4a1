# One place that says how a library, a test and a benchmark of the suite are made.

set(NUK_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# nuk_library(<target> SOURCES ... LIBS ...)
function(nuk_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${NUK_WARNINGS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# nuk_test(<name> SOURCES ... LIBS ... [DB] [GUI])
# One executable and one CTest test per test file. DB tests need the test
# cluster fixture; every test runs offscreen.
function(nuk_test name)
  cmake_parse_arguments(ARG "DB;GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuk_testsupport Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen;NUK_TEST_PG=${NUK_TEST_PG_DIR};NUK_TEST_OUT=${CMAKE_BINARY_DIR}/test-output;HOME=${CMAKE_BINARY_DIR}/test-home/${name};XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/${name}/run")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(ARG_DB)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED nuk_pg)
  endif()
endfunction()

# nuk_bench(<name> SOURCES ... LIBS ...)
function(nuk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuk_testsupport benchmark::benchmark)
endfunction()
