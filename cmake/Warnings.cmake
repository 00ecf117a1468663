# The project's warnings, as a target every one of its own targets links
# privately: what it includes from elsewhere (Qt, SQLite, GoogleTest) comes
# in as system headers and is not held to them.
# Errors only where the team builds (the presets, CI): a user's plain build
# with another compiler or flags must not stop on a warning it never saw here.
option(GRAMSHIFT_WERROR "Treat warnings as errors" OFF)

add_library(gramshift_warnings INTERFACE)
target_compile_options(gramshift_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor
    $<$<BOOL:${GRAMSHIFT_WERROR}>:-Werror>>)
