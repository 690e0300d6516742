# Build-time settings: addresses and keys the launcher carries. Production defaults; the dev
# configuration (used by the tests and the demo) points them at the loopback test services and
# at throw-away keys made at build time. No private key and no production secret is committed.
set(ORVIX_CONFIG "dev" CACHE STRING "Build configuration: dev or production")
set_property(CACHE ORVIX_CONFIG PROPERTY STRINGS dev production)

# orvix_address_setting(<var> <production> <dev> <doc>): a cache variable whose default follows
# ORVIX_CONFIG. A value given on the command line stays; a value that is still the default an
# earlier configure chose (or, in a build folder made before the dev addresses existed, the
# production address) follows a change of configuration.
function(orvix_address_setting var production dev doc)
  set(value "${production}")
  if(ORVIX_CONFIG STREQUAL "dev")
    set(value "${dev}")
  endif()
  if(DEFINED CACHE{${var}_DEFAULT})
    set(previous_default "$CACHE{${var}_DEFAULT}")
  else()
    set(previous_default "${production}")
  endif()
  if(NOT DEFINED CACHE{${var}} OR "$CACHE{${var}}" STREQUAL "${previous_default}")
    set(${var} "${value}" CACHE STRING "${doc}" FORCE)
  endif()
  set(${var}_DEFAULT "${value}" CACHE INTERNAL "")
endfunction()

# The dev addresses are the loopback HTTPS test service (tests/fixtures/https_service). Tests
# that serve them run in a network namespace of their own (docs/testing.md).
orvix_address_setting(ORVIX_API_BASE_URL "https://api.vantorel.com" "https://127.0.0.1:5101"
  "Base URL of the update and document service")
orvix_address_setting(ORVIX_SITE_URL "https://vantorel.com" "https://127.0.0.1:5101/"
  "Address of the maker's web site")

set(ORVIX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORVIX_GENERATED_DIR}/include/orvix)

# Further settings (certificate pin, signing key, cipher key, test CA) are appended by the
# modules that own them before this file is configured.
include(build_settings_keys OPTIONAL)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
  ${ORVIX_GENERATED_DIR}/include/orvix/build_settings.hpp @ONLY)
add_library(orvix_build_settings INTERFACE)
target_include_directories(orvix_build_settings INTERFACE ${ORVIX_GENERATED_DIR}/include)
