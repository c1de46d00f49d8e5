#!/usr/bin/env bash
# The core library exports no weak definition or weak reference of a function with C linkage:
# a weak definition in one shared library is not replaced by a strong one in another, so a
# weak stand-in would silently stay in force. (Inline C++ functions have vague linkage and are
# weak by nature; they are not stand-ins.)
set -euo pipefail
lib="$KESTRUM_BIN/libkestrum.so"
[[ -f $lib ]] || { echo "FAIL: no $lib"; exit 1; }
defined=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[WwVv]$/ && $3 !~ /^_Z/ {print $3}')
# The only weak references allowed are the toolchain's own hooks.
referenced=$(nm -D --undefined-only "$lib" | awk '$1 ~ /^[wv]$/ {print $2}' |
    grep -Ev '^(_ITM_(de)?registerTMCloneTable|__cxa_finalize(@.*)?|__gmon_start__|__(a|ub|l|t|m|hw)san_.*|__sanitizer_.*)$' || true)
if [[ -n $defined || -n $referenced ]]; then
    echo "FAIL: weak C symbols in $lib:"
    echo "$defined" "$referenced"
    exit 1
fi
# Every base projection installer that the library defines is called from its start-up table,
# so it is referenced strongly from the table's object.
installers=$(nm -D --defined-only "$lib" | awk '$3 ~ /^gdt_[a-z0-9_]+_install$/ && $3 != "gdt_base_install" {print $3}')
[[ -n $installers ]] || { echo "FAIL: no projection installers defined"; exit 1; }
echo "ok: no weak C symbols; installers: $(echo $installers)"
