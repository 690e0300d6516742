# Locates the Debian packages the project builds on and gives each one target name.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(SDL2 REQUIRED CONFIG)
# Debian's SDL2_image version file is broken: never ask for a version.
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ZIP REQUIRED IMPORTED_TARGET libzip)
# FreeType (beneath SDL_ttf) for its headers: the font code hands it faces in memory.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

# Asio ships neither a CMake nor a pkg-config file.
add_library(orvix_asio INTERFACE)
# Asio decides between aligned_alloc with free and operator new with operator delete by a macro of
# the standard library that a file may not have included yet when Asio's configuration is read.
# Files that decided differently freed each other's coroutine frames with the wrong function
# once inlined; the choice is therefore made here, once for every file.
target_compile_definitions(orvix_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_HAS_STD_ALIGNED_ALLOC=1)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # asio looks for coroutines only in libc++'s experimental header under clang; the standard
  # library's <coroutine> serves (the fuzz preset builds the launcher with clang).
  target_compile_definitions(orvix_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
endif()
target_link_libraries(orvix_asio INTERFACE Threads::Threads)

add_library(orvix::sodium ALIAS PkgConfig::SODIUM)
add_library(orvix::secret ALIAS PkgConfig::SECRET)
# libsecret's headers only (GLib's with them): the session store opens the library on first use.
add_library(orvix_secret_headers INTERFACE)
target_include_directories(orvix_secret_headers SYSTEM INTERFACE ${SECRET_INCLUDE_DIRS})
target_link_libraries(orvix_secret_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(orvix::secret_headers ALIAS orvix_secret_headers)
add_library(orvix::zip ALIAS PkgConfig::ZIP)
add_library(orvix::asio ALIAS orvix_asio)

# libcurl's headers only: the HTTPS client opens the library itself on first use, so that it
# and the libraries it brings load only when a download begins, not before the window opens.
add_library(orvix_curl_headers INTERFACE)
target_include_directories(orvix_curl_headers INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(orvix_curl_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(orvix::curl_headers ALIAS orvix_curl_headers)
