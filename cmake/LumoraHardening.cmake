# The launcher is built as a distribution builds its programs, so that security tools (Debian's
# hardening-check, the PE flags Windows and scanners look at) find it hardened:
#   Linux: stack protector, _FORTIFY_SOURCE=2 (optimised builds), stack-clash protection,
#          control-flow protection (CET), full RELRO with immediate binding, PIE.
#   Windows: stack protector and _FORTIFY_SOURCE=2 (optimised builds) with MinGW's libssp linked
#          in statically (the global -static), so the program still imports system DLLs only;
#          ASLR (--dynamicbase, and --high-entropy-va on 64-bit) and DEP (--nxcompat).
# Every sanitizer build (AddressSanitizer, ThreadSanitizer) and the fuzzing build bring their own
# runtime checks and leave it off: a fortified __*_chk call would escape the sanitizer's
# interceptors, and the sanitizer runtimes are not built for the CET marks.
option(LUMORA_HARDEN "Build the launcher with the hardening flags" ON)
if(LUMORA_SANITIZE OR LUMORA_TSAN OR LUMORA_FUZZ)
  set(LUMORA_HARDEN OFF)
endif()

set(lumora_harden_compile "")
set(lumora_harden_link "")
if(LUMORA_HARDEN)
  list(APPEND lumora_harden_compile -fstack-protector-strong)
  # The fortified functions need the optimiser's object sizes; glibc warns without it.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    list(APPEND lumora_harden_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  if(WIN32)
    # At link time this option adds libssp (the stack protector's and fortified functions'
    # runtime), taken from its static archive because every Windows program links -static.
    list(APPEND lumora_harden_link -fstack-protector-strong -Wl,--dynamicbase,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      list(APPEND lumora_harden_link -Wl,--high-entropy-va)
    endif()
  else()
    list(APPEND lumora_harden_compile -fstack-clash-protection -fcf-protection=full)
    list(APPEND lumora_harden_link -Wl,-z,relro,-z,now)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
      # The linker marks a program CET-ready (IBT, SHSTK) only when every input object is; our
      # objects and the static C++ runtime are, Debian 12's glibc start files (Scrt1.o, crti.o,
      # crtn.o) are not, so the marks are stated here. See docs/decisions.md.
      list(APPEND lumora_harden_link -Wl,-z,ibt,-z,shstk)
    endif()
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
  endif()
endif()

# Compiles a library's code hardened; whatever links it gets the runtime that code needs.
function(lumora_harden_library target)
  if(LUMORA_HARDEN)
    target_compile_options(${target} PRIVATE ${lumora_harden_compile})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(WIN32)
      target_link_options(${target} INTERFACE -fstack-protector-strong)
    endif()
  endif()
endfunction()

# Compiles and links a program hardened.
function(lumora_harden_program target)
  if(LUMORA_HARDEN)
    target_compile_options(${target} PRIVATE ${lumora_harden_compile})
    target_link_options(${target} PRIVATE ${lumora_harden_link})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()
