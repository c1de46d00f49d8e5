// Instruction sets for paths chosen at run time, under a ceiling.

#include "kestrum/platform/cpu_features.h"

#include <atomic>

#include <sched.h>

namespace kestrum::cpu {

namespace {

// Relaxed loads are enough in has(), because the level is a single value that guards no other
// data.
std::atomic<Level> ceiling{Level::all};

struct Offered {
    // All flags start false, so on other processors or compilers has() answers false and callers
    // stay on plain paths.
    bool avx2 = false, avx512f = false, avx512bw = false, avx512vl = false;
    Offered() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
        avx2 = __builtin_cpu_supports("avx2");
        avx512f = __builtin_cpu_supports("avx512f");
        avx512bw = __builtin_cpu_supports("avx512bw");
        avx512vl = __builtin_cpu_supports("avx512vl");
#endif
    }
};

const Offered &offered() {
    // The processor is asked once, on first use; later calls only read the flags.
    static const Offered o;
    return o;
}

} // namespace

bool has(Feature f) {
    const Offered &o = offered();
    const Level top = ceiling.load(std::memory_order_relaxed);
    switch (f) {
    case Feature::avx2:
        // Level::plain rules out AVX2, while the AVX-512 features need Level::all.
        return top != Level::plain && o.avx2;
    case Feature::avx512f:
        return top == Level::all && o.avx512f;
    case Feature::avx512bw:
        return top == Level::all && o.avx512bw;
    case Feature::avx512vl:
        return top == Level::all && o.avx512vl;
    }
    return false;
}

Level set_ceiling(Level level) {
    // The former level is returned, so a caller can put it back afterwards.
    return ceiling.exchange(level);
}

unsigned usable_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    // This counts the processors the thread may run on, not those installed.
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1u : static_cast<unsigned>(n);
}

} // namespace kestrum::cpu
