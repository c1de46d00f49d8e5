#pragma once
// Code with vector paths chosen at run time, tested on every path this processor can run: the
// body runs once with plain code only, once with AVX2 at most and once with everything offered
// (a path the processor lacks falls back as it would on an older processor).

#include "kestrum/platform/cpu_features.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestrum_test {

template <class Body> void for_each_cpu_ceiling(Body &&body) {
    using kestrum::cpu::Level;
    const std::pair<Level, const char *> ceilings[] = {
        {Level::plain, "plain code only"}, {Level::avx2, "AVX2 at most"}, {Level::all, "all sets"}};
    for (const auto &[level, name] : ceilings) {
        SCOPED_TRACE(name);
        const Level before = kestrum::cpu::set_ceiling(level);
        body();
        kestrum::cpu::set_ceiling(before);
    }
}

} // namespace kestrum_test
