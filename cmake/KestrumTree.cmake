# The build writes a runnable installation tree into ${KESTRUM_TREE}; tests and programs
# run against it through the KESTRUM variable.
set(KESTRUM_TREE ${CMAKE_BINARY_DIR}/kestrum)
set(KESTRUM_BIN_DIR ${KESTRUM_TREE}/bin/linux)
# The programs the suite starts only for itself, by full path: outside KSMBIN's plain names.
set(KESTRUM_PRIVATE_BIN_DIR ${KESTRUM_BIN_DIR}/private)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KESTRUM_BIN_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KESTRUM_BIN_DIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

# Programs of the suite: kestrum_add_program(name sources... [LIBS libs...]). Each applies the
# user's preferences to the core's settings when it starts (program_start).
function(kestrum_add_program name)
    cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
    add_executable(${name} ${P_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE program_start kestrum kestrum_warnings ${P_LIBS})
    install(TARGETS ${name} RUNTIME DESTINATION bin/linux)
endfunction()

# A program whose code is a library of its own: kestrum_add_run_program(name sources... [LIBS
# libs...]) builds the static library ${name}_run of the sources (which the program's tests, fuzz
# targets and benchmarks call too) on the core library and `libs`, and the program ${name} of the
# folder's main.cpp over it.
function(kestrum_add_run_program name)
    cmake_parse_arguments(R "" "" "LIBS" ${ARGN})
    add_library(${name}_run STATIC ${R_UNPARSED_ARGUMENTS})
    target_include_directories(${name}_run PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_run PUBLIC kestrum ${R_LIBS} PRIVATE kestrum_warnings)
    set_target_properties(${name}_run PROPERTIES POSITION_INDEPENDENT_CODE ON)
    kestrum_add_program(${name} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp LIBS ${name}_run)
endfunction()

# kestrum_add_folders(pattern): the folders below this one whose names match `pattern` (imp_*,
# exp_*, hc_*), one program each, added in the order of their names.
macro(kestrum_add_folders pattern)
    file(GLOB _kestrum_folders LIST_DIRECTORIES true CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${pattern}/CMakeLists.txt)
    list(SORT _kestrum_folders)
    foreach(_kestrum_folder IN LISTS _kestrum_folders)
        get_filename_component(_kestrum_dir ${_kestrum_folder} DIRECTORY)
        add_subdirectory(${_kestrum_dir})
    endforeach()
endmacro()

# kestrum_precompile(target PUBLIC|PRIVATE headers...): precompiled headers of a target whose
# sources all include the same heavy headers (Qt's, GoogleTest's). Every source then sees them,
# so Qt's lower-case keyword macros (slots, signals, emit) are off: names of our own may be
# those words. Clang's precompiled headers carry no time stamp, so that ccache can keep them.
function(kestrum_precompile target scope)
    target_precompile_headers(${target} ${scope} ${ARGN})
    target_compile_definitions(${target} ${scope} QT_NO_KEYWORDS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} ${scope} "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# Test, fuzz and benchmark programs live outside the tree and find the library by its path.
function(kestrum_outside_tree target)
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH OFF
                          BUILD_RPATH "${KESTRUM_BIN_DIR}")
endfunction()

# Programs and plug-ins that only the tests start: beside the test programs (KESTRUM_TEST_BIN),
# never in the installation, where a menu or data file could name them.
set(KESTRUM_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
function(kestrum_test_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRUM_TEST_BIN_DIR}
                          LIBRARY_OUTPUT_DIRECTORY ${KESTRUM_TEST_BIN_DIR})
    kestrum_outside_tree(${target})
endfunction()

# The suite's own helper programs, started by full path from KSMBIN's folder "private" only.
function(kestrum_private_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRUM_PRIVATE_BIN_DIR}
                          INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${target} RUNTIME DESTINATION bin/linux/private)
endfunction()
