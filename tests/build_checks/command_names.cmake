# The main program's commands by name: every callback of its table is reached by an installed
# menu, toolbar or pop-up item or run by code through a window command constant, every item names
# an entry of the table, and every constant names one (see command_names.py); and the check's
# own cases.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME build_checks.command_names
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/command_names.py ${CMAKE_SOURCE_DIR})
add_test(NAME build_checks.command_names_cases
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/command_names_test.py
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(build_checks.command_names build_checks.command_names_cases PROPERTIES
                     LABELS build_checks)
