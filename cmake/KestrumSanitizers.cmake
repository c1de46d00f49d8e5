if(KESTRUM_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_san})
    add_link_options(${_san})
    # Compiling is what the sanitized build spends its time on, much of it on the code the
    # sanitizers add. With clang, AddressSanitizer's checks become calls into its run-time: the
    # same checks, with far less code for every source's optimiser; the programs run a little
    # slower.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        include(CheckCXXCompilerFlag)
        set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address)
        check_cxx_compiler_flag("-fsanitize=address -fsanitize-address-outline-instrumentation"
                                KESTRUM_HAS_ASAN_OUTLINE)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(KESTRUM_HAS_ASAN_OUTLINE)
            add_compile_options(-fsanitize-address-outline-instrumentation)
        endif()
    endif()
endif()
if(KESTRUM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KESTRUM_FUZZ needs clang")
    endif()
    # Coverage instrumentation everywhere, so the fuzz targets see into the library.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# While several people build one tree at once, a half-written source can leave the library with
# undefined references; this lets programs link anyway (calls into the missing code then fail at
# run time). Never on in CI.
option(KESTRUM_ALLOW_UNDEFINED "Let programs link against a library with undefined references" OFF)
if(KESTRUM_ALLOW_UNDEFINED)
    add_link_options(-Wl,--allow-shlib-undefined)
endif()

# Our libraries and plug-ins call their own functions directly instead of through the dynamic
# symbol table, which leaves each process fewer symbols to look up as it starts. No program or
# library of ours defines a function that another library loaded with it defines too (only
# ksm3d and ksm3d_pe share their code, and no process loads both), so every call goes where it
# went before.
add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:LINKER:-Bsymbolic-functions>")
