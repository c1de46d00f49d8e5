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

# The floors of the main program and of the GUI glue library (cmake/KestrumFloors.cmake), checked
# the same way. The main program's includes that still run the wrong way are listed, each by
# file, in g_kestrum_wrong_way.txt; only its shell and batch engine name the current window; the
# widget pointers its sources still keep at file scope are listed, each by file, in
# g_kestrum_widget_globals.txt.
set(_g_kestrum_options --wrong-way ${CMAKE_CURRENT_LIST_DIR}/g_kestrum_wrong_way.txt
    --current-window shell,batch
    --widget-globals ${CMAKE_CURRENT_LIST_DIR}/g_kestrum_widget_globals.txt)
set(_ksmguig_options "")
foreach(group IN LISTS KESTRUM_FLOOR_GROUPS)
    string(TOUPPER ${group} g)
    set(_lines "")
    foreach(floor IN LISTS ${g}_FLOORS)
        string(REPLACE ";" " " _sees "${${g}_FLOOR_SEES_${floor}}")
        string(REPLACE ";" " " _legacy "${${g}_FLOOR_LEGACY_${floor}}")
        string(APPEND _lines "${floor}: ${_sees} | ${_legacy} | ${${g}_FLOOR_PUBLIC_${floor}}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/layering/${group}_floors.txt "${_lines}")
    file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${${g}_DIR})
    add_test(NAME layering.${group}_floors
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/floors_check.py
                     ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/compile_commands.json
                     ${CMAKE_BINARY_DIR}/layering/${group}_floors.txt ${_folder}
                     ${_${group}_options})
    set_tests_properties(layering.${group}_floors PROPERTIES LABELS "layering;build_checks")
endforeach()
add_test(NAME build_checks.widget_globals_cases
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/widget_globals_test.py)
set_tests_properties(build_checks.widget_globals_cases PROPERTIES LABELS build_checks)

# A floor's sources compiled with the floor's own include path do not find the header of a floor
# above it or beside it, nor a private header of another floor; they find the headers of the
# floors it stands on (the control). Probes: group:name:floor:header:wrong|right, each compiled
# with what the group's floors use beside their own.
set(_probes
    "g_kestrum:batch_reaches_algwin:batch:alg_window.h:wrong"
    "g_kestrum:app_reaches_annot:app:annot_state.h:wrong"
    "g_kestrum:app_reaches_shell:app:canvas.h:wrong"
    "g_kestrum:profile_reaches_shell:profile:zoom.h:wrong"
    "g_kestrum:geocoding_reaches_annot:geocoding:annot_state.h:wrong"
    "g_kestrum:algwin_reaches_geocoding:algwin:geocode.h:wrong"
    "g_kestrum:radar_reaches_shell:radar:menus.h:wrong"
    "g_kestrum:mapcomp_reaches_scatter:mapcomp:scatter.h:wrong"
    "g_kestrum:algwin_stands_on_app:algwin:notify.h:right"
    "ksmguig:prefs_reaches_kit:prefs:ksmguig/resources.h:wrong"
    "ksmguig:kit_reaches_notices:kit:ksmguig/notices.h:wrong"
    "ksmguig:widgets_reaches_notices:widgets:ksmguig/notices.h:wrong"
    "ksmguig:widgets_reaches_choosers:widgets:ksmguig/load_layer.h:wrong"
    "ksmguig:notices_reaches_channels:notices:ksmguig/vcomm.h:wrong"
    "ksmguig:choosers_reaches_header_editor:choosers:ksmguig/info_dialog.h:wrong"
    "ksmguig:choosers_reaches_widgets_inside:choosers:widget_kit.h:wrong"
    "ksmguig:header_editor_reaches_startup:header_editor:ksmguig/startup.h:wrong"
    "ksmguig:header_editor_stands_on_choosers:header_editor:ksmguig/classedit.h:right")
set(_g_kestrum_beside ${G_KESTRUM_GLUE})
set(_ksmguig_beside rovuzu kestrum)
foreach(probe IN LISTS _probes)
    string(REPLACE ":" ";" _p "${probe}")
    list(GET _p 0 _group)
    list(GET _p 1 _name)
    list(GET _p 2 _floor)
    list(GET _p 3 _header)
    list(GET _p 4 _kind)
    set(_target probe_floor_${_group}_${_name})
    file(WRITE ${CMAKE_BINARY_DIR}/layering/probe_${_group}_${_name}.cpp "#include \"${_header}\"\n")
    add_library(${_target} OBJECT EXCLUDE_FROM_ALL
                ${CMAKE_BINARY_DIR}/layering/probe_${_group}_${_name}.cpp)
    kestrum_in_floor(${_group} ${_target} ${_floor})
    target_link_libraries(${_target} PRIVATE ${_${_group}_beside})
    add_test(NAME build_checks.${_group}_floor_${_name}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${_target})
    set_tests_properties(build_checks.${_group}_floor_${_name} PROPERTIES
        RESOURCE_LOCK build_tree LABELS "layering;build_checks")
    if(_kind STREQUAL "wrong")
        set_tests_properties(build_checks.${_group}_floor_${_name} PROPERTIES
            PASS_REGULAR_EXPRESSION "'${_header}' file not found")
    endif()
endforeach()
