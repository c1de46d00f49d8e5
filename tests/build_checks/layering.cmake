# The core library's layering, checked on the include graph: each layer's include path holds the
# public headers of the layers it stands on and nothing else of another layer, and every include
# of a layer's sources and headers resolves to a header that the layer may use (see
# layering_check.py). One pass over the sources and the build's compile commands.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_lines "")
foreach(layer IN LISTS KESTRUM_LAYERS)
    string(REPLACE ";" " " _below "${KESTRUM_LAYER_SEES_${layer}}")
    string(APPEND _lines "${layer}: ${_below}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/layering/layers.txt "${_lines}")
add_test(NAME layering.include_graph
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/layering_check.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/compile_commands.json
                 ${CMAKE_BINARY_DIR}/layering/layers.txt)
set_tests_properties(layering.include_graph PROPERTIES LABELS "layering;build_checks")
