# Floors: the folders of a program or library compiled apart, as the core library's layers are.
# A floor's public headers are in its include/ folder (or PUBLIC_DIR), its private headers beside
# its sources. A floor's sources see their own folder and the public headers of the floors it
# stands on (SEES); LEGACY names the floors whose headers it still reaches the wrong way, each
# include of which the group's wrong-way list names. tests/build_checks/layering.cmake checks the
# include graph of every group and compiles a probe per wrong direction it names.
#
# The group's floors are kept as <GROUP>_FLOORS, <GROUP>_FLOOR_SEES_<floor>,
# <GROUP>_FLOOR_LEGACY_<floor> and <GROUP>_FLOOR_PUBLIC_<floor> (GROUP in upper case), its folder
# as <GROUP>_DIR; KESTRUM_FLOOR_GROUPS lists the groups.
set(KESTRUM_FLOOR_GROUPS "" CACHE INTERNAL "Programs and libraries built in floors")

# kestrum_floors(group): the floors of `group` are the folders of the current source folder.
function(kestrum_floors group)
    string(TOUPPER ${group} g)
    set(${g}_FLOORS "" CACHE INTERNAL "Floors of ${group}, lowest first")
    set(${g}_DIR ${CMAKE_CURRENT_SOURCE_DIR} CACHE INTERNAL "The folders of ${group}")
    set(KESTRUM_FLOOR_GROUPS ${KESTRUM_FLOOR_GROUPS} ${group} CACHE INTERNAL "")
endfunction()

# kestrum_floor(group name [SEES floor...] [LEGACY floor...] [PUBLIC_DIR dir]): one floor, with
# the interface target ${group}_${name}_headers of its public headers.
function(kestrum_floor group name)
    cmake_parse_arguments(F "" "PUBLIC_DIR" "SEES;LEGACY" ${ARGN})
    string(TOUPPER ${group} g)
    if(NOT F_PUBLIC_DIR)
        set(F_PUBLIC_DIR ${${g}_DIR}/${name}/include)
    endif()
    add_library(${group}_${name}_headers INTERFACE)
    target_include_directories(${group}_${name}_headers INTERFACE ${F_PUBLIC_DIR})
    set(${g}_FLOOR_SEES_${name} ${F_SEES} CACHE INTERNAL "Floors that ${name} stands on")
    set(${g}_FLOOR_LEGACY_${name} ${F_LEGACY} CACHE INTERNAL "Floors ${name} reaches the wrong way")
    set(${g}_FLOOR_PUBLIC_${name} ${F_PUBLIC_DIR} CACHE INTERNAL "Public headers of ${name}")
    set(${g}_FLOORS ${${g}_FLOORS} ${name} CACHE INTERNAL "")
endfunction()

# kestrum_in_floor(group target floor): the target's sources are the floor's: they see the floor's
# folder, its public headers and those of the floors it stands on (and, for now, reaches).
function(kestrum_in_floor group target floor)
    string(TOUPPER ${group} g)
    target_include_directories(${target} PRIVATE ${${g}_DIR}/${floor})
    target_link_libraries(${target} PUBLIC ${group}_${floor}_headers)
    foreach(f IN LISTS ${g}_FLOOR_SEES_${floor})
        target_link_libraries(${target} PUBLIC ${group}_${f}_headers)
    endforeach()
    # What a floor still reaches the wrong way is its own: its users do not inherit it.
    foreach(f IN LISTS ${g}_FLOOR_LEGACY_${floor})
        target_link_libraries(${target} PRIVATE ${group}_${f}_headers)
    endforeach()
endfunction()
