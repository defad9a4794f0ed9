// The harnesses' invariant check: a violation prints the condition and where
// it failed, then aborts, which libFuzzer and the regression driver both
// report as a crash of the current input.
#ifndef MV_FUZZ_CHECK_H
#define MV_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: invariant violated: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

#endif
