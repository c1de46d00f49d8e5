# Checks of error recording: the named codes and typed recorders are generated afresh from the
# message table, a recorder given an argument of the wrong type does not compile, and no source
# records an error by a bare number.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_gen ${CMAKE_BINARY_DIR}/error_codes_check)
file(MAKE_DIRECTORY ${_gen})
add_test(NAME build_checks.error_codes_are_generated_from_the_table
         COMMAND bash -c "'${Python3_EXECUTABLE}' '${CMAKE_SOURCE_DIR}/scripts/gen_error_codes.py' \
'${_gen}/error_codes.h' '${_gen}/error_codes.cpp' && \
diff -u '${CMAKE_SOURCE_DIR}/src/kestrum/platform/include/kestrum/platform/error_codes.h' '${_gen}/error_codes.h' && \
diff -u '${CMAKE_SOURCE_DIR}/src/kestrum/platform/error_codes.cpp' '${_gen}/error_codes.cpp'")
set_tests_properties(build_checks.error_codes_are_generated_from_the_table PROPERTIES
    LABELS build_checks)

# Error 12 takes a text: a number must not compile. A text must (the control).
foreach(probe wrong right)
    if(probe STREQUAL "wrong")
        set(_arg "12")
    else()
        set(_arg "\"what\"")
    endif()
    file(WRITE ${_gen}/probe_error_${probe}.cpp
         "#include \"kestrum/platform/error_codes.h\"\nint probe_error_${probe}() { return kss_error::internal_error(${_arg}); }\n")
    add_library(probe_error_${probe} OBJECT EXCLUDE_FROM_ALL ${_gen}/probe_error_${probe}.cpp)
    target_link_libraries(probe_error_${probe} PRIVATE kestrum_platform)
    add_test(NAME build_checks.error_recorder_${probe}_argument_type
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_error_${probe})
    set_tests_properties(build_checks.error_recorder_${probe}_argument_type PROPERTIES
        RESOURCE_LOCK build_tree LABELS build_checks)
endforeach()
set_tests_properties(build_checks.error_recorder_wrong_argument_type PROPERTIES
    PASS_REGULAR_EXPRESSION "cannot initialize a parameter|invalid conversion|no matching function")

add_test(NAME build_checks.no_error_recorded_by_bare_number
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/no_bare_error_numbers.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(build_checks.no_error_recorded_by_bare_number PROPERTIES LABELS build_checks)
