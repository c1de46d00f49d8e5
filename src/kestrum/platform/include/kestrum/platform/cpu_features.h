#pragma once
// Instruction sets that code paths chosen at run time may use: what the processor offers, within
// a ceiling that tests lower to run the paths of older processors on a newer one; and the
// processors that threaded code may share its work among.

namespace kestrum::cpu {

enum class Feature { avx2, avx512f, avx512bw, avx512vl };

// The sets up to a level: plain code only; AVX2 (and what it implies); everything offered.
enum class Level { plain, avx2, all };

// Whether the processor offers `f` and the ceiling allows it.
bool has(Feature f);

// Sets the ceiling for every later choice, returning the one it replaces. Paths of vector code
// compare their results with the plain code's, so a test can run each of them on one machine.
Level set_ceiling(Level level);

// The processors this process may run on (its affinity), at least one.
unsigned usable_processors();

} // namespace kestrum::cpu
