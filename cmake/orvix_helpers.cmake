# Helpers shared by every folder's CMakeLists.

# orvix_add_test(NAME <name> LABEL <area> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [E2E]
#                [LOOPBACK_NETNS])
# Builds one GoogleTest executable and registers its tests with CTest, labelled with its area,
# or with "e2e" for whole-process tests, which ORVIX_E2E_TESTS=OFF leaves out (the sanitizer pass
# runs everything but "e2e"). LOOPBACK_NETNS runs each test (and the listing of tests) through
# orvix-loopback-netns, in a network namespace of its own with only loopback: for tests that
# serve the dev build's fixed addresses (docs/testing.md).
# orvix_exempt_coroutines(<sources...>): clang 14 cannot emit UBSan's checks in coroutines ("Cannot
# represent a difference across sections"), so under clang with UBSan every source given here that
# holds a coroutine is compiled without them. A source holds one when its text, or the text of a
# header of the project it includes at any depth, has co_await, co_return or co_yield, or runs an
# awaitable through co_spawn or the tests' run_awaitable, which instantiate asio's coroutine in that
# file: a coroutine defined in a header is emitted in every source that uses it. Relative paths are
# the current folder's.
function(orvix_exempt_coroutines)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ORVIX_SANITIZE MATCHES "undefined"))
    return()
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
      continue()
    endif()
    orvix_holds_coroutine(${path} coroutine)
    if(coroutine)
      set_property(SOURCE ${path} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=undefined)
    endif()
  endforeach()
endfunction()

# orvix_holds_coroutine(<path> <out>): whether the file or a header it includes with quotes holds
# a coroutine (the words above). An include is looked up beside the including file, at the root
# of the project (where "src/...", "tests/..." and "protocol/..." start) and in the current folder;
# one found nowhere is a system or library header, which holds none of ours. Each file is read
# once a configure; a cycle of includes counts as no coroutine on the way round.
function(orvix_holds_coroutine path out)
  get_property(known GLOBAL PROPERTY "orvix_coroutine:${path}" SET)
  if(known)
    get_property(result GLOBAL PROPERTY "orvix_coroutine:${path}")
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "orvix_coroutine:${path}" FALSE)
  set(result FALSE)
  file(STRINGS ${path} hit REGEX "co_await|co_return|co_yield|co_spawn|run_awaitable" LIMIT_COUNT 1)
  if(hit)
    set(result TRUE)
  else()
    get_filename_component(folder ${path} DIRECTORY)
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
      foreach(base IN ITEMS ${folder} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(header ${name} ABSOLUTE BASE_DIR ${base})
        if(EXISTS ${header} AND NOT IS_DIRECTORY ${header})
          orvix_holds_coroutine(${header} result)
          break()
        endif()
      endforeach()
      if(result)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY "orvix_coroutine:${path}" ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(orvix_add_test)
  cmake_parse_arguments(T "E2E;LOOPBACK_NETNS" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(label ${T_LABEL})
  if(T_E2E)
    if(NOT ORVIX_E2E_TESTS)
      return()
    endif()
    set(label e2e)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  orvix_exempt_coroutines(${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_LOOPBACK_NETNS)
    orvix_run_in_loopback_netns(${T_NAME})
    list(APPEND T_PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
endfunction()

# orvix_run_in_loopback_netns(<target>): the tests of <target> run through orvix-loopback-netns.
# gtest_discover_tests (CMake up to 3.27) runs tests and their listing through the target's
# CROSSCOMPILING_EMULATOR; CMake 3.29 and later use TEST_LAUNCHER instead and ignore the emulator
# when not cross-compiling, so each version wraps exactly once. Set before the tests are added.
function(orvix_run_in_loopback_netns target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR $<TARGET_FILE:orvix-loopback-netns>
    TEST_LAUNCHER $<TARGET_FILE:orvix-loopback-netns>)
  add_dependencies(${target} orvix-loopback-netns)
endfunction()

# orvix_add_fuzz_target(NAME <name> SUITE <TestSuite> LABEL <area> SOURCE <entry.cpp> CORPUS <folder>
#                       LIBS <targets...>)
# A libFuzzer entry point (LLVMFuzzerTestOneInput) and its seed corpus. "<name>_seed_test" (test
# <TestSuite>.EverySeedRuns) feeds every file of the corpus to the entry in every build; with ORVIX_FUZZ and clang, <name> is
# also built as the fuzzer itself (run it with a scratch folder first and the corpus second, so
# that what it finds is not written into the checkout).
function(orvix_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;SUITE;LABEL;SOURCE;CORPUS" "LIBS" ${ARGN})
  orvix_add_test(NAME ${F_NAME}_seed_test LABEL ${F_LABEL}
    SOURCES ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz_seeds/seed_corpus_test.cpp ${F_SOURCE} LIBS ${F_LIBS})
  target_compile_definitions(${F_NAME}_seed_test PRIVATE ORVIX_SEED_CORPUS="${F_CORPUS}" ORVIX_SEED_SUITE=${F_SUITE})
  if(ORVIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCE})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  endif()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that a new module never needs an edit in its parent.
function(orvix_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
