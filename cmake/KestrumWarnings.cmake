# Warnings for every target of ours; third-party headers come in as system includes.
add_library(kestrum_warnings INTERFACE)
target_compile_options(kestrum_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wno-unused-parameter
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
    $<$<CXX_COMPILER_ID:Clang>:-Wno-gnu-zero-variadic-macro-arguments -Wno-c99-extensions>
    # GCC 12 reports string concatenation in libstdc++ as overlapping copies (-Wrestrict), a
    # known false positive of its optimiser.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-format-truncation -Wno-restrict -Wshadow=local>
    $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
