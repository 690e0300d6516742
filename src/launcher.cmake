# Extra build steps of the launcher library, one marked block per module.

# --- the logo (the window icon) and the six message catalogues, compiled into the executable
# so that neither is read from disk at run time ---
set(orvix_embedded_names k_logo_png)
set(orvix_embedded_files ${PROJECT_SOURCE_DIR}/assets/images/logo.png)
foreach(code IN ITEMS en pt-BR es fr nl ja)
  string(MAKE_C_IDENTIFIER "k_catalogue_${code}" name)
  list(APPEND orvix_embedded_names ${name})
  list(APPEND orvix_embedded_files ${PROJECT_SOURCE_DIR}/assets/locales/${code}.ftl)
endforeach()
set(orvix_embedded_source ${ORVIX_GENERATED_DIR}/embedded_files.cpp)
add_custom_command(OUTPUT ${orvix_embedded_source}
  COMMAND ${CMAKE_COMMAND} "-DNAMES=${orvix_embedded_names}" "-DFILES=${orvix_embedded_files}"
          -DOUT=${orvix_embedded_source} -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${orvix_embedded_files} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the logo and the message catalogues"
  VERBATIM)
target_sources(orvix_launcher_lib PRIVATE ${orvix_embedded_source})
# --- end of the embedded files ---
