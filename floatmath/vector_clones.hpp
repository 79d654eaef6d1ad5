// The wider builds of the kernels that run across independent results: a function marked
// FLOOR_VECTOR_CLONES is built for 512-bit and 256-bit vector units besides the plain one, and
// the build the processor can run is chosen when the program starts.  Lanes hold independent
// results and products and sums are never fused, so every build does the same operations in the
// same order and gives the same bits.  Other compilers and machines get the plain build alone.
// The processor alone chooses these builds; a kernel that is to follow the width in force
// (FLOOR_VECTOR_BITS, a test's forced width) is called through atVectorWidth of
// vector_width.hpp instead, as the band kernels are.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define FLOOR_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define FLOOR_VECTOR_CLONES
#endif
