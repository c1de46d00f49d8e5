# The core library's layers are compiled in batches: the file-local functions of a layer's sources
# (outside the folders compiled one source at a time) must have names of their own across the layer.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
get_property(_alone GLOBAL PROPERTY KESTRUM_UNITY_ALONE)
add_test(NAME build_checks.unity_batches_share_no_file_local_names
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/unity_names.py
                 ${CMAKE_SOURCE_DIR}/src/kestrum ${_alone})
set_tests_properties(build_checks.unity_batches_share_no_file_local_names PROPERTIES
                     LABELS build_checks)
# The other targets' batches are chosen at configure time so that no source can change what
# another one's code means.
add_test(NAME build_checks.unity_batches_of_other_targets
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/unity_alone_test.py)
set_tests_properties(build_checks.unity_batches_of_other_targets PROPERTIES LABELS build_checks)
