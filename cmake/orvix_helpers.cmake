# Helpers shared by every folder's CMakeLists.

# orvix_add_test(NAME <name> LABEL <area> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [E2E]
#                [LOOPBACK_NETNS])
# Builds one GoogleTest executable and registers its tests with CTest, labelled with its area,
# or with "e2e" for whole-process tests, which ORVIX_E2E_TESTS=OFF leaves out (the sanitizer pass
# runs everything but "e2e"). LOOPBACK_NETNS runs each test (and the listing of tests) through
# orvix-loopback-netns, in a network namespace of its own with only loopback: for tests that
# serve the dev build's fixed addresses (docs/testing.md).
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

# orvix_add_keyring_test(NAME <name> SCENARIO <scenario> LABELS <labels...> TIMEOUT <s> [LOOPBACK_NETNS]
#                        COMMAND <test program> <args...>)
# Registers a GoogleTest program run inside a throw-away Secret Service
# (tests/fixtures/secret_service/run-with-keyring SCENARIO), or with LOOPBACK_NETNS inside
# orvix-loopback-netns too. Its cases skip in the scenarios they are not for, so CTest sees a
# run in which none passed as a skip (the runner's 77), or with CI=true as a failure, never as a
# pass.
function(orvix_add_keyring_test)
  cmake_parse_arguments(K "LOOPBACK_NETNS" "NAME;SCENARIO;TIMEOUT" "LABELS;COMMAND" ${ARGN})
  set(command ${PROJECT_SOURCE_DIR}/tests/fixtures/secret_service/run-with-keyring ${K_SCENARIO} ${K_COMMAND})
  if(K_LOOPBACK_NETNS)
    set(command $<TARGET_FILE:orvix-loopback-netns> ${command})
  endif()
  add_test(NAME ${K_NAME} COMMAND ${command})
  set_tests_properties(${K_NAME} PROPERTIES LABELS "${K_LABELS}" TIMEOUT ${K_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/fixtures/secret_service/lsan.supp")
endfunction()
