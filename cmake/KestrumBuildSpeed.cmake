# How the tree is compiled and linked quickly; no effect on what the programs do.

# Unity builds: the sources of a target compiled a batch at a time, which parses the headers they
# share once a batch instead of once a source. The test preset turns it on; sources with options
# of their own are compiled alone (CMake leaves them out of the batches).
option(KESTRUM_UNITY "Compile the sources of the library's layers and of every other target in batches"
       OFF)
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

# kestrum_unity_groups(target...): the sources of the targets (other than those kestrum_unity
# batches) go into batches that share no file-local name and take no source that leaves a macro
# or a using-directive behind (cmake/unity_alone.py decides, from the sources as they are at
# configure time). Sources of more than one target, generated ones and those with options of their
# own are compiled one at a time.
function(kestrum_unity_groups)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(list "")
    foreach(t IN LISTS ARGN)
        get_target_property(unity ${t} UNITY_BUILD)
        get_target_property(srcs ${t} SOURCES)
        get_target_property(dir ${t} SOURCE_DIR)
        if(unity OR NOT srcs)
            continue()
        endif()
        set(paths "")
        foreach(s IN LISTS srcs)
            if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
            set(own FALSE)
            foreach(p GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                      SKIP_UNITY_BUILD_INCLUSION)
                get_source_file_property(v ${path} TARGET_DIRECTORY ${t} ${p})
                if(v AND NOT v STREQUAL "NOTFOUND")
                    set(own TRUE)
                endif()
            endforeach()
            if(NOT own)
                list(APPEND paths ${path})
            endif()
        endforeach()
        list(JOIN paths "\t" line)
        string(APPEND list "${t}\t${line}\n")
    endforeach()
    set(file ${CMAKE_BINARY_DIR}/unity_groups.txt)
    file(WRITE ${file} "${list}")
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_alone.py ${file}
                            ${KESTRUM_UNITY_BATCH}
                    OUTPUT_VARIABLE groups RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake/unity_alone.py failed (${status})")
    endif()
    string(REPLACE "\n" ";" groups "${groups}")
    set(number 0)
    foreach(g IN LISTS groups)
        string(REPLACE "\t" ";" g "${g}")
        list(POP_FRONT g t)
        if(NOT t)
            continue()
        endif()
        math(EXPR number "${number} + 1")
        set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
        set_source_files_properties(${g} TARGET_DIRECTORY ${t} PROPERTIES
                                    UNITY_GROUP "batch_${number}")
    endforeach()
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

# Every target defined in `dir` and the folders below it, into `out`.
function(kestrum_targets_below dir out)
    get_directory_property(ts DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    get_directory_property(subs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(s IN LISTS subs)
        kestrum_targets_below(${s} below)
        list(APPEND ts ${below})
    endforeach()
    set(${out} ${ts} PARENT_SCOPE)
endfunction()

# The targets whose code ends up in `roots` (linked, or objects taken in as sources), the roots
# among them, into `out`. Names inside generator expressions count as well: the set may only grow.
function(kestrum_link_closure out)
    set(todo ${ARGN})
    set(seen "")
    while(todo)
        list(POP_FRONT todo t)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        get_target_property(aliased ${t} ALIASED_TARGET)
        if(aliased)
            list(APPEND todo ${aliased})
            continue()
        endif()
        get_target_property(imported ${t} IMPORTED)
        if(imported)
            continue()
        endif()
        list(APPEND seen ${t})
        set(refs "")
        get_target_property(type ${t} TYPE)
        set(props INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND props LINK_LIBRARIES SOURCES)
        endif()
        foreach(p IN LISTS props)
            get_target_property(v ${t} ${p})
            if(v)
                string(REGEX MATCHALL "[A-Za-z0-9_.+/-]+" words "${v}")
                list(APPEND refs ${words})
            endif()
        endforeach()
        foreach(r IN LISTS refs)
            if(TARGET ${r} AND NOT r IN_LIST seen)
                list(APPEND todo ${r})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A target that compiles with the precompiled headers of another is settled as that one is.
function(kestrum_precompiled_from target out)
    get_target_property(from ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(from)
        set(${out} ${from} PARENT_SCOPE)
    else()
        set(${out} ${target} PARENT_SCOPE)
    endif()
endfunction()

# Optimisation and the fuzz targets' coverage counters only where they pay:
#  - The coverage counters (KESTRUM_FUZZ) only in the code of the fuzz targets (what they link or
#    take in as objects) and in the plug-ins, which a fuzz target may load: no other program reads
#    them.
#  - With KESTRUM_OPTIMISE_LIBRARIES_ONLY, in a debug build the shared libraries and plug-ins and
#    the code the fuzz targets link (what the long runs of the tests and fuzz targets spend their
#    time in) keep the build type's optimisation; what only programs and tests link is compiled
#    without it, as the tests are.
option(KESTRUM_OPTIMISE_LIBRARIES_ONLY
       "Debug builds: compile only the libraries and the fuzz targets' code with optimisation" OFF)
function(kestrum_settle_build_options)
    kestrum_targets_below(${CMAKE_SOURCE_DIR} all)
    set(compiled "")
    set(libs "")
    foreach(t IN LISTS all)
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            list(APPEND compiled ${t})
        endif()
        if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
            list(APPEND libs ${t})
        endif()
    endforeach()
    if(KESTRUM_UNITY)
        kestrum_unity_groups(${compiled})
    endif()
    set(fuzzed "")
    if(KESTRUM_FUZZ)
        kestrum_targets_below(${CMAKE_SOURCE_DIR}/fuzz fuzzers)
        kestrum_link_closure(fuzzed ${fuzzers})
        foreach(t IN LISTS compiled)
            kestrum_precompiled_from(${t} f)
            get_target_property(type ${f} TYPE)
            if(NOT f IN_LIST fuzzed AND NOT type STREQUAL "MODULE_LIBRARY")
                set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
            endif()
        endforeach()
    endif()
    if(KESTRUM_OPTIMISE_LIBRARIES_ONLY AND CMAKE_BUILD_TYPE STREQUAL "Debug")
        kestrum_link_closure(optimised ${libs} ${fuzzed})
        foreach(t IN LISTS compiled)
            kestrum_precompiled_from(${t} f)
            if(NOT f IN_LIST optimised)
                set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -O0)
            endif()
        endforeach()
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrum_settle_build_options)
