# Writes a C++ source holding the six message catalogues as byte arrays, so that the launcher
# carries its texts inside the executable and never reads a catalogue from disk.
# Run as: cmake -DLOCALE_DIR=<assets/locales> -DOUT=<file.cpp> -P locale_embed.cmake
set(codes en pt-BR es fr nl ja)
set(arrays "")
set(views "")
foreach(code IN LISTS codes)
  string(MAKE_C_IDENTIFIER "k_${code}" name)
  file(READ ${LOCALE_DIR}/${code}.ftl hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A trailing zero keeps an empty catalogue a valid array; the view leaves it out.
  string(APPEND arrays "const unsigned char ${name}[] = {${bytes}0x00};\n")
  string(APPEND views "      std::string_view(reinterpret_cast<const char*>(${name}), sizeof ${name} - 1),\n")
endforeach()
set(content "// Generated from assets/locales/*.ftl at build time; do not edit.
#include \"src/core/locale.hpp\"

namespace {
${arrays}}  // namespace

namespace orvix::launcher::core {

const CatalogueSources& embedded_catalogues() {
  static const CatalogueSources sources{
${views}  };
  return sources;
}

}  // namespace orvix::launcher::core
")
# Rewriting an unchanged file would rebuild the library for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUT} "${content}")
