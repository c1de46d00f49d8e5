# How the tree is compiled and linked quickly; no effect on what the programs do.

# Unity builds: the sources of a target compiled a batch at a time, which parses the headers they
# share once a batch instead of once a source. The test preset turns it on; sources with options
# of their own are compiled alone (CMake leaves them out of the batches).
option(KESTRUM_UNITY "Compile the sources of the library's layers in batches" OFF)
set(KESTRUM_UNITY_BATCH 8 CACHE STRING "Sources a batch of a unity build holds")

# kestrum_unity(target...): the targets' sources go into batches when KESTRUM_UNITY is on. Every
# source of a batch sees the others' file-local names: two sources of one target must not give
# the same name to different things at file scope (anonymous namespaces, static functions).
function(kestrum_unity)
    if(KESTRUM_UNITY)
        set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                              UNITY_BUILD_BATCH_SIZE ${KESTRUM_UNITY_BATCH})
    endif()
endfunction()

# LLVM's linker where it is installed: it links the large sanitized programs several times faster
# than the system's default.
find_program(KESTRUM_LLD ld.lld)
if(KESTRUM_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# kestrum_reuse_precompiled(from target...): each target that has no precompiled headers of its
# own compiles with those of `from` instead of compiling the same headers again. `from` and the
# targets must be compiled alike (same kind of target, options and definitions).
function(kestrum_reuse_precompiled from)
    foreach(t IN LISTS ARGN)
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        if(NOT t STREQUAL from AND NOT own)
            set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${from})
        endif()
    endforeach()
endfunction()
