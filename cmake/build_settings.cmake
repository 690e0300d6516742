# Build-time settings: addresses and keys the launcher carries. Production defaults; the dev
# configuration (used by the tests and the demo) points them at the loopback test services and
# at throw-away keys made at build time. No private key and no production secret is committed.
set(ORVIX_CONFIG "dev" CACHE STRING "Build configuration: dev or production")
set_property(CACHE ORVIX_CONFIG PROPERTY STRINGS dev production)

# The dev build talks to the loopback test service; tests that serve it run in a network
# namespace of their own, so parallel runs never meet on the port.
if(ORVIX_CONFIG STREQUAL "dev")
  set(orvix_default_api_base_url "https://127.0.0.1:5101")
else()
  set(orvix_default_api_base_url "https://api.vantorel.com")
endif()
set(ORVIX_API_BASE_URL "${orvix_default_api_base_url}" CACHE STRING "Base URL of the update and document service")
set(ORVIX_SITE_URL "https://vantorel.com" CACHE STRING "Address of the maker's web site")

set(ORVIX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORVIX_GENERATED_DIR}/include/orvix)

# Further settings (certificate pin, signing key, cipher key, test CA) are appended by the
# modules that own them before this file is configured.
include(build_settings_keys OPTIONAL)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
  ${ORVIX_GENERATED_DIR}/include/orvix/build_settings.hpp @ONLY)
add_library(orvix_build_settings INTERFACE)
target_include_directories(orvix_build_settings INTERFACE ${ORVIX_GENERATED_DIR}/include)
