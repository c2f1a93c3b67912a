// Elotolt: asks the processor to start fetching the cache line of an
// address, for loops that read memory out of order (the rows of a join's
// chains, the cells of rows in key order) and know the addresses a few
// steps ahead.
//
// A hint only: the address need not be valid (a fetch of memory that is not
// there is dropped, never a fault), nothing is read into the program, and
// the result of any computation is the same with or without it.
//
// Why not __builtin_prefetch alone: g++ takes a function or lambda whose
// only effect is that builtin to have no effect at all, and removes its
// calls before it would inline them (seen with g++ 12 at -O1 and above: the
// fetches of the join's probe and of the sort's key readers were gone from
// the program). An asm statement with volatile is kept wherever it stands.
// Elsewhere than x86-64 and aarch64 the builtin is the fallback.
#ifndef KBEVAL_ELOTOLTES_H_
#define KBEVAL_ELOTOLTES_H_

[[gnu::always_inline]] inline void Elotolt(const void* cim) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 (%0)" : : "r"(cim));
#elif defined(__aarch64__)
  asm volatile("prfm pldl1keep, [%0]" : : "r"(cim));
#else
  __builtin_prefetch(cim);
#endif
}

#endif  // KBEVAL_ELOTOLTES_H_
