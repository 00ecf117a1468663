# Sanitizers by name ("address,undefined", "thread"), for every target.
set(GRAMSHIFT_SANITIZERS "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(GRAMSHIFT_SANITIZERS)
  add_compile_options(-fsanitize=${GRAMSHIFT_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${GRAMSHIFT_SANITIZERS})
  if(GRAMSHIFT_SANITIZERS MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()
