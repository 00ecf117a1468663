# The project's warnings, as a target every one of its own targets links
# privately: what it includes from elsewhere (Qt, SQLite, GoogleTest) comes
# in as system headers and is not held to them.
option(GRAMSHIFT_WERROR "Treat warnings as errors" ${PROJECT_IS_TOP_LEVEL})

add_library(gramshift_warnings INTERFACE)
target_compile_options(gramshift_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor
    $<$<BOOL:${GRAMSHIFT_WERROR}>:-Werror>>)
