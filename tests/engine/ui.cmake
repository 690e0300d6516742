# Tests of the retained user interface.
# The layout conformance runner reads a folder of fixtures at run time, so new fixtures need no rebuild.
add_executable(ui_layout_conformance ${CMAKE_CURRENT_LIST_DIR}/ui_layout_conformance.cpp)
target_link_libraries(ui_layout_conformance PRIVATE orvix_ui nlohmann_json::nlohmann_json)
add_test(NAME ui_layout_conformance COMMAND ui_layout_conformance ${PROJECT_SOURCE_DIR}/tests/ui_layout)
set_tests_properties(ui_layout_conformance PROPERTIES LABELS "engine;unit" TIMEOUT 120)
# The UI's behaviour and its drawn pixels, in one program.
orvix_add_test(NAME ui_test LABEL engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_pixel_test.cpp
  LIBS orvix_ui orvix_build_paths)
# The demo server's picture, made by dev builds, is one of the pictures drawn both ways.
target_compile_definitions(ui_test PRIVATE ORVIX_DEMO_PICTURE="${CMAKE_BINARY_DIR}/demo/background.png")
orvix_add_test(NAME ui_assets_text_test LABEL engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_assets_text_test.cpp LIBS orvix_ui orvix_build_paths orvix_thread_refusal)
orvix_add_fuzz_target(NAME image_fuzz SUITE ImageFuzzSeeds LABEL engine SOURCE ${CMAKE_CURRENT_LIST_DIR}/image_fuzz.cpp
  CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/images LIBS orvix_ui)
