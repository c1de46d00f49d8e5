# Compile checks of the core library's layering: a source of one layer that includes a header of a
# higher layer (public, or private beside its sources) must not compile, while one that includes a
# header of a lower layer does. Each probe is an object library built on demand by its test, so a
# probe that wrongly compiles or wrongly fails shows up as a failed test, not a broken build.
set(_probe_dir ${CMAKE_BINARY_DIR}/layering)
set(_not_found "file not found|No such file or directory")

function(_layer_probe name layer text)
    file(WRITE ${_probe_dir}/${name}.cpp "${text}\nint ${name}_symbol() { return 0; }\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${_probe_dir}/${name}.cpp)
    target_link_libraries(${name} PRIVATE kestrum_${layer})
endfunction()

# One public and, where the layer has one, one private header of each layer.
foreach(layer IN LISTS KESTRUM_LAYERS)
    file(GLOB _pub RELATIVE ${CMAKE_SOURCE_DIR}/src/kestrum/${layer}/include
         ${CMAKE_SOURCE_DIR}/src/kestrum/${layer}/include/kestrum/${layer}/*.h)
    list(SORT _pub)
    list(GET _pub 0 _first)
    set(_public_${layer} ${_first})
    file(GLOB_RECURSE _priv_paths ${CMAKE_SOURCE_DIR}/src/kestrum/${layer}/*.h)
    set(_priv "")
    foreach(h IN LISTS _priv_paths)
        if(NOT h MATCHES "/${layer}/include/")
            get_filename_component(h ${h} NAME)
            list(APPEND _priv ${h})
        endif()
    endforeach()
    list(SORT _priv)
    set(_private_${layer} "")
    if(_priv)
        list(GET _priv 0 _private_${layer})
    endif()
endforeach()

foreach(low IN LISTS KESTRUM_LAYERS)
    foreach(other IN LISTS KESTRUM_LAYERS)
        if(low STREQUAL other)
            continue()
        endif()
        if(NOT other IN_LIST KESTRUM_LAYER_SEES_${low})
            # Wrong way: the layer reaches up, or sideways into a layer it does not stand on.
            _layer_probe(probe_${low}_includes_${other} ${low}
                         "#include \"${_public_${other}}\"")
            add_test(NAME layering.${low}_cannot_include_${other}
                     COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}
                             --target probe_${low}_includes_${other})
            set_tests_properties(layering.${low}_cannot_include_${other} PROPERTIES
                PASS_REGULAR_EXPRESSION "${_not_found}" RESOURCE_LOCK build_tree LABELS "layering;build_checks")
        endif()
        if(_private_${other})
            # Private headers stay inside their layer, whichever way the other layer lies.
            string(MAKE_C_IDENTIFIER "${other}_${_private_${other}}" _id)
            _layer_probe(probe_${low}_private_${_id} ${low} "#include \"${_private_${other}}\"")
            add_test(NAME layering.${low}_cannot_include_private_${_id}
                     COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}
                             --target probe_${low}_private_${_id})
            set_tests_properties(layering.${low}_cannot_include_private_${_id}
                PROPERTIES PASS_REGULAR_EXPRESSION "${_not_found}"
                           RESOURCE_LOCK build_tree LABELS "layering;build_checks")
        endif()
    endforeach()
    foreach(below IN LISTS KESTRUM_LAYER_SEES_${low})
        # Right way, as a control: the layer sees every layer it stands on.
        _layer_probe(probe_${low}_sees_${below} ${low} "#include \"${_public_${below}}\"")
        add_test(NAME layering.${low}_sees_${below}
                 COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_${low}_sees_${below})
        set_tests_properties(layering.${low}_sees_${below} PROPERTIES
            RESOURCE_LOCK build_tree LABELS "layering;build_checks")
    endforeach()
endforeach()
