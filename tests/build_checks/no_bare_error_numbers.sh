#!/usr/bin/env bash
# No source records an error by a bare number: the unchecked entry points take a code chosen at
# run time; everything else goes through the typed recorders of kestrum/platform/error_codes.h.
cd "$1" || exit 2
if git grep -nE 'KSS_setup(_system)?_error\([[:space:]]*[0-9]' -- '*.cpp' '*.h' \
    ':!src/kestrum/platform/error_codes.cpp'; then
    echo "FAIL: errors recorded by bare number (use kss_error::<name> or kss_syserror::<name>)"
    exit 1
fi
