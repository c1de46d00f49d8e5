# The Designer forms of the dialogs: layouts, colours from the palette, default buttons and sizes
# (see ui_forms.py), and the check's own cases.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME build_checks.ui_forms
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/ui_forms.py ${CMAKE_SOURCE_DIR}/src)
add_test(NAME build_checks.ui_forms_cases
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/ui_forms_test.py)
set_tests_properties(build_checks.ui_forms build_checks.ui_forms_cases PROPERTIES
                     LABELS build_checks)
