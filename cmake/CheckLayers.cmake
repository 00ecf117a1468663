# Run as a test (cmake -DSOURCE_DIR=... -P CheckLayers.cmake): every #include
# in src/ must respect the layers. The engine (platform, database, conversion)
# knows no front end and no Qt; of the platform layer the database layer uses
# only the path conversions and the write-out its VFS starts; the conversion
# does not reach into the proof built on top of it; the two front ends never
# include each other, and share only what frontend/ holds (no Qt either).
cmake_minimum_required(VERSION 3.20)

# folder -> folders (or single headers) its files may include besides their own
set(allowed_platform "")
set(allowed_database "platform/Utf8Path.h;platform/WriteOut.h")
set(allowed_conversion "database;platform")
set(allowed_conversion/proof "conversion;database;platform")
set(allowed_conversion/session "conversion;database;platform")
set(allowed_frontend "")
set(allowed_cli "conversion;database;platform;frontend")
set(allowed_app "conversion;database;platform;frontend")
set(qt_free_folders platform database conversion conversion/proof conversion/session frontend)

set(faults "")
foreach(folder platform database conversion conversion/proof conversion/session frontend cli app)
  file(GLOB files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      file(RELATIVE_PATH where "${SOURCE_DIR}" "${file}")
      if(folder IN_LIST qt_free_folders AND header MATCHES "^Q[A-Za-z]*(/|$)")
        list(APPEND faults "${where}: ${folder} may not include Qt (${header})")
      endif()
      if(NOT line MATCHES "\"" OR NOT header MATCHES "/")
        continue()  # a system header, or one of the folder's own
      endif()
      string(REGEX REPLACE "/[^/]*$" "" header_folder "${header}")
      if(header_folder STREQUAL folder)
        continue()
      endif()
      set(ok FALSE)
      foreach(allowed IN LISTS allowed_${folder})
        if(header STREQUAL allowed OR header_folder STREQUAL allowed OR
           header_folder MATCHES "^${allowed}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND faults "${where}: ${folder} may not include ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layer rules broken:\n  ${text}")
endif()
message(STATUS "Every include respects the layers.")
