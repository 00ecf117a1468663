# Windows-only parts of an executable; does nothing elsewhere.
if(WIN32)
  enable_language(RC)
  set(GRAMSHIFT_MANIFEST ${PROJECT_SOURCE_DIR}/src/platform/windows/gramshift.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/windows/manifest.rc.in
                 ${PROJECT_BINARY_DIR}/windows/manifest.rc @ONLY)
  # Cross-built tests list their cases under the emulator (wine) when ctest
  # runs, not at build time, so building needs no wine prefix.
  if(CMAKE_CROSSCOMPILING)
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  endif()
endif()

# Embeds the manifest that makes the program's code page UTF-8, so arguments
# and narrow file names arrive as the UTF-8 the engine expects.
function(gramshift_windows_executable target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/windows/manifest.rc)
  endif()
endfunction()
