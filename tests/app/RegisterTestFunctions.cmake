# Run after test_app is linked: asks it for its test classes and each class
# for its test functions, and writes one CTest entry per function, named
# Class::function, so a failure names its case.
#   -D TEST_EXECUTABLE=...  -D OUTPUT_FILE=...

set(environment QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1)

function(ask_test_app out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${TEST_EXECUTABLE} ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} ${ARGN} failed (${result}):\n${output}${errors}")
  endif()
  string(REGEX REPLACE "\r?\n$" "" output "${output}")
  string(REGEX REPLACE "\r?\n" ";" output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

set(script "")
ask_test_app(classes --classes)
foreach(class IN LISTS classes)
  ask_test_app(functions --class ${class} -functions)
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "\\(\\)$" "" function "${function}")
    if(function STREQUAL "")
      continue()
    endif()
    set(name "${class}::${function}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] --class ${class} ${function})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] "
      "TIMEOUT 600)\n")
  endforeach()
endforeach()
file(WRITE "${OUTPUT_FILE}" "${script}")
