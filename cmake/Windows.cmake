# Windows-only parts of an executable; does nothing elsewhere.
if(WIN32)
  enable_language(RC)
  # Cross-built tests list their cases under the emulator (wine) when ctest
  # runs, not at build time, so building needs no wine prefix.
  if(CMAKE_CROSSCOMPILING)
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  endif()
endif()

# Embeds the manifest (UTF-8 code page, so arguments and narrow file names
# arrive as the UTF-8 the engine expects; per-monitor DPI awareness) and the
# version information Explorer shows; with ICON, the program's icon too.
#   gramshift_windows_executable(target "File description" [ICON])
function(gramshift_windows_executable target)
  if(NOT WIN32)
    return()
  endif()
  set(description "${ARGV1}")
  if(NOT description)
    set(description "${target}")
  endif()
  set(GRAMSHIFT_FILE_DESCRIPTION "${description}")
  set(GRAMSHIFT_FILE_NAME "${target}.exe")
  set(GRAMSHIFT_MANIFEST ${PROJECT_SOURCE_DIR}/src/platform/windows/gramshift.manifest)
  set(GRAMSHIFT_ICON_LINE "")
  if("ICON" IN_LIST ARGN)
    # Named as Qt looks for it: the window's default icon is this one.
    set(GRAMSHIFT_ICON_LINE "IDI_ICON1 ICON \"${PROJECT_SOURCE_DIR}/src/platform/windows/gramshift.ico\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/windows/resources.rc.in
                 ${PROJECT_BINARY_DIR}/windows/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/windows/${target}.rc)
endfunction()
