#pragma once
// Every translation unit of ours is compiled with this header first (see the build
// files), so a flag that lets the compiler reorder or approximate floating-point
// arithmetic stops the build however it reached the compiler: the bodies, the zoom and
// the projection are only right when each operation is rounded exactly as written.
// One chain, so that a flag which implies several of these gives one message.

#if defined(__FAST_MATH__)
#error "kelvane: the program's arithmetic must be rounded exactly as written; drop -ffast-math / -Ofast"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ > 0
#error "kelvane: the program's arithmetic must be rounded exactly as written; drop -ffinite-math-only"
#elif defined(__ASSOCIATIVE_MATH__)
#error "kelvane: the program's arithmetic must be rounded exactly as written; drop -fassociative-math / -funsafe-math-optimizations"
#elif defined(__RECIPROCAL_MATH__)
#error "kelvane: the program's arithmetic must be rounded exactly as written; drop -freciprocal-math / -funsafe-math-optimizations"
#endif
