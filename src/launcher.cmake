# Extra build steps of the launcher library, one marked block per module.

# --- application shell: the logo, embedded as the window icon ---
# The PNG's bytes become an array in a generated source, so the icon needs no file at run time.
set(orvix_logo_png ${PROJECT_SOURCE_DIR}/assets/images/logo.png)
set(orvix_logo_cpp ${ORVIX_GENERATED_DIR}/launcher_logo.cpp)
add_custom_command(OUTPUT ${orvix_logo_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${orvix_logo_png} -DOUTPUT=${orvix_logo_cpp}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/ui/embed_logo.cmake
  DEPENDS ${orvix_logo_png} ${CMAKE_CURRENT_SOURCE_DIR}/ui/embed_logo.cmake
  COMMENT "Embedding the launcher logo")
target_sources(orvix_launcher_lib PRIVATE ${orvix_logo_cpp})
# --- end of application shell ---
# Extra build steps of the launcher library, included by src/CMakeLists.txt.

# ---- Localisation: the message catalogues compiled into the executable ----
set(orvix_locale_dir ${PROJECT_SOURCE_DIR}/assets/locales)
set(orvix_locale_files)
foreach(code IN ITEMS en pt-BR es fr nl ja)
  list(APPEND orvix_locale_files ${orvix_locale_dir}/${code}.ftl)
endforeach()
set(orvix_locale_source ${ORVIX_GENERATED_DIR}/locale_catalogues.cpp)
add_custom_command(OUTPUT ${orvix_locale_source}
  COMMAND ${CMAKE_COMMAND} -DLOCALE_DIR=${orvix_locale_dir} -DOUT=${orvix_locale_source}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/core/locale_embed.cmake
  DEPENDS ${orvix_locale_files} ${CMAKE_CURRENT_SOURCE_DIR}/core/locale_embed.cmake
  COMMENT "Embedding the message catalogues"
  VERBATIM)
target_sources(orvix_launcher_lib PRIVATE ${orvix_locale_source})
# ---- end of localisation ----
