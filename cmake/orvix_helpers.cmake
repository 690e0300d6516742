# Helpers shared by every folder's CMakeLists.

# orvix_add_test(NAME <name> LABEL <area> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [E2E])
# Builds one GoogleTest executable and registers its tests with CTest, labelled with its area,
# or with "e2e" for whole-process tests, which ORVIX_E2E_TESTS=OFF leaves out (the sanitizer pass
# runs everything but "e2e").
function(orvix_add_test)
  cmake_parse_arguments(T "E2E" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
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
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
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
