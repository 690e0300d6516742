# The protocol library proper: message declarations, the columnar codec, the log form and the
# password policy. Links only the header-only base, ICU and libsodium.
file(GLOB orvix_protocol_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
add_library(orvix_protocol STATIC ${orvix_protocol_sources})
add_library(orvix::protocol ALIAS orvix_protocol)
target_include_directories(orvix_protocol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(orvix_protocol PUBLIC orvix::secret_string PRIVATE ICU::uc ICU::i18n ICU::data)
# The units that instantiate the codec, the log form or the enumerations' special members over
# all 233 messages are the heaviest of the tree. Their debug information is almost all names of
# template instantiations over the message lists: with it, every executable that links the library
# carried 250 MB of strings. They are built without it; backtraces still name their functions.
set_source_files_properties(
  src/server_message_encoder.cpp src/server_message_decoder.cpp src/client_message_encoder.cpp
  src/client_message_decoder.cpp src/log_form.cpp src/server_message.cpp src/client_message.cpp
  PROPERTIES COMPILE_OPTIONS "-g0")

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()

if(ORVIX_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
  enable_testing()
  include(GoogleTest)
  add_subdirectory(tests)
endif()

if(ORVIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
  add_subdirectory(fuzz)
endif()
