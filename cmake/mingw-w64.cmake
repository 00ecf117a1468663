# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# The dependencies built by scripts/build-windows are found through GRAMSHIFT_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GRAMSHIFT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GRAMSHIFT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRAMSHIFT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRAMSHIFT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GRAMSHIFT_MINGW_TRIPLE})
if(DEFINED ENV{GRAMSHIFT_WINDOWS_PREFIX})
  set(GRAMSHIFT_WINDOWS_PREFIX "$ENV{GRAMSHIFT_WINDOWS_PREFIX}" CACHE PATH "mingw dependencies")
endif()
if(GRAMSHIFT_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${GRAMSHIFT_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no libgcc_s_seh-1.dll, libstdc++-6.dll or libwinpthread-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
