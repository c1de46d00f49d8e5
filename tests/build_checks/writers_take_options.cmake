# The writers below the GUI read no preference and include no GUI header (see the script).
add_test(NAME build_checks.writers_take_options_not_preferences
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/writers_take_options.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(build_checks.writers_take_options_not_preferences PROPERTIES
                     LABELS build_checks)
