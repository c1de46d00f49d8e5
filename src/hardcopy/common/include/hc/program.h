#pragma once
// The Io of a filter program that links the core library: its standard streams and its name.

#include "hc/stream.h"
#include "kestrum/platform/console.h"

namespace kestrum::hc {

inline Io program_io(char **argv) {
    progname = argv[0];
    Io io;
    io.in = ksm_ReturnStdInFd();
    io.out = ksm_ReturnStdOutFd();
    io.err = ksm_ReturnStdErr();
    io.name = argv[0];
    return io;
}

} // namespace kestrum::hc
