// Pseudo-random draws shaped as the C library's rand: numbers from 0 to 32,767, one generator
// per thread. SeedDraws seeds the calling thread's generator (the same seed gives the same
// numbers); a thread that never seeded takes a seed of its own from the system's random
// source at its first draw, so two threads (or two processes) do not repeat each other.
// Tests script the numbers with plat/testing/draws.h.
#pragma once

namespace plat {

inline constexpr int kDrawMax = 32767;

void SeedDraws(unsigned seed);
// The calling thread's next number, 0 to kDrawMax.
int Draw();

}  // namespace plat
