# Install-time script: writes the desktop entry for the launcher at ${CMAKE_INSTALL_PREFIX} and
# installs it into share/applications. Expects lumora_desktop_template (the entry with
# @lumora_exec@) and lumora_desktop_entry (where to write it).
set(program "${CMAKE_INSTALL_PREFIX}/LumoraHost")
cmake_path(NORMAL_PATH program)
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path has a line break: ${program}")
endif()

# The Exec value's quoting: a path with a reserved character goes in double quotes, inside which
# `"`, `` ` ``, `$` and `\` are escaped with a backslash; a literal `%` is doubled.
set(exec "${program}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
# The value is also a string of the entry file, where a backslash is written twice.
string(REPLACE "\\" "\\\\" lumora_exec "${exec}")

configure_file("${lumora_desktop_template}" "${lumora_desktop_entry}" @ONLY)
file(INSTALL "${lumora_desktop_entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
