# With LUMORA_REPRODUCIBLE the same sources give the same bytes whatever folder they are built in
# and whenever: no folder names in the objects (the source and build folders are mapped to fixed
# names in debug information, __FILE__ and the like) and, on Windows, no link time in the PE
# header. The release builds (tools/release.sh) set it.
option(LUMORA_REPRODUCIBLE "Build the same bytes in any folder at any time (release builds)" OFF)
if(LUMORA_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/lumorahost
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=/lumorahost-build)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
