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

# The main program's floors (src/g_kestrum/CMakeLists.txt), checked the same way; the includes
# that still run the wrong way are listed, each by file, in g_kestrum_wrong_way.txt.
set(_lines "")
foreach(floor IN LISTS G_KESTRUM_FLOORS)
    string(REPLACE ";" " " _sees "${G_KESTRUM_FLOOR_SEES_${floor}}")
    string(REPLACE ";" " " _legacy "${G_KESTRUM_FLOOR_LEGACY_${floor}}")
    string(APPEND _lines "${floor}: ${_sees} | ${_legacy} | ${G_KESTRUM_FLOOR_PUBLIC_${floor}}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/layering/g_kestrum_floors.txt "${_lines}")
add_test(NAME layering.g_kestrum_floors
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/g_kestrum_floors_check.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/compile_commands.json
                 ${CMAKE_BINARY_DIR}/layering/g_kestrum_floors.txt
                 ${CMAKE_CURRENT_LIST_DIR}/g_kestrum_wrong_way.txt)
set_tests_properties(layering.g_kestrum_floors PROPERTIES LABELS "layering;build_checks")

# A floor's sources compiled with the floor's own include path do not find the header of a floor
# above it or beside it; they find the headers of the floors it stands on (the control).
set(_probes
    "batch_reaches_algwin:batch:alg_window.h:wrong"
    "app_reaches_annot:app:annot_state.h:wrong"
    "app_reaches_shell:app:canvas.h:wrong"
    "profile_reaches_shell:profile:zoom.h:wrong"
    "geocoding_reaches_annot:geocoding:annot_state.h:wrong"
    "algwin_reaches_geocoding:algwin:geocode.h:wrong"
    "radar_reaches_shell:radar:menus.h:wrong"
    "mapcomp_reaches_scatter:mapcomp:scatter.h:wrong"
    "algwin_stands_on_app:algwin:notify.h:right")
foreach(probe IN LISTS _probes)
    string(REPLACE ":" ";" _p "${probe}")
    list(GET _p 0 _name)
    list(GET _p 1 _floor)
    list(GET _p 2 _header)
    list(GET _p 3 _kind)
    file(WRITE ${CMAKE_BINARY_DIR}/layering/probe_${_name}.cpp "#include \"${_header}\"\n")
    add_library(probe_floor_${_name} OBJECT EXCLUDE_FROM_ALL
                ${CMAKE_BINARY_DIR}/layering/probe_${_name}.cpp)
    g_kestrum_in_floor(probe_floor_${_name} ${_floor})
    target_link_libraries(probe_floor_${_name} PRIVATE ${G_KESTRUM_GLUE})
    add_test(NAME build_checks.g_kestrum_floor_${_name}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_floor_${_name})
    set_tests_properties(build_checks.g_kestrum_floor_${_name} PROPERTIES
        RESOURCE_LOCK build_tree LABELS "layering;build_checks")
    if(_kind STREQUAL "wrong")
        set_tests_properties(build_checks.g_kestrum_floor_${_name} PROPERTIES
            PASS_REGULAR_EXPRESSION "'${_header}' file not found")
    endif()
endforeach()
