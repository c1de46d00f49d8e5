#pragma once
// The start of a filter that reads the core library's ksmhe_filter stream rather than the pixel
// stream of hc/stream.h (such a filter takes the folder of filter_stream.h among its includes).
#include "filter_stream.h"
#include "hc/stream.h"

#include <memory>

namespace kestrum::hc {

using FilterOwner = std::unique_ptr<ksmhe_filter_state, void (*)(ksmhe_filter_state *)>;

// The stream of the filter's input set up in `state` (its switches already set there), which
// the returned owner frees; a null owner after "<name>: unable to initialize ksmhe_filter
// library".
inline FilterOwner start_filter_stream(const Io &io, int argc, char **argv,
                                       ksmhe_filter_state *state) {
    FilterOwner owner(state, ksmhe_filter_free);
    if (hardcopy::filter_init_from(io.in, argc, argv, state) == 0)
        return owner;
    say(io, "%s: unable to initialize ksmhe_filter library\n", io.name);
    return FilterOwner(nullptr, ksmhe_filter_free);
}

} // namespace kestrum::hc
