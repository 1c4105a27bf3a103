// Loops that work on many numbers at once: where the processor has wider
// vectors, a copy of such a function made for them is taken when the
// program starts. Both copies give the same results.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && !defined(__EMSCRIPTEN__)
#define VERIX_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VERIX_WIDER_VECTORS
#endif
