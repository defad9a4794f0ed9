// Names the compiled vector backend at the start of every run of the suite,
// so a log shows which code the results came from.
#include <cstdio>

#include <gtest/gtest.h>

#include "refine/simd/simd_config.h"

namespace {

class BackendBanner : public ::testing::Environment {
public:
    void SetUp() override { std::printf("vector backend: %s\n", MV_SIMD_BACKEND_NAME); }
};

// Registered before main runs; gtest prints it when the tests start, not when
// they are only listed.
const auto *const kBanner = ::testing::AddGlobalTestEnvironment(new BackendBanner);

} // namespace
