# What `cmake --install` puts into the prefix: the launcher at its top, where an installation keeps
# it beside lib, jre, jvmoptions.cfg and jrepath.cfg; on Linux also a desktop entry that hands the
# file to open to the launcher, and the icons (the pixels of the Windows icon group 109) in the
# hicolor theme, both under share/.
install(TARGETS LumoraHost RUNTIME DESTINATION .)
if(NOT WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/hicolor DESTINATION share/icons)
  # The entry names the launcher by its absolute path, known only when installing (--prefix).
  install(CODE "set(lumora_desktop_template \"${PROJECT_SOURCE_DIR}/res/lumorahost.desktop.in\")
set(lumora_desktop_entry \"${CMAKE_CURRENT_BINARY_DIR}/lumorahost.desktop\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/LumoraDesktopEntry.cmake)
endif()
