# The default skin, drawn at build time by tools/skin/make_skin.sh into
# bin/skin (uiconfig.xml, version.txt and the images: the folder the demo and
# the tests install next to launch.exe under the UI version), and, for the
# Windows build, launch.exe's icon.
find_program(LUMORA_CONVERT convert)
if(NOT LUMORA_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert is needed to draw the default skin (scripts/bootstrap.sh installs it)")
endif()
set(LUMORA_SKIN_VERSION 1.0.0.1)
set(LUMORA_SKIN_DIR ${CMAKE_BINARY_DIR}/bin/skin)
set(LUMORA_ICON_DIR ${CMAKE_BINARY_DIR}/generated/icon)
set(_skin_outputs ${LUMORA_SKIN_DIR}/uiconfig.xml)
set(_skin_args ${LUMORA_SKIN_DIR} ${LUMORA_SKIN_VERSION})
if(WIN32)
  list(APPEND _skin_outputs ${LUMORA_ICON_DIR}/launch.ico)
  list(APPEND _skin_args ${LUMORA_ICON_DIR}/launch.ico)
endif()
add_custom_command(
  OUTPUT ${_skin_outputs}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/skin/make_skin.sh ${_skin_args}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/skin/make_skin.sh ${CMAKE_SOURCE_DIR}/tools/skin/uiconfig.xml
  COMMENT "Drawing the default skin"
  VERBATIM)
add_custom_target(lumora_default_skin ALL DEPENDS ${_skin_outputs})
