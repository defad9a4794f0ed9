// Names the vector backend at the start of the test output.
#include <cstdio>

#include "refine/simd/simd_config.h"

namespace {

struct Banner {
    Banner() { std::printf("refinement kernels built for the %s backend\n", MV_SIMD_BACKEND_NAME); }
} banner;

} // namespace
